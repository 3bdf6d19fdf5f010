// A move stopped half way by a kill that no handler sees, and the run after it: the shared check
// of the end-to-end tests on the file system of the tests and on each mounted one.
#ifndef DROSPIKR_TESTS_E2E_STOPPED_MOVE_H_
#define DROSPIKR_TESTS_E2E_STOPPED_MOVE_H_

#include <string>
#include <vector>

namespace drospikr::e2e {

// Where a move is stopped: strace forces the way it takes on any file system (a refused rename
// without replacing, a refused hard link) and kills the program at the call that would have
// finished it, or at the first call of the move after a whole one.
struct StoppedMove {
  // What the stop leaves under the screenshot's new name: a second name of it (the way by a
  // link); an empty reservation; or the screenshot itself, its move whole and its old name gone,
  // the record still naming the move (the line that says it is whole not yet written).
  enum class Left { kSecondName, kReservation, kWholeMove };
  const char* what;
  std::vector<std::string> faults;  // strace's injections
  Left left;
  int at;  // the screenshot whose move is stopped: 1 to 3
  bool byLink() const { return left == Left::kSecondName; }
};

inline const StoppedMove kStoppedMoves[] = {
    {"a hard link, the old name not yet removed",
     {"inject=renameat2:error=EINVAL", "inject=unlinkat:error=EINTR:signal=SIGKILL:when=1"},
     StoppedMove::Left::kSecondName,
     1},
    {"a reservation, the file not yet renamed over it",
     {"inject=renameat2:error=EINVAL", "inject=linkat:error=EPERM",
      "inject=renameat:error=EINTR:signal=SIGKILL:when=1"},
     StoppedMove::Left::kReservation,
     1},
    {"the third screenshot's hard link, its old name not yet removed",
     {"inject=renameat2:error=EINVAL", "inject=unlinkat:error=EINTR:signal=SIGKILL:when=3"},
     StoppedMove::Left::kSecondName,
     3},
    {"the third screenshot's reservation, the file not yet renamed over it",
     {"inject=renameat2:error=EINVAL", "inject=linkat:error=EPERM",
      "inject=renameat:error=EINTR:signal=SIGKILL:when=3"},
     StoppedMove::Left::kReservation,
     3},
    // The record's fourth write is the third move's block, which carries the second's line
    // (the first two: the way by a link, refused, then the first move's reservation).
    {"the second screenshot's reservation move whole, the record not yet told so",
     {"inject=renameat2:error=EINVAL", "inject=linkat:error=EPERM",
      "inject=pwrite64:error=EINTR:signal=SIGKILL:when=4"},
     StoppedMove::Left::kWholeMove,
     2},
};

// In a fresh game folder of three screenshots (in the temporary folder of the moment), a run
// stopped as `move` says, then one undisturbed. That run undoes the stopped move, or takes a
// whole one as whole, and goes on as ever: a batch stopped at its first screenshot is filed
// whole and counted. It files nothing twice, leaves no empty file and no record, and says
// nothing on standard error. `where` names the file system in failures.
void ExpectAStoppedMoveFinishedByTheNextRun(const StoppedMove& move, const std::string& where);

}  // namespace drospikr::e2e

#endif  // DROSPIKR_TESTS_E2E_STOPPED_MOVE_H_
