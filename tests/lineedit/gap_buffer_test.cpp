// The gap buffer against a plain QString doing the same edits: random
// inserts and removes anywhere, with the gap moved, grown and shrunk on the
// way, and the UTF-8 conversion with the gap inside a surrogate pair. Then
// every change that allocates, with each of its allocations failing in turn.
#include "gap_buffer.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "failing_allocation.h"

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

// A Latin-1 text is held a byte a unit through any edits, and its ASCII
// bytes are handed out as its UTF-8 exactly while no unit past ASCII is
// left (é comes and goes, across the gap too); the first unit past
// Latin-1 widens it with the text unchanged.
TEST(GapBufferTest, LatinTextStaysAByteAUnitUntilAUnitPastIt) {
  QRandomGenerator random(21);
  GapBuffer buffer;
  QString expected;
  // Short enough that the text often comes back to ASCII alone.
  const QString pieces[] = {u"1"_qs,           u"x y"_qs,         u"\u00e9"_qs, u"\u00ff\u0080"_qs,
                            QString(70, u'7'), QString(300, u' ')};
  for (int step = 0; step < 3000; ++step) {
    const qsizetype position = random.bounded(expected.size() + 1);
    if (random.bounded(3) != 0 || expected.isEmpty()) {
      const QString& piece = pieces[random.bounded(6)];
      buffer.insert(position, piece);
      expected.insert(position, piece);
    } else {
      const qsizetype length = random.bounded(std::min<qsizetype>(expected.size() - position, 500) + 1);
      buffer.remove(position, length);
      expected.remove(position, length);
    }
    ASSERT_TRUE(buffer.isLatin1()) << "step " << step;
    const bool ascii =
        std::all_of(expected.cbegin(), expected.cend(), [](QChar unit) { return unit.unicode() < 0x80; });
    ASSERT_EQ(buffer.linearAscii().has_value(), ascii) << "step " << step;
    if (step % 50 == 0) {
      ASSERT_TRUE(buffer.toString() == expected) << "step " << step;
      ASSERT_EQ(buffer.toUtf8(), expected.toUtf8().toStdString()) << "step " << step;
      if (ascii) {
        ASSERT_EQ(*buffer.linearAscii(), expected.toStdString()) << "step " << step;
      }
    }
  }
  buffer.insert(0, QString(100000, u'5'));  // a byte a unit, and room for an eighth more
  expected.insert(0, QString(100000, u'5'));
  EXPECT_LE(buffer.bytesHeld(), buffer.size() + buffer.size() / 8 + 64);
  buffer.insert(expected.size() / 2, u"\u4e2d");
  expected.insert(expected.size() / 2, u"\u4e2d");
  EXPECT_FALSE(buffer.isLatin1());
  EXPECT_TRUE(buffer.toString() == expected);
  EXPECT_FALSE(buffer.linearAscii().has_value());
  buffer.assign(u"123");  // a new text is judged afresh
  EXPECT_TRUE(buffer.isLatin1());
  EXPECT_EQ(buffer.linearAscii(), "123");
}

// How each way of setting a text holds it: what is Latin-1 a byte a unit,
// the rest as UTF-16, the text itself as QString gives it either way.
TEST(GapBufferTest, EachTextIsHeldInTheNarrowestKind) {
  struct Row {
    const char* name;
    std::function<void(GapBuffer&)> set;
    QString text;
    bool latin1;
  };
  const Row rows[] = {
      {"digits assigned", [](GapBuffer& b) { b.assign(u"12 -3"); }, u"12 -3"_qs, true},
      {"Latin-1 letters assigned", [](GapBuffer& b) { b.assign(u"caf\u00e9"); }, u"caf\u00e9"_qs, true},
      {"CJK assigned", [](GapBuffer& b) { b.assign(u"1\u4e2d"); }, u"1\u4e2d"_qs, false},
      {"ASCII UTF-8", [](GapBuffer& b) { b.assignUtf8("4,5"); }, u"4,5"_qs, true},
      {"two-byte UTF-8", [](GapBuffer& b) { b.assignUtf8("\xC3\xA9"); }, u"\u00e9"_qs, false},
      {"a bad byte", [](GapBuffer& b) { b.assignUtf8("1\xFF"); }, u"1\ufffd"_qs, false},
      {"a pair typed into digits",
       [](GapBuffer& b) {
         b.assign(u"12");
         b.insert(1, u"\U0001F600");
       },
       u"1\U0001F6002"_qs, false},
      {"a long text widened on threads, its gap away from the unit",
       [](GapBuffer& b) {
         b.assign(QString(10000000, u'4'));
         b.insert(1000000, u"12");
         b.insert(9000001, u"\u4e2d");
       },
       QString(1000000, u'4') + u"12"_qs + QString(7999999, u'4') + u"\u4e2d"_qs + QString(1000001, u'4'), false},
      {"room reserved for wide units",
       [](GapBuffer& b) {
         b.assign(u"12");
         b.reserve(1, 5, true);
       },
       u"12"_qs, false},
  };
  for (const Row& row : rows) {
    GapBuffer buffer;
    buffer.insert(0, u"\u0436old");  // a wide text before, a narrow one after
    row.set(buffer);
    EXPECT_TRUE(buffer.equals(row.text)) << row.name;
    EXPECT_EQ(buffer.isLatin1(), row.latin1) << row.name;
    buffer.insert(buffer.size(), u"!");
    EXPECT_TRUE(buffer.toString() == row.text + u'!') << row.name;
  }
}

