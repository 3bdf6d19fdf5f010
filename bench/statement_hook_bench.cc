// What the check before every statement costs when no request is pending, and what a whole
// statement costs in the runner.
#include <benchmark/benchmark.h>

#include "services/console/console.h"
#include "services/files/files.h"
#include "services/trap/trap.h"
#include "services_host.h"

namespace drospikr {
namespace {

enum class P { Start, Loop };

}  // namespace
template <>
struct IsProgramPoints<P> : std::true_type {};
namespace {

// The check as the runner makes it: one load of the pending word the host gave it.
void BM_RequestPendingWithNothingPending(benchmark::State& state) {
  Console console;
  console.OpenModelOnly();
  std::string error;
  auto files = Files::Open("/tmp", error);
  ServicesHost host(console, *files);
  TrapHost& base = host;
  const PendingWord& pending = base.Pending();
  for (auto _ : state) benchmark::DoNotOptimize(pending.any());
}
BENCHMARK(BM_RequestPendingWithNothingPending);

// A loop of `state.range(0)` trivial statements per run: the runner's cost per statement,
// StatementHook included.
void BM_RunnerPerStatement(benchmark::State& state) {
  Console console;
  console.OpenModelOnly();
  std::string error;
  auto files = Files::Open("/tmp", error);
  ServicesHost host(console, *files);
  const int64_t statements = state.range(0);
  int64_t counter = 0;
  Program program;
  program.Label(P::Start);
  program.Add([&] { counter = 0; });
  program.Label(P::Loop);
  program.Add([&] { ++counter; });
  program.JumpIf([&] { return counter < statements; }, P::Loop);
  program.End();
  for (auto _ : state) {
    TrapState trap;
    Runner runner(program, trap, host);
    benchmark::DoNotOptimize(runner.Run(P::Start));
  }
  state.SetItemsProcessed(state.iterations() * statements * 2);
}
BENCHMARK(BM_RunnerPerStatement)->Arg(100000);

}  // namespace
}  // namespace drospikr
