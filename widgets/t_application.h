// The application object: owns the Qt application and every form, runs the
// message loop, and shows each failure that leaves an event handler.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTranslator>
#include <exception>
#include <memory>
#include <vector>

#include "descriptor_reserve.h"
#include "guarded_application.h"
#include "memory_reserve.h"
#include "platform_settings.h"
#include "t_form.h"
#include "termination_signals.h"

namespace posfilter {

class TApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Takes the title from the executable's file name.
  void Initialize();
  // The same from the given path of an executable, as the file system
  // spells it.
  void Initialize(const QByteArray& executablePath);

  // Creates a form owned by the application; the first one created becomes
  // the main form.
  template <typename Form>
  void CreateForm(Form*& reference) {
    auto form = std::make_unique<Form>();
    reference = form.get();
    Adopt(std::move(form));
  }

  // Shows the main form and dispatches events until it is closed, or a
  // termination signal has been caught (TerminationSignals); returns the
  // exit code.
  int Run();

  // A modal box with the failure's message as plain text (a long token
  // elided), the application's title, the critical icon and one OK button.
  // The memory and descriptor reserves are released while it is built and
  // shown. Should even that not leave enough memory for the box, the
  // message goes to the standard error instead. Raises nothing.
  void ShowException(const std::exception& error) noexcept;

  [[nodiscard]] const QString& Title() const { return title_; }
  [[nodiscard]] TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

 private:
  void Adopt(std::unique_ptr<TForm> form);
  void InstallQtTranslation();

  // Made before application_, which reads them (platform_settings.h).
  struct PlatformSettings {
    PlatformSettings() { PreparePlatform(); }
  };

  PlatformSettings platformSettings_;
  GuardedApplication application_;
  TerminationSignals terminationSignals_;
  // Qt's own texts in the user's language, installed on application_.
  QTranslator qtTranslation_;
  QByteArray argv0_;  // where the executable's path cannot be read
  MemoryReserve memory_;
  DescriptorReserve descriptors_;
  QString title_;
  std::vector<std::unique_ptr<TForm>> forms_;  // destroyed before application_
};

// The executable's file name without its directory, cut at the first ".",
// every character after the first in lower case: "/opt/PosFilter.bin"
// gives "Posfilter". `path` holds the bytes the file system uses, decoded
// as Qt decodes file names.
QString TitleFromExecutable(const QByteArray& path);

// The one application object, while it exists.
extern TApplication* Application;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace posfilter
