// Emits the glyph cache's warning three times between two other warnings,
// one of them with the same words inside a longer text; the test around it
// (bench/CMakeLists.txt) wants both others in the log, the count, and no
// line of the glyph warning itself.
#include <QtGlobal>

int main() {
  qWarning("first other warning");
  for (int time = 0; time < 3; ++time) {
    qWarning("Unable to allocate space for place-holder glyph");
  }
  qWarning("Unable to allocate space for place-holder glyph, and more");
  return 0;
}
