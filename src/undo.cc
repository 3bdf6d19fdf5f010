/*
 * Moves the files of one recorded run back to where they were, and prints the record as a history.
 * An undo picks its run from the record, walks the moves from last to first and then removes the
 * folders. Renames and removals go through one Files reference, the real service or a plan laid
 * over it, whose step callback prints each step and, in a real undo, records it. The next undo
 * reads those steps to know which moves are already reversed.
 */
#include "undo.h"

#include <map>
#include <memory>
#include <set>

#include "run_record.h"
#include "services/console/requests.h"
#include "services/console/signal_catcher.h"
#include "services/error_codes.h"
#include "services/files/planned_files.h"
#include "services/host_terms.h"
#include "services/quoting.h"
#include "services/text_out.h"
#include "unattended.h"

namespace drospikr {

namespace {

// The last run that moved files and is not wholly undone, and the moves of it still to be
// undone; none when there is no such run.
struct Target {
  // This and the pointers below lead into the vector given to FindTarget, which must stay alive
  // and unchanged while they are used.
  const RecordedRun* run = nullptr;
  std::vector<const FileAction*> moves;    // in reverse order of the run
  std::vector<const FileAction*> folders;  // the folders it made, last first
};

// Undos are gathered in a first pass because each stands later in the record than the run it
// names. If A and then B moved files and a finished undo names B, the walk from the newest passes
// over the undo and B and stops at A.
Target FindTarget(const std::vector<RecordedRun>& runs) {
  std::set<std::string> undone;                        // runs an undo finished
  std::map<std::string, std::set<std::string>> moved;  // by run: the names moved back
  for (const RecordedRun& r : runs) {
    if (r.kind != "undo") continue;
    if (r.ended) undone.insert(r.undoes);
    for (const FileAction& a : r.steps) {
      if (a.kind == FileAction::kMove) moved[r.undoes].insert(a.from);  // its name in pics
    }
  }
  Target target;
  for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
    if (r->kind == "undo" || r->moves() == 0 || undone.count(r->started)) continue;
    target.run = &*r;
    // operator[] makes an empty set for a run no undo has touched. An undo's `from` is the
    // original move's `to`, so pics/001/shot001.bmp found here means that move is already
    // reversed.
    const std::set<std::string>& back = moved[r->started];
    for (auto a = r->steps.rbegin(); a != r->steps.rend(); ++a) {
      if (a->kind == FileAction::kMove && !back.count(a->to)) target.moves.push_back(&*a);
      if (a->kind == FileAction::kMakeFolder) target.folders.push_back(&*a);
    }
    break;
  }
  return target;
}

std::string Why(int code, const std::string& gameName) {
  if (code == kFileAlreadyExists) return gameName + " is taken again in the game folder";
  if (code == kFileNotFound) return "it is no longer there";
  return "error " + std::to_string(code) + " (" + MessageForCode(code) + ")";
}

}  // namespace

