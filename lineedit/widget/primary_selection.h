// The X11 primary selection offered by a line edit: the selected text is
// copied only when another program asks for it, so that selecting a long
// text (Shift+Home on 100 MB) costs nothing. The text is kept as it was
// when it was selected: a later edit first takes a copy of the selection.
#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>

#include "gap_buffer.h"
#include "line_edit_model.h"

namespace posfilter {

class PrimarySelection : public QMimeData {
  Q_OBJECT

 public:
  // Offers [start, end) of `text`, which must be told of every change with
  // textChanged(), and let go with keep() before it goes.
  PrimarySelection(const GapBuffer& text, qsizetype start, qsizetype end);

  // The text has just changed as `change` says: where the change touched
  // the selection, takes a copy of the selection as it was before.
  void textChanged(const TextChange& change);
  // Takes a copy of the selection now; the text is not read again.
  void keep();

  [[nodiscard]] QStringList formats() const override;
  [[nodiscard]] bool hasFormat(const QString& mimeType) const override;

 protected:
  [[nodiscard]] QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  [[nodiscard]] QString selected() const;

  const GapBuffer* text_;  // none once the selection has been copied
  qsizetype start_;
  qsizetype end_;
  QString kept_;
};

}  // namespace posfilter
