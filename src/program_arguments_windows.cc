#include <windows.h>

// After windows.h, whose types it uses.
#include <shellapi.h>

#include "program_arguments.h"
#include "services/windows_text.h"

namespace drospikr {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  if (argc <= 1) return {};  // the run without arguments, the common one, splits nothing
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> words;
  for (int i = 1; i < count; ++i) words.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return words;
}

}  // namespace drospikr
