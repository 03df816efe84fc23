#include "primary_selection.h"

#include <algorithm>

namespace posfilter {

namespace {
const QString kPlainText = QStringLiteral("text/plain");
}  // namespace

PrimarySelection::PrimarySelection(const GapBuffer& text, qsizetype start, qsizetype end)
    : text_(&text), start_(start), end_(end) {}

void PrimarySelection::textChanged(const TextChange& change) {
  if (text_ == nullptr) {
    return;
  }
  const qsizetype position = change.position;
  const qsizetype removed = change.removed.size();
  const qsizetype shift = change.inserted.size() - removed;
  if (position >= end_) {
    return;  // after the selection: it is untouched
  }
  if (position + removed <= start_) {
    start_ += shift;  // before it: it only moves
    end_ += shift;
    return;
  }
  // The change cut into the selection: put its text together as it was,
  // from what is still in place on either side and what the change removed.
  QString before;
  if (start_ < position) {
    before += text_->mid(start_, std::min(end_, position) - start_);
  }
  if (const qsizetype from = std::max(start_, position), to = std::min(end_, position + removed); from < to) {
    before += change.removed.mid(from - position, to - from);
  }
  if (const qsizetype from = std::max(start_, position + removed); from < end_) {
    before += text_->mid(from + shift, end_ - from);
  }
  kept_ = std::move(before);
  text_ = nullptr;
}

void PrimarySelection::keep() {
  if (text_ != nullptr) {
    kept_ = selected();
    text_ = nullptr;
  }
}

QString PrimarySelection::selected() const { return text_ != nullptr ? text_->mid(start_, end_ - start_) : kept_; }

QStringList PrimarySelection::formats() const { return {kPlainText}; }

bool PrimarySelection::hasFormat(const QString& mimeType) const { return mimeType.startsWith(kPlainText); }

QVariant PrimarySelection::retrieveData(const QString& mimeType, QMetaType type) const {
  if (!hasFormat(mimeType)) {
    return {};
  }
  if (type.id() == QMetaType::QByteArray) {
    return selected().toUtf8();
  }
  return selected();
}

}  // namespace posfilter
