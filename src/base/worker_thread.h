// A second thread for work that runs beside the installation's own, such as decoding the
// payload ahead of the writes. On Windows the collector knows only the main thread: work on a
// worker thread must not allocate from the program's heap nor throw, and may touch only blocks
// that the main thread keeps alive.
#pragma once

#include <memory>

namespace fero {

// Permits passed between two threads: acquire waits until there is one and takes it. Only
// making one can fail (SystemError); a worker thread may use it.
class Semaphore {
 public:
  explicit Semaphore(int permits);
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void acquire() noexcept;
  void release() noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Runs body(context) on a new thread; the destructor waits until it has returned. Raises
// SystemError when no thread can be made.
class WorkerThread {
 public:
  WorkerThread(void (*body)(void*), void* context);
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace fero
