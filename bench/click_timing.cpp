/*
 * Times the bare filter first and keeps its result, which then becomes the text expected from the
 * click on a real form. An empty or differing result throws, so no figures are returned for it.
 * The form's events are drained between steps, so painting is charged to the step that caused it.
 */
#include "click_timing.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <stdexcept>
#include <string_view>

#include "filter_run.h"
#include "unit1.h"

namespace posfilter::bench {

ClickFigures MeasureClick(const std::string& text, const RunLimits& limits, const std::string& skipClickBecause) {
  ClickFigures figures;
  figures.size = text.size();

  // Copied out of the callback's view, since the result is needed after RunFilter returns.
  std::string result;
  figures.runFilter = TimeRepeated(
      limits, [] {}, [&] { RunFilter(text, [&](std::string_view numbers) { result = numbers; }); },
      [&] {
        if (result.empty()) {
          throw std::runtime_error("RunFilter gave no result");
        }
      });
  // The click figures and fieldClass stay at their defaults here.
  if (!skipClickBecause.empty()) {
    figures.skippedBecause = skipClickBecause;
    return figures;
  }
  const QString expected = QString::fromUtf8(result.data(), static_cast<qsizetype>(result.size()));

  TForm1 form;
  const QMetaObject* fieldType = form.Edit1->metaObject();
  figures.fieldClass = fieldType->className();
  if (fieldType->superClass() != nullptr) {
    figures.fieldClass += std::string(", derived from ") + fieldType->superClass()->className();
  }
  form.show();
  // The button has the focus, as after a click on it: a caret blinking in
  // the input field would repaint it while the click is timed.
  form.Button1->setFocus(Qt::MouseFocusReason);
  form.Edit1->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // Showing, focusing and painting the long input happen before the timing starts.
  QCoreApplication::processEvents();
  figures.click = TimeRepeated(
      limits,
      [&] {
        // Without this, the previous click's result could satisfy the check below.
        form.Edit2->clear();
        QCoreApplication::processEvents();
      },
      [&] {
        form.Button1Click(nullptr);
        QCoreApplication::processEvents();
      },
      [&] {
        if (form.Edit2->text() != expected) {
          throw std::runtime_error("Button1Click did not show RunFilter's result");
        }
      });
  return figures;
}

}  // namespace posfilter::bench
