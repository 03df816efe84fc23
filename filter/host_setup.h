// Process-wide settings that the file layer relies on, made once at start-up
// by every program that runs the filter.
#pragma once

namespace posfilter::host {

// Ignores SIGXFSZ, whose default action ends the process when a write goes
// past the file-size limit (RLIMIT_FSIZE); the write then fails with EFBIG,
// which the run reports as "Disk full". Raises std::system_error if the host
// refuses.
void SetUpProcess();

}  // namespace posfilter::host
