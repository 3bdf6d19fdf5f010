// drospikr: files the game's screenshots (shot001.bmp, ...) into pics/001 ... pics/999.
// Reads no settings: the command line, the game folder, the terminal and the keyboard drive
// it.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "command_line.h"
#include "filing_run.h"
#include "program_arguments.h"
#include "run_record.h"
#include "services/console/console.h"
#include "services/files/files.h"
#include "services/files/folder_lock.h"
#include "services/host_terms.h"
#include "services/quoting.h"
#include "services/text_out.h"
#include "unattended.h"
#include "undo.h"

namespace {

// Writes an answer to standard output: 0, or 1 with a line on standard error when it could
// not all be written (a full disk, a closed pipe).
int Answer(const std::string& text) {
  std::string why = drospikr::WriteText(stdout, text);
  if (why.empty()) return 0;
  drospikr::SayTo(stderr, "drospikr: cannot write to standard output: %s\n", why.c_str());
  return 1;
}

// Where memory runs out, nothing more can be built, not even the exception that would report
// it: the terminal is given back at once and the run ends with one line.
[[noreturn]] void OutOfMemory() {
  drospikr::GiveBackTerminalAtOnce();
  static const char kLine[] = "drospikr: out of memory\n";
  ssize_t ignored = write(2, kLine, sizeof kLine - 1);
  (void)ignored;
  _exit(1);
}

// How long a run waits for another that holds its folder: one that is ending lets go in
// moments.
constexpr int kLockWaitMs = 1000;

// The files' lines for standard error, each once.
void SayNotes(drospikr::Files& files) {
  for (const std::string& note : files.TakeNotes()) drospikr::SayTo(stderr, "%s\n", note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace drospikr;
  std::set_new_handler(OutOfMemory);
  std::vector<std::string> words = ProgramArguments(argc, argv);
  std::vector<const char*> word;
  for (const std::string& w : words) word.push_back(w.c_str());
  Arguments arguments = ParseCommandLine(word);
  switch (arguments.action) {
    case CommandLine::kHelp:
      return Answer(UsageText());
    case CommandLine::kVersion:
      return Answer(VersionText());
    case CommandLine::kRefused:
      WriteText(stderr, arguments.refusal);
      LetTheRefusalBeRead();
      return 2;
    case CommandLine::kRun:
      break;
  }
  std::string folder = arguments.folder.value_or(".");
  if (arguments.mode == RunMode::kHistory) return ShowHistory(folder, stdout, stderr);
  bool unattended = arguments.mode != RunMode::kInteractive;
  // Refused before anything is touched; a run with no screen needs no terminal.
  if (std::string why = unattended ? "" : TerminalRefusal(); !why.empty()) {
    SayTo(stderr, "%s\n", why.c_str());
    LetTheRefusalBeRead();
    return 2;
  }

  // The console outlives everything else, so that every end gives the terminal back before
  // the last line is written (a failed allocation goes through OutOfMemory instead).
  std::optional<Console> console;
  try {
    // Names are resolved against the game folder: the one given, or the one it started in.
    std::string error;
    // A plan moves nothing and is over in moments: what it reads of a folder stays true for it.
    bool plan = arguments.mode == RunMode::kDryRun || arguments.mode == RunMode::kPlannedUndo;
    std::unique_ptr<Files> opened = Files::Open(
        folder, error, plan ? Files::OthersChanges::kNotFollowed : Files::OthersChanges::kFollowed);
    if (!opened) {
      SayTo(stderr, "drospikr: %s\n", error.c_str());
      LetTheRefusalBeRead();
      return arguments.folder ? 2 : 1;  // a folder given that cannot be entered: refused
    }
    Files& files = *opened;
    // One run at a time on a folder, refused before anything is touched.
    FolderLock lock;
    long holder = 0;
    if (!lock.Take(folder, plan ? FolderLock::Kind::kShared : FolderLock::Kind::kAlone, kLockWaitMs,
                   holder)) {
      std::string by = holder ? " (process " + std::to_string(holder) + ")" : "";
      SayTo(stderr, "drospikr: another run%s is filing %s; nothing was touched\n", by.c_str(),
            arguments.folder ? ShownName(folder).c_str() : "this folder");
      LetTheRefusalBeRead();
      return 2;
    }
    // What an earlier run left half way through a move is settled before anything else.
    if (!plan) files.FinishStoppedMoves();
    if (arguments.mode == RunMode::kUndo || arguments.mode == RunMode::kPlannedUndo) {
      int status = RunUndo(files, folder, arguments.mode == RunMode::kPlannedUndo, stdout, stderr);
      SayNotes(files);
      return status;
    }
    if (unattended) {
      int status = RunUnattended(files, folder, arguments.mode, stdout, stderr);
      SayNotes(files);
      return status;
    }
    console.emplace();
    if (!console->OpenConsole(error)) {
      SayTo(stderr, "drospikr: %s\n", error.c_str());
      return 1;
    }
    RunRecord record(folder, "screen");
    FilingOutcome run =
        RunFilingProgram(*console, files, [&record](const FileAction& a) { record.Step(a); });
    int moved = run.moved;
    std::string failure = console->TerminalFailure();
    // A terminal that went away, even as it was given back, is no success.
    int status = !failure.empty() && !IsStoppedStatus(run.status) ? 1 : run.status;
    RunEnd end = EndOf(run, console->EndingSignal());
    end.gone = !failure.empty();
    record.End(status, EndLine(end, false));
    if (!record.failure().empty()) {
      SayTo(stderr, "drospikr: no record of this run was kept: %s\n", record.failure().c_str());
    }
    SayNotes(files);
    // A run from a script that ran out of input is not to be taken for one that did its work.
    if (run.inputEnded) {
      SayTo(stderr, "drospikr: standard input ended at a key check; %d files moved\n", moved);
    }
    // Nor is one whose terminal went away.
    if (!failure.empty()) {
      SayTo(stderr, "drospikr: the terminal failed: %s; %d files moved\n", failure.c_str(), moved);
    }
    return status;
  } catch (const std::exception& e) {
    if (console) console->CloseConsole();
    SayTo(stderr, "drospikr: %s\n", e.what());
    return 1;
  } catch (...) {
    if (console) console->CloseConsole();
    SayTo(stderr, "drospikr: unexpected failure\n");
    return 1;
  }
}
