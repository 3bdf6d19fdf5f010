#include "unattended.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "filing/points.h"
#include "filing/program.h"
#include "services/console/console.h"
#include "services/error_codes.h"
#include "services/files/reported_files.h"
#include "services/trap/trap.h"
#include "services_host.h"

namespace drospikr {

namespace {

#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

std::string Shown(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = kSeparator;
  }
  return name;
}

std::string ShotName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "shot%03d.bmp", number);
  return name;
}

// Writes `text` and a line end whole, through interruptions: a step that was made is never
// left out of the report because a signal came while the reader was slow. A reader that went
// away is no reason to stop filing.
void WriteLine(std::FILE* to, const std::string& text) {
  std::string line = text + "\n";
  int fd = fileno(to);
  for (size_t done = 0; done < line.size();) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

// The screenshots still in the game folder: the first and how many more.
void FindLeftBehind(Files& files, RunEnd& end) {
  for (int number = 1; number <= 999; ++number) {
    std::string name = ShotName(number);
    if (!files.OpenForInput(name, 1).ok()) continue;
    Status closed = files.CloseFile(1);
    (void)closed;
    if (end.leftFirst.empty()) {
      end.leftFirst = name;
    } else {
      ++end.leftMore;
    }
  }
}

}  // namespace

std::string ActionLine(const FileAction& action) {
  if (action.kind == FileAction::kMakeFolder) return "mkdir " + Shown(action.to);
  return Shown(action.from) + " -> " + Shown(action.to);
}

std::string EndLine(const RunEnd& end, bool planned) {
  std::string line = std::to_string(end.moved) + (end.moved == 1 ? " file" : " files") +
                     (planned ? " would be moved" : " moved") + "; ";
  if (!end.leftFirst.empty()) {
    line += end.leftFirst;
    if (end.leftMore > 0) line += " and " + std::to_string(end.leftMore) + " more";
    bool one = end.leftMore == 0;
    line += planned ? " would not be moved: " : one ? " was not moved: " : " were not moved: ";
  }
  auto onError = [&](int code) {
    return std::string(planned ? "the run would end" : "the run ended") + " on error " +
           std::to_string(code) + " (" + MessageForCode(code) + ") while filing " + end.at;
  };
  if (end.signal) {
    line += "stopped by signal " + std::to_string(end.signal);
  } else if (end.fatalCode) {
    line += onError(end.fatalCode);
  } else if (end.atCapacity) {
    line +=
        "pics is at capacity: no sub-folder up to " + Shown("pics\\999") + " is free for " + end.at;
  } else if (end.batchDone) {
    line += end.at + " is missing";
  } else {
    line += onError(end.errorCode);
  }
  return line;
}

int RunUnattended(Files& files, RunMode mode, std::FILE* out, std::FILE* err) {
  bool planned = mode == RunMode::kDryRun;
  int moved = 0;
  ActionSink print = [&moved, out](const FileAction& action) {
    moved += action.kind == FileAction::kMove;
    WriteLine(out, ActionLine(action));  // unbuffered: a script sees each step as it is made
  };
  std::unique_ptr<Files> front;
  if (planned) {
    front = std::make_unique<PlannedFiles>(&files, print);
  } else {
    front = std::make_unique<ReportedFiles>(files, print);
  }
  // No screen and no keys: the program's screen lives in the model alone, and only a
  // terminating signal asks anything of the run.
  Console console(MakeUnattendedDevice);
  std::string error;
  console.OpenConsole(error);  // a device of no display cannot refuse
  TrapState trap;
  Filing filing{FilingState{}, console, *front, trap};
  Program program = BuildFilingProgram(filing);
  ServicesHost host(console, *front);
  Runner runner(program, trap, host);
  int status = runner.Run(Point::StartUp);
  RunEnd end;
  end.signal = console.EndingSignal();
  const FilingState& s = filing.state;
  end.moved = moved;
  end.at = s.fileName;
  end.batchDone = s.noMoreFiles == 1 && s.atCapacity != 1;
  end.atCapacity = s.atCapacity == 1;
  end.fatalCode = status == 1 ? trap.lastCode : 0;
  end.errorCode = trap.lastDelivered;
  FindLeftBehind(*front, end);
  std::string line = EndLine(end, planned);
  WriteLine(out, line);
  if (!planned && status == 1) WriteLine(err, "drospikr: " + line);
  return status;
}

}  // namespace drospikr
