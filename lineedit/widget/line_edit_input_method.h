// An input method's side of a single-line edit, as QLineEdit gives it: what
// its events do to the text, caret and selection, and what its questions
// about the text are answered. The widget filters commits through its
// key-press handler, draws the preedit and answers the questions of
// geometry; everything here works on the model alone.
//
// An input method sees a window of a long line around the caret, never the
// whole line: the whole would be copied on every caret move. Every position
// it is told and every position it sends (the Selection attribute) is in
// that window's coordinates, so that a position it reads back lands where it
// read it.
#pragma once

#include <QInputMethodEvent>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QVariant>
#include <functional>
#include <optional>

#include "line_edit_model.h"

namespace posfilter {

// The window of the text that an input method is shown around the caret:
// up to 256 units on each side, cut between grapheme clusters.
struct SurroundingText {
  qsizetype start = 0;
  qsizetype end = 0;
};
[[nodiscard]] SurroundingText surroundingTextOf(const LineEditModel& model);

// The uncommitted text an event shows at the caret: its formats relative to
// its own start, its caret (-1 hidden).
struct Preedit {
  QString text;
  QList<QTextLayout::FormatRange> formats;
  int cursor = 0;
};
[[nodiscard]] Preedit preeditOf(const QInputMethodEvent& event);

// Applies an event's commit as QLineEdit does, `commit` being what of its
// commit string the field takes. When `removesSelection`, the selection goes
// first and the replacement counts from where that leaves the caret.
// Consecutive commits are one undo step, as typing is. `type` types a commit
// that holds a character 8, as a key would.
void applyCommit(LineEditModel& model, const QInputMethodEvent& event, const QString& commit, bool removesSelection,
                 const std::function<void(const QString&)>& type);

// Applies the event's Selection attribute, if any, in the coordinates of the
// window that starts at `windowStart`.
void applySelection(LineEditModel& model, const QInputMethodEvent& event, qsizetype windowStart);

// The answer to a question about the text; none for the questions about
// geometry and font, which the widget answers.
[[nodiscard]] std::optional<QVariant> answerTextQuery(const LineEditModel& model, Qt::InputMethodQuery query);

}  // namespace posfilter
