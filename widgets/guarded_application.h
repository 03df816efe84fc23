// Qt's application object with one addition: a failure that leaves the
// handling of an event, inside Qt's own code too (an accessibility
// client's insert that Qt pads to gigabytes, a drop, a paste), is caught
// where the event was sent and shown in a box, as the program's own
// handlers' failures are, instead of ending the process.
#pragma once

#include <QApplication>

class QEvent;
class QObject;

namespace posfilter {

class GuardedApplication : public QApplication {
  Q_OBJECT

 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  // While a failure's box is shown: a failure inside the box's own loop
  // goes to the standard error, so that an event that fails again and
  // again cannot stack boxes for ever.
  int showing_ = 0;
};

}  // namespace posfilter
