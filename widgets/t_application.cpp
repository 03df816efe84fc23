#include "t_application.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>

#include "error_text.h"
#include "events.h"
#include "platform_settings.h"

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

// Address space for the toolkit to build, lay out, draw and close a box
// while the program is out of memory. Measured in Xvfb under an
// address-space limit, with the reserve kept: the first box (which also
// reads the icon theme) needed 1.5 MiB at scale 1 and 3 MiB at scale 2,
// its window's image growing with the square of the scale; and Qt may
// start a thread for it, whose stack takes 8 MiB. 32 MiB covers those with
// room to spare; held untouched, it costs no physical memory.
constexpr std::size_t kReservedMemory = std::size_t{32} << 20U;

// A failure of a reserve cannot stop the box that reports another failure,
// nor leave through Qt's frames; it is written to the standard error
// instead, with nothing allocated on the way, as memory may be short.
template <typename Reserve>
void ChangeReserve(Reserve& reserve, void (Reserve::*change)(), const char* doing, const char* what) noexcept {
  try {
    (reserve.*change)();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "posfilter: %s %s: %s\n", doing, what, error.what());
  }
}

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : application_(argc, argv),
      argv0_(argc > 0 ? argv[0] : ""),
      memory_(kReservedMemory),
      descriptors_(kReservedDescriptors) {
  assert(Application == nullptr);
  Application = this;
  setFailureDisplay([](const std::exception& error) { Application->ShowException(error); });
  InstallQtTranslation();
}

TApplication::~TApplication() {
  forms_.clear();
  setFailureDisplay(nullptr);
  Application = nullptr;
}

void TApplication::Initialize() { Initialize(ExecutablePath(argv0_)); }

void TApplication::Initialize(const QByteArray& executablePath) { title_ = TitleFromExecutable(executablePath); }

void TApplication::Adopt(std::unique_ptr<TForm> form) { forms_.push_back(std::move(form)); }

// Qt's own texts (the line edit's menu, the box's button) in the language
// that the environment names, from Qt's translation of its base module;
// Qt reads the language from LANG and LANGUAGE itself, with or without the
// C library's locales. The program's own texts go through no translator:
// the layout marks them untranslatable and the box shows the failure's own
// message. Where Qt has no translation for the language, or none is
// installed, its English stays.
void TApplication::InstallQtTranslation() {
  if (!qtTranslation_.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return;
  }
  // Should Qt refuse it all the same, its texts stay in English and the
  // program goes on: a menu in English is no reason not to start.
  if (!QCoreApplication::installTranslator(&qtTranslation_)) {
    std::fprintf(stderr, "posfilter: Qt refused its translation %s; its texts stay in English\n",
                 QFile::encodeName(qtTranslation_.filePath()).constData());
  }
}

int TApplication::Run() {
  if (TForm* form = MainForm(); form != nullptr) {
    form->show();
  }
  NoteMainFormShown();
  return QApplication::exec();
}

void TApplication::ShowException(const std::exception& error) noexcept {
  // The failure may be that no memory or no descriptor is left, and the
  // text, the box and its window need both.
  ChangeReserve(memory_, &MemoryReserve::Release, "cannot release", "the memory held for the window");
  ChangeReserve(descriptors_, &DescriptorReserve::Release, "cannot release", "the descriptors held for the window");
  try {
    const std::string text = DisplayedErrorText(ShownMessageOf(error));
    QMessageBox box(QMessageBox::Critical, LiteralWindowTitle(title_),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QMessageBox::Ok, MainForm());
    box.setTextFormat(Qt::PlainText);  // a pasted token is text, never markup
    box.exec();
  } catch (const std::bad_alloc&) {
    // Not even the reserve was enough. The failure still goes where a
    // person can see it, and the program goes on.
    std::fprintf(stderr, "posfilter: out of memory for the box that shows: %s\n", error.what());
  }
  ChangeReserve(descriptors_, &DescriptorReserve::Retake, "cannot take back", "the descriptors held for the window");
  ChangeReserve(memory_, &MemoryReserve::Retake, "cannot take back", "the memory held for the window");
}

QString TitleFromExecutable(const QByteArray& path) {
  const QString decoded = QFile::decodeName(path);
  const QString name = decoded.mid(decoded.lastIndexOf(QLatin1Char('/')) + 1);
  const QString stem = name.left(name.indexOf(QLatin1Char('.')));  // the whole name when it has no "."
  return stem.left(1) + stem.mid(1).toLower();
}

}  // namespace posfilter
