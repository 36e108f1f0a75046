#include "host/heartbeat.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace kestrel {

namespace {

struct Beating {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;
  std::atomic<long> beats{0};
  ~Beating();
};

Beating beating;

// A process that ends without its run's release (a test, an exit after a
// failure) still ends its heartbeat first.
Beating::~Beating() {
  stopHeartbeat();
}

void beat(int fd) {
  std::unique_lock<std::mutex> hold(beating.mutex);
  const auto period = std::chrono::milliseconds(kHeartbeatMs);
  while (!beating.wake.wait_for(hold, period, [] { return beating.stop; })) {
    hold.unlock();
    // A failing touch (a share gone stale) is the same as a missing beat.
    futimens(fd, nullptr);
    beating.beats.fetch_add(1, std::memory_order_relaxed);
    hold.lock();
  }
}

}  // namespace

void startHeartbeat(int fd) {
  stopHeartbeat();
  beating.stop = false;
  beating.beats = 0;
  // The thread inherits a mask that blocks every signal.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    beating.thread = std::thread(beat, fd);
  } catch (const std::system_error&) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void stopHeartbeat() {
  if (!beating.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(beating.mutex);
    beating.stop = true;
  }
  beating.wake.notify_all();
  beating.thread.join();
}

long heartbeatsMade() {
  return beating.beats.load(std::memory_order_relaxed);
}

}  // namespace kestrel
