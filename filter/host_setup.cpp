#include "host_setup.h"

#include <signal.h>

#include <cerrno>
#include <system_error>

namespace posfilter::host {

void SetUpProcess() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGXFSZ, &ignore, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "sigaction(SIGXFSZ)");
  }
}

}  // namespace posfilter::host