int RunUndo(Files& files, const std::string& folder, bool planned, std::FILE* out, std::FILE* err) {
  std::vector<RecordedRun> runs;
  std::string error;
  if (!ReadRecord(folder, runs, error)) {
    SayTo(err, "drospikr: the record of runs cannot be read: %s\n", error.c_str());
    return 1;
  }
  Target target = FindTarget(runs);
  // The run is tested and not its moves: an undo killed after its last move leaves none to make,
  // but the folders and the end of the undo are still to be done.
  if (!target.run) {
    SayTo(err, "drospikr: nothing to undo: no run in the record of %s moved a file\n",
          ShownName(folder).c_str());
    return 1;
  }
  Requests requests;
  SignalCatcher signals;
  if (!signals.Start(requests, SignalCatcher::Scope::kEnding, -1, nullptr, error)) {
    SayTo(err, "drospikr: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<PlannedFiles> plan;
  if (planned) plan = std::make_unique<PlannedFiles>(&files);
  Files& front = plan ? static_cast<Files&>(*plan) : files;
  LineOut lines(out);
  RunRecord record(folder, "undo", target.run->started);
  int back = 0, signal = 0;
  std::vector<std::string> stayed;
  front.TellStepsTo([&](const FileAction& a) {
    if (!planned) record.Step(a);
    lines.WriteLine(ActionLine(a));
  });
  for (const FileAction* a : target.moves) {
    if (requests.breakBySignal() || lines.failed()) break;
    std::string gameName = a->from;
    // Only the very file that was moved goes back: the same size and modification time.
    FileFacts now;
    Status examined = front.Examine(a->to, now);
    // Moved back already by an undo cut short before it could write the move down.
    FileFacts there;
    // Such a file counts neither as moved back nor as stayed, so it does not turn the exit status
    // into 1. Without known facts it cannot be recognized and is told as no longer there.
    if (examined.code() == kFileNotFound && a->known && front.Examine(gameName, there).ok() &&
        there == FileFacts{a->size, a->mtimeNs}) {
      continue;
    }
    if (!examined.ok()) {
      lines.WriteLine("stays " + ShownName(a->to) + ": " + Why(examined.code(), gameName));
      stayed.push_back(a->to);
      continue;
    }
    // With no recorded size and time there is nothing to compare, and the name alone decides.
    if (a->known && (now.size != a->size || now.mtimeNs != a->mtimeNs)) {
      lines.WriteLine("stays " + ShownName(a->to) + ": it changed since it was moved");
      stayed.push_back(a->to);
      continue;
    }
    Status moved = front.RenameFile(a->to, gameName);
    if (!moved.ok()) {
      lines.WriteLine("stays " + ShownName(a->to) + ": " + Why(moved.code(), ShownName(gameName)));
      stayed.push_back(a->to);
      continue;
    }
    ++back;
  }
  // The sub-folders the run made, when they are empty again; one that holds anything stays.
  if (!requests.breakBySignal() && !lines.failed()) {
    for (const FileAction* f : target.folders) {
      Status removed = front.RemoveFolder(f->to);
      (void)removed;
    }
  }
  // The callback holds references to `record` and `lines`, and `files` outlives both, so it is
  // taken off before they end.
  front.TellStepsTo({});
  if (std::optional<int> taken = requests.TakeBreak(); taken && *taken) signal = *taken;
  if (int late = requests.endingSignal(); late && !signal) signal = late;
  std::string line = std::to_string(back) + (back == 1 ? " file" : " files") +
                     (planned ? " would be moved back" : " moved back");
  // With two files back and two left: "2 files moved back; pics/001/shot003.bmp and 1 more
  // stayed". The name is the last filed of those left, as the moves run backwards.
  if (!stayed.empty()) {
    line += "; " + ShownName(stayed.front());
    if (stayed.size() > 1) line += " and " + std::to_string(stayed.size() - 1) + " more";
    line += planned ? " would stay" : " stayed";
  }
  if (signal) line += "; stopped by " + StoppedBy(signal);
  int status = signal ? StoppedStatus(signal) : stayed.empty() ? 0 : 1;
  // Written before the last line is printed, so that the end of the undo goes to the record even
  // when standard output fails.
  if (!planned) record.End(status, line);
  lines.WriteLine(line);
  signals.IgnoreToTheEnd();
  if (lines.failed()) {
    SayTo(err, "drospikr: standard output failed: %s; %d files moved back\n", lines.error().c_str(),
          back);
    return signal ? status : 1;
  }
  if (!record.failure().empty()) {
    SayTo(err, "drospikr: no record of this undo was kept: %s\n", record.failure().c_str());
  }
  return status;
}

int ShowHistory(const std::string& folder, std::FILE* out, std::FILE* err) {
  std::vector<RecordedRun> runs;
  std::string error;
  if (!ReadRecord(folder, runs, error)) {
    SayTo(err, "drospikr: the record of runs cannot be read: %s\n", error.c_str());
    return 1;
  }
  if (runs.empty()) {
    SayTo(err, "drospikr: no run of %s is recorded\n", ShownName(folder).c_str());
    return 1;
  }
  LineOut lines(out);
  for (const RecordedRun& r : runs) {
    std::string what = r.kind == "undo" ? "undo of " + r.undoes : r.kind;
    // The end text is there only if the run wrote its end; otherwise the count comes from the
    // steps recorded until it broke off.
    std::string how = r.ended ? r.end
                              : std::to_string(r.moves()) + (r.moves() == 1 ? " file" : " files") +
                                    (r.kind == "undo" ? " moved back" : " moved") +
                                    "; it never ended (killed?)";
    if (!lines.WriteLine(r.started + "  " + what + "  " + how)) break;
  }
  if (lines.failed()) SayTo(err, "drospikr: standard output failed: %s\n", lines.error().c_str());
  return lines.failed() ? 1 : 0;
}

}  // namespace drospikr
