// The program run by a shell command line, as scripts and cron run it: redirections, pipes
// and the user it runs as are the command's.
#ifndef DROSPIKR_TESTS_E2E_SHELL_RUN_H_
#define DROSPIKR_TESTS_E2E_SHELL_RUN_H_

#include <string>

namespace drospikr::e2e {

struct ShellRun {
  int status = -1;  // the exit status of the shell's command
  std::string out, err;
};

// Runs `command` with /bin/sh in `folder`, with no terminal, standard input from /dev/null and
// "$DROSPIKR" naming the program; what standard output and standard error got.
ShellRun RunShell(const std::string& folder, const std::string& command);

// The whole of a file; empty when it cannot be read.
std::string Slurp(const std::string& path);

}  // namespace drospikr::e2e

#endif  // DROSPIKR_TESTS_E2E_SHELL_RUN_H_
