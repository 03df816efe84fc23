#include "worker_pool.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

namespace posfilter {

// Made once and never destroyed, only its threads let go at exit: in a
// forked process its condition variables count waiters that are not there,
// and destroying them would wait for those forever.
WorkerPool& WorkerPool::Shared() {
  static WorkerPool* const pool = new WorkerPool;
  static const struct AtExit {
    AtExit() = default;
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;
    ~AtExit() { pool->StopThreads(); }
  } atExit{};
  return *pool;
}

WorkerPool::WorkerPool() : owner_(getpid()) {}

WorkerPool::Crew WorkerPool::Hire(std::size_t threads, void (*task)(void*), void* context) {
  // In a forked process the lock may have been held by a thread that is not
  // there, and the threads that wait for tasks are not there either.
  if (getpid() != owner_) {
    return Crew(*this, 0);
  }
  std::unique_lock lock(mutex_);
  // One phase at a time: another caller's phase, or a task that hires in
  // turn, does its work alone.
  if (task_ != nullptr) {
    return Crew(*this, 0);
  }
  // The threads that start here wait for the lock, then for the task. One
  // that the host refuses (no memory, a limit on threads) ends the hiring.
  try {
    threads_.reserve(threads);
  } catch (const std::bad_alloc&) {
  }
  while (threads_.size() < std::min(threads, threads_.capacity())) {
    pthread_t thread{};
    if (pthread_create(&thread, nullptr, &WorkerPool::Serve, this) != 0) {
      break;
    }
    threads_.push_back(thread);
  }
  const std::size_t size = std::min(threads, threads_.size());
  if (size == 0) {
    return Crew(*this, 0);
  }
  task_ = task;
  context_ = context;
  seats_ = size;
  lock.unlock();
  hired_.notify_all();
  return Crew(*this, size);
}

void WorkerPool::Dismiss() {
  std::unique_lock lock(mutex_);
  seats_ = 0;
  done_.wait(lock, [this] { return working_ == 0; });
  task_ = nullptr;
  context_ = nullptr;
}

void* WorkerPool::Serve(void* pool) {
  static_cast<WorkerPool*>(pool)->Serve();
  return nullptr;
}

void WorkerPool::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    hired_.wait(lock, [this] { return stopping_ || seats_ > 0; });
    if (stopping_) {
      return;
    }
    --seats_;
    ++working_;
    void (*const task)(void*) = task_;
    void* const context = context_;
    lock.unlock();
    task(context);
    lock.lock();
    if (--working_ == 0) {
      done_.notify_all();
    }
  }
}

void WorkerPool::StopThreads() {
  // A forked process: its handles name the parent's threads, which are not
  // here, and whose memory the process may have given to threads of its
  // own since. Such a handle may neither be waited for nor let go; the pool
  // is never destroyed, so they stay as they are.
  if (getpid() != owner_) {
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  hired_.notify_all();
  for (const pthread_t thread : threads_) {
    // Fails only for a handle that is not a joinable thread of this
    // process, which each of these is; said, as nothing else can be done
    // about it at exit.
    if (pthread_join(thread, nullptr) != 0) {
      std::fputs("posfilter: a worker thread could not be joined\n", stderr);
    }
  }
  const std::lock_guard lock(mutex_);
  threads_.clear();
  stopping_ = false;
}

}  // namespace posfilter
