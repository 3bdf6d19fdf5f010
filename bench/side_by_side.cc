// The utility against the floors of its job, side by side: each workload is made afresh in a
// temporary folder before every run (not timed), the three programs run in rounds, in an order
// rotated from round to round, in an 80x25 pseudo-terminal that answers the cursor query and
// presses a key at the summary, each timed to its exit. Printed: the median of each program's
// times, the medians of the per-round ratios (the case-blind floor over the bare one, and the
// utility over the case-blind floor), the bytes sent to the terminal per moved file and per
// walked sub-folder, the system calls per item (counted once by strace, when it is there) and
// the peak memory.
//
//   drospikr_side_by_side FLOOR CASE_BLIND_FLOOR DROSPIKR [RUNS]
//
// With INSTRUCTIONS=1 it counts instead the instructions of one run of DROSPIKR on each
// workload (valgrind's callgrind), the dynamic loader's included. MODE=batch or MODE=dry runs
// DROSPIKR as `drospikr -b` or `drospikr -n` and every program with no terminal at all
// (standard input and output on /dev/null), against a case-blind floor built without its
// terminal part. With UNRECORDED=1 the first program runs where it can keep no record of its
// runs: given drospikr under two names as the first two programs, cb/bare is what the record
// costs.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

using drospikr::PicsFolder;
using drospikr::ShotName;
using drospikr::TempFolder;

struct Workload {
  const char* name;
  const char* what;
  int items;  // moved files, or walked sub-folders for the walk
  std::function<void(const TempFolder&)> make;
};

const std::vector<Workload> kWorkloads = {
    {"move999", "999 screenshots, an empty pics/001", 999,
     [](const TempFolder& t) {
       t.Folder("pics/001");
       for (int i = 1; i <= 999; ++i) t.File(ShotName(i));
     }},
    {"walk998", "shot001.bmp; pics/001 to 998 hold it", 998,
     [](const TempFolder& t) {
       t.File(ShotName(1));
       for (int i = 1; i <= 998; ++i) t.File(PicsFolder(i) + "/" + ShotName(1));
     }},
    {"create100", "100 screenshots; pics/001 to 099 each hold their own", 100,
     [](const TempFolder& t) {
       for (int i = 1; i <= 100; ++i) t.File(ShotName(i));
       for (int i = 1; i <= 99; ++i) t.File(PicsFolder(i) + "/" + ShotName(i));
     }},
    {"move100big", "100 screenshots into a pics/001 of 50,000 other files", 100,
     [](const TempFolder& t) {
       for (int i = 1; i <= 100; ++i) t.File(ShotName(i));
       for (int i = 1; i <= 50000; ++i) t.File("pics/001/old" + std::to_string(i) + ".bmp");
     }},
    {"mixed510", "10 screenshots beside 500 other files, an empty pics/001", 10,
     [](const TempFolder& t) {
       t.Folder("pics/001");
       for (int i = 1; i <= 10; ++i) t.File(ShotName(i));
       for (int i = 1; i <= 500; ++i) t.File("other" + std::to_string(i) + ".txt");
     }},
};

// The option DROSPIKR runs with (MODE=batch: "-b", MODE=dry: "-n"); empty: the screen run in
// a pseudo-terminal.
std::string DrospikrOption() {
  const char* mode = getenv("MODE");
  if (!mode || !*mode) return "";
  if (std::string(mode) == "batch") return "-b";
  if (std::string(mode) == "dry") return "-n";
  std::fprintf(stderr, "MODE is batch or dry\n");
  std::exit(2);
}

const Workload kEmpty = {"empty", "pics and no screenshot", 0,
                         [](const TempFolder& t) { t.Folder("pics"); }};

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Result {
  double ms = 0;
  long bytes = 0;    // sent to the terminal
  long peakKb = 0;   // the program's peak resident memory
  double cpuMs = 0;  // the program's own processor time, user and system
};

// Where a run keeps no record of itself: a folder below a file. Set by UNRECORDED.
std::string unrecorded;

// The processor each run is held to, another than the harness's own: a run that the scheduler
// moves from one to another varies by a fifth from round to round (measured), held it varies by
// a twentieth. -1 with a single processor.
int runCpu = -1;

// Holds the harness to the first processor it may use and its runs to the second.
void HoldToProcessors() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  int first = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    if (first < 0) {
      first = cpu;
    } else {
      runCpu = cpu;
      break;
    }
  }
  if (runCpu < 0) return;
  cpu_set_t harness;
  CPU_ZERO(&harness);
  CPU_SET(first, &harness);
  sched_setaffinity(0, sizeof harness, &harness);
}

