#include "t_application.h"

#include <QFileInfo>
#include <QMessageBox>
#include <cassert>

#include "error_text.h"

namespace posfilter {

TApplication* Application = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

TApplication::TApplication(int& argc, char** argv) : application_(argc, argv) {
  assert(Application == nullptr);
  Application = this;
}

TApplication::~TApplication() {
  forms_.clear();
  Application = nullptr;
}

void TApplication::Initialize() { title_ = TitleFromExecutable(QCoreApplication::applicationFilePath()); }

void TApplication::Adopt(std::unique_ptr<TForm> form) { forms_.push_back(std::move(form)); }

int TApplication::Run() {
  if (TForm* form = MainForm(); form != nullptr) {
    form->show();
  }
  return QApplication::exec();
}

void TApplication::ShowException(const std::exception& error) {
  const std::string text = DisplayedErrorText(error.what());
  QMessageBox box(QMessageBox::Critical, title_, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                  QMessageBox::Ok, MainForm());
  box.exec();
}

QString TitleFromExecutable(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const QString stem = name.left(name.indexOf(QLatin1Char('.')));  // the whole name when it has no "."
  return stem.left(1) + stem.mid(1).toLower();
}

void ShowHandlerFailure(const std::exception& error) {
  // Handlers run only inside the message loop, so the application exists;
  // should it not, the failure still goes somewhere a person can see it.
  if (Application == nullptr) {
    qCritical("%s", error.what());
    return;
  }
  Application->ShowException(error);
}

}  // namespace posfilter
