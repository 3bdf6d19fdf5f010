// What a move that is not one rename is about to do, written down before its first step, so
// that the next run can finish or undo it whatever moment it was stopped at.
//
// The record is a file of lines beside the moves (".drospikr-move" in `pics`) that is only
// ever appended to, one write a move: a block that names the move before its first call, and
// a line once it is whole, written with the next move's block or at the run's end (a move
// stopped before that line is found whole by its files). A process killed at any call
// leaves every write whole or not made; a write cut short (a power cut) leaves a block that
// is not whole, which names nothing. Nothing is written over, as some file systems reached
// through FUSE get that wrong.
#ifndef DROSPIKR_SERVICES_FILES_MOVE_INTENT_H_
#define DROSPIKR_SERVICES_FILES_MOVE_INTENT_H_

#include <string>
#include <string_view>
#include <vector>

namespace drospikr {

// The folder of the records, in `pics` (else the game folder), made by the first move that
// needs one and removed with the last record in it.
inline constexpr char kMoveRecordsFolder[] = ".drospikr-moves";
// The folder that holds a folder for one run's reservations against runs on other mounts, and
// names that run (RecordName).
inline constexpr char kHeldFolder[] = ".drospikr-held";
// The start of a record's file name in that folder. Each run keeps one of its own, named after
// the machine and the process (RecordName): two runs on two mounts of one share, which share no
// lock, never write into one record.
inline constexpr char kMoveIntentName[] = ".drospikr-move";
// ".drospikr-move-HOST-PID", any byte of the host's name outside letters, digits, "." and "_"
// written as "_".
std::string RecordName(std::string_view host, long pid);
// The host and the process a record's file name names; false for a name that is no record's.
bool ParseRecordName(std::string_view name, std::string& host, long& pid);

struct MoveIntent {
  // A hard link under the new name, then the old name removed; or the new name reserved
  // (created empty, refusing any existing name), then the file renamed over it.
  enum class Way { kLink, kReservation };
  Way way = Way::kLink;
  // The two names, as spelled on disk in the host's form: below the start folder
  // ("shot001.bmp", "pics/001/shot001.bmp"), or from the root ("/...").
  std::string from, to;
  bool operator==(const MoveIntent&) const = default;
};

// The record's first line, written once as it is made.
inline constexpr std::string_view kIntentHeader = "drospikr moves 1\n";
// The block that names a move. Any byte of a name is kept: a control character, "%" and anything
// outside printable ASCII are written as "%XX".
std::string FormIntent(const MoveIntent& intent);
// The line that follows a move's block once it is whole.
inline constexpr std::string_view kDoneLine = "done\n";
// The moves that a record names and that never became whole, oldest first; nothing from a
// text that is no record.
std::vector<MoveIntent> UnfinishedMoves(std::string_view text);

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_MOVE_INTENT_H_
