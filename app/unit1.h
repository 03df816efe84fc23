// The main window: an input field, a result field and a button that runs
// the filter from the one into the other.
#pragma once

#include <QChar>
#include <QObject>

#include "t_button.h"
#include "t_edit.h"
#include "t_form.h"
#include "ui_unit1.h"

namespace posfilter {

class TForm1 : public TForm, private Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // The controls, created from the stored layout and owned by the form.
  using Ui::TForm1::Button1;
  using Ui::TForm1::Edit1;
  using Ui::TForm1::Edit2;

  // Runs the filter on the input field's text into the result field.
  void Button1Click(QObject* Sender);
  // The input field takes digits, space, "-" and backspace only.
  void Edit1KeyPress(QObject* Sender, QChar& Key);
  // The result field takes no typed character at all.
  void Edit2KeyPress(QObject* Sender, QChar& Key);
};

// The main window, while the application holds it.
extern TForm1* Form1;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace posfilter
