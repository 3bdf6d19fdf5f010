/*
 * Runs one shell command in a forked child and returns its status and output, which pass through
 * temporary files read after waitpid.
 */
#include "e2e/shell_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "e2e/emulated_terminal.h"
#include "temp_folder.h"

namespace drospikr::e2e {

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

ShellRun RunShell(const std::string& folder, const std::string& command) {
  TempFolder logs;
  std::string out = logs / "out", err = logs / "err";
  pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal, so /dev/tty leads nowhere either.
    setsid();
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("DROSPIKR", ProgramPath(), 1);
    std::string line = "exec </dev/null >'" + out + "' 2>'" + err + "'; " + command;
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ShellRun run;
  // A shell killed by SIGTERM, 15, gives 143.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = Slurp(out);
  run.err = Slurp(err);
  return run;
}

}  // namespace drospikr::e2e
