#include "t_application.h"

#include <QFile>
#include <QMessageBox>
#include <cassert>
#include <filesystem>
#include <system_error>

#include "error_text.h"

namespace posfilter {

TApplication* Application = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

namespace {

// Enough for the toolkit to open, draw and close a message box, with room
// to spare: under a bare X server the program's first box needs two, one
// for a moment and one that it keeps for the icon theme's cache.
constexpr int kReservedDescriptors = 8;

// The running executable's path as the file system spells it, bytes and
// all: Qt's own applicationFilePath() loses it when the path is not valid
// UTF-8. Where /proc is not mounted, the name the program was started by.
QByteArray ExecutablePath(const QByteArray& argv0) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return argv0;
  }
  const std::string& bytes = path.native();
  return {bytes.data(), static_cast<qsizetype>(bytes.size())};
}

// Qt takes "[*]" in a window title for its mark of a modified window and
// drops it; doubled, it shows as one "[*]".
QString LiteralWindowTitle(QString title) { return title.replace(QLatin1String("[*]"), QLatin1String("[*][*]")); }

// A failure of the reserve cannot stop the box that reports another
// failure, nor leave through Qt's frames; it is logged instead.
void ChangeReserve(DescriptorReserve& reserve, void (DescriptorReserve::*change)(), const char* doing) {
  try {
    (reserve.*change)();
  } catch (const std::exception& error) {
    qWarning("posfilter: %s the descriptors held for the window: %s", doing, error.what());
  }
}

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : application_(argc, argv), argv0_(argc > 0 ? argv[0] : ""), reserve_(kReservedDescriptors) {
  assert(Application == nullptr);
  Application = this;
}

TApplication::~TApplication() {
  forms_.clear();
  Application = nullptr;
}

void TApplication::Initialize() { Initialize(ExecutablePath(argv0_)); }

void TApplication::Initialize(const QByteArray& executablePath) { title_ = TitleFromExecutable(executablePath); }

void TApplication::Adopt(std::unique_ptr<TForm> form) { forms_.push_back(std::move(form)); }

int TApplication::Run() {
  if (TForm* form = MainForm(); form != nullptr) {
    form->show();
  }
  return QApplication::exec();
}

void TApplication::ShowException(const std::exception& error) {
  const std::string text = DisplayedErrorText(MessageOf(error));
  // The failure may be that no descriptor is left, and the box's window
  // needs some.
  ChangeReserve(reserve_, &DescriptorReserve::Release, "cannot release");
  {
    QMessageBox box(QMessageBox::Critical, LiteralWindowTitle(title_),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok, MainForm());
    box.setTextFormat(Qt::PlainText);  // a pasted token is text, never markup
    box.exec();
  }
  ChangeReserve(reserve_, &DescriptorReserve::Retake, "cannot take back");
}

QString TitleFromExecutable(const QByteArray& path) {
  const QString decoded = QFile::decodeName(path);
  const QString name = decoded.mid(decoded.lastIndexOf(QLatin1Char('/')) + 1);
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
