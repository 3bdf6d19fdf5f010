/*
 * Builds the filing program afresh for each call, runs it from StartUp and gathers how it ended
 * into one outcome. While it runs, a callback on the files counts the moves and passes each action
 * on to the caller's sink.
 */
#include "filing_run.h"

#include "filing/points.h"
#include "filing/program.h"
#include "services/trap/trap.h"
#include "services_host.h"

namespace drospikr {

FilingOutcome RunFilingProgram(Console& console, Files& files, const ActionSink& step,
                               bool keepFolders) {
  FilingOutcome outcome;
  files.TellStepsTo([&outcome, &step](const FileAction& action) {
    outcome.moved += action.kind == FileAction::kMove;
    if (step) step(action);
  });
  // However the run ends, the files tell nothing more to what ends with it.
  struct Untell {
    Files& files;
    // The callback holds references to outcome and step, so it is dropped before they go, on an
    // exception too.
    ~Untell() { files.TellStepsTo({}); }
  } untell{files};
  TrapState trap;
  Filing filing{FilingState{}, console, files, trap};
  Program program = BuildFilingProgram(filing);
  ServicesHost host(console, files, !keepFolders);
  Runner runner(program, trap, host);
  outcome.status = runner.Run(Point::StartUp);
  outcome.inputEnded = runner.inputEnded();
  outcome.breakKey = runner.brokeByKey();
  outcome.state = filing.state;
  outcome.lastCode = trap.lastCode;
  outcome.lastDelivered = trap.lastDelivered;
  return outcome;
}

}  // namespace drospikr
