#include "termination_signals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <system_error>

namespace posfilter {

namespace {

constexpr std::array kSignals{SIGTERM, SIGHUP, SIGINT};

// Shared with the handler, which may run on any thread at any moment: only
// lock-free atomics and descriptors that stay open for the process's life.
std::atomic<int> gReceived{0};
std::atomic<int> gWriteEnd{-1};
int gReadEnd = -1;
std::array<struct sigaction, kSignals.size()> gPrevious{};
std::array<bool, kSignals.size()> gCaught{};

static_assert(std::atomic<int>::is_always_lock_free);

void RestoreDefault(int number) noexcept {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
}

extern "C" void OnTerminationSignal(int number) {
  const int saved = errno;
  int none = 0;
  if (!gReceived.compare_exchange_strong(none, number)) {
    // Asked again before the program has ended: the run in progress is not
    // waited for. The signal is blocked inside its own handler, so it is
    // delivered with its default action as soon as the handler returns.
    RestoreDefault(number);
    raise(number);
  } else {
    const char byte = 1;
    // A pipe that is full already has a byte for the loop to find.
    [[maybe_unused]] const ssize_t written = write(gWriteEnd.load(), &byte, 1);
  }
  errno = saved;
}

void MakeWakeUpPair() {
  if (gReadEnd >= 0) {
    return;  // kept from an earlier object: the handler may still write to it
  }
  int ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
    throw std::system_error(errno, std::generic_category(), "socketpair for the termination signals");
  }
  gReadEnd = ends[0];
  gWriteEnd = ends[1];
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  MakeWakeUpPair();
  notifier_ = new QSocketNotifier(gReadEnd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::quit);
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t index = 0; index < kSignals.size(); ++index) {
    if (sigaction(kSignals[index], nullptr, &gPrevious[index]) != 0) {
      throw std::system_error(errno, std::generic_category(), "sigaction");
    }
    gCaught[index] = gPrevious[index].sa_handler != SIG_IGN;
    if (gCaught[index] && sigaction(kSignals[index], &action, nullptr) != 0) {
      throw std::system_error(errno, std::generic_category(), "sigaction");
    }
  }
}

TerminationSignals::~TerminationSignals() {
  for (std::size_t index = 0; index < kSignals.size(); ++index) {
    if (gCaught[index]) {
      sigaction(kSignals[index], &gPrevious[index], nullptr);
    }
  }
}

int TerminationSignals::received() noexcept { return gReceived.load(); }

void TerminationSignals::endIfReceived() noexcept {
  const int number = gReceived.load();
  if (number == 0) {
    return;
  }
  RestoreDefault(number);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
}

void TerminationSignals::quit() {
  char bytes[16];
  while (read(gReadEnd, bytes, sizeof bytes) > 0) {
  }
  // Every loop ends, a box's included: the program is on its way out.
  QCoreApplication::exit(0);
}

}  // namespace posfilter