// In a run's child, before it starts the program.
void HoldRun() {
  if (runCpu < 0) return;
  cpu_set_t run;
  CPU_ZERO(&run);
  CPU_SET(runCpu, &run);
  sched_setaffinity(0, sizeof run, &run);
}

// Runs `command` in `dir` with no terminal: standard input and output on /dev/null.
Result RunDetached(const std::vector<std::string>& command, const std::string& dir, bool recorded) {
  double start = NowMs();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    HoldRun();
    if (!recorded) setenv("XDG_STATE_HOME", unrecorded.c_str(), 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Result r;
  r.ms = NowMs() - start;
  r.peakKb = usage.ru_maxrss;
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  r.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  return r;
}

// Runs `command` in `dir` in a pseudo-terminal, or with none under MODE.
Result Run(const std::vector<std::string>& command, const std::string& dir, bool recorded) {
  if (!DrospikrOption().empty()) return RunDetached(command, dir, recorded);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::exit(2);
  double start = NowMs();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    HoldRun();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    if (!recorded) setenv("XDG_STATE_HOME", unrecorded.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(slave);
  // Readable once the child has ended: the end is seen at once, not at the next poll.
  int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  Result r;
  std::string tail;
  bool keySent = false;
  int status = 0;
  rusage usage{};
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {exited, POLLIN, 0}};
    poll(fds, exited >= 0 ? 2 : 1, exited >= 0 ? -1 : 1);
    pollfd& p = fds[0];
    if (p.revents & POLLIN) {
      char buffer[65536];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        r.bytes += n;
        tail.append(buffer, static_cast<size_t>(n));
        if (tail.find("\x1b[6n") != std::string::npos) {
          if (write(master, "\x1b[1;1R", 6) != 6) std::exit(2);
          tail.erase(0, tail.find("\x1b[6n") + 4);
        }
        if (!keySent && tail.find("Press Any Key") != std::string::npos) {
          if (write(master, "x", 1) != 1) std::exit(2);
          keySent = true;
        }
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
      }
    }
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
  }
  r.ms = NowMs() - start;
  if (exited >= 0) close(exited);
  r.peakKb = usage.ru_maxrss;
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  r.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  close(master);
  return r;
}

// System calls of one run, counted by strace; -1 when it cannot be run.
long Syscalls(const std::string& program, const Workload& w) {
  if (system("command -v strace >/dev/null 2>&1") != 0) return -1;
  TempFolder t;
  w.make(t);
  TempFolder logs;
  std::string log = logs / "strace";
  std::vector<std::string> command = {"/usr/bin/strace", "-f", "-c", "-o", log, program};
  if (program.ends_with("/drospikr") && !DrospikrOption().empty()) {
    command.push_back(DrospikrOption());
  }
  Run(command, t.path(), true);
  std::ifstream in(log);
  std::string line;
  long calls = -1;
  while (std::getline(in, line)) {
    if (line.find(" total") == std::string::npos) continue;
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string x; fields >> x;) f.push_back(x);
    if (f.size() >= 5) calls = std::stol(f[3]);
  }
  return calls;
}

