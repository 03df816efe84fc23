// The Segmenter alone, over a GapBuffer with its gap where each row puts it:
// at every position of a row's text, the grapheme clusters and word
// segments it finds must be those of QTextBoundaryFinder over the whole
// text (boundaries inside surrogate pairs passed over), with a window of
// one unit, which every search must widen, and with the production 128.
#include "segmenter.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "finder_segment.h"
#include "gap_buffer.h"

namespace posfilter {
namespace {

struct BoundaryRow {
  const char* name;
  QString text;
  qsizetype gap;  // where the buffer's gap stands
};

const QString kFamily = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_qs;  // a ZWJ emoji sequence

const BoundaryRow kRows[] = {
    {"ACombiningCluster", u"ae\u0301\u0308\u0323b c\u0327"_qs, 0},
    {"AFlagPair", u"x\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EAy \U0001F1EB"_qs, 0},
    {"AZwjEmojiSequence", u"a"_qs + kFamily + u"b "_qs + kFamily, 0},
    {"ASurrogatePair", u"a\U0001D49Cb \U00020000 x"_qs, 0},
    {"WordsAroundSpaceHyphen", u"foo -bar - baz-- -x"_qs, 0},
    {"AClusterAcrossTheGap", u"ae\u0301\u0301\u0301b"_qs, 3},
    {"APairAcrossTheGap", u"x\U0001F600y"_qs, 2},
    {"AFlagAcrossTheGap", u"ab\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"_qs, 5},
    {"AZwjSequenceAcrossTheGap", u"a"_qs + kFamily + u"b"_qs, 4},
    {"AClusterLongerThanTheWindow", u"a"_qs + QString(300, u'\u0301') + u"b"_qs, 150},
    {"AWordLongerThanTheWindow", u"x "_qs + QString(300, u'w') + u" y"_qs, 100},
    {"FlagsLongerThanTheWindow", u"a"_qs + u"\U0001F1EB\U0001F1F7"_qs.repeated(90) + u"\U0001F1E9 z"_qs, 61},
    // Long tokens of ASCII letters and digits, which the search crosses by a
    // block scan and leaves the middle of out of its window.
    {"ATokenAcrossTheGap", u"x "_qs + u"a1b2c3d4"_qs.repeated(90) + u" y"_qs, 301},
    {"ATokenAtTheTextsEnd", u"a."_qs + QString(700, u'Z'), 0},
    {"ATokenAtTheTextsStart", QString(700, u'7') + u".5"_qs, 700},
    {"ATokenBeforeAMark", QString(600, u'9') + u"\u0301\u0301 z"_qs, 599},
    {"ATokenAfterAMark", u"e\u0301"_qs + QString(600, u'k') + u"!"_qs, 3},
    {"ATokenBetweenNonAsciiLetters", u"\u00E9"_qs + QString(500, u'a') + u"\u00DF\u0416"_qs + QString(400, u'b'), 250},
    {"TokensJoinedByMidLetters",
     QString(400, u'a') + u"'"_qs + QString(400, u'b') + u".5"_qs + QString(300, u'6') + u":c"_qs, 801},
    {"ATokenAfterThai", u"\u0E20\u0E32\u0E29\u0E32"_qs + QString(500, u'3') + u"\u0E44\u0E17\u0E22"_qs, 200},
    {"TokensAroundTheSizesCut",
     QString(191, u'q') + u" "_qs + QString(192, u'r') + u"-"_qs + QString(193, u's') + u","_qs + QString(127, u't') +
         u" "_qs + QString(128, u'u') + u" "_qs + QString(129, u'v') + u" "_qs + QString(257, u'w'),
     500},
};

struct SegmenterCase {
  BoundaryRow row;
  qsizetype window;
};

void PrintTo(const SegmenterCase& test, std::ostream* out) { *out << test.row.name << " window " << test.window; }

// The segment that holds `at` as a finder of `type` over the whole text
// gives it.
Segmenter::Range Expected(const QString& text, QTextBoundaryFinder::BoundaryType type, qsizetype at) {
  QTextBoundaryFinder finder(type, text);
  const FinderSegment segment = SegmentOf(finder, text, at);
  return {segment.start, segment.end};
}

class SegmenterTest : public testing::TestWithParam<SegmenterCase> {
 protected:
  void SetUp() override {
    const BoundaryRow& row = GetParam().row;
    text_.assign(row.text);
    text_.insert(row.gap, u"x");  // the gap goes to where it is inserted
    text_.remove(row.gap, 1);
    ASSERT_TRUE(text_.equals(row.text));
    ASSERT_EQ(text_.beforeGap().size(), row.gap);
  }

  GapBuffer text_;
  Segmenter segmenter_{GetParam().window};
};

TEST_P(SegmenterTest, GraphemesMatchAFinderOverTheWholeText) {
  const QString& text = GetParam().row.text;
  for (qsizetype at = 0; at <= text.size(); ++at) {
    SCOPED_TRACE(testing::Message() << "position " << at << " of " << text.size());
    const Segmenter::Range expected = Expected(text, QTextBoundaryFinder::Grapheme, at);
    const Segmenter::Range cluster = segmenter_.graphemeAt(text_, at);
    ASSERT_EQ(cluster.start, expected.start);
    ASSERT_EQ(cluster.end, expected.end);
    // A step forward from a position ends its cluster; one back from it
    // starts the cluster before it.
    ASSERT_EQ(segmenter_.nextGrapheme(text_, at), expected.end);
    const qsizetype previous = at == 0 ? 0 : Expected(text, QTextBoundaryFinder::Grapheme, at - 1).start;
    ASSERT_EQ(segmenter_.previousGrapheme(text_, at), previous);
  }
}

TEST_P(SegmenterTest, WordSegmentsMatchAFinderOverTheWholeText) {
  const QString& text = GetParam().row.text;
  for (qsizetype at = 0; at <= text.size(); ++at) {
    SCOPED_TRACE(testing::Message() << "position " << at << " of " << text.size());
    const Segmenter::Range expected = Expected(text, QTextBoundaryFinder::Word, at);
    const Segmenter::Range word = segmenter_.wordAt(text_, at);
    ASSERT_EQ(word.start, expected.start);
    ASSERT_EQ(word.end, expected.end);
  }
}

// Word moves land on grapheme boundaries, never inside a cluster or a pair.
TEST_P(SegmenterTest, WordMovesStopOnlyAtClusterStarts) {
  const QString& text = GetParam().row.text;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  auto atClusterStart = [&](qsizetype at) {
    finder.setPosition(at);
    return finder.isAtBoundary() && !InsidePair(text, at);
  };
  for (qsizetype at = 0; at <= text.size(); ++at) {
    SCOPED_TRACE(testing::Message() << "position " << at << " of " << text.size());
    const qsizetype next = segmenter_.nextWordStart(text_, at);
    const qsizetype previous = segmenter_.previousWordStart(text_, at);
    EXPECT_TRUE(atClusterStart(next)) << next;
    EXPECT_TRUE(atClusterStart(previous)) << previous;
    EXPECT_GE(next, std::min(at + 1, text.size()));
    EXPECT_LE(previous, std::max<qsizetype>(at - 1, 0));
  }
}

std::vector<SegmenterCase> Cases() {
  std::vector<SegmenterCase> cases;
  for (const BoundaryRow& row : kRows) {
    cases.push_back({row, 1});
    cases.push_back({row, 128});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, SegmenterTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<SegmenterCase>& info) {
                           return std::string(info.param.row.name) + "Window" + std::to_string(info.param.window);
                         });

}  // namespace
}  // namespace posfilter
