// The event types of the line edit and the window layer, and the one place
// that calls an event handler. Qt's own frames must never be unwound by an
// exception, so a failure that leaves a handler is caught right here and
// shown by the application, as its message loop shows every failure.
#pragma once

#include <QChar>
#include <QObject>
#include <exception>
#include <functional>
#include <utility>

namespace posfilter {

// OnClick: something happened to Sender.
using TNotifyEvent = std::function<void(QObject* Sender)>;
// OnKeyPress: Key is the typed character; setting it to QChar::Null drops it.
using TKeyPressEvent = std::function<void(QObject* Sender, QChar& Key)>;

// Where a failure that left an event handler is shown: the application
// object sets its box here while it exists (TApplication::ShowException);
// with none set, the message goes to the standard error.
using FailureDisplay = void (*)(const std::exception& error);
void setFailureDisplay(FailureDisplay display) noexcept;

// Shows a failure that left an event handler where setFailureDisplay says.
void showHandlerFailure(const std::exception& error);

// Runs `action`, the body of one of our own event handlers. A failure that
// leaves it (running out of memory in a paste, say) is shown, and goes no
// further. Returns false when it failed.
template <typename Action>
bool showFailures(Action&& action) {
  try {
    std::forward<Action>(action)();
    return true;
  } catch (const std::exception& error) {
    showHandlerFailure(error);
    return false;
  }
}

// Calls `handler` if it is set. Returns false when it failed; the failure
// has been shown by then.
template <typename Handler, typename... Args>
bool callHandler(const Handler& handler, Args&&... args) {
  if (!handler) {
    return true;
  }
  return showFailures([&] { handler(std::forward<Args>(args)...); });
}

}  // namespace posfilter
