/*
 * Sets two signals to SIG_IGN for the whole process through one helper, which throws at the first
 * refusal and so leaves a later signal as it was.
 */
#include "host_setup.h"

#include <signal.h>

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

}  // namespace

void SetUpProcess() {
  Ignore(SIGXFSZ, "SIGXFSZ");
  Ignore(SIGPIPE, "SIGPIPE");
}

}  // namespace posfilter::host
