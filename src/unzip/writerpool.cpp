// The writers: each takes the oldest job no one has taken and sees it through,
// its bytes as they come; a job's memory goes when its file is done.
#include "unzip/writerpool.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/arvex.h"
#include "base/stepclock.h"

namespace UNZIP {

namespace {

struct CHUNK {
  CHUNK* Next;
  size_t Length;
  uint8_t Data[1];
};

WRITERPOOL* Active = nullptr;

constexpr int MAX_WRITERS = 4;

}  // namespace

// The system's own lock and condition: the C++ library's thread classes
// would bring its exception machinery into setup.exe.
struct WRITERPOOL::SYNC {
#ifdef _WIN32
  SRWLOCK Lock = SRWLOCK_INIT;
  CONDITION_VARIABLE Changed = CONDITION_VARIABLE_INIT;
  HANDLE Threads[MAX_WRITERS] = {};
  void Enter() { AcquireSRWLockExclusive(&Lock); }
  void Leave() { ReleaseSRWLockExclusive(&Lock); }
  void Wait() { SleepConditionVariableSRW(&Changed, &Lock, INFINITE, 0); }
  void WakeAll() { WakeAllConditionVariable(&Changed); }
  static DWORD WINAPI Start(void* pool) {
    RunThread(pool);
    return 0;
  }
  bool Spawn(int i, WRITERPOOL* pool) {
    Threads[i] = CreateThread(nullptr, 0, Start, pool, 0, nullptr);
    return Threads[i] != nullptr;
  }
  void Join(int i) {
    WaitForSingleObject(Threads[i], INFINITE);
    CloseHandle(Threads[i]);
  }
#else
  pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t Changed = PTHREAD_COND_INITIALIZER;
  pthread_t Threads[MAX_WRITERS] = {};
  void Enter() { pthread_mutex_lock(&Lock); }
  void Leave() { pthread_mutex_unlock(&Lock); }
  void Wait() { pthread_cond_wait(&Changed, &Lock); }
  void WakeAll() { pthread_cond_broadcast(&Changed); }
  static void* Start(void* pool) {
    RunThread(pool);
    return nullptr;
  }
  bool Spawn(int i, WRITERPOOL* pool) { return pthread_create(&Threads[i], nullptr, Start, pool) == 0; }
  void Join(int i) { pthread_join(Threads[i], nullptr); }
#endif
  int Count = 0;
};

namespace {

// Holds the pool's lock for its lifetime, or until Leave.
class HELD {
 public:
  explicit HELD(WRITERPOOL::SYNC& sync) : Sync(sync) { Sync.Enter(); }
  ~HELD() {
    if (In) Sync.Leave();
  }
  void Leave() {
    Sync.Leave();
    In = false;
  }
  void Enter() {
    Sync.Enter();
    In = true;
  }

