/*
 * Runs the program as a child with pipes for its three standard streams and no terminal, so that a
 * test can hold back its output, wait for a text or collect everything. The constructor starts it,
 * the two waits may follow, and Finish reads to the end and reaps it; the destructor kills a child
 * that was not finished. Text taken by ReadUntil is kept and stands first in what Finish returns.
 */
#include "e2e/detached.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "e2e/emulated_terminal.h"
#include "e2e/wine.h"

namespace drospikr::e2e {

namespace {

// The end comes only when every write end of the pipe is closed; on an error, what was read so far
// is returned.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace

Detached::Detached(const std::string& folder, const std::vector<std::string>& arguments,
                   int stdoutPipeBytes, const std::string& input)
    : pipeBytes_(stdoutPipeBytes) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) std::abort();
#ifdef F_SETPIPE_SZ
  if (stdoutPipeBytes) fcntl(out[1], F_SETPIPE_SZ, stdoutPipeBytes);
#endif
  std::vector<std::string> command;
  if (*ProgramRunner()) command.push_back(ProgramRunner());
  command.push_back(ProgramPath());
  command.insert(command.end(), arguments.begin(), arguments.end());
  pid_ = fork();
  if (pid_ == 0) {
    setsid();  // no controlling terminal
    if (chdir(folder.c_str()) != 0) _exit(126);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The copies on 0, 1 and 2 remain. If the child kept in[1], its own input could never come to
    // an end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv;
    for (std::string& c : command) argv.push_back(c.data());
    argv.push_back(nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (UnderWine()) setenv("WINEDEBUG", WineDebugSetting(getenv("WINEDEBUG")).c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // If the parent kept out[1] or err[1], ReadAll would wait for ever for the end of the stream.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Open until the destructor, so after `input` the program finds no end of file, only nothing
  // more to read.
  input_ = in[1];
  if (!input.empty() && write(input_, input.data(), input.size()) != ssize_t(input.size())) {
    std::abort();
  }
  output_ = out[0];
  error_ = err[0];
}

Detached::~Detached() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {input_, output_, error_}) {
    if (fd >= 0) close(fd);
  }
}

bool Detached::WaitUntilOutputBlocks(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int queued = 0;
    // A buffer that holds as much as it can, and stays so: the writer waits.
    if (ioctl(output_, FIONREAD, &queued) == 0 && queued >= pipeBytes_ - 128) {
      // A count near the limit may still be growing; the same count 50 ms later shows a writer at
      // rest. With 4096 bytes asked for, the check starts at 3968, as a line that does not fit can
      // wait with some room left.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      int again = 0;
      if (ioctl(output_, FIONREAD, &again) == 0 && again == queued) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool Detached::ReadUntil(const std::string& text, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (read_.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{output_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(output_, buffer, sizeof buffer);
    if (n == 0) return false;
    if (n > 0) read_.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

DetachedRun Detached::Finish() {
  DetachedRun run;
  // Both streams read at once, so that neither fills while the other is read.
  std::thread errors([&] { run.err = ReadAll(error_); });
  run.out = read_ + ReadAll(output_);
  errors.join();
  int status = 0;
  waitpid(pid_, &status, 0);
  // Keeps the destructor from killing a process number that is already reaped and may be in use
  // again.
  pid_ = -1;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // "a\r\nb" gives "a" and "b"; a newline at the very end adds no empty line.
  for (size_t at = 0; at < run.out.size();) {
    size_t end = run.out.find('\n', at);
    if (end == std::string::npos) end = run.out.size();
    std::string line = run.out.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    run.lines.push_back(line);
    at = end + 1;
  }
  return run;
}

DetachedRun RunDetached(const std::string& folder, const std::vector<std::string>& arguments,
                        const std::string& input) {
  for (int startsAgain = 0;;) {
    Detached d(folder, arguments, 0, input);
    DetachedRun run = d.Finish();
    // A run that Wine could not start ran nothing of the program: it is made again.
    if (!StartAgainAfterWine(run.status, run.err, folder, startsAgain)) return run;
  }
}

}  // namespace drospikr::e2e
