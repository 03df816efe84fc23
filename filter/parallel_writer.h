// The writer on a long line: the line cut at spaces into pieces, judged on
// worker threads, and their output written to the numbers file in order by
// the calling thread alone.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace posfilter {

class TextFile;

// Told of a piece of the line, by its begin and end offsets.
using PieceDone = std::function<void(std::size_t begin, std::size_t end)>;

// As WriteAcceptedTokens, with `workers` threads judging the pieces: the
// same bytes reach `numbers`, in the same order, and nothing behind the
// first token that is not an integer, which is returned. Raises EInOutError
// when a write fails, after the output of the pieces before. Falls back to
// the calling thread for a piece whose judging raises (a worker out of
// memory), and for the whole line when no thread can be started.
// `judgedClean`, when given, hears of every piece judged with no bad token
// in it, on the thread that judged it: the run never reads that piece
// again, and a caller may give its memory back.
std::optional<std::string_view> WriteAcceptedTokensInPieces(std::string_view line, TextFile& numbers,
                                                            std::size_t workers, const PieceDone& judgedClean = {});

}  // namespace posfilter