// Instructions of one run of the whole process, counted by callgrind; -1 when it cannot be run.
long Instructions(const std::string& program, const Workload& w) {
  if (system("command -v valgrind >/dev/null 2>&1") != 0) return -1;
  TempFolder t;
  w.make(t);
  TempFolder logs;
  std::string log = logs / "callgrind";
  Run({"/usr/bin/valgrind", "--tool=callgrind", "--log-file=" + log,
       "--callgrind-out-file=" + (logs / "out"), program},
      t.path(), true);
  std::ifstream in(log);
  std::string line;
  long instructions = -1;
  while (std::getline(in, line)) {
    if (size_t at = line.find("Collected : "); at != std::string::npos) {
      instructions = std::stol(line.substr(at + 12));
    }
  }
  return instructions;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The records of the runs go to a folder of the benchmark's own, as a player's go to theirs.
  TempFolder stateHome;
  setenv("XDG_STATE_HOME", stateHome.path().c_str(), 1);
  HoldToProcessors();
  if (getenv("UNRECORDED")) {
    stateHome.File("not-a-folder");
    unrecorded = stateHome.path() + "/not-a-folder/state";
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FLOOR CASE_BLIND_FLOOR DROSPIKR [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string programs[3] = {fs::absolute(argv[1]), fs::absolute(argv[2]),
                                   fs::absolute(argv[3])};
  const std::string& drospikr = programs[2];
  const int runs = argc > 4 ? std::atoi(argv[4]) : 15;
  if (DrospikrOption().empty()) {
    std::printf(
        "%ld cores; %d rounds in an 80x25 pseudo-terminal, the order rotated each round\n\n",
        sysconf(_SC_NPROCESSORS_ONLN), runs);
  } else {
    std::printf(
        "%ld cores; %d rounds with no terminal, drospikr %s, the order rotated each round\n\n",
        sysconf(_SC_NPROCESSORS_ONLN), runs, DrospikrOption().c_str());
  }

  if (runCpu >= 0)
    std::printf("Every run held to processor %d, the harness to another.\n\n", runCpu);
  // Each program files one game folder, made afresh for every run at the same path, as a
  // player's is always the same folder: drospikr's record of it is there after the first run.
  TempFolder games;
  auto once = [&](const std::string& program, const Workload& w) {
    TempFolder t(games / fs::path(program).filename().string());
    w.make(t);
    std::vector<std::string> command = {program};
    if (program == drospikr && !DrospikrOption().empty()) command.push_back(DrospikrOption());
    return Run(command, t.path(), unrecorded.empty() || program != programs[0]);
  };
  Result emptyRun = once(drospikr, kEmpty);
  long base[3];
  for (int p = 0; p < 3; ++p) base[p] = Syscalls(programs[p], kEmpty);

  // WORKLOADS (names joined by commas) runs only those.
  std::vector<Workload> all;
  const char* only = getenv("WORKLOADS");
  for (const Workload& w : std::vector<Workload>{kEmpty}) all.push_back(w);
  all.insert(all.end(), kWorkloads.begin(), kWorkloads.end());
  if (only && *only) {
    std::string wanted = std::string(",") + only + ",";
    std::erase_if(all, [&](const Workload& w) {
      return wanted.find(std::string(",") + w.name + ",") == std::string::npos;
    });
  }
  // INSTRUCTIONS=1: the instructions of one run of drospikr on each workload, and nothing else.
  if (getenv("INSTRUCTIONS")) {
    for (const Workload& w : all) {
      std::printf("%-11s %12ld instructions\n", w.name, Instructions(drospikr, w));
    }
    return 0;
  }
  std::printf("%-11s %8s %8s %8s %7s %7s %12s %17s %21s\n", "workload", "bare ms", "cb ms", "d ms",
              "cb/bare", "d/cb", "bytes/item", "syscalls cb / d", "peak KB cb / d");
  for (const Workload& w : all) {
    std::vector<double> ms[3], cbOverBare, dOverCb;
    long bytes = 0, peakKb[3] = {};
    for (int i = 0; i < runs; ++i) {
      Result r[3];
      for (int k = 0; k < 3; ++k) {
        int p = (i + k) % 3;
        r[p] = once(programs[p], w);
      }
      for (int p = 0; p < 3; ++p) {
        ms[p].push_back(r[p].ms);
        peakKb[p] = std::max(peakKb[p], r[p].peakKb);
      }
      if (getenv("VERBOSE")) {
        std::printf("  %s round %d: %.2f %.2f %.2f ms, cpu %.2f %.2f %.2f\n", w.name, i, r[0].ms,
                    r[1].ms, r[2].ms, r[0].cpuMs, r[1].cpuMs, r[2].cpuMs);
      }
      cbOverBare.push_back(r[1].ms / r[0].ms);
      dOverCb.push_back(r[2].ms / r[1].ms);
      bytes = r[2].bytes;
    }
    if (w.items == 0) {
      std::printf("%-11s %8.2f %8.2f %8.2f %7.2f %7.2f\n", w.name, Median(ms[0]), Median(ms[1]),
                  Median(ms[2]), Median(cbOverBare), Median(dOverCb));
      continue;
    }
    long cs = Syscalls(programs[1], w), ds = Syscalls(drospikr, w);
    auto per = [&](long calls, long b) {
      return calls < 0 ? -1.0 : static_cast<double>(calls - b) / w.items;
    };
    std::printf("%-11s %8.2f %8.2f %8.2f %7.2f %7.2f %12.2f %8.2f / %-6.2f %10ld / %-7ld\n", w.name,
                Median(ms[0]), Median(ms[1]), Median(ms[2]), Median(cbOverBare), Median(dOverCb),
                static_cast<double>(bytes - emptyRun.bytes) / w.items, per(cs, base[1]),
                per(ds, base[2]), peakKb[1], peakKb[2]);
  }
  std::printf(
      "\nbare: the bare floor; cb: the case-blind floor; d: drospikr. Ratios are medians of the\n"
      "per-round ratios. Items: moved files; walked sub-folders for walk998. Bytes and system\n"
      "calls per item leave out those of a run with nothing to file (%ld bytes to the terminal).\n",
      emptyRun.bytes);
  for (const Workload& w : all) std::printf("  %-11s %s\n", w.name, w.what);
  return 0;
}
