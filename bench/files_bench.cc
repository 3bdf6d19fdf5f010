// What a probe costs: the program's OpenForInput and CloseFile against the bare system calls,
// for a name there as written, a name plainly absent from a folder of 999 names, and a name
// there only as a case variant.
#include <benchmark/benchmark.h>
#include <fcntl.h>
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

// A game folder: pics/001 holding shot001.bmp to shot998.bmp and SHOT999.BMP.
class GameFolder {
 public:
  GameFolder() {
    char pattern[] = "/tmp/drospikr-bench-XXXXXX";
    path_ = mkdtemp(pattern);
    fs::create_directories(path_ + "/pics/001");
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
  for (auto _ : state) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
    benchmark::DoNotOptimize(fd);
  }
}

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
BENCHMARK_CAPTURE(Probe, sub_folder_missing, "pics\\002\\shot001.bmp");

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
