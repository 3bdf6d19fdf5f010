// A move stopped half way by a kill that no handler sees, and the run after it: the shared check
// of the end-to-end tests on the file system of the tests and on each mounted one.
#ifndef DROSPIKR_TESTS_E2E_STOPPED_MOVE_H_
#define DROSPIKR_TESTS_E2E_STOPPED_MOVE_H_

#include <string>
#include <vector>

namespace drospikr::e2e {

// Where a move is stopped: strace forces the way it takes on any file system (a refused rename
// without replacing, a refused hard link) and kills the program at the call that would have
// finished it.
struct StoppedMove {
  const char* what;
  std::vector<std::string> faults;  // strace's injections
  bool secondName;  // it leaves a second name of the screenshot; else an empty reservation
  int at;           // the screenshot whose move is stopped: 1 to 3
};

inline const StoppedMove kStoppedMoves[] = {
    {"a hard link, the old name not yet removed",
     {"inject=renameat2:error=EINVAL", "inject=unlinkat:error=EINTR:signal=SIGKILL:when=1"},
     true,
     1},
    {"a reservation, the file not yet renamed over it",
     {"inject=renameat2:error=EINVAL", "inject=linkat:error=EPERM",
      "inject=renameat:error=EINTR:signal=SIGKILL:when=1"},
     false,
     1},
    {"the third screenshot's hard link, its old name not yet removed",
     {"inject=renameat2:error=EINVAL", "inject=unlinkat:error=EINTR:signal=SIGKILL:when=3"},
     true,
     3},
    {"the third screenshot's reservation, the file not yet renamed over it",
     {"inject=renameat2:error=EINVAL", "inject=linkat:error=EPERM",
      "inject=renameat:error=EINTR:signal=SIGKILL:when=3"},
     false,
     3},
};

// In a fresh game folder of three screenshots (in the temporary folder of the moment), a run
// stopped as `move` says, then one undisturbed. That run undoes the stopped move and goes on as
// ever: a batch stopped at its first screenshot is filed whole and counted. It files nothing
// twice and leaves no empty file. `where` names the file system in failures.
void ExpectAStoppedMoveFinishedByTheNextRun(const StoppedMove& move, const std::string& where);

}  // namespace drospikr::e2e

#endif  // DROSPIKR_TESTS_E2E_STOPPED_MOVE_H_
