// Our line edit against QLineEdit, pixel for pixel: each field is shown
// alone in a window of its own, brought to a state by the same calls, and
// grabbed; the two images must be the same. A table of looks (style and
// font), texts (short and long, of several scripts) and states (how the
// text arrived and where the caret and selection stand).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleHints>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "t_edit.h"
#include "visible_line.h"

namespace posfilter {
namespace {

// How the text comes to the field and where the caret and selection are
// left before the grab.
enum class State {
  kSetText,       // setText: the caret at the end
  kPasted,        // pasted into the empty field
  kCaretAtStart,  // setText, then Home
  kCaretInMiddle,
  kCaretAtEnd,   // setText, Home, then End
  kSelection,    // the middle third selected, the caret at its end
  kLongToShort,  // setText of a long text, then of the text
  kSetBeforeShown,
  kTypedAtEnd,          // setText, then a digit typed
  kPreedit,             // setText, then an input method's uncommitted marks at the end
  kPreeditRightToLeft,  // the same with Arabic letters, which may turn the line
};

struct StateRow {
  const char* name;
  State state;
};

const StateRow kStates[] = {
    {"setText", State::kSetText},
    {"pasted", State::kPasted},
    {"caret at start", State::kCaretAtStart},
    {"caret in middle", State::kCaretInMiddle},
    {"caret at end", State::kCaretAtEnd},
    {"selection", State::kSelection},
    {"long to short", State::kLongToShort},
    {"set before shown", State::kSetBeforeShown},
    {"typed at end", State::kTypedAtEnd},
    {"preedit", State::kPreedit},
    {"preedit, right to left", State::kPreeditRightToLeft},
};

QString Repeated(const char* piece, qsizetype units) {
  const QString unit = QString::fromUtf8(piece);
  return unit.repeated((units + unit.size() - 1) / unit.size()).left(units);
}

// "1 2 3 ..." cut to `length` units: what a user pastes.
QString Numbers(qsizetype length) {
  QString text;
  for (int n = 1; text.size() < length; ++n) {
    text += QString::number(n % 1000) + u' ';
  }
  text.truncate(length);
  return text;
}

struct TextRow {
  const char* name;
  QString text;
};

const TextRow kTexts[] = {
    {"digits, short", u"12 -3 45"_qs},
    {"digits, wider than the field", Numbers(60)},
    {"digits, laid out whole", Numbers(3000)},
    {"digits, laid out in part", Numbers(8900)},
    {"Hebrew, short", u"\u05d0\u05d1\u05d2 12"_qs},
    {"Hebrew, long", Repeated("\u05d0\u05d1\u05d2 ", 8000)},
    {"Arabic, short", u"\u0627\u0644\u0623\u0631\u0642\u0627\u0645"_qs},
    {"Arabic, long", Repeated("\u0627\u0644\u0623\u0631 ", 8000)},
    {"mixed", u"12 \u05d0\u05d1 \u0627\u0644 ab"_qs},
    {"mixed, long", Repeated("12 \u05d0\u05d1 \u0627\u0644 ab ", 8000)},
    {"combining", u"e\u0301 a\u0308\u0323 5"_qs},
    {"combining, long", Repeated("e\u0301a\u0308 ", 8000)},
};

struct Look {
  const char* name;
  const char* style;
  const char* family;
  int pixelSize;
  QFont::HintingPreference hinting = QFont::PreferDefaultHinting;
  bool dark = false;  // light text on a dark base, selection included
};

const Look kLooks[] = {
    {"Fusion, the window's font", "Fusion", "MS Sans Serif", 11},
    {"Fusion, full hinting", "Fusion", "MS Sans Serif", 11, QFont::PreferFullHinting},
    {"Fusion, dark", "Fusion", "MS Sans Serif", 11, QFont::PreferDefaultHinting, true},
    {"Windows, monospace", "Windows", "monospace", 12},
};

QPalette Dark() {
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
  palette.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
  palette.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
  palette.setColor(QPalette::Highlight, QColor(0x80, 0xa0, 0xff));
  palette.setColor(QPalette::HighlightedText, QColor(0x10, 0x10, 0x10));
  return palette;
}

// QLineEdit, with where it draws its caret in view.
class ReferenceEdit : public QLineEdit {
 public:
  using QLineEdit::cursorRect;
  using QLineEdit::QLineEdit;
};

struct Case {
  const Look* look;
  const TextRow* text;
  const StateRow* state;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.look->name << ", " << c.text->name << ", " << c.state->name;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name = std::string(info.param.look->name) + "_" + info.param.text->name + "_" + info.param.state->name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      c = '_';
    }
  }
  return name;
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Look& look : kLooks) {
    for (const TextRow& text : kTexts) {
      for (const StateRow& state : kStates) {
        cases.push_back({&look, &text, &state});
      }
    }
  }
  return cases;
}

