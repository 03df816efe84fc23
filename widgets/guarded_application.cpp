/*
 * Passes each event on to Qt and reports an escaping std::exception as an unhandled event.
 */
#include "guarded_application.h"

#include <cstdio>
#include <exception>

#include "events.h"

namespace posfilter {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    // Events of the box's loop re-enter notify, so a nested failure finds 1 here.
    if (showing_ > 0) {
      std::fprintf(stderr, "posfilter: %s\n", error.what());
      return false;
    }
    ++showing_;
    showHandlerFailure(error);
    --showing_;
    return false;
  }
}

}  // namespace posfilter
