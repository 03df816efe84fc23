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
};

}  // namespace posfilter