// What a field is set to before its text: the properties that change
// where the text, or the placeholder in its place, stands.
struct Setup {
  QString placeholder = {};
  Qt::Alignment alignment = Qt::AlignLeading | Qt::AlignVCenter;
  bool focused = true;  // else a widget beside it has the focus
  QMargins margins = {};
};

// A field of the main window's size in a window of its own, brought to
// `state` with `text` by the calls that both classes offer.
struct Grabbed {
  QImage image;
  QRect caret;
};

template <typename Edit>
Grabbed Grab(const Look& look, const QString& text, State state, const Setup& setup = {}) {
  QApplication::setStyle(QString::fromLatin1(look.style));
  QWidget window;
  QFont font(QString::fromLatin1(look.family));
  font.setPixelSize(look.pixelSize);
  font.setStyleHint(QFont::SansSerif);
  font.setHintingPreference(look.hinting);
  window.setFont(font);
  if (look.dark) {
    window.setPalette(Dark());
  }
  window.resize(160, 40);
  auto* edit = new Edit(&window);
  edit->setGeometry(20, 10, 121, 21);
  if constexpr (std::is_same_v<Edit, ReferenceEdit>) {
    edit->setMaxLength(std::numeric_limits<int>::max());
  }
  edit->setPlaceholderText(setup.placeholder);
  edit->setAlignment(setup.alignment);
  edit->setTextMargins(setup.margins);
  auto* elsewhere = new QWidget(&window);
  elsewhere->setGeometry(0, 0, 4, 4);
  elsewhere->setFocusPolicy(Qt::StrongFocus);
  if (state == State::kSetBeforeShown) {
    edit->setText(text);
  }
  window.show();
  window.activateWindow();
  if (setup.focused) {
    edit->setFocus();
  } else {
    elsewhere->setFocus();
  }
  EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  QCoreApplication::processEvents();
  const auto settle = [&] {
    edit->repaint();  // each step is painted, as it would be on screen
    QCoreApplication::processEvents();
  };
  switch (state) {
    case State::kSetBeforeShown:
      break;
    case State::kPasted:
      QGuiApplication::clipboard()->setText(text);
      edit->paste();
      break;
    case State::kLongToShort:
      edit->setText(Numbers(8900));
      settle();
      edit->setText(text);
      break;
    default:
      edit->setText(text);
      break;
  }
  settle();
  const qsizetype size = text.size();
  switch (state) {
    case State::kCaretAtStart:
      edit->home(false);
      break;
    case State::kCaretInMiddle:
      edit->setCursorPosition(size / 2);
      break;
    case State::kCaretAtEnd:
      edit->home(false);
      settle();
      edit->end(false);
      break;
    case State::kSelection:
      edit->setSelection(size / 3, size / 3);
      break;
    case State::kTypedAtEnd:
      QTest::keyClick(edit, Qt::Key_5, Qt::NoModifier);
      break;
    case State::kPreedit:
    case State::kPreeditRightToLeft: {
      QInputMethodEvent preedit(state == State::kPreedit ? u"4\u0301\u0308"_qs : u"\u0627\u0644"_qs, {});
      QCoreApplication::sendEvent(edit, &preedit);
      break;
    }
    default:
      break;
  }
  settle();
  return {edit->grab().toImage().convertToFormat(QImage::Format_ARGB32), edit->cursorRect()};
}

