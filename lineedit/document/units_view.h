// A view of a field's units as the gap buffer holds them: one byte a unit
// while the text is all Latin-1 (U+0000..U+00FF), UTF-16 otherwise. Every
// position and size counts UTF-16 units either way, since a Latin-1 byte
// is one unit. Valid while the text it views is unchanged.
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

namespace posfilter {

class UnitsView {
 public:
  constexpr UnitsView() noexcept = default;
  // NOLINTNEXTLINE(google-explicit-constructor): a UTF-16 view is one of its two kinds
  UnitsView(QStringView units) noexcept : wide_(units.utf16()), size_(units.size()) {}
  // Whatever a QStringView views (a QString, a literal), viewed the same way.
  template <typename Text>
  requires(std::is_convertible_v<const Text&, QStringView> && !std::is_same_v<Text, QStringView>)
      // NOLINTNEXTLINE(google-explicit-constructor)
      UnitsView(const Text& units)
  noexcept : UnitsView(QStringView(units)) {}
  [[nodiscard]] static UnitsView latin1(const unsigned char* bytes, qsizetype size) noexcept {
    UnitsView view;
    view.narrow_ = bytes;
    view.size_ = size;
    return view;
  }

  [[nodiscard]] qsizetype size() const noexcept { return size_; }
  [[nodiscard]] bool isEmpty() const noexcept { return size_ == 0; }
  // Whether the units are Latin-1 bytes; an empty view is not.
  [[nodiscard]] bool isLatin1() const noexcept { return narrow_ != nullptr; }
  [[nodiscard]] const unsigned char* latin1() const noexcept { return narrow_; }
  [[nodiscard]] const char16_t* utf16() const noexcept { return wide_; }

  [[nodiscard]] QChar operator[](qsizetype at) const noexcept {
    return narrow_ != nullptr ? QChar(char16_t{narrow_[at]}) : QChar(wide_[at]);
  }
  [[nodiscard]] QChar front() const noexcept { return (*this)[0]; }
  [[nodiscard]] QChar back() const noexcept { return (*this)[size_ - 1]; }

  [[nodiscard]] UnitsView sliced(qsizetype from, qsizetype length) const noexcept {
    UnitsView view = *this;
    if (narrow_ != nullptr) view.narrow_ += from;
    if (wide_ != nullptr) view.wide_ += from;
    view.size_ = length;
    return view;
  }
  [[nodiscard]] UnitsView sliced(qsizetype from) const noexcept { return sliced(from, size_ - from); }
  [[nodiscard]] UnitsView first(qsizetype length) const noexcept { return sliced(0, length); }

  // Calls `scan` with the units as `const unsigned char*` or `const
  // char16_t*` and their count, so that a loop is compiled for each kind.
  template <typename Scan>
  decltype(auto) visit(Scan&& scan) const {
    if (narrow_ != nullptr) return scan(narrow_, size_);
    return scan(wide_, size_);
  }

  [[nodiscard]] QString toString() const {
    if (narrow_ == nullptr) return QStringView(wide_, size_).toString();
    QString text(size_, Qt::Uninitialized);
    std::copy_n(narrow_, size_, reinterpret_cast<char16_t*>(text.data()));
    return text;
  }
  // The units [from, from + length) as a string of their own.
  [[nodiscard]] QString mid(qsizetype from, qsizetype length) const { return sliced(from, length).toString(); }

  // Appends the units to `out`, widened; allocates nothing when `out` has
  // the room (append() from bytes would build a temporary string first).
  void appendTo(std::u16string& out) const {
    const std::size_t at = out.size();
    out.append(static_cast<std::size_t>(size_), u'\0');
    visit([&](const auto* units, qsizetype size) {
      std::copy_n(units, size, out.begin() + static_cast<std::ptrdiff_t>(at));
    });
  }

  friend bool operator==(UnitsView a, UnitsView b) noexcept {
    if (a.size_ != b.size_) return false;
    if (a.size_ == 0) return true;
    if (a.narrow_ != nullptr && b.narrow_ != nullptr) {
      return std::memcmp(a.narrow_, b.narrow_, static_cast<std::size_t>(a.size_)) == 0;
    }
    return a.visit([&](const auto* left, qsizetype size) {
      return b.visit([&](const auto* right, qsizetype) { return std::equal(left, left + size, right); });
    });
  }

 private:
  const unsigned char* narrow_ = nullptr;
  const char16_t* wide_ = nullptr;
  qsizetype size_ = 0;
};

}  // namespace posfilter
