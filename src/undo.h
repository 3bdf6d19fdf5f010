// Going back. `drospikr --undo` moves the screenshots of the last run that moved any (and was
// not undone yet) back into the game folder under the names they had. It removes the
// sub-folders that run made when they are empty again. `drospikr --history` lists the runs of
// the record (run_record.h). The undo goes through the same files service as every run: it
// never replaces and matches names without regard to case. It is itself recorded, so that an
// undo cut short is finished by the next one and a second undo undoes the run before.
#ifndef DROSPIKR_UNDO_H_
#define DROSPIKR_UNDO_H_

#include <cstdio>
#include <string>

#include "services/files/files.h"

namespace drospikr {

// Undoes the last run of the record of the game folder `folder` (files are its files), or
// with `planned` prints what an undo would do and touches nothing. Each move back and each
// folder removed is printed as the batch prints its steps, each file that stays with why,
// then an end line. 0 when every file went back; 1 when any stayed, when nothing was to be
// undone, or when the record cannot be read; 128 + N after signal N.
int RunUndo(Files& files, const std::string& folder, bool planned, std::FILE* out, std::FILE* err);

// Prints the runs of the record of `folder`, one a line, oldest first: the date, what the run
// was, and how it ended. 0; 1 when there is no record or it cannot be read.
int ShowHistory(const std::string& folder, std::FILE* out, std::FILE* err);

}  // namespace drospikr

#endif  // DROSPIKR_UNDO_H_
