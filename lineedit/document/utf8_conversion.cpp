#include "utf8_conversion.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <cstring>
#include <thread>
#include <utility>

namespace posfilter {
namespace {

// Units (or bytes) checked whole at a time for ASCII.
constexpr qsizetype kBlock = 32;
// The most pieces a text is cut into, whatever the settings ask.
constexpr int kMostPieces = 64;
// The pieces asked for by default: as many as the machine runs at once,
// up to this many; more only share the memory's bandwidth.
constexpr int kDefaultMostPieces = 8;

int piecesFor(qsizetype size, const Utf8ConversionSettings& settings) {
  if (size < std::max<qsizetype>(settings.parallelFloor, 2)) return 1;
  int most = settings.pieces;
  if (most <= 0) {
    const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
    most = static_cast<int>(std::min<unsigned>(kDefaultMostPieces, machine));
  }
  most = std::min(most, kMostPieces);
  // Each piece at least a quarter of the floor, so that a text just past
  // it is not cut finer than pays.
  const qsizetype least = std::max<qsizetype>(settings.parallelFloor / 4, 1);
  return static_cast<int>(std::clamp<qsizetype>(size / least, 1, most));
}

// Runs work(0) .. work(count - 1), work(0) on this thread and the others
// on threads of their own; a piece whose thread cannot be started (no
// threads, no memory) runs here too. The work must not throw.
template <typename Work>
void runPieces(int count, const Work& work) noexcept {
  std::array<std::thread, kMostPieces> threads;
  int started = 1;
  try {
    for (; started < count; ++started) threads[started] = std::thread([&work, started] { work(started); });
  } catch (...) {
    // std::system_error or std::bad_alloc: the rest run on this thread.
  }
  work(0);
  for (int piece = started; piece < count; ++piece) work(piece);
  for (int piece = 1; piece < started; ++piece) threads[piece].join();
}

// --- UTF-16 to UTF-8 ----------------------------------------------------

// Encodes (or, without kWrite, measures) runs of units one after another as
// one text; a high surrogate at the end of a run waits for the next run's
// first unit, so that a pair split between runs is written whole.
template <bool kWrite>
class Encoder {
 public:
  explicit Encoder(char* out) noexcept : out_(out) {}

  void run(const char16_t* units, qsizetype size) noexcept {
    qsizetype at = 0;
    while (at < size) {
      if (pendingHigh_ == 0) {
        // ASCII a block at a time: every unit narrowed to its byte, kept
        // only if no unit is past 0x7F. The bytes stay inside this piece's
        // share of the result either way: every unit takes a byte at least.
        while (size - at >= kBlock) {
          char16_t any = 0;
          for (qsizetype i = 0; i < kBlock; ++i) {
            const char16_t unit = units[at + i];
            any |= unit;
            if constexpr (kWrite) out_[written_ + i] = static_cast<char>(unit);
          }
          if (any >= 0x80) break;
          at += kBlock;
          written_ += kBlock;
        }
        if (at == size) break;
      }
      unit(units[at++]);
    }
  }

  // Ends the text: a high surrogate still waiting is a lone one.
  std::size_t finish() noexcept {
    if (pendingHigh_ != 0) put('?');
    pendingHigh_ = 0;
    return written_;
  }

 private:
  void put(unsigned byte) noexcept {
    if constexpr (kWrite) out_[written_] = static_cast<char>(byte);
    ++written_;
  }

  // One unit as QUtf8::convertFromUnicode takes it: a surrogate that is not
  // half of a high-then-low pair is an error, written as '?'.
  void unit(char16_t unit) noexcept {
    if (pendingHigh_ != 0) {
      const char16_t high = std::exchange(pendingHigh_, char16_t{0});
      if (QChar::isLowSurrogate(unit)) {
        const char32_t character = QChar::surrogateToUcs4(high, unit);
        put(0xF0 | (character >> 18));
        put(0x80 | ((character >> 12) & 0x3F));
        put(0x80 | ((character >> 6) & 0x3F));
        put(0x80 | (character & 0x3F));
        return;
      }
      put('?');
    }
    if (unit < 0x80) {
      put(unit);
    } else if (unit < 0x800) {
      put(0xC0 | (unit >> 6));
      put(0x80 | (unit & 0x3F));
    } else if (QChar::isHighSurrogate(unit)) {
      pendingHigh_ = unit;
    } else if (QChar::isLowSurrogate(unit)) {
      put('?');
    } else {
      put(0xE0 | (unit >> 12));
      put(0x80 | ((unit >> 6) & 0x3F));
      put(0x80 | (unit & 0x3F));
    }
  }

