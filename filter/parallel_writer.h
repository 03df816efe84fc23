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

// As WriteAcceptedTokens, with `workers` threads judging the pieces: the
// same bytes reach `numbers`, in the same order, and nothing behind the
// first token that is not an integer, which is returned. Raises EInOutError
// when a write fails, after the output of the pieces before. Falls back to
// the calling thread, from the piece where it happens, when no thread can be
// started or a worker runs out of memory. `written`, when given, hears how
// far the line has been judged and its output written, now and then as the
// run goes on: for a caller that gives that part's memory back.
std::optional<std::string_view> WriteAcceptedTokensInPieces(std::string_view line, TextFile& numbers,
                                                            std::size_t workers,
                                                            const std::function<void(std::size_t)>& written = {});

}  // namespace posfilter
