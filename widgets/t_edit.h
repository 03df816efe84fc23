// A single-line edit, unlimited in length, that passes every typed
// character through its OnKeyPress handler before taking it. Keys that type
// no character (arrows, Home, End, Delete, Tab) and text that arrives in
// other ways (pasting) do not pass the handler.
#pragma once

#include <QLineEdit>

#include "events.h"

namespace posfilter {

class TEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TEdit(QWidget* parent = nullptr);

  TKeyPressEvent OnKeyPress;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // The characters of `typed` that OnKeyPress keeps, as it leaves them.
  QString Filter(const QString& typed);
};

}  // namespace posfilter
