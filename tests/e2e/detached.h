// The program run as a script or a scheduled job runs it: in a session of its own with no
// terminal, standard input an open pipe that sends nothing, and its output caught.
#ifndef DROSPIKR_TESTS_E2E_DETACHED_H_
#define DROSPIKR_TESTS_E2E_DETACHED_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace drospikr::e2e {

struct DetachedRun {
  int status = -1;  // the exit status, or 128 + N for signal N
  std::string out, err;
  std::vector<std::string> lines;  // `out` split into its lines, without their ends
};

// Starts the program in `folder` with `arguments` after its name; `input` waits in its
// standard input, which stays open.
class Detached {
 public:
  Detached(const std::string& folder, const std::vector<std::string>& arguments,
           int stdoutPipeBytes = 0, const std::string& input = "");
  ~Detached();
  Detached(const Detached&) = delete;
  Detached& operator=(const Detached&) = delete;

  pid_t pid() const { return pid_; }
  // With a small output pipe (`stdoutPipeBytes` given): waits until the program is held in a
  // write to it, its buffer full. False after `timeoutMs`.
  bool WaitUntilOutputBlocks(int timeoutMs);
  // Reads the output until it holds `text`; false after `timeoutMs` or at its end. What was
  // read is kept for Finish.
  bool ReadUntil(const std::string& text, int timeoutMs);
  // Reads the output to its end and waits for the exit.
  DetachedRun Finish();

 private:
  pid_t pid_ = -1;
  int input_ = -1;  // the silent pipe's writing end, kept open
  int output_ = -1, error_ = -1;
  int pipeBytes_ = 0;
  std::string read_;  // what ReadUntil took of the output
};

// Runs it to its end.
DetachedRun RunDetached(const std::string& folder, const std::vector<std::string>& arguments,
                        const std::string& input = "");

}  // namespace drospikr::e2e

#endif  // DROSPIKR_TESTS_E2E_DETACHED_H_
