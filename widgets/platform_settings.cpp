#include "platform_settings.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace posfilter {

namespace {

// The largest QT_SCALE_FACTOR at which the window fits a screen: the main
// form's longest side, 480 pixels, is 15,360 device pixels at 32, as many
// as the largest displays have. Past that the window fits none, and Qt
// still makes its image: at 100, 6 GB for a window that X11 cuts to
// 32,767 pixels a side.
constexpr double kLargestScaleFactor = 32;

// A QT_SCALE_FACTOR that is not a number, is zero or below, or is larger
// than any screen can take makes Qt give no window at all, or one too large
// to use, and says nothing; such a value is dropped with a warning, and the
// window opens at the screen's own scale.
void IgnoreUnusableScaleFactor() {
  const char* value = std::getenv("QT_SCALE_FACTOR");
  if (value == nullptr) {
    return;
  }
  std::string_view text(value);
  // Qt reads the number as its own toDouble does: spaces around it and a
  // "+" allowed, which from_chars is not.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  if (text.empty()) {
    return;  // Qt takes an empty value as none
  }
  if (text.front() == '+') {
    text.remove_prefix(1);
  }
  double factor = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), factor);
  if (error == std::errc() && end == text.data() + text.size() && std::isfinite(factor) && factor > 0 &&
      factor <= kLargestScaleFactor) {
    return;
  }
  std::fprintf(stderr, "posfilter: QT_SCALE_FACTOR=%s is ignored: the window takes a scale above 0 and at most %g\n",
               value, kLargestScaleFactor);
  if (unsetenv("QT_SCALE_FACTOR") != 0) {
    throw std::system_error(errno, std::generic_category(), "unsetenv QT_SCALE_FACTOR");
  }
}

// Set once the main form has been shown.
std::atomic<bool> gMainFormShown{false};
QtMessageHandler gEarlierMessageHandler = nullptr;

// Qt starts threads of its own before the window shows: one reads the X
// server's events, one talks to the accessibility bus. When the host
// refuses one (a limit on the user's processes), Qt says so and then waits
// for it for ever: no window, and a process that outlives its X server.
// Such a start ends at once instead, with the reason on the standard error.
void EndWhereQtCannotStartItsThreads(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (!gMainFormShown && message.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
    std::fprintf(stderr, "posfilter: the window cannot be shown: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
  gEarlierMessageHandler(type, context, message);
}

}  // namespace

// Qt's X11 client draws through shared memory whose segment the X server
// hands over as a file descriptor. When the process has no descriptor free,
// the kernel drops that descriptor on the way in, and the client waits for
// it for ever: the first box shown at the descriptor limit froze the
// program. Images sent over the connection itself need no descriptor, and
// for windows of this size cost nothing that shows.
void PreparePlatform() {
  if (setenv("QT_XCB_NO_MITSHM", "1", 1) != 0) {
    throw std::system_error(errno, std::generic_category(), "setenv QT_XCB_NO_MITSHM");
  }
  IgnoreUnusableScaleFactor();
  if (gEarlierMessageHandler == nullptr) {
    gEarlierMessageHandler = qInstallMessageHandler(EndWhereQtCannotStartItsThreads);
  }
}

void NoteMainFormShown() noexcept { gMainFormShown = true; }

}  // namespace posfilter
