// REGISTRY on Windows. Every key is opened in the 32-bit view, so that the
// 64-bit test build sees exactly the keys the shipped 32-bit program does.
#include <windows.h>


#include "base/arvex.h"
#include "base/journal.h"
#include "base/registry.h"

namespace {

// Also reported to the journal with each key and value it records.
constexpr REGSAM VIEW = KEY_WOW64_32KEY;
constexpr int READ_BUFFER = 8192;  // the first try; longer values are read whole
// A value still growing after this many reads leaves the read failed with ERROR_MORE_DATA.
constexpr int READ_ATTEMPTS = 8;     // a value that keeps growing while we read it

HKEY RootOf(intptr_t user) {
  if (user == REGISTRY_LOCALMACHINE) return HKEY_LOCAL_MACHINE;
  if (user == REGISTRY_CURRENTUSER) return HKEY_CURRENT_USER;
  // Any value other than 0 and 1 is taken as a key handle itself.
  return reinterpret_cast<HKEY>(user);
}

HKEY OpenKey(HKEY root, const char* path, int mode) {
  HKEY key = nullptr;
  LONG rc = ERROR_INVALID_PARAMETER;
  switch (mode) {
    // Read and write open an existing key only; create also opens a key that already exists.
    case REGISTRY_READ: rc = RegOpenKeyExA(root, path, 0, KEY_READ | VIEW, &key); break;
    case REGISTRY_WRITE: rc = RegOpenKeyExA(root, path, 0, KEY_WRITE | VIEW, &key); break;
    case REGISTRY_CREATE:
      JOURNAL::KeyCreating(reinterpret_cast<uintptr_t>(root), VIEW, path);
      rc = RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS | VIEW, nullptr, &key, nullptr);
      break;
    // An unknown mode asserts and returns null with ERROR_INVALID_PARAMETER.
    default: ARVEXASSERT(false, "FALSE"); break;
  }
  // The registry result becomes the thread's last error, so after a null key a caller can read it
  // with GetLastError.
  SetLastError(DWORD(rc));
  return rc == ERROR_SUCCESS ? key : nullptr;
}

}  // namespace

STRING REGISTRY::KeyPath(const char* baseKey, const char* application) {
  STRING path(baseKey ? baseKey : "");
  if (!application) return path;
  // Backslashes at the joint collapse to one, and trailing ones are dropped. Example: base
  // "Software\X\" and application "\App\" give "Software\X\App". A null application returns the
  // base as given.
  if (path.Length() > 0 && path.Buffer[path.StrLen - 1] != '\\') path.Append("\\");
  while (*application == '\\') ++application;
  path.Append(application);
  while (path.Length() > 0 && path.Buffer[path.StrLen - 1] == '\\') path.Truncate(path.StrLen - 1);
  return path;
}

REGISTRY::REGISTRY(const char* application, const char* baseKey, intptr_t user)
    : hKey(nullptr), hRoot(RootOf(user)), Path(KeyPath(baseKey, application)) {
  ARVEXASSERT(!application || application[0] != '<', "app[0]!='<'");
  // This constructor always creates the key when it is missing, and it logs a failure.
  hKey = OpenKey(hRoot, Path.Text(), REGISTRY_CREATE);
  if (!hKey)
    Logit("REGISTRY::Constructor failed for app=%s, basekey=%s, user=%d\n", application ? application : "<NULL>",
          baseKey ? baseKey : "<NULL>", int(user));
}

REGISTRY::REGISTRY(HKEY root, const char* baseKey, const char* application, int mode)
    : hKey(nullptr), hRoot(root), Path(KeyPath(baseKey, application)) {
  // Opens with the caller's mode; a failure leaves hKey null without a log entry.
  hKey = OpenKey(hRoot, Path.Text(), mode);
}

REGISTRY::~REGISTRY() {
  if (hKey) RegCloseKey(hKey);
}

bool REGISTRY::IsOpen() const { return hKey != nullptr; }

bool REGISTRY::Write(const char* name, const char* text) {
  // The journal hears of the write only when a key is open. A null text is stored as an empty
  // string, with its terminator counted in the size.
  if (hKey) JOURNAL::ValueWriting(reinterpret_cast<uintptr_t>(hRoot), VIEW, Path.Text(), name);
  const char* data = text ? text : "";
  const LONG rc = hKey ? RegSetValueExA(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                                        DWORD(strlen(data) + 1))
                       : ERROR_INVALID_HANDLE;
  LogitAt(2, "REGISTRY::Write String value= %s; data=%s, error=%08x\n", name ? name : "", data, unsigned(rc));
  return rc == ERROR_SUCCESS;
}

bool REGISTRY::Write(const char* name, const void* bytes, int length) {
  if (hKey) JOURNAL::ValueWriting(reinterpret_cast<uintptr_t>(hRoot), VIEW, Path.Text(), name);
  // A negative length is refused with the same code as a missing key.
  const LONG rc = hKey && length >= 0
                      ? RegSetValueExA(hKey, name, 0, REG_BINARY, static_cast<const BYTE*>(bytes), DWORD(length))
                      : ERROR_INVALID_HANDLE;
  LogitAt(2, "REGISTRY::Write binary value= %s, error=%08x\n", name ? name : "", unsigned(rc));
  return rc == ERROR_SUCCESS;
}

