// The executable's load configuration. Its DependentLoadFlags make the loader
// resolve the libraries our imports need from System32 only, before any code
// of ours runs: a version.dll or winspool.drv beside setup.exe is never used.
// The linker emits the structure but leaves the data directory's entry empty;
// scripts/pe-load-config writes that entry after the link.
#include <windows.h>

#include <cstddef>

namespace {

// The headers call the field Reserved1.
constexpr WORD DEPENDENT_LOAD_FLAGS = LOAD_LIBRARY_SEARCH_SYSTEM32;

// Constant: the loader reads it before any initialiser of ours runs.
constexpr IMAGE_LOAD_CONFIG_DIRECTORY MakeLoadConfig() {
  IMAGE_LOAD_CONFIG_DIRECTORY config{};
  config.Size = sizeof(config);
  config.Reserved1 = DEPENDENT_LOAD_FLAGS;
  return config;
}

static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY, Reserved1) == (sizeof(void*) == 8 ? 0x4E : 0x36),
              "DependentLoadFlags is where the loader reads it");

}  // namespace

// The name the linker and the loader look for; kept by the link options.
extern "C" const IMAGE_LOAD_CONFIG_DIRECTORY _load_config_used = MakeLoadConfig();
