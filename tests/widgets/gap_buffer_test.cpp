// The gap buffer against a plain QString doing the same edits: random
// inserts and removes anywhere, with the gap moved, grown and shrunk on the
// way, and the UTF-8 conversion with the gap inside a surrogate pair.
#include "gap_buffer.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace posfilter {
namespace {

TEST(GapBufferTest, MatchesAStringUnderRandomEdits) {
  QRandomGenerator random(8);
  GapBuffer buffer;
  QString expected;
  const QString pieces[] = {u"a"_qs, u"xyz"_qs, u"\U0001F600"_qs, QString(700, u'q'), QString(9000, u'w')};
  for (int step = 0; step < 3000; ++step) {
    const qsizetype position = random.bounded(expected.size() + 1);
    if (random.bounded(3) != 0 || expected.isEmpty()) {
      const QString& piece = pieces[random.bounded(5)];
      buffer.insert(position, piece);
      expected.insert(position, piece);
    } else {
      const qsizetype length = random.bounded(std::min<qsizetype>(expected.size() - position, 5000) + 1);
      buffer.remove(position, length);
      expected.remove(position, length);
    }
    ASSERT_EQ(buffer.size(), expected.size()) << "step " << step;
    if (step % 50 == 0) {
      ASSERT_TRUE(buffer.toString() == expected) << "step " << step;
      const qsizetype at = random.bounded(expected.size() + 1);
      ASSERT_EQ(buffer.mid(at, 300), expected.mid(at, 300)) << "step " << step;
    }
  }
  EXPECT_TRUE(buffer.toString() == expected);
  EXPECT_TRUE(buffer.equals(expected));
}

TEST(GapBufferTest, AtReadsAcrossTheGap) {
  GapBuffer buffer;
  buffer.assign(u"abcdef");
  buffer.insert(3, u"XY");  // gap now after "abcXY"
  const QString expected = u"abcXYdef"_qs;
  for (qsizetype i = 0; i < expected.size(); ++i) EXPECT_EQ(buffer.at(i), expected[i].unicode()) << i;
}

TEST(GapBufferTest, MidIsClampedToTheText) {
  GapBuffer buffer;
  buffer.assign(u"hello");
  EXPECT_EQ(buffer.mid(-3, 4), u"hell"_qs);
  EXPECT_EQ(buffer.mid(3, 100), u"lo"_qs);
  EXPECT_EQ(buffer.mid(9, 2), QString());
  buffer.remove(4, 100);
  EXPECT_EQ(buffer.toString(), u"hell"_qs);
  buffer.insert(99, u"!");
  EXPECT_EQ(buffer.toString(), u"hell!"_qs);
}

TEST(GapBufferTest, Utf8MatchesQStringWhereverTheGapIs) {
  const QString text = u"1 \u00e9 \u4e2d \U0001F600 \u0645 x"_qs;
  for (qsizetype gap = 0; gap <= text.size(); ++gap) {
    GapBuffer buffer;
    buffer.assign(text);
    buffer.remove(gap, 1);
    buffer.insert(gap, QStringView(text).sliced(gap, gap < text.size() ? 1 : 0));
    if (gap == text.size()) buffer.insert(gap, u"");
    // The gap sits at `gap` now, inside the pair when gap falls there.
    EXPECT_EQ(buffer.toString(), text) << gap;
    EXPECT_EQ(buffer.toUtf8(), text.toUtf8().toStdString()) << gap;
  }
}

TEST(GapBufferTest, Utf8OfALongTextCrossesChunksWhole) {
  // Pairs at every offset, so some straddle each chunk's end.
  QString text;
  for (int i = 0; i < 5000; ++i) text += i % 3 == 0 ? u"\U0001F600"_qs : u"a"_qs;
  GapBuffer buffer;
  buffer.assign(text);
  buffer.insert(4000, u"\u00e9");
  text.insert(4000, u"\u00e9");
  EXPECT_TRUE(buffer.toUtf8() == text.toUtf8().toStdString());  // too long to print
}

TEST(GapBufferTest, Utf8OfLoneSurrogatesIsWhatQStringGives) {
  const QString text = u"a"_qs + QChar(0xD800) + u"b"_qs + QChar(0xDC00);
  GapBuffer buffer;
  buffer.assign(text);
  buffer.insert(2, u"");
  EXPECT_EQ(buffer.toUtf8(), text.toUtf8().toStdString());
}

// The result field takes the filter's UTF-8 straight into its buffer: it
// must decode exactly as QString::fromUtf8 does, bad bytes included.
TEST(GapBufferTest, AssignUtf8DecodesAsQString) {
  const std::string rows[] = {
      "",
      "3,7,$1F",
      "\xC3\xA9 \xE6\x95\xB0 \xF0\x9F\x98\x80",  // two, three and four bytes
      std::string("1\xFF") + "2\xC3",            // a bad byte, a cut sequence
      std::string(70000, '5') + "\xE2\x82\xAC",  // long, multibyte at the end
  };
  GapBuffer buffer;
  buffer.insert(0, u"old text");
  for (const std::string& bytes : rows) {
    buffer.assignUtf8(bytes);
    const QString expected = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    EXPECT_TRUE(buffer.equals(expected)) << bytes.substr(0, 40);
    EXPECT_LE(buffer.capacity(), static_cast<qsizetype>(bytes.size() + bytes.size() / 4 + 64 + 1));
    buffer.insert(buffer.size(), u"!");  // still editable at its end
    EXPECT_TRUE(buffer.equals(expected + u'!'));
  }
}

TEST(GapBufferTest, AssignLeavesAnEighthAsGap) {
  GapBuffer buffer;
  buffer.insert(0, QString(100, u'x'));
  const QString text(80000, u'7');
  buffer.assign(text);
  EXPECT_EQ(buffer.size(), 80000);
  EXPECT_LE(buffer.capacity(), 80000 + 80000 / 8 + 64);
  EXPECT_TRUE(buffer.toString() == text);
  // A text of about the same length reuses the buffer; a much shorter one
  // gets a buffer of its own size.
  const QString similar(79000, u'8');
  buffer.assign(similar);
  EXPECT_TRUE(buffer.toString() == similar);
  EXPECT_EQ(buffer.capacity(), 80000 + 80000 / 8 + 64);
  buffer.assign(u"12");
  EXPECT_EQ(buffer.toString(), u"12"_qs);
  EXPECT_LE(buffer.capacity(), 2 + 64);
}

TEST(GapBufferTest, GrowthStaysWithinAnEighthAndShrinksAfterALargeRemoval) {
  GapBuffer buffer;
  for (int i = 0; i < 200000; ++i) buffer.insert(buffer.size(), u"z");
  EXPECT_LE(buffer.capacity(), 200000 + 200000 / 8 + 64);
  buffer.remove(0, 199000);
  EXPECT_EQ(buffer.size(), 1000);
  EXPECT_LE(buffer.capacity(), 4096);
  EXPECT_TRUE(buffer.toString() == QString(1000, u'z'));
}

TEST(GapBufferTest, RemovalsNeverLeaveMoreThanAQuarterSpare) {
  GapBuffer buffer;
  buffer.assign(QString(100000, u'z'));
  for (qsizetype size = 100000; size > 5000; size -= 1000) {
    buffer.remove(size / 2, 1000);
    ASSERT_LE(buffer.capacity(), buffer.size() + buffer.size() / 4 + 64) << size;
  }
}

TEST(GapBufferTest, CopiesAndMovesKeepTheText) {
  GapBuffer buffer;
  buffer.assign(u"abcdef");
  buffer.insert(2, u"--");
  GapBuffer copy = buffer;
  EXPECT_EQ(copy.toString(), u"ab--cdef"_qs);
  GapBuffer moved = std::move(buffer);
  EXPECT_EQ(moved.toString(), u"ab--cdef"_qs);
  EXPECT_TRUE(buffer.isEmpty());  // NOLINT(bugprone-use-after-move): a moved-from buffer is empty
  copy = moved;
  copy.insert(0, u">");
  EXPECT_EQ(copy.toString(), u">ab--cdef"_qs);
  EXPECT_EQ(moved.toString(), u"ab--cdef"_qs);
}

TEST(GapBufferTest, TakesAViewOfItsOwnText) {
  GapBuffer buffer;
  buffer.assign(QString(5000, u'a'));
  buffer.insert(0, buffer.linearize());  // grows the buffer under the view
  EXPECT_TRUE(buffer.toString() == QString(10000, u'a'));
  buffer.assign(buffer.linearize().sliced(9000));
  EXPECT_TRUE(buffer.toString() == QString(1000, u'a'));
}

TEST(GapBufferTest, LinearizeGivesTheWholeText) {
  GapBuffer buffer;
  buffer.assign(u"abcdef");
  buffer.insert(1, u"X");
  EXPECT_EQ(buffer.linearize(), u"aXbcdef");
  buffer.insert(0, u"Y");
  EXPECT_EQ(buffer.toString(), u"YaXbcdef"_qs);
}

}  // namespace
}  // namespace posfilter
