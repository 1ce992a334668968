// WRITERPOOL: threads that write new files while the extracting thread
// decodes the next members, so that the file system's work (making the file,
// writing, closing) overlaps the decoding and the bookkeeping. Only files that
// did not exist are handed over: the caller has checked the member's data
// before Finish and written its journal record before Begin, so what is left
// to fail is the system's side (the file cannot be made or written). Such a
// member's file is removed and its name kept for the caller, who extracts it
// again by itself to learn and report what went wrong.
//
// The decoded bytes wait in a queue of at most a byte limit: the extracting
// thread waits when it is full, so a large member is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/stringarray.h"
#include "base/strings.h"
#include "unzip/decoder.h"
#include "unzip/volume.h"

namespace UNZIP {

class WRITERPOOL {
 public:
  struct JOB;
  struct SYNC;  // the lock, the condition the threads wait for, the threads

  WRITERPOOL(VOLUMEINFO& volume, int threads, size_t byteLimit);
  // Waits for every file handed over.
  ~WRITERPOOL();
  WRITERPOOL(const WRITERPOOL&) = delete;
  WRITERPOOL& operator=(const WRITERPOOL&) = delete;

  // A new file at target for member; its bytes follow through Write.
  JOB* Begin(const STRING& target, const STRING& member);
  // Waits while the queue is full. Bytes for a file that failed are dropped:
  // the member is decoded and checked to its end all the same.
  void Write(JOB* job, const uint8_t* data, size_t length);
  // All bytes given: the file gets its time and attributes and is closed.
  void Finish(JOB* job, uint16_t dosDate, uint16_t dosTime, uint32_t attributes);
  // The member's data were bad: its file goes.
  void Abandon(JOB* job);

  // Waits until every file handed over is written or removed.
  void Drain();
  // The members whose files failed, in the order they were handed over,
  // since the last call; the list is emptied.
  STRINGARRAY TakeFailed();

 private:
  VOLUMEINFO& Volume;
  const size_t ByteLimit;
  SYNC* Sync;
  JOB* First = nullptr;  // jobs in the order handed over, until done
  JOB* Last = nullptr;
  size_t Queued = 0;  // bytes waiting in all jobs
  int Open = 0;       // jobs not yet done
  bool Stopping = false;
  void Run();
  static void RunThread(void* pool);
  void Work(JOB* job);
  void Unlink(JOB* job);  // under the lock
};

// The pool the engine hands new files to while an installation runs one; null: none.
WRITERPOOL* ActiveWriterPool();
void SetActiveWriterPool(WRITERPOOL* pool);

// An output sink into a pool's job.
class POOLSINK : public OUTPUTSINK {
 public:
  POOLSINK(WRITERPOOL& pool, WRITERPOOL::JOB* job) : Pool(pool), Job(job) {}
  bool Write(const uint8_t* data, size_t length) override {
    Pool.Write(Job, data, length);
    return true;
  }

 private:
  WRITERPOOL& Pool;
  WRITERPOOL::JOB* Job;
};

}  // namespace UNZIP
