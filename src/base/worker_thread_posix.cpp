/*
 * Implements the semaphore with a mutex, a condition variable and a permit count, and the worker
 * with a std::thread that is started in the constructor and joined in the destructor.
 */
#include "base/worker_thread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace fero {

struct Semaphore::State {
  std::mutex mutex;
  std::condition_variable changed;
  int permits;
};

Semaphore::Semaphore(int permits) : state_(new State{{}, {}, permits}) {}

Semaphore::~Semaphore() = default;

void Semaphore::acquire() noexcept {
  std::unique_lock<std::mutex> lock(state_->mutex);
  // The predicate form re-checks the count after every wake-up, so a spurious wake-up never takes
  // a permit that is not there.
  state_->changed.wait(lock, [this] { return state_->permits > 0; });
  --state_->permits;
}

void Semaphore::release() noexcept {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->permits;
  }
  // The notify comes after the lock is released, so the woken waiter does not immediately block on
  // the mutex.
  state_->changed.notify_one();
}

struct WorkerThread::State {
  std::thread thread;
};

WorkerThread::WorkerThread(void (*body)(void*), void* context) : state_(new State{std::thread(body, context)}) {}

WorkerThread::~WorkerThread() { state_->thread.join(); }

}  // namespace fero
