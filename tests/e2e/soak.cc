// A soak of the whole program, for as long as it is given. It makes random game folders, types
// random keys at random moments, kills batches slowed by strace and injects system call
// faults. Each run is followed by an undisturbed one; at times another program writes files
// under the names screenshots are moved to. After every pair it checks invariants, not a model of
// what the program should have done:
// - every screenshot's contents (and the other program's) are in exactly one place;
// - nothing but the screenshots and pics changed;
// - no empty file and nothing of the program's own is left after the second run;
// - the terminal was given back after every end that was no kill;
// - every exit status is one the program documents.
//
//   drospikr_soak SECONDS BINARY...   pairs until the time is up, the binaries in turn
//   drospikr_soak --seed N BINARY     the one pair of that seed again, telling what it does
//
// A failure prints the seed that repeats it. The last line counts the pairs that held.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/emulated_terminal.h"
#include "temp_folder.h"

namespace drospikr::e2e {
namespace {

namespace fs = std::filesystem;

long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// One entry of a tree, as found without following links.
struct Entry {
  enum Kind { kFile, kFolder, kLink, kOther } kind = kOther;
  std::string content;  // a file's
  std::string target;   // a link's
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Entry& e) const {
    return kind == e.kind && content == e.content && target == e.target;
  }
};
using Tree = std::map<std::string, Entry>;  // by path below the game folder

Tree Snapshot(const std::string& root) {
  Tree tree;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    std::string path = item.path().lexically_relative(root).generic_string();
    Entry e;
    struct stat st;
    if (lstat(item.path().c_str(), &st) != 0) continue;
    e.device = st.st_dev;
    e.inode = st.st_ino;
    if (S_ISLNK(st.st_mode)) {
      e.kind = Entry::kLink;
      e.target = fs::read_symlink(item.path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      e.kind = Entry::kFolder;
    } else if (S_ISREG(st.st_mode)) {
      e.kind = Entry::kFile;
      std::ifstream in(item.path(), std::ios::binary);
      e.content.assign(std::istreambuf_iterator<char>(in), {});
    }
    tree[path] = e;
  }
  return tree;
}

bool SameWithoutCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// "shot", three digits, ".bmp", in any case.
bool IsShotName(const std::string& name) {
  if (name.size() != 11 || !SameWithoutCase(name.substr(0, 4), "shot") ||
      !SameWithoutCase(name.substr(7), ".bmp")) {
    return false;
  }
  for (int i = 4; i < 7; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// What the program keeps of a move under way (its record and the record's folder, a name put
// aside), which a kill may leave and the next run takes away.
bool IsTheProgramsOwn(const std::string& path) {
  for (const auto& part : fs::path(path)) {
    if (part.string().compare(0, 9, ".drospikr") == 0) return true;
  }
  return false;
}

struct Pair {
  uint64_t seed;
  std::mt19937_64 random;
  bool verbose;
  std::string what;  // the plan, for the report
  int kills = 0, faults = 0, keys = 0, races = 0;
  int shots = 0;
  std::string pics;  // as the fixture spells it; empty when there is none
  // The first run was killed: it may leave its reservation (an empty file under a
  // screenshot's name in pics) and the record of its move, for the next run to take away.
  bool killed = false;
  // What another program wrote under screenshot names in pics as the first run went on.
  std::vector<std::string> racerContents;

  explicit Pair(uint64_t s, bool v) : seed(s), random(s), verbose(v) {}
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(random); }

  void MakeFixture(const TempFolder& t);
  // Runs the program once: disturbed (keys, a kill, a fault) or not. An empty string when its
  // end held every rule; else what went wrong.
  std::string Run(const TempFolder& t, bool disturbed);
  // After the first run when `firstRun`: what a kill may leave is allowed.
  std::string Check(const Tree& before, const Tree& after, bool firstRun);
  // Another program writing files under the names the run moves screenshots to, never
  // replacing anything, until `stop` is set.
  void Race(const TempFolder& t, const std::atomic<bool>& stop, uint64_t seed);
};

void Pair::MakeFixture(const TempFolder& t) {
  shots = Chance(0.1) ? Uniform(200, 999) : Chance(0.35) ? Uniform(16, 60) : Uniform(1, 15);
  pics = Chance(0.04) ? "" : Chance(0.05) ? "PICS" : "pics";
  int occupied = Chance(0.03) ? Uniform(990, 999) : Chance(0.1) ? Uniform(0, 60) : Uniform(0, 8);
  what = std::to_string(shots) + " shots, pics '" + pics + "', " + std::to_string(occupied) +
         " sub-folders occupied";
  auto content = [&](const std::string& path) {
    std::string c = "BM " + std::to_string(seed) + " " + path + " ";
    for (int i = Uniform(0, 64); i > 0; --i) c += static_cast<char>(Uniform(0, 255));
    return c;
  };
  for (int i = 1; i <= shots; ++i) {
    if (Chance(0.04)) continue;  // a gap
    char name[32];
    const char* format = Chance(0.85)  ? "shot%03d.bmp"
                         : Chance(0.5) ? "SHOT%03d.BMP"
                                       : "Shot%03d.Bmp";
    std::snprintf(name, sizeof name, format, i);
    t.File(name, content(name));
    if (Chance(0.02)) {  // a second spelling of the same number
      std::snprintf(name, sizeof name, "SHOT%03d.BMP", i);
      if (!t.Exists(name)) t.File(name, content(name));
    }
  }
  t.File("notes.txt", "the player's own notes");
  t.File("saves/slot1.sav", content("saves/slot1.sav"));
  if (pics.empty()) return;
  t.Folder(pics);
  for (int n = 1; n <= occupied; ++n) {
    std::string folder = pics + "/" + PicsFolder(n).substr(5);
    t.Folder(folder);
    if (occupied > 100 || Chance(0.7)) t.File(folder + "/shot001.bmp", content(folder + "/1"));
    for (int k = Uniform(0, 2); k > 0; --k) {
      std::string name = ShotName(Uniform(1, std::max(2, shots)));
      if (!t.Exists(folder + "/" + name)) t.File(folder + "/" + name, content(folder + name));
    }
  }
  // Things where folders belong, and where screenshots belong.
  if (Chance(0.08)) {
    int n = Uniform(1, occupied + 3);
    std::string path = t / (pics + "/" + PicsFolder(n).substr(5));
    if (!fs::exists(fs::symlink_status(path))) {
      switch (Uniform(0, 2)) {
        case 0:
          t.File(pics + "/" + PicsFolder(n).substr(5), content("a file"));
          what += ", a file as sub-folder " + std::to_string(n);
          break;
        case 1:
          fs::create_directory_symlink("nowhere", path);
          what += ", a dangling link as sub-folder " + std::to_string(n);
          break;
        default:
          t.Folder(pics + "/elsewhere");
          fs::create_directory_symlink("elsewhere", path);
          what += ", a link to a folder as sub-folder " + std::to_string(n);
      }
    }
  }
  if (Chance(0.04)) {
    std::string name = ShotName(Uniform(1, shots + 1));
    if (!fs::exists(fs::symlink_status(t / name))) {
      if (Chance(0.5)) {
        t.Folder(name);
        what += ", a folder named " + name;
      } else {
        fs::create_symlink("/nonexistent", t / name);
        what += ", a dangling link named " + name;
      }
    }
  }
}

// The process that strace runs, once it has started it.
pid_t Traced(pid_t strace) {
  std::ifstream children("/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) +
                         "/children");
  pid_t child = 0;
  return children >> child ? child : 0;
}

std::string Pair::Run(const TempFolder& t, bool disturbed) {
  SessionOptions options = OptionsFor(t.path());
  enum { kKeys, kKill, kFault } mode = kKeys;
  if (disturbed) {
    int pick = Uniform(0, 99);
    mode = pick < 45 ? kKeys : pick < 75 ? kKill : kFault;
  }
  bool stepKill = false;
  if (mode != kKeys) {
    std::vector<std::string> injected;
    auto inject = [&](const std::string& fault) {
      injected.push_back("inject=" + fault);
      what += ", " + fault;
    };
    if (mode == kKill) {
      ++kills;
      // The ways a move takes where the file system refuses the better ones.
      int way = Uniform(0, 2);
      if (way >= 1) inject("renameat2:error=EINVAL");
      if (way == 2) inject("linkat:error=EPERM");
      // Half of those killed in the middle of the move of a screenshot of the batch, at the
      // step that would have made it whole.
      if (way >= 1 && Chance(0.5)) {
        inject(std::string(way == 1 ? "unlinkat" : "renameat") +
               ":error=EINTR:signal=SIGKILL:when=" + std::to_string(Uniform(1, shots)));
        stepKill = true;
      }
    } else {
      ++faults;
      static const char* const kCalls[] = {
          "openat",  "mknodat",    "renameat2",  "linkat", "unlinkat",
          "mkdirat", "getdents64", "newfstatat", "fstat",  "close",
          "read",    "write",      "poll",       "ioctl",  "inotify_add_watch"};
      static const char* const kErrors[] = {"EIO",    "EACCES", "ENOSPC", "EAGAIN",
                                            "ENOMEM", "EMFILE", "EPERM",  "EROFS",
                                            "EXDEV",  "ENOENT", "EINVAL", "EINTR"};
      std::string call = kCalls[Uniform(0, std::size(kCalls) - 1)];
      // A name is reserved only where the better ways are refused: refused here too, and the
      // fault falls on the reservation of one screenshot of the batch.
      bool reserving = call == "mknodat";
      if (reserving) {
        inject("renameat2:error=EINVAL");
        inject("linkat:error=EPERM");
      }
      inject(call + ":error=" + kErrors[Uniform(0, std::size(kErrors) - 1)] + ":when=" +
             // past the dynamic loader's calls
             std::to_string(reserving ? Uniform(1, shots) : Uniform(5, 40)));
    }
    RunUnderStrace(options, injected);
  }
  static const char* const kPresses[] = {"a", "\x1c", "\x13", "x", "\x03"};
  if (disturbed && Chance(0.1)) {
    options.typedAhead = kPresses[Uniform(0, std::size(kPresses) - 1)];
    what += ", typed ahead byte " + std::to_string(options.typedAhead[0]);
    ++keys;
  }
  // The moments of the keys, and of the kill.
  std::vector<std::pair<long, std::string>> presses;
  for (int k = disturbed ? Uniform(0, 3) : 0; k > 0; --k) {
    presses.push_back({Uniform(0, 1500), kPresses[Uniform(0, std::size(kPresses) - 1)]});
  }
  keys += static_cast<int>(presses.size());
  long killAt = mode == kKill && !stepKill ? Uniform(0, 1200) : -1;
  std::atomic<bool> stopRacing = false;
  std::thread racer;
  if (disturbed && !pics.empty() && Chance(0.3)) {
    ++races;
    what += ", a racer in pics";
    racer = std::thread([this, &t, &stopRacing, s = random()] { Race(t, stopRacing, s); });
  }
  struct Joined {
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Joined() {
      stop = true;
      if (thread.joinable()) thread.join();
    }
  } joined{stopRacing, racer};
  if (verbose) {
    std::printf("soak: %s\n",
                disturbed ? ("first run: " + what).c_str() : "second run, undisturbed");
  }

  EmulatedTerminal s(options);
  long start = NowMs(), lastPoke = start;
  bool killed = false;
  pid_t orphan = 0;  // the program under strace, killed with it
  while (!s.exited()) {
    s.WaitUntil([] { return false; }, 10);
    long now = NowMs() - start;
    for (auto it = presses.begin(); it != presses.end();) {
      if (it->first <= now) {
        s.Send(it->second);
        it = presses.erase(it);
      } else {
        ++it;
      }
    }
    if (killAt >= 0 && now >= killAt && !killed) {
      if (pid_t traced = Traced(s.started())) {
        kill(traced, SIGKILL);
        orphan = traced;
      }
      s.Signal(SIGKILL);
      killed = true;
    }
    // A prompt waits for a key; so does a pause that no key ended yet, in a disturbed run.
    bool prompt = false;
    for (int r = 1; r <= 25 && !prompt; ++r) {
      std::string row = s.Row(r);
      prompt = row.find("Press Any Key(tm)") != std::string::npos ||
               row.find("Hit any key to return") != std::string::npos;
    }
    if ((prompt || disturbed) && presses.empty() && NowMs() - lastPoke >= (prompt ? 50 : 400)) {
      s.Send("k");
      lastPoke = NowMs();
    }
    if (now > 60000) return "the run did not end within a minute";
  }
  int status = s.WaitForExit(1000);
  // The program whose strace died first comes to this process (a subreaper), which reaps it as
  // a shell reaps its job: until then it is a zombie, which the portable build cannot tell
  // from a run at work.
  if (orphan) waitpid(orphan, nullptr, 0);
  if (stepKill && status == 128 + SIGKILL) killed = true;
  if (killed) {
    this->killed = true;
    return "";
  }
  bool documented = status == 0 || status == 1 || (status > 128 && status < 128 + 65);
  if (!documented) return "exit status " + std::to_string(status);
  if (!disturbed && status != 0 && status != 1)
    return "the undisturbed run ended " + std::to_string(status);
  if (!SameSettings(s.SettingsNow(), s.settingsBefore()))
    return "the terminal's settings were not given back";
  if (!s.cursorVisible()) return "the cursor was left hidden";
  return "";
}

void Pair::Race(const TempFolder& t, const std::atomic<bool>& stop, uint64_t seed) {
  std::mt19937_64 random(seed);
  auto uniform = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::string scratch = t / (pics + "/.racer");
  for (int n = 0; !stop; ++n) {
    std::string folder = t / (pics + "/" + PicsFolder(uniform(1, 3)).substr(5));
    std::string target = folder + "/" + ShotName(uniform(1, std::max(1, std::min(shots, 30))));
    std::string content = "racer " + std::to_string(seed) + " " + std::to_string(n);
    {
      std::ofstream out(scratch, std::ios::binary);
      out << content;
    }
    // Placed by a hard link, which never replaces: only where the name is free.
    if (link(scratch.c_str(), target.c_str()) == 0) racerContents.push_back(content);
    unlink(scratch.c_str());
    timespec pause = {0, 1000 * 1000L * uniform(1, 4)};
    nanosleep(&pause, nullptr);
  }
}

std::string Pair::Check(const Tree& before, const Tree& after, bool firstRun) {
  // Every file's contents in exactly one place, the racer's included: once the next run has
  // settled what a kill left, under one name; before, in one file, whatever its names.
  std::map<std::string, std::set<std::pair<dev_t, ino_t>>> where;
  std::map<std::string, int> names;
  for (const auto& [path, e] : after) {
    if (e.kind != Entry::kFile) continue;
    where[e.content].insert({e.device, e.inode});
    if (!firstRun && ++names[e.content] > 1) return path + ": its contents are under two names";
  }
  std::vector<std::pair<std::string, std::string>> kept;  // what, contents
  for (const auto& [path, e] : before) {
    if (e.kind == Entry::kFile) kept.emplace_back(path, e.content);
  }
  for (const std::string& c : racerContents) kept.emplace_back("the racer's " + c, c);
  for (const auto& [what, content] : kept) {
    size_t found = where.count(content) ? where[content].size() : 0;
    if (found != 1) return what + ": its contents are in " + std::to_string(found) + " places";
  }
  auto inPics = [&](const std::string& path) {
    return !pics.empty() && path.compare(0, pics.size() + 1, pics + "/") == 0;
  };
  // Nothing outside the screenshots and pics changed; nothing in pics was changed or removed.
  for (const auto& [path, e] : before) {
    auto it = after.find(path);
    // A screenshot's name in the game folder may go, moved; a link under it is moved too.
    bool screenshot = path.find('/') == std::string::npos && IsShotName(path) &&
                      (e.kind == Entry::kFile || e.kind == Entry::kLink);
    if (it == after.end()) {
      if (!screenshot) return path + ": removed";
    } else if (!(it->second == e)) {
      // A screenshot sent back from a sub-folder (another spelling arrived there) moves back
      // onto its reservation too: a kill leaves that empty file under its old name, its bytes
      // still in the sub-folder (counted above), for the next run to take away.
      bool reservedBack = firstRun && killed && screenshot && it->second.kind == Entry::kFile &&
                          it->second.content.empty();
      if (!reservedBack) return path + ": changed";
    }
  }
  int reservations = 0;
  for (const auto& [path, e] : after) {
    if (before.count(path)) continue;
    // A kill, or a fault that left a move it could not tell settled, may leave the record of
    // that move, for the next run to take away.
    if (firstRun && IsTheProgramsOwn(path)) continue;
    if (!inPics(path)) return path + ": made outside pics";
    if (e.kind == Entry::kFile && e.content.empty()) {
      // The reservation of the move a kill stopped: one at most, taken away by the next run.
      if (!firstRun || !killed || !IsShotName(fs::path(path).filename().string()) ||
          ++reservations > 1) {
        return path + ": an empty file";
      }
    }
    if (e.kind != Entry::kFolder && !IsShotName(fs::path(path).filename().string())) {
      return path + ": a file that is no screenshot";
    }
  }
  return "";
}

// One pair on `binary`: an empty string when it held, else what failed.
std::string RunPair(const std::string& binary, Pair& pair) {
  setenv("DROSPIKR_BINARY", binary.c_str(), 1);
  TempFolder t;
  pair.MakeFixture(t);
  Tree before = Snapshot(t.path());
  std::string failure = pair.Run(t, /*disturbed=*/true);
  if (failure.empty()) failure = pair.Check(before, Snapshot(t.path()), /*firstRun=*/true);
  if (!failure.empty()) return "after the first run: " + failure;
  failure = pair.Run(t, /*disturbed=*/false);
  if (failure.empty()) failure = pair.Check(before, Snapshot(t.path()), /*firstRun=*/false);
  if (!failure.empty()) return "after the second run: " + failure;
  return "";
}

int Main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each failure seen as it comes, in a log too
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 3 && args[0] == "--seed") {
    uint64_t seed = std::stoull(args[1]);
    Pair pair(seed, true);
    std::string failure = RunPair(args[2], pair);
    std::printf("soak: seed %llu on %s: %s\n", static_cast<unsigned long long>(seed),
                args[2].c_str(), failure.empty() ? "held" : failure.c_str());
    return failure.empty() ? 0 : 1;
  }
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: drospikr_soak SECONDS BINARY... | --seed N BINARY\n");
    return 2;
  }
  long seconds = std::stol(args[0]);
  std::vector<std::string> binaries(args.begin() + 1, args.end());
  const char* fixed = getenv("SOAK_SEED");
  uint64_t base = fixed ? std::stoull(fixed) : static_cast<uint64_t>(time(nullptr)) * 1000;
  long end = NowMs() + seconds * 1000;
  int passed = 0, failed = 0, kills = 0, faults = 0, keys = 0, races = 0;
  for (uint64_t i = 0; NowMs() < end; ++i) {
    uint64_t seed = base + i;
    const std::string& binary = binaries[i % binaries.size()];
    Pair pair(seed, false);
    std::string failure = RunPair(binary, pair);
    kills += pair.kills;
    races += pair.races;
    faults += pair.faults;
    keys += pair.keys;
    if (failure.empty()) {
      ++passed;
    } else {
      ++failed;
      std::printf("soak: FAILED: %s (%s)\n  again: drospikr_soak --seed %llu %s\n", failure.c_str(),
                  pair.what.c_str(), static_cast<unsigned long long>(seed), binary.c_str());
    }
  }
  std::printf("soak: %d pairs on %zu builds: %d kills, %d faults, %d keys, %d racers\n",
              passed + failed, binaries.size(), kills, faults, keys, races);
  std::printf("soak: %d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}

}  // namespace
}  // namespace drospikr::e2e

int main(int argc, char** argv) { return drospikr::e2e::Main(argc, argv); }