  char* out_;
  std::size_t written_ = 0;
  char16_t pendingHigh_ = 0;
};

// The text before and after the gap as one, cut into pieces.
struct TwoRuns {
  QStringView before;
  QStringView after;

  [[nodiscard]] qsizetype size() const noexcept { return before.size() + after.size(); }
  [[nodiscard]] char16_t at(qsizetype position) const noexcept {
    return position < before.size() ? before[position].unicode() : after[position - before.size()].unicode();
  }
  // Runs [from, to) through `encoder`, the part before the gap first.
  template <typename Encoder>
  void encode(qsizetype from, qsizetype to, Encoder& encoder) const noexcept {
    const qsizetype split = before.size();
    if (from < split) encoder.run(before.utf16() + from, std::min(to, split) - from);
    if (to > split) {
      const qsizetype start = std::max(from, split) - split;
      encoder.run(after.utf16() + start, to - split - start);
    }
  }
};

// --- UTF-8 to UTF-16 ----------------------------------------------------

bool isContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

bool isAsciiLetter(unsigned unit) noexcept { return static_cast<unsigned char>((unit | 0x20) - 'a') < 26; }

// Decodes the bytes [from, to) of `bytes` (whose sequences may read on up
// to `end`) into `out`, as QUtf8::convertToUnicode does byte by byte.
Utf8Decoded decodePiece(const unsigned char* bytes, qsizetype from, qsizetype to, qsizetype end,
                        char16_t* out) noexcept {
  constexpr qsizetype kNone = -1;
  qsizetype candidate = kNone;
  qsizetype written = 0;
  qsizetype at = from;
  while (at < to) {
    // ASCII a block at a time: widened whole, which stays inside the
    // piece's room (never more units than bytes), kept if all ASCII.
    while (to - at >= kBlock) {
      unsigned char any = 0;
      for (qsizetype i = 0; i < kBlock; ++i) {
        any |= bytes[at + i];
        out[written + i] = bytes[at + i];
      }
      if (any >= 0x80) break;
      if (candidate == kNone) {
        unsigned letters = 0;
        for (qsizetype i = 0; i < kBlock; ++i) letters |= unsigned(isAsciiLetter(bytes[at + i]));
        if (letters != 0) {
          qsizetype i = 0;
          while (!isAsciiLetter(bytes[at + i])) ++i;
          candidate = written + i;
        }
      }
      at += kBlock;
      written += kBlock;
    }
    if (at == to) break;
    const unsigned char lead = bytes[at++];
    if (lead < 0x80) {
      if (candidate == kNone && isAsciiLetter(lead)) candidate = written;
      out[written++] = lead;
      continue;
    }
    if (candidate == kNone) candidate = written;
    // QUtf8Functions::fromUtf8: an error writes one U+FFFD and goes on at
    // the byte after the lead, so that each byte of a broken sequence that
    // is not the start of a good one gives a U+FFFD of its own.
    qsizetype needed = 0;
    char32_t least = 0;
    char32_t character = 0;
    if (lead <= 0xC1) {
      needed = 0;  // a continuation byte, or the lead of an overlong pair
    } else if (lead < 0xE0) {
      needed = 2;
      least = 0x80;
      character = lead & 0x1F;
    } else if (lead < 0xF0) {
      needed = 3;
      least = 0x800;
      character = lead & 0x0F;
    } else if (lead < 0xF5) {
      needed = 4;
      least = 0x10000;
      character = lead & 0x07;
    }
    bool good = needed != 0 && end - at >= needed - 1;
    for (qsizetype i = 0; good && i < needed - 1; ++i) {
      const unsigned char next = bytes[at + i];
      good = isContinuation(next);
      character = (character << 6) | (next & 0x3F);
    }
    if (good && (character < least || QChar::isSurrogate(character) || character > QChar::LastValidCodePoint)) {
      good = false;
    }
    if (!good) {
      out[written++] = QChar::ReplacementCharacter;
      continue;
    }
    if (QChar::requiresSurrogates(character)) {
      out[written++] = QChar::highSurrogate(character);
      out[written++] = QChar::lowSurrogate(character);
    } else {
      out[written++] = static_cast<char16_t>(character);
    }
    at += needed - 1;
  }
  return {written, candidate == kNone ? written : candidate};
}

}  // namespace

std::string encodeUtf8(QStringView before, QStringView after, const Utf8ConversionSettings& settings) {
  const TwoRuns text{before, after};
  const qsizetype size = text.size();
  const int count = piecesFor(size, settings);
  // The cuts, each moved off the middle of a high-then-low pair, whose
  // halves would otherwise be taken for two lone surrogates.
  std::array<qsizetype, kMostPieces + 1> cuts{};
  cuts[count] = size;
  for (int piece = 1; piece < count; ++piece) {
    qsizetype cut = std::max(cuts[piece - 1], size / count * piece);
    if (cut > 0 && cut < size && QChar::isHighSurrogate(text.at(cut - 1)) && QChar::isLowSurrogate(text.at(cut))) {
      ++cut;
    }
    cuts[piece] = cut;
  }
  // Each piece measured, then written at its place in the one result.
  std::array<std::size_t, kMostPieces + 1> offsets{};
  runPieces(count, [&](int piece) {
    Encoder<false> measure(nullptr);
    text.encode(cuts[piece], cuts[piece + 1], measure);
    offsets[piece + 1] = measure.finish();
  });
  for (int piece = 0; piece < count; ++piece) offsets[piece + 1] += offsets[piece];
  const auto write = [&](char* data) {
    runPieces(count, [&](int piece) {
      Encoder<true> encoder(data + offsets[piece]);
      text.encode(cuts[piece], cuts[piece + 1], encoder);
      encoder.finish();
    });
  };
  std::string out;
#if defined(__cpp_lib_string_resize_and_overwrite)
  // The bytes are written by the pieces' threads without being zeroed
  // first: the first touch of a fresh long buffer's pages, which costs
  // more than the encoding, is then shared among the threads too.
  // The size is the one asked for, not the one passed to the operation:
  // GCC 12's library passes the new capacity, which may be larger.
  out.resize_and_overwrite(offsets[count], [&](char* data, std::size_t /*room*/) {
    write(data);
    return offsets[count];
  });
#else
  out.resize(offsets[count]);
  write(out.data());
#endif
  return out;
}

Utf8Decoded decodeUtf8(std::string_view text, char16_t* out, const Utf8ConversionSettings& settings) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto size = static_cast<qsizetype>(text.size());
  // A leading byte order mark is dropped, as QString::fromUtf8 drops it.
  qsizetype start = 0;
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
  const int count = piecesFor(size - start, settings);
  // Each cut where no sequence can reach over it: at a byte that does not
  // continue a sequence, or after three that do (a sequence has at most
  // three after its lead).
  std::array<qsizetype, kMostPieces + 1> cuts{};
  cuts[0] = start;
  cuts[count] = size;
  for (int piece = 1; piece < count; ++piece) {
    qsizetype cut = std::max(cuts[piece - 1], start + (size - start) / count * piece);
    while (cut < size && isContinuation(bytes[cut]) &&
           !(cut - 3 >= start && isContinuation(bytes[cut - 1]) && isContinuation(bytes[cut - 2]) &&
             isContinuation(bytes[cut - 3]))) {
      ++cut;
    }
    cuts[piece] = cut;
  }
  // Each piece decodes into the room of its own bytes (never more units
  // than bytes), then the pieces close up in order.
  std::array<Utf8Decoded, kMostPieces> decoded{};
  runPieces(count, [&](int piece) {
    decoded[piece] = decodePiece(bytes, cuts[piece], cuts[piece + 1], size, out + (cuts[piece] - start));
  });
  Utf8Decoded result;
  result.firstCandidate = -1;
  for (int piece = 0; piece < count; ++piece) {
    const char16_t* from = out + (cuts[piece] - start);
    if (from != out + result.units) {
      std::memmove(out + result.units, from, static_cast<std::size_t>(decoded[piece].units) * sizeof(char16_t));
    }
    if (result.firstCandidate < 0 && decoded[piece].firstCandidate < decoded[piece].units) {
      result.firstCandidate = result.units + decoded[piece].firstCandidate;
    }
    result.units += decoded[piece].units;
  }
  if (result.firstCandidate < 0) result.firstCandidate = result.units;
  return result;
}

