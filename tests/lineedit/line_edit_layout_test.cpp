// The model's caret moves against QTextLayout's, the source of QLineEdit's,
// on short random strings of mixed scripts: every position of every string,
// with the model's boundary window at its normal size and at its smallest,
// where every answer needs the window widened.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include "finder_segment.h"
#include "line_edit_model.h"

namespace posfilter {
namespace {

struct Window {
  const char* name;
  qsizetype units;
  // Whether strings hold Indic text, in the comparison with a finder over
  // the whole text. Qt 6.4 segments characters of no script next to Indic
  // text one code unit at a time, however far away the Indic text is; a
  // small window that does not reach it gives the plain Unicode answer.
  // QTextLayout's own itemization differs there too (it breaks before a ZWJ
  // after a conjunct), so the layout comparison never holds Indic text.
  bool indic;
};

void PrintTo(const Window& window, std::ostream* out) { *out << window.name; }

class LineEditLayoutTest : public testing::TestWithParam<Window> {};

// Pieces that strings are made of: spaces and separators of every kind that
// word moves treat apart, letters of several scripts, marks, pairs, ZWJ and
// flag sequences, skin tones.
const QString kPieces[] = {
    u"a"_qs,
    u"Zb"_qs,
    u" "_qs,
    u"  "_qs,
    u"."_qs,
    u"-"_qs,
    u"'"_qs,
    u"\\"_qs,
    u"_"_qs,
    u"7"_qs,
    u"\t"_qs,
    u"\u00a0"_qs,
    u"\u3000"_qs,
    u"\u4e2d\u6587"_qs,
    u"\u0628\u0644"_qs,
    u"\u05e9"_qs,
    u"\u0301"_qs,
    u"\u0308"_qs,
    u"e\u0301"_qs,
    u"\U0001F600"_qs,
    u"\U0001F44D\U0001F3FD"_qs,
    u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_qs,
    u"\U0001F1EB\U0001F1F7"_qs,
    u"\U0001F1E9"_qs,
    u"\u200D"_qs,
    u"\uFE0F"_qs,
    u"\u1100\u1161"_qs,
    u"\uAC00"_qs,
    u"\U0001D11E"_qs,
    u"!?"_qs,
    u"(x)"_qs,
    u"\u0915\u094D\u0937"_qs,  // Indic last
};

QString RandomText(QRandomGenerator& random, bool indic) {
  QString text;
  const int pieces = random.bounded(1, 14);
  const int kinds = int(std::size(kPieces)) - (indic ? 0 : 1);
  for (int i = 0; i < pieces; ++i) text += kPieces[random.bounded(kinds)];
  return text;
}

QString Escaped(const QString& text) {
  QString out;
  for (QChar unit : text) out += QString::asprintf("%04X ", unit.unicode());
  return out;
}

TEST_P(LineEditLayoutTest, MovesMatchQTextLayout) {
  QRandomGenerator random(20240);
  for (int round = 0; round < 400; ++round) {
    const QString text = RandomText(random, false);
    QTextLayout layout(text);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    LineEditModel model({.boundaryWindow = GetParam().units});
    model.setText(text);
    // Where Qt puts a boundary inside a surrogate pair, the model passes it.
    auto valid = [&](int at) { return layout.isValidCursorPosition(at) && !InsidePair(text, at); };
    for (qsizetype at = 0; at <= text.size(); ++at) {
      const int position = int(at);
      SCOPED_TRACE(testing::Message() << "text " << Escaped(text).toStdString() << " position " << at);
      int nextCluster = layout.nextCursorPosition(position);
      while (!valid(nextCluster)) nextCluster = layout.nextCursorPosition(nextCluster);
      int previousCluster = layout.previousCursorPosition(position);
      while (!valid(previousCluster)) previousCluster = layout.previousCursorPosition(previousCluster);
      ASSERT_EQ(model.nextGrapheme(at), nextCluster);
      ASSERT_EQ(model.previousGrapheme(at), previousCluster);
      // QTextLayout's word stops can fall inside a cluster (a mark after a
      // space); the model moves them off it, onwards.
      int next = layout.nextCursorPosition(position, QTextLayout::SkipWords);
      while (!valid(next)) ++next;
      int previous = layout.previousCursorPosition(position, QTextLayout::SkipWords);
      while (!valid(previous)) --previous;
      ASSERT_EQ(model.nextWordStart(at), next);
      ASSERT_EQ(model.previousWordStart(at), previous);
    }
  }
}

// The segments at a position, as the accessibility interface reports them,
// against QTextBoundaryFinder over the whole text.
TEST_P(LineEditLayoutTest, SegmentsMatchAFinderOverTheWholeText) {
  QRandomGenerator random(977);
  for (int round = 0; round < 400; ++round) {
    const QString text = RandomText(random, GetParam().indic);
    LineEditModel model({.boundaryWindow = GetParam().units});
    model.setText(text);
    for (auto type : {QTextBoundaryFinder::Grapheme, QTextBoundaryFinder::Word}) {
      QTextBoundaryFinder finder(type, text);
      for (qsizetype at = 0; at <= text.size(); ++at) {
        SCOPED_TRACE(testing::Message() << "text " << Escaped(text).toStdString() << " position " << at << " type "
                                        << int(type));
        const FinderSegment expected = SegmentOf(finder, text, at);
        const LineEditModel::Range range = type == QTextBoundaryFinder::Word ? model.wordAt(at) : model.graphemeAt(at);
        ASSERT_EQ(range.start, expected.start);
        ASSERT_EQ(range.end, expected.end);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, LineEditLayoutTest,
                         testing::Values(Window{"NormalWindow", 128, true}, Window{"SmallestWindow", 1, false}),
                         [](const testing::TestParamInfo<Window>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace posfilter
