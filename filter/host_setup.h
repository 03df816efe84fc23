// Process-wide settings that the file layer relies on, made once at start-up
// by every program that runs the filter.
#pragma once

namespace posfilter::host {

// Ignores the two signals whose default action would end the process, with
// no box, in the middle of a write to a working file:
// - SIGXFSZ, raised by a write past the file-size limit (RLIMIT_FSIZE); the
//   write then fails with EFBIG, which the run reports as "Disk full";
// - SIGPIPE, raised by a write to a FIFO whose reader has gone; the write
//   then fails with EPIPE, which the run reports as "I/O error 1032".
// Raises std::system_error if the host refuses.
void SetUpProcess();

}  // namespace posfilter::host
