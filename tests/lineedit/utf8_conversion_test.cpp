// The conversions of a field's text to and from UTF-8 held to Qt's own,
// QString::toUtf8 and QString::fromUtf8, byte for byte: on named rows of
// tricky text, each put at every offset in ASCII so that a piece's edge
// and a block's edge fall on each of its units; with one piece and with
// several (a small threshold, so that short texts take the threaded path);
// with the gap at every place; and with threads that cannot be had.
#include "utf8_conversion.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QString>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "failing_allocation.h"
#include "gap_buffer.h"
#include "line_edit_model.h"

namespace posfilter {
namespace {

struct Split {
  const char* name;
  Utf8ConversionSettings settings;
};

// One piece; and several short ones (a piece of a text just past the
// floor can be a single unit), so that with the padding below a cut falls
// on every unit of each row.
const Split kSplits[] = {
    {"one piece", {}},
    {"3 pieces", {.parallelFloor = 4, .pieces = 3}},
    {"7 pieces", {.parallelFloor = 4, .pieces = 7}},
};
// For the random texts: as many pieces as there can be, most of them a few
// units long.
const Split kManyPieces = {"64 pieces", {.parallelFloor = 4, .pieces = 64}};

QString fromUtf8(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string qtUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// The text in a buffer with its gap at `gap`.
GapBuffer bufferWithGap(const QString& text, qsizetype gap) {
  GapBuffer buffer;
  buffer.insert(0, text.sliced(gap));
  buffer.insert(0, text.first(gap));
  return buffer;
}

struct Utf16Row {
  const char* name;
  QString text;
};

std::vector<Utf16Row> utf16Rows() {
  return {
      {"empty", QString()},
      {"ASCII digits and commas", QStringLiteral("12,345,6789")},
      {"NUL", QString(QChar(u'\0')) + QStringLiteral(u"1") + QChar(u'\0')},
      {"two-byte", QStringLiteral(u"é\u00FF\u07FF")},
      {"three-byte", QStringLiteral(u"\u0800数\uFFFD\uFFFF\uFFFE")},
      {"mixed scripts", QStringLiteral(u"abc שלום مرحبا 数字 Ελλάδα")},
      {"pair", QStringLiteral(u"\U0001F600")},
      {"last code point", QStringLiteral(u"\U0010FFFF")},
      {"two pairs", QStringLiteral(u"\U0001F600\U00010000")},
      {"U+FFFD", QStringLiteral(u"\uFFFD")},
      {"lone high", QString(QChar(0xD83D)) + QStringLiteral(u"1")},
      {"lone high at the end", QString(QChar(0xD83D))},
      {"lone low", QString(QChar(0xDE00)) + QStringLiteral(u"1")},
      {"low then high", QString(QChar(0xDE00)) + QChar(0xD83D)},
      {"two highs then a low", QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00)},
      {"high then a BMP unit", QString(QChar(0xDBFF)) + QStringLiteral(u"数")},
      {"high then ASCII", QString(QChar(0xD800)) + QStringLiteral(u"abcdefghijklmnopqrstuvwxyz0123456789")},
  };
}

// Each row at every offset from 0 to 40 in ASCII, ASCII after it too.
std::vector<QString> padded(const QString& row) {
  std::vector<QString> texts;
  for (qsizetype before = 0; before <= 40; ++before) {
    texts.push_back(QString(before, u'7') + row + QString(37, u','));
  }
  return texts;
}

TEST(Utf8ConversionTest, EncodesAsQStringToUtf8) {
  for (const Utf16Row& row : utf16Rows()) {
    for (const QString& text : padded(row.text)) {
      const std::string expected = qtUtf8(text);
      const qsizetype start = text.indexOf(row.text);
      // The gap at both ends, and before, inside and after the row.
      const qsizetype gaps[] = {0, start, start + 1, start + row.text.size() / 2, start + row.text.size(), text.size()};
      for (const Split& split : kSplits) {
        for (const qsizetype gap : gaps) {
          const GapBuffer buffer = bufferWithGap(text, gap);
          ASSERT_EQ(buffer.toUtf8(split.settings), expected)
              << row.name << ", " << split.name << ", length " << text.size() << ", gap at " << gap;
        }
      }
    }
  }
}

TEST(Utf8ConversionTest, TheModelsUtf8TextIsQStringToUtf8) {
  for (const Split& split : kSplits) {
    LineEditModel model(LineEditModel::Settings(), split.settings);
    for (const Utf16Row& row : utf16Rows()) {
      const QString text = QString(50, u'1') + row.text + QString(50, u'2');
      model.setText(text);
      model.moveCursor(50, false);
      model.insert(u"x");  // the gap inside the text
      EXPECT_EQ(model.utf8Text(), qtUtf8(model.text().toString())) << row.name << ", " << split.name;
    }
  }
}

struct Utf8Row {
  const char* name;
  std::string bytes;
};

std::vector<Utf8Row> utf8Rows() {
  using namespace std::string_literals;
  return {
      {"empty", ""},
      {"ASCII", "3,7,$1F"},
      {"NUL", "1\0002"s},
      {"two, three and four bytes", "\xC3\xA9 \xE6\x95\xB0 \xF0\x9F\x98\x80"},
      {"U+FFFD", "\xEF\xBF\xBD"},
      {"non-characters", "\xEF\xBF\xBE\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
      {"right to left", "\xD7\xA9\xD7\x9C 12"},
      {"leading byte order mark",
       "\xEF\xBB\xBF"
       "12"},
      {"byte order mark alone", "\xEF\xBB\xBF"},
      {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF"},
      {"lone continuation", "\x80"},
      {"continuations", "\x80\xBF\x80\xBF\x80"},
      {"overlong two-byte", "\xC0\x80\xC1\xBF"},
      {"overlong three-byte", "\xE0\x80\x80\xE0\x9F\xBF"},
      {"overlong four-byte", "\xF0\x80\x80\x80\xF0\x8F\xBF\xBF"},
      {"surrogate", "\xED\xA0\x80\xED\xBF\xBF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"bytes that never lead", "\xF5\xF8\xFC\xFE\xFF"},
      {"two-byte cut by ASCII",
       "\xC3"
       "1"},
      {"three-byte cut by ASCII",
       "\xE2\x82"
       "1"},
      {"four-byte cut by ASCII",
       "\xF0\x9F\x98"
       "1"},
      {"four-byte cut by a lead", "\xF0\x9F\xC3\xA9"},
      {"cut at the end, two", "\xC3"},
      {"cut at the end, three", "\xE2\x82"},
      {"cut at the end, four", "\xF0\x9F\x98"},
      {"five-byte lead", "\xF8\x88\x80\x80\x80"},
      {"four-byte then continuations", "\xF0\x9F\x98\x80\x80\x80\x80\x80"},
  };
}

// Each row at every offset from 0 to 40 in ASCII digits.
std::vector<std::string> padded(const std::string& row) {
  std::vector<std::string> texts;
  for (std::size_t before = 0; before <= 40; ++before) {
    texts.push_back(std::string(before, '7') + row + std::string(37, ','));
  }
  return texts;
}

TEST(Utf8ConversionTest, DecodesAsQStringFromUtf8) {
  for (const Utf8Row& row : utf8Rows()) {
    std::vector<std::string> texts = padded(row.bytes);
    texts.push_back(row.bytes);
    texts.push_back(row.bytes + "x");
    for (const std::string& bytes : texts) {
      const QString expected = fromUtf8(bytes);
      for (const Split& split : kSplits) {
        GapBuffer buffer;
        buffer.insert(0, u"old");
        const qsizetype candidate = buffer.assignUtf8(bytes, split.settings);
        ASSERT_EQ(buffer.toString(), expected) << row.name << ", " << split.name << ", " << bytes.size() << " bytes";
        // Nothing before the candidate is a letter or past ASCII; it is.
        for (qsizetype at = 0; at < candidate; ++at) {
          const char16_t unit = expected[at].unicode();
          ASSERT_TRUE(unit < 0x80 && !QChar::isLetter(unit)) << row.name << ", " << split.name << ", at " << at;
        }
        if (candidate < expected.size()) {
          const char16_t unit = expected[candidate].unicode();
          EXPECT_TRUE(unit >= 0x80 || QChar::isLetter(unit)) << row.name << ", " << split.name;
        } else {
          EXPECT_EQ(candidate, expected.size()) << row.name << ", " << split.name;
        }
      }
    }
  }
}

// Random text in both directions, long enough for blocks of ASCII beside
// each kind of unit and sequence.
TEST(Utf8ConversionTest, RandomTextsMatchQt) {
  QRandomGenerator random(20270102);
  const char16_t units[] = {u'1', u',', u'a', 0, 0xE9, 0x5D0, 0x6570, 0xFFFD, 0xD83D, 0xDE00, 0xDBFF, 0xDFFF};
  const std::string bytes[] = {"1",        ",",    "\xC3\xA9", "\xF0\x9F\x98\x80", "\x80",         "\xC3",
                               "\xE2\x82", "\xF0", "\xFF",     "\xEF\xBB\xBF",     "\xED\xA0\x80", "\xE0\x80\x80"};
  for (int round = 0; round < 300; ++round) {
    QString text;
    std::string utf8;
    const int parts = random.bounded(1, 60);
    for (int part = 0; part < parts; ++part) {
      // Mostly runs of ASCII, of lengths around a block's.
      if (random.bounded(2) == 0) {
        const int run = random.bounded(1, 80);
        text += QString(run, u'5');
        utf8 += std::string(static_cast<std::size_t>(run), '5');
      } else {
        text += QChar(units[random.bounded(static_cast<int>(std::size(units)))]);
        utf8 += bytes[random.bounded(static_cast<int>(std::size(bytes)))];
      }
    }
    const int choice = random.bounded(static_cast<int>(std::size(kSplits)) + 1);
    const Split& split = choice < static_cast<int>(std::size(kSplits)) ? kSplits[choice] : kManyPieces;
    const qsizetype gap = random.bounded(static_cast<int>(text.size() + 1));
    ASSERT_EQ(bufferWithGap(text, gap).toUtf8(split.settings), qtUtf8(text)) << "round " << round << ", " << split.name;
    GapBuffer buffer;
    buffer.assignUtf8(utf8, split.settings);
    ASSERT_EQ(buffer.toString(), fromUtf8(utf8)) << "round " << round << ", " << split.name;
  }
}

// The first strong character that setUtf8Text finds on the way is the one
// that a search over the text finds after setText.
TEST(Utf8ConversionTest, SetUtf8TextFindsTheFirstStrongCharacter) {
  const std::string rows[] = {
      "",
      "12,345",
      "12,a",
      "12 \xD7\xA9",
      "1\xE2\x80\x8F 2",                   // a right-to-left mark
      "12 \xCC\x81 \xD8\xB9",              // a mark, then Arabic
      "1\xF0\x90\xA4\x80",                 // Phoenician: right to left, in a pair
      "1\xC3\xA9\xD7\xA9",                 // a left-to-right letter first
      "1\xFF\xD7\xA9",                     // U+FFFD is not strong
      std::string(100, '9') + "\xD7\xA9",  // past a block of ASCII
      std::string(100, '9') + "Z",
  };
  for (const Split& split : kSplits) {
    for (const std::string& bytes : rows) {
      LineEditModel decoded(LineEditModel::Settings(), split.settings);
      decoded.setUtf8Text(bytes);
      LineEditModel searched;
      searched.setText(fromUtf8(bytes));
      EXPECT_EQ(decoded.isRightToLeft(), searched.isRightToLeft()) << bytes << ", " << split.name;
      EXPECT_EQ(decoded.isRightToLeft(), fromUtf8(bytes).isRightToLeft()) << bytes << ", " << split.name;
      for (qsizetype position = 0; position <= searched.size(); ++position) {
        EXPECT_EQ(decoded.hasStrongBefore(position), searched.hasStrongBefore(position))
            << bytes << ", " << split.name << ", at " << position;
      }
    }
  }
}

// Threads that cannot be started (their allocation fails): the pieces are
// converted on the calling thread, to the same result.
TEST(Utf8ConversionTest, WithoutThreadsThePiecesRunOnTheCallingThread) {
  const Utf8ConversionSettings settings{.parallelFloor = 4, .pieces = 8};
  // Short enough to be held in the string itself, so that no allocation but
  // the threads' is asked for.
  const QString text = QStringLiteral(u"1é😀") + QChar(0xD800) + QStringLiteral(u"2,3");
  const GapBuffer buffer = bufferWithGap(text, 3);
  ASSERT_LE(qtUtf8(text).size(), 15u);
  std::string encoded;
  {
    const test::AllocationLimit limit(0);
    encoded = buffer.toUtf8(settings);
  }
  EXPECT_EQ(encoded, qtUtf8(text));
  const std::string bytes = std::string(40, '1') + "\xC3\xA9\xF0\x9F\x98\x80\xE2\x82" + std::string(40, '2');
  GapBuffer decoded;
  {
    // The buffer only: the threads of the check for ASCII that comes first
    // cannot start either, and their pieces run here too.
    const test::AllocationLimit limit(1);
    decoded.assignUtf8(bytes, settings);
  }
  EXPECT_EQ(decoded.toString(), fromUtf8(bytes));
}

// Without memory for the new text, setUtf8Text throws and leaves the text,
// caret and direction as they were.
TEST(Utf8ConversionTest, AFailedSetUtf8TextLeavesTheText) {
  LineEditModel model;
  model.setText(QStringLiteral(u"שלום 12"));
  model.moveCursor(2, false);
  const bool rightToLeft = model.isRightToLeft();
  const std::string bytes(1000, '5');
  {
    const test::AllocationLimit limit(0);
    EXPECT_THROW(model.setUtf8Text(bytes), std::bad_alloc);
  }
  EXPECT_EQ(model.text().toString(), QStringLiteral(u"שלום 12"));
  EXPECT_EQ(model.cursor(), 2);
  EXPECT_EQ(model.isRightToLeft(), rightToLeft);
}

}  // namespace
}  // namespace posfilter
