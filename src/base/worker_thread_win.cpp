#include "base/worker_thread.h"

#include <windows.h>
#include <process.h>

#include <climits>

#include "base/handles.h"
#include "base/win_error.h"

namespace fero {

struct Semaphore::State {
  UniqueHandleNull handle;
};

Semaphore::Semaphore(int permits) : state_(new State{UniqueHandleNull(CreateSemaphoreW(nullptr, permits, LONG_MAX, nullptr))}) {
  if (!state_->handle) throwLastSystemError();
}

Semaphore::~Semaphore() = default;

// A wait on a semaphore that lives, and a release within its maximum, can't fail.
void Semaphore::acquire() noexcept { WaitForSingleObject(state_->handle.get(), INFINITE); }

void Semaphore::release() noexcept { ReleaseSemaphore(state_->handle.get(), 1, nullptr); }

namespace {

struct WorkStart {
  void (*body)(void*);
  void* context;
};

unsigned __stdcall runWorker(void* start) {
  auto* work = static_cast<WorkStart*>(start);
  work->body(work->context);
  return 0;
}

}  // namespace

struct WorkerThread::State {
  WorkStart start;
  ThreadHandle thread;
};

WorkerThread::WorkerThread(void (*body)(void*), void* context) : state_(new State{{body, context}, {}}) {
  // The C runtime's own thread start, so that its per-thread state is made and freed with it.
  state_->thread.reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, runWorker, &state_->start, 0, nullptr)));
  if (!state_->thread) throwLastSystemError();
}

WorkerThread::~WorkerThread() { WaitForSingleObject(state_->thread.get(), INFINITE); }

}  // namespace fero
