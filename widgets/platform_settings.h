// What the window system's client is told before Qt starts, and what stops
// a start that could never show the window: made once, before the Qt
// application object, by TApplication.
#pragma once

namespace posfilter {

// Turns off Qt's X11 shared-memory images, drops a QT_SCALE_FACTOR that no
// screen can take (with a warning), and installs a message handler that
// ends the process with a message when Qt cannot start a thread of its own
// before the main form has been shown. Raises std::system_error if the
// environment cannot be changed.
void PreparePlatform();

// From here on Qt's thread failures are left to Qt: the window is up.
void NoteMainFormShown() noexcept;

}  // namespace posfilter
