// A push button whose click calls its OnClick handler. It is never a
// default button, so Enter and Escape elsewhere in the window do not press it.
#pragma once

#include <QPushButton>

#include "events.h"

namespace posfilter {

class TButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TButton(QWidget* parent = nullptr);

  TNotifyEvent OnClick;

  // Whether a modal window keeps input from this button's window, as Qt
  // decides for the mouse and the keyboard.
  [[nodiscard]] bool blockedByModalWindow() const;
};

}  // namespace posfilter
