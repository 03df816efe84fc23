#include "events.h"

#include <QtGlobal>

namespace posfilter {

namespace {

FailureDisplay gDisplay = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

void setFailureDisplay(FailureDisplay display) noexcept { gDisplay = display; }

void showHandlerFailure(const std::exception& error) {
  // Handlers run only inside the message loop, so the application has set
  // its box; should it not have, the failure still goes somewhere a person
  // can see it.
  if (gDisplay == nullptr) {
    qCritical("%s", error.what());
    return;
  }
  gDisplay(error);
}

}  // namespace posfilter
