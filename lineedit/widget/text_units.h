// The units of a line edit's text that a screen reader asks for around an
// offset (a character, a word, the line), found by the rules that
// QAccessibleTextInterface follows for a QLineEdit, over the model's
// segments around the offset instead of a boundary finder over the whole
// text: a word is a run between boundaries that start or end a word, so
// that « -» is one unit, as in QLineEdit.
#pragma once

#include <QAccessible>

namespace posfilter {

class LineEditModel;

// [start, end); both -1 where there is no such unit.
struct TextUnit {
  qsizetype start = -1;
  qsizetype end = -1;
};

[[nodiscard]] TextUnit unitAt(const LineEditModel& model, qsizetype offset, QAccessible::TextBoundaryType boundary);
[[nodiscard]] TextUnit unitBefore(const LineEditModel& model, qsizetype offset, QAccessible::TextBoundaryType boundary);
[[nodiscard]] TextUnit unitAfter(const LineEditModel& model, qsizetype offset, QAccessible::TextBoundaryType boundary);

// A position as Qt's accessibility interfaces count, in an int: a text
// longer than INT_MAX units is reported as INT_MAX long, and no position
// past that turns negative; -1 (no such unit) stays -1.
[[nodiscard]] int interfaceOffset(qsizetype position);

}  // namespace posfilter
