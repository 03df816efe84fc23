// posfilter: keeps the positive numbers of a typed list.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QString>
#include <stdexcept>

#include "host_setup.h"
#include "t_application.h"
#include "termination_signals.h"
#include "unit1.h"

namespace {

// The program's own icon, at every size that the build put into its resources.
QIcon ProgramIcon() {
  const QDir sizes(QStringLiteral(":/icons"));
  QIcon icon;
  for (const QString& name : sizes.entryList(QDir::Files)) {
    icon.addFile(sizes.filePath(name));
  }
  if (icon.isNull()) {
    throw std::logic_error("the program's icon is missing from its resources");
  }
  return icon;
}

}  // namespace

int main(int argc, char* argv[]) {
  posfilter::host::SetUpProcess();
  int code = 0;
  {
    posfilter::TApplication application(argc, argv);
    // A Wayland compositor matches the window to its desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(POSFILTER_APP_ID));
    QApplication::setWindowIcon(ProgramIcon());
    posfilter::Application->Initialize();
    posfilter::Application->CreateForm(posfilter::Form1);
    code = posfilter::Application->Run();
  }
  // Cleaned up as on any other end; then a signal that ended the loop ends
  // the process as it would have.
  posfilter::TerminationSignals::endIfReceived();
  return code;
}
