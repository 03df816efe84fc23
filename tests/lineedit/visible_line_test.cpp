// The visible slice of a line edit on long texts of every kind of script:
// whatever the text, the caret stays in view at the edge QLineEdit puts it,
// asking where things are (painting, the caret, the mouse) lays nothing out
// again, and no call lays out more than a bounded slice.
#include "visible_line.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>

#include "gap_buffer.h"

namespace posfilter {

// What the tests read of a line's insides.
class VisibleLineInspector {
 public:
  static int layoutsMade(const VisibleLine& line) { return line.layoutsMade_; }
};

namespace {

constexpr qreal kWidth = 117;  // the main window's fields

struct Script {
  const char* name;
  QString text;
  // The whole text is narrower than the line, however long it is.
  bool narrow = false;
};

void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

QString Repeated(const char* piece, qsizetype units) {
  const QString unit = QString::fromUtf8(piece);
  QString text = unit.repeated((units + unit.size() - 1) / unit.size());
  return text;
}

// The texts that once made every call lay the slice out again, or put the
// caret thousands of pixels out of view: right-to-left runs, which x does
// not follow from left to right, and zero-width ones, which never fill the
// line.
const Script kScripts[] = {
    {"digits", Repeated("1 ", 100'000)},
    {"Hebrew, just laid out whole", Repeated("\u05d0", VisibleLine::kWholeLayoutLimit)},
    {"Hebrew, just too long to lay out whole", Repeated("\u05d0", VisibleLine::kWholeLayoutLimit + 1)},
    {"Hebrew", Repeated("\u05d0", 100'000)},
    {"Arabic", Repeated("\u0628", 100'000)},
    {"Arabic-Indic digits", Repeated("\u0663", 70'000)},
    {"combining marks", u"1"_qs + Repeated("\u0301", 5'000), true},
    {"zero-width spaces", Repeated("\u200b", 70'000), true},
    {"zero-width spaces, then digits", Repeated("\u200b", 1'000) + Repeated("5", 1'000)},
    {"flags", Repeated("\U0001F1E9\U0001F1EA", 12'000)},
    {"ZWJ chains", Repeated("\U0001F468\u200d\U0001F469\u200d\U0001F467", 16'000)},
    {"Hebrew in Latin", u"a "_qs + Repeated("\u05d0\u05d1 ", 30'000)},
    {"Latin in Hebrew", u"\u05d0 "_qs + Repeated("ab ", 30'000)},
};

class VisibleLineTest : public testing::TestWithParam<Script> {
 protected:
  VisibleLineTest() {
    text_.assign(GetParam().text);
    line_.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    line_.setWidth(kWidth);
    line_.setDirection(GetParam().text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  }

  // Everything the field asks of the line when it paints and places the
  // caret and the mouse.
  void AskAsTheFieldDoes(qsizetype cursor) {
    QImage image(160, 30, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    VisibleLine::Selection selection{cursor / 2, cursor, {}};
    line_.draw(&painter, QPointF(2, 3), 10, selection, QRectF(0, 0, 160, 30), cursor, 1);
    (void)line_.cursorX(cursor);
    (void)line_.height();
    (void)line_.positionAt(0);
    (void)line_.positionAt(kWidth);
    (void)line_.characterExtent(cursor);
  }

  [[nodiscard]] bool RightToLeft() const { return GetParam().text.isRightToLeft(); }
  [[nodiscard]] qsizetype Size() const { return text_.size(); }

  GapBuffer text_;
  VisibleLine line_{text_};
};

TEST_P(VisibleLineTest, TheCaretStaysInViewAndAskingLaysNothingOut) {
  // The text's end, its start, its middle, a step back from the end: where
  // End, Home, a click and Left put the caret.
  const qsizetype size = Size();
  for (const qsizetype cursor : {size, qsizetype{0}, size / 2, size - 1, size}) {
    line_.scrollToCursor(cursor);
    const int laidOut = VisibleLineInspector::layoutsMade(line_);
    const qreal x = line_.cursorX(cursor);
    EXPECT_GE(x, -1) << "caret at " << cursor;
    EXPECT_LE(x, kWidth) << "caret at " << cursor;
    AskAsTheFieldDoes(cursor);
    line_.scrollToCursor(cursor);  // the next repaint
    AskAsTheFieldDoes(cursor);
    EXPECT_EQ(VisibleLineInspector::layoutsMade(line_), laidOut)
        << "asking about the caret at " << cursor << " laid the line out again";
    // A text laid out whole, or a slice no longer than the largest chunk and
    // its margins.
    const qsizetype longest = std::max(VisibleLine::kWholeLayoutLimit, VisibleLine::kLargestChunk + 256);
    EXPECT_LE(line_.sliceEnd() - line_.sliceStart(), longest) << "caret at " << cursor;
  }
}

TEST_P(VisibleLineTest, TheTextsEndsSitAtTheEdgesItsDirectionGives) {
  if (Size() <= VisibleLine::kWholeLayoutLimit) {
    GTEST_SKIP() << "laid out whole, as QLineEdit does; the field's own tests compare it";
  }
  // A text that reads right to left ends at the left edge and starts at the
  // right one, as in QLineEdit; a narrow one stays at its start, at the left.
  line_.scrollToCursor(Size());
  const qreal atEnd = line_.cursorX(Size());
  line_.scrollToCursor(0);
  const qreal atStart = line_.cursorX(0);
  if (GetParam().narrow) {
    EXPECT_NEAR(atStart, 0, 1);
    EXPECT_LE(atEnd, 10);
  } else if (RightToLeft()) {
    EXPECT_NEAR(atEnd, 0, 1);
    EXPECT_NEAR(atStart, kWidth - 1, 1);
  } else {
    EXPECT_NEAR(atEnd, kWidth - 1, 1);
    EXPECT_NEAR(atStart, 0, 1);
  }
}

TEST_P(VisibleLineTest, AKeystrokeLaysOutABoundedSliceOnce) {
  // Typing in the middle: the text changes, and the slice is grown again at
  // most twice, where the line was and where the caret scrolls it, each
  // growth at most three slices long, however the text fills the line.
  const qsizetype middle = Size() / 2;
  line_.scrollToCursor(middle);
  text_.insert(middle, u"7");
  line_.textChanged(middle, 0, 1);
  const int before = VisibleLineInspector::layoutsMade(line_);
  line_.scrollToCursor(middle + 1);
  AskAsTheFieldDoes(middle + 1);
  EXPECT_LE(VisibleLineInspector::layoutsMade(line_) - before, 6);
  EXPECT_GT(VisibleLineInspector::layoutsMade(line_), before) << "the changed text was never laid out";
  const qreal x = line_.cursorX(middle + 1);
  EXPECT_GE(x, -1);
  EXPECT_LE(x, kWidth);
}

// A long line whose end is in view keeps its last character at the right
// edge, as QLineEdit keeps a text that does not fit: deleting at the end
// or widening the field pulls the text right instead of leaving a gap
// after it. The caret need not be at the end for that.
TEST(VisibleLineEndTest, TheEndOfALongTextStaysAtTheRightEdge) {
  struct Row {
    const char* name;
    qsizetype removedAtEnd;  // units deleted at the end, the caret following
    qsizetype caretBack;     // then the caret this far back from the end
    qreal width;             // then the line this wide
  };
  const Row rows[] = {
      {"Backspace at the end", 1, 0, kWidth},
      {"five Backspaces at the end", 5, 0, kWidth},
      {"Backspace, then Left", 1, 3, kWidth},
      {"the field widened with the caret at the end", 0, 0, kWidth + 60},
      {"the field widened with the caret back from the end", 0, 4, kWidth + 60},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GapBuffer text;
    text.assign(Repeated("12 ", 3 * VisibleLine::kWholeLayoutLimit));
    VisibleLine line(text);
    line.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    line.setWidth(kWidth);
    line.setDirection(Qt::LeftToRight);
    line.scrollToCursor(text.size());
    ASSERT_NEAR(line.cursorX(text.size()), kWidth - 1, 1);
    if (row.removedAtEnd > 0) {
      const qsizetype from = text.size() - row.removedAtEnd;
      text.remove(from, row.removedAtEnd);
      line.textChanged(from, row.removedAtEnd, 0);
      line.scrollToCursor(from);
    }
    const qsizetype caret = text.size() - row.caretBack;
    line.scrollToCursor(caret);
    line.setWidth(row.width);
    line.scrollToCursor(caret);
    EXPECT_NEAR(line.cursorX(text.size()), row.width - 1, 1);
    EXPECT_LT(line.cursorX(caret), row.width);
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, VisibleLineTest, testing::ValuesIn(kScripts));

}  // namespace
}  // namespace posfilter
