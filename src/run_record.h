// The record of runs: every run that moves or makes something (the screen run, the batch and
// the undo; never a plan) appends to it what it did, one step a line, each line written once
// its step is whole, so that a run killed at any moment leaves a record true to its last whole
// step. A host feature beside the PC's program, which never reads it.
//
// It lives where a user's history of a program belongs, not in the game folder:
// $XDG_STATE_HOME/drospikr/ (~/.local/state/drospikr/ without it), %LOCALAPPDATA%\drospikr\ on
// Windows; one file for each game folder, named after the folder's last component and a hash
// of its whole path, which its first line names. Plain text, fields parted by tabs, dates in
// ISO 8601 (UTC):
//
//   # drospikr: the runs that filed /home/jo/games/drossentar
//   run     2026-12-31T14:30:05.123456789Z    batch
//   mkdir   pics/004
//   move    shot001.bmp     pics/004/shot001.bmp    921654  2026-12-31T14:20:00.123456789Z
//   end     2026-12-31T14:30:05Z    0       1 file moved; shot002.bmp is missing
//
// An undo's run line reads "undo" and the date of the run it undoes. Once the record passes
// 1 MiB, its oldest runs go, down to at most 512 KiB and 100 runs.
#ifndef DROSPIKR_RUN_RECORD_H_
#define DROSPIKR_RUN_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record_file.h"
#include "services/files/files.h"

namespace drospikr {

// One run as the record tells it.
struct RecordedRun {
  std::string started;  // its date
  std::string kind;     // "screen", "batch" or "undo"
  std::string undoes;   // an undo: the date of the run it undoes
  std::vector<FileAction> steps;
  bool ended = false;  // it wrote its end line (a run killed did not)
  int status = 0;
  std::string end;  // how it ended, in the words of the batch's end line

  int moves() const;
};

// The folder records are kept in; empty, with the reason in `error`, when it cannot be told.
std::string RecordFolder(std::string& error);
// The record file of the game folder `folder` (any path to it): its place, whether it is
// there or not. Empty, with `error`, when it cannot be told.
std::string RecordFileOf(const std::string& folder, std::string& error);
// The runs of the record of `folder`, oldest first; none when there is no record. False, with
// `error`, when it is there but cannot be read.
bool ReadRecord(const std::string& folder, std::vector<RecordedRun>& runs, std::string& error);

// "2026-12-31T14:30:05Z": now, or (with nanoseconds) a time of the clock or a modification
// time; a run's date is told to the nanosecond, which names it for an undo.
std::string DateNow();
int64_t NowNs();
std::string DateOfNs(int64_t ns);
// The same into `out` (room for 31), with no allocation: the length written.
size_t FormDate(int64_t ns, char* out);
// The nanoseconds of a date DateOfNs wrote; nothing for any other text.
std::optional<int64_t> NsOfDate(const std::string& date);

class RunRecord {
 public:
  // The record the run of `kind` on the game folder `folder` writes to; nothing is opened yet.
  // `undoes`: for an undo, the date of the run it undoes.
  RunRecord(std::string folder, std::string kind, std::string undoes = "");
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;
  ~RunRecord();

  // Writes the step; the first opens the record and writes the run's line before it.
  void Step(const FileAction& action);
  // Writes the end line, when a step opened the record.
  void End(int status, const std::string& how);
  // Why no record (or no whole record) was kept; empty while all went well.
  const std::string& failure() const { return failure_; }

 private:
  bool Open();
  bool Write(const std::string& line);

  std::string folder_, kind_, undoes_;
  std::string path_;
  record_file::Appender file_;
  bool tried_ = false;
  std::string failure_;
  std::string line_;  // the step's line, its room kept from step to step
};

}  // namespace drospikr

#endif  // DROSPIKR_RUN_RECORD_H_