// adoptUtf8 keeps an ASCII text in the memory it came in, so that a long
// result is not copied; other bytes are decoded as assignUtf8 decodes them.
// Either way the first letter is found on the way.
TEST(GapBufferTest, AdoptUtf8KeepsTheMemoryOfAnAsciiText) {
  struct Row {
    const char* name;
    std::string bytes;
    bool kept;
    qsizetype firstLetter;
  };
  const Row rows[] = {
      {"digits and commas", "12,7,300", true, 8},
      {"a letter far in", std::string(100000, '1') + "x1", true, 100000},
      {"letters in two pieces", std::string(70000, '1') + "a" + std::string(30000, '2') + "b", true, 70000},
      {"not ASCII far in", std::string(100000, '1') + "\xC3\xA9", false, 100000},
      {"empty", "", true, 0},
  };
  const Utf8ConversionSettings threaded{.parallelFloor = 64, .pieces = 4};
  for (const Row& row : rows) {
    OwnedUtf8 owned{std::make_unique<char[]>(row.bytes.size() + 16), static_cast<qsizetype>(row.bytes.size()),
                    static_cast<qsizetype>(row.bytes.size() + 16)};
    std::copy(row.bytes.begin(), row.bytes.end(), owned.bytes.get());
    const char* memory = owned.bytes.get();
    GapBuffer buffer;
    buffer.assign(u"old");
    EXPECT_EQ(buffer.adoptUtf8(std::move(owned), threaded), row.firstLetter) << row.name;
    EXPECT_TRUE(buffer.equals(QString::fromUtf8(row.bytes.data(), static_cast<qsizetype>(row.bytes.size()))))
        << row.name;
    EXPECT_EQ(buffer.isLatin1(), row.kept) << row.name;
    if (row.kept && !row.bytes.empty()) {
      EXPECT_EQ(buffer.linearAscii()->data(), memory) << row.name;
    }
    buffer.insert(buffer.size(), u"!");  // the room past the text is the gap
    EXPECT_EQ(buffer.at(buffer.size() - 1), u'!') << row.name;
  }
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
  const qsizetype grown = buffer.capacity();
  buffer.remove(0, 199000);
  EXPECT_EQ(buffer.size(), 1000);
  EXPECT_EQ(buffer.capacity(), grown);  // a removal keeps its room
  buffer.releaseSpareRoom();
  EXPECT_LE(buffer.capacity(), 4096);
  EXPECT_TRUE(buffer.toString() == QString(1000, u'z'));
}

