// The worker threads of the runs, kept between the phases of a run (reading
// a file back, judging the line, joining the numbers file) and between runs:
// starting a thread and letting it go again costs about as much as a small
// piece's work, and a run has several phases. The threads start the first
// time a phase asks for them, as many as it asks for, and end when the
// process exits. A process forked from this one has none of them (only the
// forking thread goes along): there the pool hires out none and leaves
// their handles alone.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace posfilter {

class WorkerPool {
 public:
  // The process's pool; its threads are let go when the process exits.
  static WorkerPool& Shared();

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // A phase's claim on the pool's threads: while it lives, up to the number
  // Hire returned of them call task(context) once each, each as soon as it
  // is free. Its end waits for the calls that have begun and cancels those
  // that have not, so that `task` must return once its work is handed out.
  class Crew {
   public:
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew() {
      if (size_ > 0) {
        pool_.Dismiss();
      }
    }

    // How many threads may call the task: 0 when none could be started or
    // the pool serves another phase, and the caller is on its own.
    [[nodiscard]] std::size_t Size() const noexcept { return size_; }

   private:
    friend class WorkerPool;
    Crew(WorkerPool& pool, std::size_t size) noexcept : pool_(pool), size_(size) {}

    WorkerPool& pool_;
    std::size_t size_;
  };

  // Up to `threads` of the pool's threads for task(context), starting the
  // ones it lacks: as many as the host gives, since with fewer the work is
  // only slower.
  Crew Hire(std::size_t threads, void (*task)(void*), void* context);

  // Lets every thread go; the next Hire starts them anew. For tests of a
  // pool with no thread yet, and for the exit; not while another thread
  // uses the pool.
  void StopThreads();

 private:
  WorkerPool();
  // Never destroyed (see Shared).
  ~WorkerPool() = default;

  static void* Serve(void* pool);
  void Serve();
  void Dismiss();

  // The process whose threads these are.
  const pid_t owner_;
  std::mutex mutex_;
  std::condition_variable hired_;
  std::condition_variable done_;
  // POSIX threads rather than std::thread, whose state each thread owns:
  // in a forked process those threads are not there to free it, while the
  // handles here stay the pool's.
  std::vector<pthread_t> threads_;
  void (*task_)(void*) = nullptr;
  void* context_ = nullptr;
  // Calls of the task still to begin, and those under way.
  std::size_t seats_ = 0;
  std::size_t working_ = 0;
  bool stopping_ = false;
};

}  // namespace posfilter
