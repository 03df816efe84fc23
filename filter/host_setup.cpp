#include "host_setup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace posfilter::host {

namespace {

void Ignore(int number, const char* name) {
  // The empty braces zero sa_flags, which is not set below.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(number, &ignore, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), std::string("sigaction(") + name + ")");
  }
}

// Taken in order, so that the lowest free descriptor, which open(2) gives,
// is the closed one.
void OpenStandardDescriptors() {
  for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
    if (fcntl(standard, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0) {
      throw std::system_error(errno, std::generic_category(), "open /dev/null");
    }
    if (opened != standard) {
      // Not possible while the descriptors below are open; should it
      // happen, the descriptor is not left behind.
      close(opened);
      throw std::system_error(EBADF, std::generic_category(), "open /dev/null on a standard descriptor");
    }
  }
}

}  // namespace

void SetUpProcess() {
  OpenStandardDescriptors();
  Ignore(SIGXFSZ, "SIGXFSZ");
  Ignore(SIGPIPE, "SIGPIPE");
}

}  // namespace posfilter::host
