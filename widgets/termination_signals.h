// SIGTERM, SIGHUP and SIGINT (a session logging out, a terminal closed,
// Ctrl+C) end the program between events rather than in the middle of
// one: the handler only writes a byte into a socket pair, and the event
// loop, once the event in hand (a run of the filter, say) has ended, reads
// it and quits. Both working files are then whole. A second signal before
// the program has ended ends it at once, as the signal's default would.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace posfilter {

class TerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Catches the three signals, except one that the process was started
  // with ignored (a job started in the background with nohup), which stays
  // ignored. Raises std::system_error if the host refuses. One at a time.
  explicit TerminationSignals(QObject* parent = nullptr);
  // Puts back the actions that were there before.
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // The first signal caught, 0 while none has been.
  [[nodiscard]] static int received() noexcept;

  // When a signal has been caught, ends the process by that signal's own
  // default action, so that whoever started it sees how it ended; returns
  // otherwise. For the very end of the program, once it has cleaned up.
  static void endIfReceived() noexcept;

 private:
  void quit();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace posfilter