 private:
  WRITERPOOL::SYNC& Sync;
  bool In = true;
};

}  // namespace

struct WRITERPOOL::JOB {
  JOB* Next = nullptr;
  STRING Target;
  STRING Member;
  CHUNK* Head = nullptr;  // bytes not yet written, oldest first
  CHUNK* Tail = nullptr;
  bool Taken = false;      // a writer has it
  bool Finished = false;   // every byte given, time and attributes known
  bool Abandoned = false;  // its data were bad
  bool Failed = false;     // its file could not be made or written
  bool Done = false;       // written and closed, or removed
  uint16_t Date = 0;
  uint16_t Time = 0;
  uint32_t Attributes = 0;
};

WRITERPOOL* ActiveWriterPool() { return Active; }
void SetActiveWriterPool(WRITERPOOL* pool) { Active = pool; }

WRITERPOOL::WRITERPOOL(VOLUMEINFO& volume, int threads, size_t byteLimit)
    : Volume(volume), ByteLimit(byteLimit), Sync(new SYNC) {
  ARVEXASSERT(threads > 0 && threads <= MAX_WRITERS, "threads>0 && threads<=MAX_WRITERS");
  while (Sync->Count < threads && Sync->Spawn(Sync->Count, this)) ++Sync->Count;
  ARVEXASSERT(Sync->Count > 0, "Sync->Count>0");
}

WRITERPOOL::~WRITERPOOL() {
  Drain();
  {
    HELD held(*Sync);
    Stopping = true;
    Sync->WakeAll();
  }
  for (int i = 0; i < Sync->Count; ++i) Sync->Join(i);
  delete Sync;
  if (Active == this) Active = nullptr;
}

WRITERPOOL::JOB* WRITERPOOL::Begin(const STRING& target, const STRING& member) {
  JOB* job = new JOB;
  job->Target = STRING(target.Text());
  job->Member = STRING(member.Text());
  HELD held(*Sync);
  if (Last) Last->Next = job;
  else First = job;
  Last = job;
  ++Open;
  Sync->WakeAll();
  return job;
}

void WRITERPOOL::Write(JOB* job, const uint8_t* data, size_t length) {
  if (length == 0) return;
  CHUNK* chunk = static_cast<CHUNK*>(std::malloc(sizeof(CHUNK) + length));
  HELD held(*Sync);
  if (!chunk) {
    // No room for the bytes: the file cannot be whole; the caller learns why
    // when it extracts the member again by itself.
    job->Failed = true;
    return;
  }
  if (job->Failed) {
    std::free(chunk);
    return;
  }
  chunk->Next = nullptr;
  chunk->Length = length;
  std::memcpy(chunk->Data, data, length);
  if (Queued > 0 && Queued + length > ByteLimit) {
    STEPCLOCK::TIMER timer(STEPCLOCK::STEP_WAIT);
    while (Queued > 0 && Queued + length > ByteLimit) Sync->Wait();
  }
  if (job->Tail) job->Tail->Next = chunk;
  else job->Head = chunk;
  job->Tail = chunk;
  Queued += length;
  Sync->WakeAll();
}

void WRITERPOOL::Finish(JOB* job, uint16_t dosDate, uint16_t dosTime, uint32_t attributes) {
  HELD held(*Sync);
  job->Date = dosDate;
  job->Time = dosTime;
  job->Attributes = attributes;
  job->Finished = true;
  Sync->WakeAll();
}

void WRITERPOOL::Abandon(JOB* job) {
  HELD held(*Sync);
  job->Abandoned = true;
  job->Finished = true;
  Sync->WakeAll();
}

void WRITERPOOL::Drain() {
  HELD held(*Sync);
  if (Open == 0) return;
  STEPCLOCK::TIMER timer(STEPCLOCK::STEP_WAIT);
  while (Open > 0) Sync->Wait();
}

STRINGARRAY WRITERPOOL::TakeFailed() {
  HELD held(*Sync);
  STRINGARRAY failed;
  for (JOB* job = First; job;) {
    JOB* next = job->Next;
    if (job->Done && job->Failed) {
      failed.Add(job->Member);
      Unlink(job);
    }
    job = next;
  }
  return failed;
}

void WRITERPOOL::RunThread(void* pool) { static_cast<WRITERPOOL*>(pool)->Run(); }

void WRITERPOOL::Run() {
  HELD held(*Sync);
  for (;;) {
    JOB* job = First;
    while (job && job->Taken) job = job->Next;
    if (!job) {
      if (Stopping) return;
      Sync->Wait();
      continue;
    }
    job->Taken = true;
    held.Leave();
    Work(job);
    held.Enter();
  }
}

// One file, its bytes written as they come. A failure drops the rest of them
// and removes the file, as bad data do.
void WRITERPOOL::Work(JOB* job) {
  STAGEDFILE* file = nullptr;
  {
    STEPCLOCK::TIMER timer(STEPCLOCK::STEP_CREATE);
    file = Volume.Create(job->Target);
  }
  bool failed = file == nullptr;
  if (failed) Logit("WRITERPOOL::Work cannot create %s\n", job->Target.Text());
  HELD held(*Sync);
  for (;;) {
    while (!job->Head && !job->Finished) Sync->Wait();
    CHUNK* chunk = job->Head;
    if (!chunk) break;  // finished, and every byte taken
    job->Head = chunk->Next;
    if (!job->Head) job->Tail = nullptr;
    failed = failed || job->Failed;
    job->Failed = failed;
    held.Leave();
    if (!failed) {
      STEPCLOCK::TIMER timer(STEPCLOCK::STEP_WRITE);
      failed = !file->Write(chunk->Data, chunk->Length);
      if (failed) Logit("WRITERPOOL::Work write error for %s\n", job->Target.Text());
    }
    const size_t length = chunk->Length;
    std::free(chunk);
    held.Enter();
    Queued -= length;
    Sync->WakeAll();
  }
  failed = failed || job->Failed;
  const bool abandoned = job->Abandoned;
  held.Leave();
  if (file && !failed && !abandoned) {
    failed = !file->Finish();
    bool timed = false, attributed = false;
    {
      STEPCLOCK::TIMER timer(STEPCLOCK::STEP_TIME);
      timed = !failed && file->SetTime(job->Date, job->Time);
    }
    failed = failed || !file->Commit(job->Attributes, &attributed);
    // Warnings the member would not fail for, as when it is written by itself.
    if (!failed && !timed) Logit("WRITERPOOL::Work no time for %s\n", job->Target.Text());
    if (!failed && !attributed) Logit("WRITERPOOL::Work no attributes for %s\n", job->Target.Text());
  }
  delete file;  // one not committed is removed
  held.Enter();
  job->Failed = failed && !abandoned;
  if (job->Failed) Logit("WRITERPOOL::Work %s failed: its member is to be extracted again\n", job->Target.Text());
  // Done: a job that failed stays in the list for TakeFailed, the others go.
  job->Done = true;
  --Open;
  if (!job->Failed) Unlink(job);
  Sync->WakeAll();
}

void WRITERPOOL::Unlink(JOB* job) {
  JOB* before = nullptr;
  for (JOB* j = First; j && j != job; j = j->Next) before = j;
  if (before) before->Next = job->Next;
  else First = job->Next;
  if (Last == job) Last = before;
  delete job;
}

}  // namespace UNZIP
