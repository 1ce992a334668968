// The few C++ runtime routines setup.exe brings itself, to keep the static
// library's heavy parts out of the program: the exception classes, their
// strings, the unwinder, the name demangler and the POSIX thread layer that
// the library's own versions need. Nothing here catches exceptions, so a
// library error ends the program as an uncaught throw would: abort.
#include <windows.h>

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace std {

// The container and string errors (a length beyond max_size, a null text,
// an index out of range).
[[noreturn]] void __throw_bad_alloc() { std::abort(); }
[[noreturn]] void __throw_bad_array_new_length() { std::abort(); }
[[noreturn]] void __throw_length_error(const char*) { std::abort(); }
[[noreturn]] void __throw_logic_error(const char*) { std::abort(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }

}  // namespace std

namespace __gnu_cxx {

// What std::terminate calls: the library's own version would print the
// exception's demangled type to a standard error stream a window program
// does not have, then abort.
void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx

// Allocation: no new-handler is ever installed, so a failure is final.
void* operator new(std::size_t size) {
  if (void* block = std::malloc(size ? size : 1)) return block;
  std::abort();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

// The first use of a function's static object: one thread constructs it while
// the others wait. The guard's byte 0 says "constructed" (the compiler reads it
// before calling here), byte 1 "being constructed", bytes 4-7 by which thread.
namespace {

SRWLOCK GuardLock = SRWLOCK_INIT;
CONDITION_VARIABLE GuardChanged = CONDITION_VARIABLE_INIT;

struct GUARDBYTES {
  uint8_t Done;
  uint8_t Pending;
  uint8_t Unused[2];
  DWORD Constructor;
};
static_assert(sizeof(GUARDBYTES) == sizeof(__cxxabiv1::__guard), "the guard's layout");

GUARDBYTES* Bytes(__cxxabiv1::__guard* guard) { return reinterpret_cast<GUARDBYTES*>(guard); }

}  // namespace

namespace __cxxabiv1 {

extern "C" int __cxa_guard_acquire(__guard* guard) {
  GUARDBYTES* bytes = Bytes(guard);
  if (__atomic_load_n(&bytes->Done, __ATOMIC_ACQUIRE)) return 0;
  AcquireSRWLockExclusive(&GuardLock);
  // The object's own construction using it again could never end.
  if (bytes->Pending && bytes->Constructor == GetCurrentThreadId()) std::abort();
  while (bytes->Pending) SleepConditionVariableSRW(&GuardChanged, &GuardLock, INFINITE, 0);
  const bool construct = !bytes->Done;
  if (construct) {
    bytes->Pending = 1;
    bytes->Constructor = GetCurrentThreadId();
  }
  ReleaseSRWLockExclusive(&GuardLock);
  return construct;
}

extern "C" void __cxa_guard_release(__guard* guard) noexcept {
  GUARDBYTES* bytes = Bytes(guard);
  AcquireSRWLockExclusive(&GuardLock);
  __atomic_store_n(&bytes->Done, 1, __ATOMIC_RELEASE);
  bytes->Pending = 0;
  ReleaseSRWLockExclusive(&GuardLock);
  WakeAllConditionVariable(&GuardChanged);
}

extern "C" void __cxa_guard_abort(__guard* guard) noexcept {
  GUARDBYTES* bytes = Bytes(guard);
  AcquireSRWLockExclusive(&GuardLock);
  bytes->Pending = 0;
  ReleaseSRWLockExclusive(&GuardLock);
  WakeAllConditionVariable(&GuardChanged);
}

}  // namespace __cxxabiv1
