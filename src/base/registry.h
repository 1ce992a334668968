// REGISTRY: one open registry key; opened in the constructor, closed in the destructor.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>

#include "base/strings.h"

// Open modes of the general constructor.
constexpr int REGISTRY_READ = 256;
constexpr int REGISTRY_WRITE = 257;
constexpr int REGISTRY_CREATE = 258;

// The user argument of REGISTRY's first constructor.
constexpr intptr_t REGISTRY_LOCALMACHINE = 0;
constexpr intptr_t REGISTRY_CURRENTUSER = 1;

class REGISTRY {
 public:
#ifdef _WIN32
  HKEY hKey;
  HKEY hRoot;
#endif
  STRING Path;

  // Opens or creates the key of base key and application under HKLM (0), HKCU (1) or a root handle.
  REGISTRY(const char* application, const char* baseKey, intptr_t user);
#ifdef _WIN32
  REGISTRY(HKEY root, const char* baseKey, const char* application, int mode);
#endif
  ~REGISTRY();
  REGISTRY(const REGISTRY&) = delete;
  REGISTRY& operator=(const REGISTRY&) = delete;

  bool IsOpen() const;
  bool Write(const char* name, const char* text);
  bool Write(const char* name, const void* bytes, int length);
  bool Write(const char* name, uint32_t number);
  bool Read(const char* name, STRING& value);
  bool Read(const char* name, void* buffer, int* size);
  bool DeleteValue(const char* name);
  bool DeleteKey(const char* subkey, bool withSubtree);

  // The key path of base key and application name.
  static STRING KeyPath(const char* baseKey, const char* application);
};
