// Process-wide settings that the file layer relies on, made once at start-up
// by every program that runs the filter.
#pragma once

namespace posfilter::host {

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed, as system tools do, so that no file or connection opened later
// becomes one of them: a working file on descriptor 2 would take whatever
// is written to the standard error, and the window system's connection
// there takes the toolkit's warnings as requests and stalls. Must run
// before anything else opens a file.
//
// Then ignores the two signals whose default action would end the process,
// with no box, in the middle of a write to a working file:
// - SIGXFSZ, raised by a write past the file-size limit (RLIMIT_FSIZE); the
//   write then fails with EFBIG, which the run reports as "Disk full";
// - SIGPIPE, raised by a write to a FIFO whose reader has gone; the write
//   then fails with EPIPE, which the run reports as "I/O error 1032".
// Raises std::system_error if the host refuses.
void SetUpProcess();

}  // namespace posfilter::host
