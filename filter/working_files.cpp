/*
 * Defines the run's two shared file handles, which live until program exit.
 */
#include "working_files.h"

namespace posfilter {

TextFile InputFile;    // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
TextFile NumbersFile;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace posfilter
