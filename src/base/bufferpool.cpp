// The small-buffer pool: freed 96-byte string buffers are kept for reuse, so
// the many short-lived small strings cost no heap call after warm-up.
#include <cstdlib>

#include "base/arvex.h"
#include "base/osys.h"
#include "base/strings.h"

namespace {

constexpr int POOLED_SIZE = STRING_DEFAULT_BLOCK;
constexpr int POOL_CAPACITY = 127;

struct BUFFERPOOL {
  void* Stack[POOL_CAPACITY] = {};
  int Held = 0;
  bool ShutDown = false;
};

BUFFERPOOL Pool;  // zero-initialised before any constructor runs

CRITSECT* PoolLock() {
  static CRITSECT* lock = new CRITSECT();  // created on the first allocation
  return lock;
}

}  // namespace

void* StringPoolAlloc(int size) {
  if (size != POOLED_SIZE || Pool.ShutDown) return std::malloc(size);
  CRITSECT* lock = PoolLock();
  lock->Enter();
  void* ptr = nullptr;
  if (Pool.Held > 0) {
    ptr = Pool.Stack[--Pool.Held];
    Pool.Stack[Pool.Held] = nullptr;
    ARVEXASSERT(ptr != nullptr, "ptr");
  }
  lock->Leave();
  return ptr ? ptr : std::malloc(size);
}

void StringPoolFree(void* buffer, int size) {
  if (!buffer) return;
  if (size != POOLED_SIZE || Pool.ShutDown) {
    std::free(buffer);
    return;
  }
  CRITSECT* lock = PoolLock();
  lock->Enter();
  bool kept = Pool.Held < POOL_CAPACITY;
  if (kept) Pool.Stack[Pool.Held++] = buffer;
  lock->Leave();
  if (!kept) std::free(buffer);
}

void StringPoolShutdown() {
  if (Pool.ShutDown) return;
  CRITSECT* lock = PoolLock();
  lock->Enter();
  Pool.ShutDown = true;
  while (Pool.Held > 0) {
    std::free(Pool.Stack[--Pool.Held]);
    Pool.Stack[Pool.Held] = nullptr;
  }
  lock->Leave();
  delete lock;
}
