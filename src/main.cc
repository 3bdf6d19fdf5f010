// drospikr: files the game's screenshots (shot001.bmp, ...) into pics/001 ... pics/999.
// Takes no arguments and reads no settings: the folder it runs in, the terminal and the
// keyboard drive it.
#include <cstdio>
#include <exception>
#include <memory>
#include <span>
#include <string>

#include "command_line.h"
#include "filing/points.h"
#include "filing/program.h"
#include "services/console/console.h"
#include "services/files/files.h"
#include "services/trap/services_host.h"
#include "services/trap/trap.h"

int main(int argc, char** argv) {
  using namespace drospikr;
  switch (ParseCommandLine(std::span<const char* const>(argv + 1, argc - 1))) {
    case CommandLine::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case CommandLine::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case CommandLine::kRefused:
      std::fprintf(stderr, "%s\n", kRefusedCommandLine);
      return 2;
    case CommandLine::kRun:
      break;
  }
  // Refused before anything is touched.
  if (std::string why = TerminalRefusal(); !why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
  }
  // Names are resolved against the folder the program started in.
  std::string error;
  std::unique_ptr<Files> opened = Files::Open(".", error);
  if (!opened) {
    std::fprintf(stderr, "drospikr: %s\n", error.c_str());
    return 1;
  }
  Files& files = *opened;
  Console console;
  try {
    console.OpenConsole();
    TrapState trap;
    Filing filing{FilingState{}, console, files, trap};
    Program program = BuildFilingProgram(filing);
    ServicesHost host(console, files);
    Runner runner(program, trap, host);
    return runner.Run(Point::StartUp);
  } catch (const std::exception& e) {
    console.CloseConsole();
    std::fprintf(stderr, "drospikr: %s\n", e.what());
    return 1;
  } catch (...) {
    console.CloseConsole();
    std::fprintf(stderr, "drospikr: unexpected failure\n");
    return 1;
  }
}