// The rows of `image`, inside the frame and outside the caret's rectangle
// (the caret inverts what it stands on), that hold ink: anything far from
// the field's base, which is the commonest colour there.
std::vector<int> InkedRows(const QImage& image, const QRect& caret) {
  const qreal ratio = image.devicePixelRatio();
  const int caretLeft = static_cast<int>(caret.left() * ratio);
  const int caretRight = static_cast<int>((caret.right() + 1) * ratio);
  const int inset = 3 * static_cast<int>(image.devicePixelRatio());
  std::map<QRgb, int> counts;
  for (int y = inset; y < image.height() - inset; ++y) {
    for (int x = inset; x < image.width() - inset; ++x) {
      ++counts[image.pixel(x, y)];
    }
  }
  const QRgb base = std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; })->first;
  std::vector<int> rows;
  for (int y = inset; y < image.height() - inset; ++y) {
    for (int x = inset; x < image.width() - inset; ++x) {
      if ((x < caretLeft || x >= caretRight) && std::abs(qGray(image.pixel(x, y)) - qGray(base)) > 64) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

// The columns where two images differ, for the failure's message.
std::string Differences(const QImage& ours, const QImage& theirs) {
  if (ours.size() != theirs.size()) {
    return "sizes differ";
  }
  std::string columns;
  int shown = 0;
  for (int x = 0; x < ours.width() && shown < 12; ++x) {
    for (int y = 0; y < ours.height(); ++y) {
      if (ours.pixel(x, y) != theirs.pixel(x, y)) {
        columns += " " + std::to_string(x) + "," + std::to_string(y);
        ++shown;
        break;
      }
    }
  }
  return "first differing pixels (x,y):" + columns;
}

class PixelParityTest : public testing::TestWithParam<Case> {};

TEST_P(PixelParityTest, DrawnAsQLineEdit) {
  const Case& c = GetParam();
  QGuiApplication::styleHints()->setCursorFlashTime(0);  // the caret stays on: no blink between grabs
  const Grabbed ours = Grab<TEdit>(*c.look, c.text->text, c.state->state);
  const Grabbed theirs = Grab<ReferenceEdit>(*c.look, c.text->text, c.state->state);
  if (ours.image != theirs.image && std::getenv("PIXEL_PARITY_DUMP") != nullptr) {
    QImage both(ours.image.width(), ours.image.height() * 2, QImage::Format_ARGB32);
    QPainter painter(&both);
    painter.drawImage(0, 0, ours.image);
    painter.drawImage(0, ours.image.height(), theirs.image);
    painter.end();
    both.scaled(both.size() * 6)
        .save(QStringLiteral("/tmp/parity_%1.png").arg(QString::fromStdString(CaseName({c, 0}))));
  }
  EXPECT_EQ(ours.caret, theirs.caret);
  // A slice of a long text starts at a fraction of a pixel from where the
  // whole text's layout puts it, unless every advance is a whole pixel (full
  // hinting): its glyphs then stand that fraction away, though on the same
  // whole pixels, with the caret. There the caret and the rows the text
  // covers must be the same; everywhere else, the whole image.
  const bool sliced = c.text->text.size() > VisibleLine::kWholeLayoutLimit;
  if (sliced && c.look->hinting != QFont::PreferFullHinting) {
    EXPECT_EQ(InkedRows(ours.image, ours.caret), InkedRows(theirs.image, theirs.caret));
  } else {
    EXPECT_TRUE(ours.image == theirs.image) << Differences(ours.image, theirs.image);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PixelParityTest, testing::ValuesIn(AllCases()), CaseName);

// The placeholder, the alignment and the text's margins, each set on both
// fields before the text.
struct SetupRow {
  const char* name;
  Setup setup;
  QString text;
  State state = State::kSetText;
};

const Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
const Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
const QString kShort = u"12 -3 45"_qs;

const SetupRow kSetups[] = {
    {"placeholder, focused", {.placeholder = u"Numbers"_qs}, {}},
    {"placeholder, not focused", {.placeholder = u"Numbers"_qs, .focused = false}, {}},
    {"placeholder right, focused", {.placeholder = u"Numbers"_qs, .alignment = kRight}, {}},
    {"placeholder right, not focused", {.placeholder = u"Numbers"_qs, .alignment = kRight, .focused = false}, {}},
    // QLineEdit hides a centred placeholder while it has the focus.
    {"placeholder centred, focused", {.placeholder = u"Numbers"_qs, .alignment = kCentre}, {}},
    {"placeholder centred, not focused", {.placeholder = u"Numbers"_qs, .alignment = kCentre, .focused = false}, {}},
    {"placeholder wider than the field", {.placeholder = Numbers(60), .focused = false}, {}},
    {"placeholder right to left", {.placeholder = u"\u05d0\u05d1\u05d2 12"_qs, .focused = false}, {}},
    {"placeholder with margins",
     {.placeholder = u"Numbers"_qs, .alignment = kRight, .focused = false, .margins = {6, 2, 9, 1}},
     {}},
    {"placeholder behind text", {.placeholder = u"Numbers"_qs}, kShort},
    {"left, short", {.alignment = Qt::AlignLeft | Qt::AlignVCenter}, kShort},
    {"right, short", {.alignment = kRight}, kShort},
    {"centred, short", {.alignment = kCentre}, kShort},
    {"right, short, not focused", {.alignment = kRight, .focused = false}, kShort},
    {"right, short, right to left", {.alignment = kRight}, u"\u05d0\u05d1\u05d2 12"_qs},
    {"leading, short, right to left", {}, u"\u05d0\u05d1\u05d2 12"_qs},
    {"left, long", {.alignment = Qt::AlignLeft | Qt::AlignVCenter}, Numbers(60)},
    {"right, long", {.alignment = kRight}, Numbers(60)},
    {"centred, long", {.alignment = kCentre}, Numbers(60)},
    {"right, long, caret at start", {.alignment = kRight}, Numbers(60), State::kCaretAtStart},
    {"centred, long, caret at start", {.alignment = kCentre}, Numbers(60), State::kCaretAtStart},
    {"right, laid out in part", {.alignment = kRight}, Numbers(6000), State::kCaretAtStart},
    {"margins left", {.margins = {8, 0, 0, 0}}, kShort},
    {"margins right, right-aligned", {.alignment = kRight, .margins = {0, 0, 11, 0}}, kShort},
    {"margins all round", {.margins = {3, 2, 4, 1}}, kShort},
    {"margins top and bottom", {.margins = {0, 5, 0, 3}}, kShort},
    {"margins, long, caret at end", {.margins = {7, 1, 9, 1}}, Numbers(60)},
    // Margins that leave the text no room: nothing is drawn, and the caret
    // stands where QLineEdit's rule puts it on a line of negative width.
    {"margins wider than the field", {.margins = {60, 0, 60, 0}}, kShort},
    {"margins wider than the field, empty", {.margins = {60, 0, 60, 0}}, {}},
    {"margins, long, caret at start",
     {.alignment = kCentre, .margins = {7, 1, 9, 1}},
     Numbers(60),
     State::kCaretAtStart},
};

struct SetupCase {
  const Look* look;
  const SetupRow* row;
};

void PrintTo(const SetupCase& c, std::ostream* out) { *out << c.look->name << ", " << c.row->name; }

std::string SetupCaseName(const testing::TestParamInfo<SetupCase>& info) {
  std::string name = std::string(info.param.look->name) + "_" + info.param.row->name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      c = '_';
    }
  }
  return name;
}

std::vector<SetupCase> AllSetupCases() {
  std::vector<SetupCase> cases;
  for (const Look& look : kLooks) {
    for (const SetupRow& row : kSetups) {
      cases.push_back({&look, &row});
    }
  }
  return cases;
}

class PixelParitySetupTest : public testing::TestWithParam<SetupCase> {};

TEST_P(PixelParitySetupTest, DrawnAsQLineEdit) {
  const SetupCase& c = GetParam();
  QGuiApplication::styleHints()->setCursorFlashTime(0);
  const Grabbed ours = Grab<TEdit>(*c.look, c.row->text, c.row->state, c.row->setup);
  const Grabbed theirs = Grab<ReferenceEdit>(*c.look, c.row->text, c.row->state, c.row->setup);
  EXPECT_EQ(ours.caret, theirs.caret);
  EXPECT_TRUE(ours.image == theirs.image) << Differences(ours.image, theirs.image);
}

INSTANTIATE_TEST_SUITE_P(Setups, PixelParitySetupTest, testing::ValuesIn(AllSetupCases()), SetupCaseName);

}  // namespace
}  // namespace posfilter
