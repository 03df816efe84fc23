#include "t_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <limits>

namespace posfilter {

namespace {

// On X11 the Delete and Tab keys carry text too (0x7F, 0x09), yet Delete is
// an editing key and Tab moves the focus: neither types a character.
bool TypesCharacter(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return false;
    default:
      return !event.text().isEmpty() && event.text() != QLatin1String("\x7f");
  }
}

}  // namespace

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  // QLineEdit cuts its text at 32767 characters unless told otherwise.
  setMaxLength(std::numeric_limits<int>::max());
}

QString TEdit::Filter(const QString& typed) {
  QString kept;
  for (QChar key : typed) {
    if (!CallHandler(OnKeyPress, this, key)) {
      break;  // a failing handler takes the rest of the keystroke with it
    }
    if (!key.isNull()) {
      kept += key;
    }
  }
  return kept;
}

void TEdit::keyPressEvent(QKeyEvent* event) {
  if (!OnKeyPress || !TypesCharacter(*event)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const QString typed = event->text();
  const QString kept = Filter(typed);
  if (kept == typed) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  event->accept();  // the keystroke is spent: nothing else may act on it
  if (!kept.isEmpty()) {
    QKeyEvent replacement(event->type(), Qt::Key_unknown, event->modifiers(), kept, event->isAutoRepeat(),
                          static_cast<quint16>(event->count()));
    QLineEdit::keyPressEvent(&replacement);
  }
}

void TEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QString committed = event->commitString();
  if (!OnKeyPress || committed.isEmpty()) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  const QString kept = Filter(committed);
  if (kept == committed) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent replacement(event->preeditString(), event->attributes());
  replacement.setCommitString(kept, event->replacementStart(), event->replacementLength());
  QLineEdit::inputMethodEvent(&replacement);
}

}  // namespace posfilter
