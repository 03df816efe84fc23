#include "filter_run.h"

#include <optional>
#include <string_view>
#include <utility>

#include "positive_number_writer.h"
#include "working_files.h"

namespace posfilter {

namespace {

// Closes a working file when the run leaves, so that a failure at any step
// leaves no file open and the next run starts like the first. On success the
// run has closed both files itself and this does nothing.
class CloseWhenLeaving {
 public:
  explicit CloseWhenLeaving(TextFile& file) : file_(file) {}
  ~CloseWhenLeaving() { file_.CloseAfterFailure(); }
  CloseWhenLeaving(const CloseWhenLeaving&) = delete;
  CloseWhenLeaving& operator=(const CloseWhenLeaving&) = delete;

 private:
  TextFile& file_;
};

}  // namespace

void RunFilter(std::string_view inputText, const ResultReceiver& resultField, std::string_view resultNow) {
  const CloseWhenLeaving closeInput(InputFile);
  const CloseWhenLeaving closeNumbers(NumbersFile);

  InputFile.Bind(kInputFileName);
  InputFile.CreateForWriting();
  NumbersFile.Bind(kNumbersFileName);
  NumbersFile.CreateForWriting();

  InputFile.WriteText(inputText);
  InputFile.WriteText(" ");
  InputFile.ReopenForReading();
  // The whole file, not its first line: a pasted line break or 0x1A then
  // stays inside its token and fails conversion, where reading one line
  // would silently drop every token behind it. A long file is compared
  // with what was written as it is read: while it holds that, the filter
  // judges the input text where it lies, so that a long text is not held
  // twice. Otherwise a long line gives its memory back as it is worked
  // through, and the rest goes as soon as it is filtered, so that it and
  // the numbers read back are never held at once.
  if (std::optional<FileBytes> line = InputFile.ReadToEndUnless(inputText, ' ')) {
    WritePositiveNumbers(std::move(*line));
  } else {
    WritePositiveNumbersThenSpace(inputText);
  }
  InputFile.Close();

  NumbersFile.ReopenForReading();
  // Every line's text and a comma, as reading line by line gives them; the
  // field gets them less the last comma.
  std::optional<FileBytes> joined = NumbersFile.ReadAllLinesUnless(resultNow);
  if (!joined) {
    RunResult result(resultNow);
    resultField(result);
  } else {
    // The lines took more room in the file than joined: the rest of the
    // memory read into goes back, since the field may keep it.
    joined->ReleaseSpare();
    const std::size_t length = joined->View().empty() ? 0 : joined->View().size() - 1;
    RunResult result(*joined, length);
    resultField(result);
  }
  NumbersFile.Close();
}

}  // namespace posfilter
