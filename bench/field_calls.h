// The few calls the fields' benchmark makes on a single-line edit, the ones
// that QLineEdit and posfilter::TEdit share, so that one measurement serves
// any edit type: CreateField<Edit> makes an edit inside a window and hands
// back its calls.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <limits>

namespace posfilter::bench {

struct FieldCalls {
  QWidget* widget = nullptr;  // the edit itself, owned by its window
  std::function<QString()> text;
  std::function<void(const QString&)> setText;
  std::function<void()> clear;
  std::function<qsizetype()> cursorPosition;
  std::function<void(qsizetype)> setCursorPosition;
  std::function<bool()> hasSelectedText;
  std::function<QString()> selectedText;
};

using FieldFactory = FieldCalls (*)(QWidget* window);

template <typename Edit>
FieldCalls CreateField(QWidget* window) {
  auto* edit = new Edit(window);  // owned by the window
  if constexpr (requires { edit->setMaxLength(0); }) {
    // QLineEdit cuts its text at 32767 characters unless told otherwise.
    edit->setMaxLength(std::numeric_limits<int>::max());
  }
  using Position = decltype(edit->cursorPosition());
  return {
      edit,
      [edit] { return edit->text(); },
      [edit](const QString& text) { edit->setText(text); },
      [edit] { edit->clear(); },
      [edit] { return static_cast<qsizetype>(edit->cursorPosition()); },
      [edit](qsizetype position) { edit->setCursorPosition(static_cast<Position>(position)); },
      [edit] { return edit->hasSelectedText(); },
      [edit] { return edit->selectedText(); },
  };
}

}  // namespace posfilter::bench
