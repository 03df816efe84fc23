// Keeps one of Qt's warnings out of the benchmark's log. A glyph cache that
// runs out of room (colour emoji fonts, whose glyphs are large bitmaps, on
// the long texts of other scripts) warns "Unable to allocate space for
// place-holder glyph" for every glyph it cannot hold: tens of thousands of
// lines in one run, which bury everything else. That one message is counted
// instead, and the count said once when the program ends; every other
// message goes to the handler that was in place before. Linked into a
// benchmark, it is installed before main runs, so before the application
// object exists.
#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>

namespace {

constexpr char kGlyphWarning[] = "Unable to allocate space for place-holder glyph";

std::atomic<unsigned long long> dropped{0};
QtMessageHandler previous = nullptr;

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message == QLatin1String(kGlyphWarning)) {
    dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  previous(type, context, message);
}

struct Installed {
  Installed() noexcept { previous = qInstallMessageHandler(Filter); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
  Installed(Installed&&) = delete;
  Installed& operator=(Installed&&) = delete;
  ~Installed() {
    qInstallMessageHandler(previous);
    if (const unsigned long long count = dropped.load(); count > 0) {
      std::fprintf(stderr, "Qt warned \"%s\" %llu times (left out of the log above)\n", kGlyphWarning, count);
    }
  }
};

const Installed installed;

}  // namespace
