// The main window: an input field, a result field and a button that runs
// the filter from the one into the other.
#pragma once

#include <QChar>
#include <QObject>
#include <memory>

#include "t_button.h"
#include "t_edit.h"
#include "t_form.h"

namespace Ui {
class TForm1;
}  // namespace Ui

namespace posfilter {

class TForm1 : public TForm {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  TForm1(TForm1&&) = delete;
  TForm1& operator=(TForm1&&) = delete;

 private:
  // The class that uic makes of the stored layout. Held here rather than
  // inherited, so that this header needs no generated file: whatever the
  // generator puts it where, only unit1.cpp includes it.
  std::unique_ptr<Ui::TForm1> ui_;

 public:
  // The controls, created from the stored layout and owned by the form.
  TEdit* Edit1 = nullptr;
  TEdit* Edit2 = nullptr;
  TButton* Button1 = nullptr;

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
