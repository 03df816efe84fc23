// UTF-16 to UTF-8 and back for the whole text of a field, byte for byte as
// QString::toUtf8 and QString::fromUtf8 convert: runs of ASCII a block at a
// time in loops that the compiler vectorizes, the rest unit by unit with
// Qt's replacement rules, and a long text cut into pieces that are
// converted on several threads at once.
#pragma once

#include <QStringView>
#include <string>
#include <string_view>

namespace posfilter {

// How a conversion is split up: production values by default; tests pass
// small ones to take the threaded path with short texts.
struct Utf8ConversionSettings {
  // Below this many units (or bytes) one thread converts the whole text:
  // starting threads costs more than they save on a shorter one.
  qsizetype parallelFloor = qsizetype{4} << 20;
  // The most pieces a text is cut into, the calling thread's included;
  // 0 for as many as the machine runs at once, up to 8.
  int pieces = 0;
};

// `before` then `after`, one text split anywhere (a surrogate pair
// included), as QString::toUtf8 encodes the two joined: a lone surrogate
// becomes '?'.
[[nodiscard]] std::string encodeUtf8(QStringView before, QStringView after, const Utf8ConversionSettings& settings);

// What decodeUtf8 wrote.
struct Utf8Decoded {
  qsizetype units = 0;
  // The first unit that is an ASCII letter or not ASCII, `units` when
  // there is none: no strong character stands before it, so that the
  // search for the first strong character starts there.
  qsizetype firstCandidate = 0;
};

// `text` as QString::fromUtf8 decodes it (a leading byte order mark
// dropped, each invalid byte one U+FFFD), written to `out`, which has room
// for text.size() units. It cannot fail: a piece whose thread cannot be
// started is decoded on the calling thread.
Utf8Decoded decodeUtf8(std::string_view text, char16_t* out, const Utf8ConversionSettings& settings) noexcept;

// What scanAscii found.
struct AsciiScan {
  bool ascii = true;
  // The first byte that is an ASCII letter, the text's size when none is:
  // no strong character stands before it.
  qsizetype firstLetter = 0;
};

// Whether every byte of `text` is ASCII, and where its first letter is,
// read a block at a time and, for a long text, on several threads.
AsciiScan scanAscii(std::string_view text, const Utf8ConversionSettings& settings) noexcept;

// `text` copied to `out`, split among threads as the conversions are, so
// that a long text's fresh pages are first touched on all of them.
void copyBytes(std::string_view text, unsigned char* out, const Utf8ConversionSettings& settings) noexcept;

// `count` Latin-1 bytes widened to UTF-16 units in `out`, split among
// threads as the conversions are.
void widenLatin1(const unsigned char* bytes, qsizetype count, char16_t* out,
                 const Utf8ConversionSettings& settings = {}) noexcept;

}  // namespace posfilter
