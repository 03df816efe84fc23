// Opening a working file's name where other users may write its directory:
// the rules of the kernel's fs.protected_symlinks, protected_hardlinks,
// protected_regular and protected_fifos, applied by the program itself,
// since many systems have them off.
#pragma once

#include <sys/types.h>

#include <string>

namespace posfilter {

// Opens `name` with `flags` as host::Open does and returns the descriptor.
//
// In a directory that others may write, sticky and writable by its group or
// by all, or owned by another user than the effective one, the entry
// `name` is opened with O_NOFOLLOW and its descriptor checked before it is
// returned: another user's regular file, FIFO or device, and a regular file
// with more than one hard link, raise code 5 ("File access denied"), and so
// does a symbolic link that neither the user nor the directory's owner owns.
// A link that one of them owns is followed, and what it leads to is opened
// unchecked, as the user's own path. Nothing is truncated or locked here, so
// a refused file is left as it was.
//
// In any other directory the name is opened as it stands, links followed.
int OpenProtected(const std::string& name, int flags, mode_t mode);

}  // namespace posfilter
