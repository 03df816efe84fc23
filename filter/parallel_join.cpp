#include "parallel_join.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "line_join.h"
#include "parallel_settings.h"
#include "pieces_in_order.h"

namespace posfilter {

namespace {

constexpr char kEndOfFileMark = 0x1A;

// One piece, joined where it lies: the length of its text and commas, and
// where a 0x1A ended the file in it. Its first bytes as they were, when a
// 0x1A shortly before it may end the file and they must be handed back
// unjoined.
struct JoinedPiece {
  std::size_t piece = 0;
  std::size_t length = 0;
  std::size_t consumed = 0;
  std::unique_ptr<char[]> original;
  std::size_t originalSize = 0;
};

// For each piece, whether a 0x1A lies in the `keep` bytes before its start.
// Only such a mark, if it ends the file, leaves bytes of the piece among
// those that the caller keeps, which must then be as they were; so only
// those pieces have their first bytes copied before they are joined, and a
// file without a 0x1A, as this program writes it, copies none. Each byte is
// searched once at most, the pieces' edges in order.
std::vector<char> PiecesAfterAMark(const char* text, const std::vector<std::size_t>& ends, std::size_t keep) {
  std::vector<char> after(ends.size(), 0);
  std::size_t searched = 0;
  std::size_t lastMark = SIZE_MAX;
  for (std::size_t piece = 1; piece < ends.size(); ++piece) {
    const std::size_t begin = ends[piece - 1];
    const std::size_t from = begin - std::min(keep, begin);
    for (std::size_t at = std::max(searched, from); at < begin;) {
      const void* found = std::memchr(text + at, kEndOfFileMark, begin - at);
      if (found == nullptr) {
        break;
      }
      lastMark = static_cast<std::size_t>(static_cast<const char*>(found) - text);
      at = lastMark + 1;
    }
    searched = begin;
    after[piece] = static_cast<char>(lastMark != SIZE_MAX && lastMark >= from);
  }
  return after;
}

}  // namespace

std::size_t JoinLinesInPieces(char* text, std::size_t size, std::size_t& consumed, std::size_t keep,
                              std::size_t workers) {
  const std::vector<std::size_t> ends =
      CutAfter(std::string_view(text, size), '\n', CurrentParallelSettings().linePieceSize);
  if (ends.size() < 2 || workers == 0) {
    return JoinLinesInPlace(text, size, consumed);
  }
  const auto beginOf = [&ends](std::size_t piece) { return piece > 0 ? ends[piece - 1] : 0; };
  workers = std::min(workers, ends.size());
  const std::vector<char> keepFirst = PiecesAfterAMark(text, ends, keep);
  // The copies of first bytes, where any is needed, are allocated here, on
  // the thread that frees them (see parallel_writer.cpp).
  std::vector<JoinedPiece> joined(std::min(ends.size(), SlotsFor(workers)));
  if (std::find(keepFirst.begin(), keepFirst.end(), 1) != keepFirst.end()) {
    for (JoinedPiece& slot : joined) {
      slot.original = std::make_unique_for_overwrite<char[]>(keep);
    }
  }
  // Only the last piece may lack its LF; it alone may use the padding.
  const auto joinPiece = [&](std::size_t piece, JoinedPiece& into) {
    char* begin = text + beginOf(piece);
    const std::size_t length = ends[piece] - beginOf(piece);
    into.length = piece + 1 < ends.size() ? JoinLinePieceInPlace(begin, length, into.consumed)
                                          : JoinLinesInPlace(begin, length, into.consumed);
  };
  const auto work = [&](std::size_t piece, std::size_t slot) {
    JoinedPiece& into = joined[slot];
    into.piece = piece;
    into.originalSize = 0;
    if (keepFirst[piece] != 0) {
      into.originalSize = std::min(keep, ends[piece] - beginOf(piece));
      std::memcpy(into.original.get(), text + beginOf(piece), into.originalSize);
    }
    joinPiece(piece, into);
  };
  std::size_t out = 0;
  std::size_t endedIn = ends.size();
  consumed = size;
  // The output of every piece is no longer than the piece, so moving it to
  // the end of the output before never reaches a piece still being joined.
  const auto take = [&](std::size_t piece, std::size_t slot, bool worked) {
    JoinedPiece& from = joined[slot];
    if (!worked) {
      from.piece = piece;
      from.originalSize = 0;
      joinPiece(piece, from);
    }
    const std::size_t begin = beginOf(piece);
    std::memmove(text + out, text + begin, from.length);
    out += from.length;
    if (from.consumed < ends[piece] - begin) {
      consumed = begin + from.consumed;
      endedIn = piece;
      return false;
    }
    return true;
  };
  if (!TakePiecesInOrder(ends.size(), workers, joined.size(), work, take)) {
    return JoinLinesInPlace(text, size, consumed);
  }
  // A 0x1A ended the file: the pieces behind it that a worker joined get
  // their first bytes back, the ones that the caller keeps.
  if (endedIn < ends.size()) {
    for (const JoinedPiece& piece : joined) {
      if (piece.piece > endedIn && piece.originalSize > 0) {
        std::memcpy(text + beginOf(piece.piece), piece.original.get(), piece.originalSize);
      }
    }
  }
  return out;
}

}  // namespace posfilter
