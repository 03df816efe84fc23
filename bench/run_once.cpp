// One filter run on the text of a file, in the current directory, with the
// result on standard output: the filter as a whole process, to be timed and
// measured from outside. Usage: posfilter_run_once INPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "errors.h"
#include "filter_run.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: posfilter_run_once INPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  const std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  try {
    posfilter::RunFilter(input, [](const std::string& result) {
      std::fwrite(result.data(), 1, result.size(), stdout);
    });
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
