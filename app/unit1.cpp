#include "unit1.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "busy_cursor.h"
#include "filter_run.h"
#include "ui_unit1.h"

namespace posfilter {

TForm1* Form1 = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

TForm1::TForm1(QWidget* parent) : TForm(parent), ui_(std::make_unique<Ui::TForm1>()) {
  ui_->setupUi(this);
  Edit1 = ui_->Edit1;
  Edit2 = ui_->Edit2;
  Button1 = ui_->Button1;
  Loaded({
      {"Button1Click", TNotifyEvent(std::bind_front(&TForm1::Button1Click, this))},
      {"Edit1KeyPress", TKeyPressEvent(std::bind_front(&TForm1::Edit1KeyPress, this))},
      {"Edit2KeyPress", TKeyPressEvent(std::bind_front(&TForm1::Edit2KeyPress, this))},
  });
}

// Out of line, where Ui::TForm1 is complete.
TForm1::~TForm1() = default;

void TForm1::Button1Click(QObject* /*Sender*/) {
  const BusyCursor busy;  // back before a failure's box, which comes after unwinding
  // Edit1's digits go to "t1.txt" from where the field holds them, and the
  // result read back becomes Edit2's text in the memory it was read into:
  // a long ASCII text is not copied on either side. Other text is
  // converted to and from UTF-8 on the way. A result that is Edit2's text
  // already, as a second click on the same numbers gives, is compared as
  // it is read and not held twice.
  const ResultReceiver showResult = [this](RunResult& result) {
    if (result.Unchanged()) {
      Edit2->setSameText();
      return;
    }
    const auto size = static_cast<qsizetype>(result.View().size());
    std::size_t capacity = 0;
    std::unique_ptr<char[]> bytes = result.Take(capacity);
    Edit2->takeUtf8Text({std::move(bytes), size, static_cast<qsizetype>(capacity)});
  };
  const std::string_view shown = Edit2->asciiText().value_or(std::string_view());
  if (const std::optional<std::string_view> ascii = Edit1->asciiText()) {
    RunFilter(*ascii, showResult, shown);
  } else {
    RunFilter(Edit1->utf8Text(), showResult, shown);
  }
}

void TForm1::Edit1KeyPress(QObject* /*Sender*/, QChar& Key) {
  const bool accepted =
      Key == QChar(u'\b') || Key == QChar(u' ') || Key == QChar(u'-') || (Key >= QChar(u'0') && Key <= QChar(u'9'));
  if (!accepted) {
    Key = QChar::Null;
  }
}

void TForm1::Edit2KeyPress(QObject* /*Sender*/, QChar& Key) { Key = QChar::Null; }

}  // namespace posfilter