namespace {

// What of [from, to) is past ASCII, and its first letter (-1 for none).
struct RangeScan {
  bool ascii = true;
  qsizetype letter = -1;
};

RangeScan scanRange(const unsigned char* bytes, qsizetype from, qsizetype to) noexcept {
  // Whole blocks in loops without early exits, which the compiler
  // vectorizes; the letter is looked for only until one is found.
  unsigned high = 0;
  qsizetype letter = -1;
  const auto isLetter = [](unsigned char byte) { return static_cast<unsigned char>((byte | 0x20) - 'a') < 26; };
  qsizetype at = from;
  for (; at + kBlock <= to; at += kBlock) {
    unsigned any = 0;
    unsigned letters = 0;
    for (qsizetype i = 0; i < kBlock; ++i) {
      const unsigned char byte = bytes[at + i];
      any |= byte;
      letters |= unsigned(isLetter(byte));
    }
    high |= any & 0x80;
    if (letters != 0 && letter < 0) {
      letter = at;
      while (!isLetter(bytes[letter])) ++letter;
    }
  }
  for (; at < to; ++at) {
    high |= bytes[at] & 0x80;
    if (letter < 0 && isLetter(bytes[at])) letter = at;
  }
  return {high == 0, letter};
}

// The bytes that scanAscii reads on the calling thread before it starts
// any other: a text that is not ASCII mostly shows it early, and then no
// thread is started for nothing.
constexpr qsizetype kScanHead = qsizetype{64} << 10;

}  // namespace