bool REGISTRY::Write(const char* name, uint32_t number) {
  if (hKey) JOURNAL::ValueWriting(reinterpret_cast<uintptr_t>(hRoot), VIEW, Path.Text(), name);
  const DWORD data = number;
  const LONG rc = hKey ? RegSetValueExA(hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data))
                       : ERROR_INVALID_HANDLE;
  LogitAt(2, "REGISTRY::Write DWORD value= %s; data=%ld, error=%08x\n", name ? name : "", long(number), unsigned(rc));
  return rc == ERROR_SUCCESS;
}

bool REGISTRY::Read(const char* name, STRING& value) {
  // Values of any size: ask for the size, read into that much, and again when
  // the value grew in between.
  size_t capacity = READ_BUFFER + 2;
  // Two extra zeroed bytes, past what the query may fill, end any string value, even one stored
  // without a terminator.
  BYTE* buffer = new BYTE[capacity]();
  DWORD type = 0;
  DWORD size = 0;
  LONG rc = ERROR_INVALID_HANDLE;
  for (int attempt = 0; hKey && attempt < READ_ATTEMPTS; ++attempt) {
    size = DWORD(capacity - 2);
    rc = RegQueryValueExA(hKey, name, nullptr, &type, buffer, &size);
    // On ERROR_MORE_DATA, size holds the needed byte count, so the next buffer is made to fit.
    if (rc != ERROR_MORE_DATA) break;
    delete[] buffer;
    capacity = size_t(size) + 2;
    buffer = new BYTE[capacity]();
  }
  const bool ok = rc == ERROR_SUCCESS;
  if (ok) {
    int length = int(size);
    if (type == REG_SZ || type == REG_EXPAND_SZ)
      while (length > 1 && buffer[length - 1] == 0) --length;
    value = STRING(BINARY(buffer, length));
  }
  delete[] buffer;
  LogitAt(2, "REGISTRY::Read key=%s, ok=%d, error=%d\n", name ? name : "", int(ok), int(rc));
  return ok;
}

bool REGISTRY::Read(const char* name, void* buffer, int* size) {
  // A null or non-positive size passes a zero-length buffer.
  DWORD length = size && *size > 0 ? DWORD(*size) : 0;
  const LONG rc = hKey ? RegQueryValueExA(hKey, name, nullptr, nullptr, static_cast<BYTE*>(buffer), &length)
                       : ERROR_INVALID_HANDLE;
  const bool ok = rc == ERROR_SUCCESS;
  if (ok && size) {
    // A zero is added only when there is room, and *size becomes the number of bytes read.
    // Example: room for 10 and a value of "abc\0" gives *size 4.
    if (int(length) < *size) static_cast<BYTE*>(buffer)[length] = 0;
    *size = int(length);
  }
  LogitAt(2, "REGISTRY::Read key=%s, ok=%d, error=%d\n", name ? name : "", int(ok), int(rc));
  return ok;
}

bool REGISTRY::DeleteValue(const char* name) {
  // Deleting a value is journaled as a write of that value.
  if (hKey) JOURNAL::ValueWriting(reinterpret_cast<uintptr_t>(hRoot), VIEW, Path.Text(), name);
  const LONG rc = hKey ? RegDeleteValueA(hKey, name) : ERROR_INVALID_HANDLE;
  LogitAt(2, "REGISTRY::delete value= %s, error=%d\n", name ? name : "", int(rc));
  return rc == ERROR_SUCCESS;
}

bool REGISTRY::DeleteKey(const char* subkey, bool withSubtree) {
  LONG rc = ERROR_INVALID_HANDLE;
  // A null or empty subkey is refused, so the open key itself is never deleted.
  if (hKey && subkey && *subkey) {
    if (withSubtree) {
      // The recursive delete of this view: open the subkey through it, empty it, then drop it.
      HKEY child = nullptr;
      rc = RegOpenKeyExA(hKey, subkey, 0, KEY_ALL_ACCESS | VIEW, &child);
      if (rc == ERROR_SUCCESS) {
        // With no subkey name, RegDeleteTreeA removes all subkeys and values of the child, leaving
        // it empty for the delete below.
        rc = RegDeleteTreeA(child, nullptr);
        RegCloseKey(child);
      }
      if (rc == ERROR_SUCCESS) rc = RegDeleteKeyExA(hKey, subkey, VIEW, 0);
    } else {
      // Without the subtree, only a key with no subkeys can be deleted.
      rc = RegDeleteKeyExA(hKey, subkey, VIEW, 0);
    }
  }
  LogitAt(2, "REGISTRY::delete key= %s, error=%d\n", subkey ? subkey : "", int(rc));
  return rc == ERROR_SUCCESS;
}
