/*
 * Translates between an input method and the edit's model. Going out, queries are answered from a
 * bounded window of text around the cursor, so positions in those answers count from the window's
 * start and not from the text's. Coming in, an event is read into a preedit, its commit is applied
 * to the model, and its selection is mapped back through the window start that the caller passes.
 */
#include "line_edit_input_method.h"

#include <QTextCharFormat>
#include <algorithm>
#include <limits>

namespace posfilter {

namespace {

constexpr qsizetype kSurroundingUnits = 256;
}  // namespace

SurroundingText surroundingTextOf(const LineEditModel& model) {
  const qsizetype cursor = model.cursor();
  const qsizetype from = std::max<qsizetype>(0, cursor - kSurroundingUnits);
  // Widens the window back to a grapheme's start so that its first character is not cut. With the
  // cursor at 1000 in a text of 5000 units, `from` is 744 and `to` 1256 before this adjustment.
  const qsizetype start = from == 0 ? 0 : std::min(model.graphemeAt(from).start, cursor);
  const qsizetype to = std::min(model.size(), cursor + kSurroundingUnits);
  // Steps back to a grapheme's start, which a very long grapheme could put before the cursor; the
  // max keeps the cursor inside the window, as the offsets taken from it need.
  const qsizetype end = to == model.size() ? to : std::max(model.graphemeAt(to).start, cursor);
  return {start, end};
}

Preedit preeditOf(const QInputMethodEvent& event) {
  // The caret stands at the preedit's end unless a Cursor attribute says otherwise.
  Preedit preedit{event.preeditString(), {}, static_cast<int>(event.preeditString().size())};
  for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
    if (attribute.type == QInputMethodEvent::Cursor) {
      preedit.cursor = attribute.length > 0 ? attribute.start : -1;
    } else if (attribute.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
      if (format.isValid()) {
        preedit.formats.append({attribute.start, attribute.length, format});
      }
    }
  }
  return preedit;
}

void applyCommit(LineEditModel& model, const QInputMethodEvent& event, const QString& commit, bool removesSelection,
                 const std::function<void(const QString&)>& type) {
  if (removesSelection && model.hasSelection()) {
    model.del();
  }
  const qsizetype cursor = model.cursor();
  const qsizetype replacementStart = event.replacementStart();
  const qsizetype from = std::clamp<qsizetype>(cursor + replacementStart, 0, model.size());
  // Cuts the replacement at the text's end: from 8 in a text of 10 units, a length of 5 becomes 2.
  const qsizetype length = std::clamp<qsizetype>(event.replacementLength(), 0, model.size() - from);
  const bool typesBackspace = commit.contains(QChar(u'\b'));
  if (length > 0) {
    // The replaced units are selected from the caret at their start, so
    // that an undo selects them again, as QLineEdit's does.
    model.setSelection(from + length, -length);
    model.insert(typesBackspace ? QString() : commit);
    // With cursor 10, start -3 and length 2, units 7 and 8 go and the caret lands at 8, still
    // before the unit that was at 9.
    if (commit.isEmpty()) {
      // Deleting around the caret leaves it by the text it stood by.
      model.moveCursor(replacementStart <= 0 ? cursor - std::min(-replacementStart, length) : cursor, false);
    }
  } else if (!typesBackspace) {
    model.replace(from, 0, commit);  // at `from` without ending the undo step, as typing there would not
  }
  if (typesBackspace) {
    // A kept character 8 is Backspace here too, as when it is typed.
    if (length == 0 && replacementStart != 0) {
      // Nothing was replaced, so the caret has not yet been brought to where the commit is to be
      // typed.
      model.moveCursor(from, false);
    }
    type(commit);
  }
}

void applySelection(LineEditModel& model, const QInputMethodEvent& event, qsizetype windowStart) {
  for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
    if (attribute.type == QInputMethodEvent::Selection) {
      model.setSelection(windowStart + attribute.start, attribute.length);
    }
  }
}

std::optional<QVariant> answerTextQuery(const LineEditModel& model, Qt::InputMethodQuery query) {
  switch (query) {
    case Qt::ImAbsolutePosition:
      return QVariant::fromValue<qsizetype>(model.cursor());
    case Qt::ImMaximumTextLength:
      return std::numeric_limits<int>::max();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImSurroundingText:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
    case Qt::ImCurrentSelection:
      break;  // these need the window, and only these look for its edges
    default:
      return std::nullopt;
  }
  const SurroundingText window = surroundingTextOf(model);
  const qsizetype cursor = model.cursor();
  const auto inWindow = [&](qsizetype position) { return std::clamp(position, window.start, window.end); };
  switch (query) {
    case Qt::ImCursorPosition:
      return QVariant::fromValue<qsizetype>(cursor - window.start);
    case Qt::ImAnchorPosition:
      // An anchor outside the window is reported at its nearer edge: with a window from 744, an
      // anchor at 10 gives 0.
      return QVariant::fromValue<qsizetype>(inWindow(model.anchor()) - window.start);
    case Qt::ImSurroundingText:
      return model.text().mid(window.start, window.end - window.start);
    case Qt::ImTextBeforeCursor:
      return model.text().mid(window.start, cursor - window.start);
    case Qt::ImTextAfterCursor:
      return model.text().mid(cursor, window.end - cursor);
    default: {  // Qt::ImCurrentSelection
      const qsizetype from = inWindow(model.selectionStart());
      return model.text().mid(from, inWindow(model.selectionEnd()) - from);
    }
  }
}

}  // namespace posfilter
