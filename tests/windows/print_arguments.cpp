// Writes its arguments after the first, one a line as UTF-8, to the file the first names: what
// a program of ours sees of its command line.
#include <cstdio>
#include <string>

#include "common/native_text.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = uartburn::ProgramArguments(argc, argv);
  if (arguments.empty()) return 2;
  std::FILE* file = uartburn::OpenFile(arguments[0], "wb");
  if (file == nullptr) return 1;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::fputs((arguments[i] + "\n").c_str(), file);
  }
  return std::fclose(file) == 0 ? 0 : 1;
}
