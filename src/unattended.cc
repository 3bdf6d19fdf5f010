#include "unattended.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "filing_run.h"
#include "run_record.h"
#include "services/console/console.h"
#include "services/console/signal_catcher.h"
#include "services/error_codes.h"
#include "services/files/name_index.h"
#include "services/files/planned_files.h"
#include "services/host_terms.h"
#include "services/quoting.h"
#include "services/text_out.h"

namespace drospikr {

namespace {

constexpr size_t kWidest = 79;

// A screenshot's number, from a name spelled in any case ("SHOT012.BMP": 12); 0 for any other.
int ShotNumber(std::string_view name) {
  if (name.size() != 11 || !SameWithoutCase(name.substr(0, 4), "shot") ||
      !SameWithoutCase(name.substr(7), ".bmp")) {
    return 0;
  }
  int number = 0;
  for (char c : name.substr(4, 3)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

// True when the two streams are one file, as `>>log 2>&1` makes them.
bool SameFile(std::FILE* a, std::FILE* b) {
  struct stat sa, sb;
  return fstat(fileno(a), &sa) == 0 && fstat(fileno(b), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

std::string ActionLine(const FileAction& action) {
  if (action.kind == FileAction::kMakeFolder) return "mkdir " + ShownName(action.to);
  if (action.kind == FileAction::kRemoveFolder) return "rmdir " + ShownName(action.to);
  return ShownName(action.from) + " -> " + ShownName(action.to);
}

std::string EndLine(const RunEnd& end, bool planned) {
  std::string line = std::to_string(end.moved) + (end.moved == 1 ? " file" : " files") +
                     (planned ? " would be moved" : " moved") + "; ";
  if (!end.leftFirst.empty()) {
    line += ShownName(end.leftFirst);
    if (end.leftMore > 0) line += " and " + std::to_string(end.leftMore) + " more";
    bool one = end.leftMore == 0;
    line += planned ? " would not be moved: " : one ? " was not moved: " : " were not moved: ";
  }
  auto onError = [&](int code) {
    return std::string(planned ? "the run would end" : "the run ended") + " on error " +
           std::to_string(code) + " (" + MessageForCode(code) + ") while filing " +
           ShownName(end.at);
  };
  std::string reason;
  if (end.signal) {
    reason = "stopped by " + StoppedBy(end.signal);
  } else if (end.gone) {
    reason = "the terminal failed";
  } else if (end.breakKey) {
    reason = "stopped by the break key";
  } else if (end.inputEnded) {
    reason = "standard input ended at a key check";
  } else if (end.halted) {
    reason = "halted by a key";
  } else if (end.fatalCode) {
    reason = onError(end.fatalCode);
  } else if (end.atCapacity) {
    std::string pics = end.pics.empty() ? "pics" : end.pics;
    reason = ShownName(pics) + " is at capacity: no sub-folder up to " +
             ShownName(pics + kHostSeparator + "999") + " is free for " + ShownName(end.at);
  } else if (end.batchDone) {
    reason = ShownName(end.at) + " is missing";
  } else {
    reason = onError(end.errorCode);
  }
  if (line.size() + reason.size() <= kWidest) return line + reason;
  // Broken where a reader would: after the colon, or after the count.
  line.pop_back();
  return line + "\n  " + reason;
}

void FindLeftBehind(const std::vector<std::string>& names, RunEnd& end) {
  std::vector<std::pair<int, const std::string*>> shots;
  // The at-name's and pics's spellings, as a probe finds them.
  SpellingOf at(end.at), pics("pics");
  for (const std::string& name : names) {
    if (int number = ShotNumber(name)) shots.emplace_back(number, &name);
    at.See(name);
    pics.See(name);
  }
  if (std::optional<std::string> spelled = at.best()) end.at = *spelled;
  end.pics = pics.best().value_or("");
  std::sort(shots.begin(), shots.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : *a.second < *b.second;
  });
  end.leftFirst = shots.empty() ? "" : *shots.front().second;
  end.leftMore = shots.empty() ? 0 : static_cast<int>(shots.size()) - 1;
}

RunEnd EndOf(const FilingOutcome& run, int signal) {
  RunEnd end;
  const FilingState& s = run.state;
  end.moved = run.moved;
  end.at = s.fileName;
  end.batchDone = s.noMoreFiles == 1 && s.atCapacity != 1;
  end.atCapacity = s.atCapacity == 1;
  end.fatalCode = run.status == 1 ? run.lastCode : 0;
  end.errorCode = run.lastDelivered;
  end.halted = s.quitRequested == 1;
  end.breakKey = run.breakKey;
  end.inputEnded = run.inputEnded;
  end.signal = signal;
  return end;
}

int RunUnattended(Files& files, const std::string& folder, RunMode mode, std::FILE* out,
                  std::FILE* err) {
  bool planned = mode == RunMode::kDryRun;
  // No screen and no keys: the program's screen lives in the model alone.
  Console console(MakeModelOnlyDevice);
  std::string error;
  console.OpenConsole(error);  // a device of no display cannot refuse
  // Only a terminating signal asks anything of the run, from here until its end line is out.
  SignalCatcher signals;
  if (!signals.Start(console.requests(), SignalCatcher::Scope::kEnding, -1, nullptr, error)) {
    SayTo(stderr, "drospikr: %s\n", error.c_str());
    return 1;
  }
  LineOut output(out);
  RunRecord record(folder, "batch");
  ActionSink print = [&](const FileAction& action) {
    if (!planned) record.Step(action);
    // Unbuffered: a script sees each step as it is made. Output that went away ends the run.
    if (!output.WriteLine(ActionLine(action))) console.requests().RecordTerminalGone();
  };
  std::unique_ptr<PlannedFiles> plan;
  if (planned) plan = std::make_unique<PlannedFiles>(&files);
  Files& front = plan ? static_cast<Files&>(*plan) : files;
  // The folders kept stay for the listing of what stayed, then go before the end.
  FilingOutcome run = RunFilingProgram(console, front, print, /*keepFolders=*/true);

  RunEnd end = EndOf(run, 0);
  // One listing of the game folder tells every screenshot that stayed.
  std::vector<std::string> names;
  Status listed = front.ListNames("", names, [&end](std::string_view name) {
    return ShotNumber(name) != 0 || SameWithoutCase(name, "pics") || SameWithoutCase(name, end.at);
  });
  (void)listed;  // a folder that cannot be listed tells of none
  front.ForgetFolders();
  FindLeftBehind(names, end);
  // A signal wins over the end it interrupted, until the end line is out.
  end.signal = console.EndingSignal();
  int status = end.signal ? StoppedStatus(end.signal) : run.status;
  std::string line = EndLine(end, planned);
  bool errorEnd = !planned && run.status == 1 && !output.failed();
  bool onErrorAlone = errorEnd && SameFile(out, err);
  if (!onErrorAlone) output.WriteLine(line);
  // Said: a signal from here on changes neither the story nor the status.
  signals.IgnoreToTheEnd();
  record.End(output.failed() && !end.signal ? 1 : status, line);
  if (!record.failure().empty()) {
    SayTo(err, "drospikr: no record of this run was kept: %s\n", record.failure().c_str());
  }
  if (output.failed()) {
    std::string said =
        planned ? "nothing was moved"
                : std::to_string(end.moved) + (end.moved == 1 ? " file moved" : " files moved");
    SayTo(err, "drospikr: standard output failed: %s; %s\n", output.error().c_str(), said.c_str());
    return end.signal ? status : 1;
  }
  if (errorEnd) SayTo(err, "drospikr: %s\n", line.c_str());
  return status;
}

}  // namespace drospikr
