// What a probe costs: the program's OpenForInput and CloseFile against the bare system calls,
// for a name there as written, a name plainly absent from a folder of 999 names, and a name
// there only as a case variant; and what the two ways of knowing a small folder's other
// spellings cost at the least: listing it, or watching it.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "services/files/files.h"
#include "services/files/name_index.h"
#include "services/raised.h"

namespace drospikr {
namespace {

namespace fs = std::filesystem;

// A game folder: pics/001 holding shot001.bmp to shot998.bmp and SHOT999.BMP, and pics/002
// holding shot999.bmp alone.
class GameFolder {
 public:
  GameFolder() {
    char pattern[] = "/tmp/drospikr-bench-XXXXXX";
    path_ = mkdtemp(pattern);
    fs::create_directories(path_ + "/pics/001");
    fs::create_directories(path_ + "/pics/002");
    std::ofstream(path_ + "/pics/002/shot999.bmp") << "BM";
    for (int i = 1; i <= 999; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, i == 999 ? "SHOT%03d.BMP" : "shot%03d.bmp", i);
      std::ofstream(path_ + "/pics/001/" + name) << "BM";
    }
    std::string error;
    files_ = Files::Open(path_, error);
  }
  ~GameFolder() {
    files_.reset();
    fs::remove_all(path_);
  }
  Files& files() { return *files_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<Files> files_;
};

void Probe(benchmark::State& state, const char* name) {
  GameFolder game;
  for (auto _ : state) {
    Status s = game.files().OpenForInput(name, 2);
    if (s.ok()) s = game.files().CloseFile(2);
    benchmark::DoNotOptimize(s);
  }
}

void BareOpen(benchmark::State& state, const char* path) {
  GameFolder game;
  int start = open(game.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (auto _ : state) {
    int fd = openat(start, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    benchmark::DoNotOptimize(fd);
  }
  close(start);
}

// Every name in pics/002 (one file) read, at the least: open, read its entries to the end,
// close. A case-blind look at a folder that is not kept costs this.
void BM_BareListingOfAFolderOfOne(benchmark::State& state) {
  GameFolder game;
  int start = open(game.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  char buffer[64 * 1024];
  for (auto _ : state) {
    int fd = openat(start, "pics/002", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (getdents64(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  }
  close(start);
}
BENCHMARK(BM_BareListingOfAFolderOfOne);

// A watch put on pics/002 and taken off again, at the least: what keeping a folder costs
// beyond its one listing, before any read of the kernel's reports.
void BM_BareWatchAndUnwatch(benchmark::State& state) {
  GameFolder game;
  int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  std::string folder = game.path() + "/pics/002";
  char buffer[4096];
  for (auto _ : state) {
    int wd = inotify_add_watch(events, folder.c_str(),
                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
    inotify_rm_watch(events, wd);
    benchmark::DoNotOptimize(read(events, buffer, sizeof buffer));  // the watch's end
  }
  close(events);
}
BENCHMARK(BM_BareWatchAndUnwatch);

// One read of the kernel's reports when there are none: what a kept folder costs each
// operation that asks about it.
void BM_BareReadOfNoReports(benchmark::State& state) {
  int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  char buffer[4096];
  for (auto _ : state) benchmark::DoNotOptimize(read(events, buffer, sizeof buffer));
  close(events);
}
BENCHMARK(BM_BareReadOfNoReports);

// What raising a code costs by itself: the part of a failed probe that is not the host's.
void BM_RaiseAndCatch(benchmark::State& state) {
  for (auto _ : state) {
    try {
      throw RaisedError{53};
    } catch (const RaisedError& e) {
      benchmark::DoNotOptimize(e.code);
    }
  }
}
BENCHMARK(BM_RaiseAndCatch);

BENCHMARK_CAPTURE(Probe, there_as_written, "pics\\001\\shot500.bmp");
BENCHMARK_CAPTURE(BareOpen, there_as_written, "pics/001/shot500.bmp");
BENCHMARK_CAPTURE(Probe, plainly_absent, "pics\\001\\shot000.bmp");
BENCHMARK_CAPTURE(BareOpen, plainly_absent, "pics/001/shot000.bmp");
BENCHMARK_CAPTURE(Probe, case_variant, "pics\\001\\shot999.bmp");
BENCHMARK_CAPTURE(Probe, sub_folder_missing, "pics\\003\\shot001.bmp");

// Building the case-blind index of a folder of 50,000 names, as a long game leaves pics/001:
// the cost and the memory per name, without the folder's listing itself.
void BM_IndexBuild(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 50000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, i % 7 ? "other%05d.bmp" : "Other%05d.BMP", i);
    names.push_back(name);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    NameIndex index;
    for (const std::string& n : names) index.Add(n);
    bytes = index.bytes();
    benchmark::DoNotOptimize(index);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
  state.counters["bytes_per_name"] = static_cast<double>(bytes) / static_cast<double>(names.size());
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace drospikr
