// Caret steps in long runs of what joins across many units: hundreds of
// flags (whose pairing depends on where their run starts), ZWJ chains, skin
// tones, Hangul jamo, stacked marks, CR LF. At every position, Left and Right
// must step exactly as QTextBoundaryFinder over the whole text does, the
// word steps as QTextLayout's, and the word segments as the finder's,
// however far back the run starts.
#include <gtest/gtest.h>

#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <functional>
#include <string>

#include "finder_segment.h"
#include "line_edit_model.h"

namespace posfilter {
namespace {

const QString kFlag = u"\U0001F1EB\U0001F1F7"_qs;  // one flag: two regional indicators
const QString kFamily = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_qs;

struct RunRow {
  const char* name;
  std::function<QString()> text;
};

const RunRow kRuns[] = {
    {"FlagsFromTheStart", [] { return kFlag.repeated(300); }},
    {"FlagsAtAnOddOffset", [] { return u"a"_qs + kFlag.repeated(301) + u"b"_qs; }},
    {"FlagsTwoUnitsIn", [] { return u"ab"_qs + kFlag.repeated(300); }},
    {"FlagsAfterAnEmoji", [] { return u"\U0001F600"_qs + kFlag.repeated(300) + u" x"_qs; }},
    {"FlagsAfterAMark", [] { return u"e\u0301"_qs + kFlag.repeated(300); }},
    {"FlagsAfterAMarkAtTheStart", [] { return u"\u0301"_qs + kFlag.repeated(300); }},
    {"FlagsAfterASpaceAndAMark", [] { return u"x \u0301"_qs + kFlag.repeated(300); }},
    {"FlagsAfterAZwj", [] { return u"a\u200D"_qs + kFlag.repeated(300); }},
    {"FlagsAfterAVariationSelector", [] { return u"\u2764\uFE0F"_qs + kFlag.repeated(300); }},
    {"FlagsAfterAnIndicatorAndAMark", [] { return u"\U0001F1E9\u0301"_qs + kFlag.repeated(300); }},
    {"AnOddNumberOfIndicators", [] { return u"7 "_qs + kFlag.repeated(300) + u"\U0001F1E9 z"_qs; }},
    {"FlagsBetweenWords", [] { return (u"word "_qs + kFlag.repeated(40) + u" "_qs).repeated(8); }},
    {"FlagsFartherBackThanAClusterReaches", [] { return u"ab"_qs + kFlag.repeated(5000) + u"c"_qs; }},
    {"ZwjChains", [] { return u"x"_qs + kFamily.repeated(300); }},
    {"OneLongZwjChain", [] { return u"\U0001F468\u200D"_qs.repeated(400) + u"\U0001F468 end"_qs; }},
    {"SkinTones", [] { return u"\U0001F44D\U0001F3FD"_qs.repeated(300) + u"!"_qs; }},
    {"HangulJamo", [] { return u"\u1100\u1161\u11A8"_qs.repeated(400) + u"\uAC00"_qs; }},
    {"CombiningMarks", [] { return u"e\u0301\u0308\u0323 "_qs.repeated(300); }},
    {"OneLetterUnderManyMarks", [] { return u"a"_qs + QString(3000, u'\u0301') + u"b"_qs; }},
    {"ALongToken", [] { return u"x "_qs + u"a1b2"_qs.repeated(400) + u" y"_qs; }},
    {"ALongTokenAtTheEnds", [] { return QString(900, u'0') + u"."_qs + QString(900, u'Q'); }},
    {"ALongTokenNextToMarksAndLetters",
     [] { return u"\u00E9"_qs + QString(700, u'a') + u"\u0301-"_qs + QString(300, u'5') + u"\u0416 z"_qs; }},
    {"TokensOfManyLengths",
     [] {
       QString text;
       for (const qsizetype length : {1, 63, 64, 127, 128, 129, 191, 192, 193, 255, 256, 257, 600}) {
         text += QString(length, u'n') + u" ."_qs[length % 2];
       }
       return text;
     }},
    {"CrLf", [] { return u"\r\n"_qs.repeated(300) + u"\r\r\n\n"_qs + kFlag.repeated(10); }},
    {"EverythingInTurn",
     [] {
       return (kFlag.repeated(7) + u"\U0001F1E9"_qs + kFamily + u"\U0001F44D\U0001F3FD\r\n\u1100\u1161e\u0301 "_qs)
           .repeated(60);
     }},
};

struct LongRunCase {
  RunRow run;
  qsizetype window;  // the model's boundary window: its usual size, and the smallest
  bool gapInside;    // the gap buffer's gap in the middle of the text, not at its end
};

void PrintTo(const LongRunCase& test, std::ostream* out) {
  *out << test.run.name << " window " << test.window << (test.gapInside ? " gap inside" : "");
}

// The model holding `text`, its gap where the case wants it.
void Load(LineEditModel& model, const QString& text, const LongRunCase& test) {
  model = LineEditModel({.boundaryWindow = test.window});
  model.setText(text);
  if (test.gapInside) {
    model.moveCursor(text.size() / 2, false);
    model.insert(u"x");
    model.backspace();
  }
  ASSERT_TRUE(model.text().equals(text));
}

class LongRunTest : public testing::TestWithParam<LongRunCase> {};

TEST_P(LongRunTest, GraphemeStepsMatchAFinderOverTheWholeText) {
  const QString text = GetParam().run.text();
  LineEditModel model;
  Load(model, text, GetParam());
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype at = 0; at <= text.size(); ++at) {
    SCOPED_TRACE(testing::Message() << "position " << at << " of " << text.size());
    finder.setPosition(at);
    qsizetype next = at == text.size() ? at : finder.toNextBoundary();
    while (InsidePair(text, next)) next = finder.toNextBoundary();
    finder.setPosition(at);
    qsizetype previous = at == 0 ? 0 : finder.toPreviousBoundary();
    while (InsidePair(text, previous)) previous = finder.toPreviousBoundary();
    ASSERT_EQ(model.nextGrapheme(at), next);
    ASSERT_EQ(model.previousGrapheme(at), previous);
  }
}

TEST_P(LongRunTest, WordStepsMatchQTextLayout) {
  const QString text = GetParam().run.text();
  LineEditModel model;
  Load(model, text, GetParam());
  QTextLayout layout(text);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  auto valid = [&](qsizetype at) { return layout.isValidCursorPosition(int(at)) && !InsidePair(text, at); };
  // Every position in short texts; in long ones, every one near the ends
  // and a stride through the middle, so that the layout's own steps stay
  // cheap.
  const qsizetype stride = text.size() > 4000 ? 7 : 1;
  for (qsizetype at = 0; at <= text.size(); at += (at < 200 || at > text.size() - 200) ? 1 : stride) {
    SCOPED_TRACE(testing::Message() << "position " << at << " of " << text.size());
    // QTextLayout's word stops can fall inside a cluster; the model moves
    // them off it, onwards.
    int next = layout.nextCursorPosition(int(at), QTextLayout::SkipWords);
    while (!valid(next)) ++next;
    int previous = layout.previousCursorPosition(int(at), QTextLayout::SkipWords);
    while (!valid(previous)) --previous;
    ASSERT_EQ(model.nextWordStart(at), next);
    ASSERT_EQ(model.previousWordStart(at), previous);
  }
}

// The word segments at a position, as the accessibility interface reports
// them, against QTextBoundaryFinder over the whole text.
TEST_P(LongRunTest, WordSegmentsMatchAFinderOverTheWholeText) {
  const QString text = GetParam().run.text();
  LineEditModel model;
  Load(model, text, GetParam());
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  for (qsizetype at = 0; at <= text.size(); ++at) {
    SCOPED_TRACE(testing::Message() << "position " << at << " of " << text.size());
    const FinderSegment expected = SegmentOf(finder, text, at);
    const LineEditModel::Range word = model.wordAt(at);
    ASSERT_EQ(word.start, expected.start);
    ASSERT_EQ(word.end, expected.end);
  }
}

std::vector<LongRunCase> Cases() {
  std::vector<LongRunCase> cases;
  for (const RunRow& run : kRuns) {
    cases.push_back({run, 128, false});
    cases.push_back({run, 1, false});
    cases.push_back({run, 128, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Runs, LongRunTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LongRunCase>& info) {
                           return std::string(info.param.run.name) + (info.param.window == 1 ? "SmallestWindow" : "") +
                                  (info.param.gapInside ? "GapInside" : "");
                         });

}  // namespace
}  // namespace posfilter