AsciiScan scanAscii(std::string_view text, const Utf8ConversionSettings& settings) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto size = static_cast<qsizetype>(text.size());
  const qsizetype head = std::min(size, kScanHead);
  const RangeScan first = scanRange(bytes, 0, head);
  if (!first.ascii || head == size) return {first.ascii, first.letter >= 0 ? first.letter : size};
  const qsizetype rest = size - head;
  const int count = piecesFor(rest, settings);
  std::array<RangeScan, kMostPieces> found{};
  runPieces(count, [&](int piece) {
    const qsizetype from = head + rest / count * piece;
    const qsizetype to = piece + 1 == count ? size : head + rest / count * (piece + 1);
    found[piece] = scanRange(bytes, from, to);
  });
  AsciiScan result{true, first.letter >= 0 ? first.letter : size};
  for (int piece = count - 1; piece >= 0; --piece) {
    result.ascii = result.ascii && found[piece].ascii;
    if (first.letter < 0 && found[piece].letter >= 0) result.firstLetter = found[piece].letter;
  }
  return result;
}

void copyBytes(std::string_view text, unsigned char* out, const Utf8ConversionSettings& settings) noexcept {
  const auto size = static_cast<qsizetype>(text.size());
  const int count = piecesFor(size, settings);
  runPieces(count, [&](int piece) {
    const qsizetype from = size / count * piece;
    const qsizetype to = piece + 1 == count ? size : size / count * (piece + 1);
    if (to > from) std::memcpy(out + from, text.data() + from, static_cast<std::size_t>(to - from));
  });
}

void widenLatin1(const unsigned char* bytes, qsizetype count, char16_t* out,
                 const Utf8ConversionSettings& settings) noexcept {
  const int pieces = piecesFor(count, settings);
  runPieces(pieces, [&](int piece) {
    const qsizetype from = count / pieces * piece;
    const qsizetype to = piece + 1 == pieces ? count : count / pieces * (piece + 1);
    const unsigned char* __restrict in = bytes + from;
    char16_t* __restrict units = out + from;
    qsizetype at = 0;
    for (; at + kBlock <= to - from; at += kBlock) {
      for (qsizetype i = 0; i < kBlock; ++i) units[at + i] = in[at + i];
    }
    for (; at < to - from; ++at) units[at] = in[at];
  });
}

}  // namespace posfilter
