/*
 * Times the lookups that must scan a whole token to find its ends, on a focused TEdit filled with
 * digits and no space. MeasureLongToken sets up one field and uses it for four timings in turn:
 * the model's wordAt, two accessible text queries, and Ctrl+Right. Each goes through TimeRepeated,
 * whose untimed check throws through Require on a wrong answer, so no figure comes from a call
 * that stopped short. PrintLongTokenTable then writes the figures as Markdown.
 */
#include "long_token.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QString>
#include <QWidget>
#include <string>

#include "field_measure.h"
#include "field_table.h"
#include "line_edit_model.h"
#include "t_edit.h"

namespace posfilter::bench {

LongTokenFigures MeasureLongToken(std::size_t size, const RunLimits& limits) {
  LongTokenFigures figures;
  figures.size = size;
  const auto length = static_cast<qsizetype>(size);
  // One repeat more than the whole tens covers any remainder, and left() trims the surplus: for
  // 25, three repeats give 30 digits, cut to 25.
  const QString text = QStringLiteral("1234567890").repeated(length / 10 + 1).left(length);

  QWidget window;
  auto* edit = new TEdit(&window);  // owned by the window
  ShowFocused(window, edit);
  edit->setText(text);
  ProcessPending();
  Require(edit->text().size() == length, "the field does not hold the whole token");

  const qsizetype middle = length / 2;
  // With no space in the token, a search from the middle must run to both ends, giving 0 and the
  // length.
  const auto requireWholeToken = [length](qsizetype start, qsizetype end, const std::string& what) {
    Require(start == 0 && end == length, what + " is not the whole token");
  };
  LineEditModel::Range word;
  figures.wordAt = TimeRepeated(
      limits, [] {}, [&] { word = edit->model().wordAt(middle); },
      [&] { requireWholeToken(word.start, word.end, "the word at the middle"); });

  QAccessibleInterface* const accessible = QAccessible::queryAccessibleInterface(edit);
  QAccessibleTextInterface* const textInterface = accessible != nullptr ? accessible->textInterface() : nullptr;
  Require(textInterface != nullptr, "the field has no accessible text");
  // The interface reports offsets as int, so the token's length must fit one. Clearing the piece
  // before each run keeps an earlier answer from passing the check.
  const auto timeAccessible = [&](QAccessible::TextBoundaryType boundary, const std::string& what) {
    int start = -1;
    int end = -1;
    QString piece;
    return TimeRepeated(
        limits, [&] { piece.clear(); },
        [&] { piece = textInterface->textAtOffset(static_cast<int>(middle), boundary, &start, &end); },
        [&] {
          requireWholeToken(start, end, what);
          Require(piece.size() == length, what + "'s text is not the whole token");
        });
  };
  figures.accessibleWord = timeAccessible(QAccessible::WordBoundary, "the accessible word at the middle");
  figures.accessibleLine = timeAccessible(QAccessible::LineBoundary, "the accessible line at the middle");

  figures.ctrlRight = TimeRepeated(
      limits,
      [&] {
        // Each run needs the caret back at the start, with the events this causes handled before
        // the clock starts.
        edit->setCursorPosition(0);
        ProcessPending();
      },
      [&] {
        PressKey(edit, Qt::Key_Right, Qt::ControlModifier);
        ProcessPending();
      },
      [&] { Require(edit->cursorPosition() == length, "Ctrl+Right did not reach the token's end"); });
  return figures;
}

void PrintLongTokenTable(std::ostream& out, const LongTokenFigures& figures) {
  // Markdown needs the blank line before the table.
  out << "TEdit holding one token of " << figures.size << " digits:\n\n"
      << "| call | time |\n|---|---|\n"
      << "| wordAt, at the middle | " << Timed(figures.wordAt) << " |\n"
      << "| textAtOffset, word boundary, at the middle | " << Timed(figures.accessibleWord) << " |\n"
      << "| textAtOffset, line boundary, at the middle | " << Timed(figures.accessibleLine) << " |\n"
      << "| Ctrl+Right from the start, with its repaint | " << Timed(figures.ctrlRight) << " |\n"
      << std::flush;
}

}  // namespace posfilter::bench