TEST(GapBufferTest, ReleasingSpareRoomNeverLeavesMoreThanAQuarter) {
  GapBuffer buffer;
  buffer.assign(QString(100000, u'z'));
  for (qsizetype size = 100000; size > 5000; size -= 1000) {
    buffer.remove(size / 2, 1000);
    buffer.releaseSpareRoom();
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
  buffer.assign(QString(5000, u'\u0436'));  // held as UTF-16, so that a QStringView can view it
  const auto whole = [&] {
    const UnitsView view = buffer.linearize();
    return QStringView(view.utf16(), view.size());
  };
  buffer.insert(0, whole());  // grows the buffer under the view
  EXPECT_TRUE(buffer.toString() == QString(10000, u'\u0436'));
  buffer.assign(whole().sliced(9000));
  EXPECT_TRUE(buffer.toString() == QString(1000, u'\u0436'));
}

TEST(GapBufferTest, LinearizeGivesTheWholeText) {
  GapBuffer buffer;
  buffer.assign(u"abcdef");
  buffer.insert(1, u"X");
  EXPECT_EQ(buffer.linearize().toString(), u"aXbcdef"_qs);
  buffer.insert(0, u"Y");
  EXPECT_EQ(buffer.toString(), u"YaXbcdef"_qs);
}

TEST(GapBufferTest, ReservedRoomTakesTheInsertionsWithoutGrowing) {
  GapBuffer buffer;
  buffer.assign(QString(1000, u'a'));
  buffer.reserve(500, 5000);
  const qsizetype reserved = buffer.capacity();
  buffer.insert(10, QString(3000, u'b'));
  buffer.insert(3900, QString(2000, u'c'));  // elsewhere: the gap moves, the buffer stays
  EXPECT_EQ(buffer.capacity(), reserved);
  EXPECT_TRUE(buffer.toString() ==
              QString(10, u'a') + QString(3000, u'b') + QString(890, u'a') + QString(2000, u'c') + QString(100, u'a'));
}

TEST(GapBufferTest, CopyToReadsAcrossTheGap) {
  GapBuffer buffer;
  buffer.assign(u"abcdef");
  buffer.insert(3, u"XY");  // gap after "abcXY"
  char16_t out[8] = {};
  buffer.copyTo(2, 5, out);
  EXPECT_EQ(QStringView(out, 5), u"cXYde");
  buffer.copyTo(6, 99, out);  // clamped to the text
  EXPECT_EQ(QStringView(out, 2), u"ef");
}

// --- out of memory -----------------------------------------------------------

// Each change that allocates, run with its first allocation failing, then
// its second, and so on until it goes through: every failure must leave the
// text as it was, and a buffer that can still be edited.
struct AllocationRow {
  const char* name;
  QString text;
  qsizetype gap;  // where the gap sits before the change
  std::function<void(GapBuffer&)> change;
  QString after;
};

void PrintTo(const AllocationRow& row, std::ostream* out) { *out << row.name; }

GapBuffer BufferWithGap(const QString& text, qsizetype gap) {
  GapBuffer buffer;
  buffer.assign(text);
  buffer.insert(gap, u"-");
  buffer.remove(gap, 1);
  return buffer;
}

class GapBufferOutOfMemoryTest : public testing::TestWithParam<AllocationRow> {};

TEST_P(GapBufferOutOfMemoryTest, AFailedAllocationLeavesTheText) {
  const AllocationRow& row = GetParam();
  for (long allowed = 0;; ++allowed) {
    ASSERT_LT(allowed, 100) << "the change never went through";
    GapBuffer buffer = BufferWithGap(row.text, row.gap);
    bool failed = false;
    {
      const test::AllocationLimit limit(allowed);
      try {
        row.change(buffer);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    }
    if (!failed) {
      EXPECT_TRUE(buffer.equals(row.after)) << "with " << allowed << " allocations";
      EXPECT_GT(allowed, 0) << "the change never allocated";
      break;
    }
    ASSERT_TRUE(buffer.equals(row.text)) << "with " << allowed << " allocations";
    buffer.insert(row.gap, u"!");
    ASSERT_TRUE(buffer.equals(QString(row.text).insert(row.gap, u'!')));
  }
}

const QString kThousand(1000, u'a');
const QString kLong(20000, u'b');
const GapBuffer kLongWithGap = BufferWithGap(kLong, 5);

const AllocationRow kAllocationRows[] = {
    {"InsertThatGrowsTheBuffer", kThousand, 400, [](GapBuffer& b) { b.insert(10, kLong); },
     QString(kThousand).insert(10, kLong)},
    {"ReserveThatGrowsTheBuffer", kThousand, 400, [](GapBuffer& b) { b.reserve(700, 30000); }, kThousand},
    {"AssignALongerText", kThousand, 400, [](GapBuffer& b) { b.assign(kLong); }, kLong},
    {"AssignAMuchShorterText", kLong, 400, [](GapBuffer& b) { b.assign(u"xy"); }, u"xy"_qs},
    {"AssignUtf8", kThousand, 400, [](GapBuffer& b) { b.assignUtf8(std::string(20000, '7')); }, QString(20000, u'7')},
    {"CopyAssign", kThousand, 400, [](GapBuffer& b) { b = kLongWithGap; }, kLong},
};
INSTANTIATE_TEST_SUITE_P(Changes, GapBufferOutOfMemoryTest, testing::ValuesIn(kAllocationRows),
                         [](const testing::TestParamInfo<AllocationRow>& info) {
                           return std::string(info.param.name);
                         });

TEST(GapBufferOutOfMemoryTest, RemovingAndReleasingRoomNeverFail) {
  GapBuffer buffer;
  buffer.assign(QString(100000, u'z'));
  const qsizetype large = buffer.capacity();
  {
    const test::AllocationLimit none(0);
    buffer.remove(10, 90000);
    buffer.releaseSpareRoom();  // no memory for the smaller buffer: the large one stays
  }
  EXPECT_EQ(buffer.capacity(), large);
  EXPECT_TRUE(buffer.equals(QString(10000, u'z')));
  buffer.releaseSpareRoom();
  EXPECT_LE(buffer.capacity(), 10000 + 10000 / 8 + 64);
  EXPECT_TRUE(buffer.equals(QString(10000, u'z')));
}

}  // namespace
}  // namespace posfilter
