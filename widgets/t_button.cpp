#include "t_button.h"

#include <QGuiApplication>
#include <QWindow>

namespace posfilter {

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
  // Qt keeps the mouse and the keyboard from a window behind a modal one,
  // but a screen reader's Press reaches the button all the same, and would
  // start a run behind the failure box of the last one. Such a press is
  // refused as a mouse click there is.
  connect(this, &QPushButton::clicked, this, [this] {
    if (!blockedByModalWindow()) {
      callHandler(OnClick, this);
    }
  });
}

// The rule of QGuiApplication for the topmost modal window: it blocks every
// window but itself and those it holds when it is application-modal, and
// the windows it stands on when it is window-modal.
bool TButton::blockedByModalWindow() const {
  const QWindow* modal = QGuiApplication::modalWindow();
  const QWindow* own = window()->windowHandle();
  if (modal == nullptr || own == nullptr || modal == own || modal->isAncestorOf(own, QWindow::IncludeTransients)) {
    return false;
  }
  if (modal->modality() == Qt::ApplicationModal) {
    return true;
  }
  return own->isAncestorOf(modal, QWindow::IncludeTransients);
}

}  // namespace posfilter
