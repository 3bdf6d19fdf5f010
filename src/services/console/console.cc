#include "services/console/console.h"

#include "services/console/number_format.h"
#include "services/host_terms.h"

namespace drospikr {

std::string TooSmallRefusal(int columns, int rows) {
  return std::string("drospikr: needs a ") + kScreenName + " of at least 80x24 (this one is " +
         std::to_string(columns) + "x" + std::to_string(rows) + ")";
}

Console::Console(DeviceMaker make) : device_(make(requests_)) {}

Console::~Console() { CloseConsole(); }

bool Console::OpenConsole(std::string& error) {
  if (open_) return true;
  ConsoleDevice::Start start;
  if (!device_->TakeOver(start, error)) return false;
  open_ = true;
  stdinIsConsole_ = start.stdinIsConsole;
  stdoutIsConsole_ = start.stdoutIsConsole;
  screen_ = Screen(start.row, start.column);
  device_->Assume(screen_);
  if (start.gone) DrawFailed();
  return true;
}

void Console::OpenModelOnly() {
  device_ = MakeModelOnlyDevice(requests_);
  open_ = true;
  screen_ = Screen();
}

void Console::CloseConsole() {
  if (!open_) return;
  open_ = false;
  Present();
  // Tried even after a failed draw, for the cursor's sake; a terminal that takes it not is
  // gone as surely as one that failed a draw.
  if (!device_->Leave(screen_) && !drawFailed_) DrawFailed();
  device_->AwaitHangUp();
  device_->GiveBack();
}

std::string Console::TerminalFailure() const {
  if (!requests_.terminalGone()) return "";
  return device_->GoneReason(drawFailed_);
}

Status Console::ClearScreen() {
  screen_.ClearScreen();
  if (!takenOver_) takenOver_ = takeoverDue_ = true;
  return Status();
}

Status Console::SetScreenMode(int mode) { return screen_.SetScreenMode(mode); }

Status Console::SetForeground(int colour) { return screen_.SetForeground(colour); }

Status Console::Locate(int row, int column) { return screen_.Locate(row, column); }

void Console::WriteOut(std::string_view item, bool endLine) {
  if (!stdoutIsConsole_) {
    redirected_.WriteItem(item, endLine);
    return;
  }
  screen_.WriteItem(item);
  if (endLine) screen_.EndLine();
}

void Console::PrintText(std::string_view text, bool endLine) { WriteOut(text, endLine); }

void Console::PrintNumber(int16_t value) { WriteOut(FormatInteger(value), false); }

void Console::PrintNumber(int32_t value) { WriteOut(FormatInteger(value), false); }

void Console::PrintNumber(float value) { WriteOut(FormatSingle(value), false); }

void Console::WriteText(std::string_view text) {
  if (!stdoutIsConsole_) {
    redirected_.WriteText(text);
    return;
  }
  // Before the first clear the text goes where the display's own cursor stands.
  if (!takenOver_ && device_->hasScreen()) pending_ += text;
  for (char c : text) screen_.WriteConsoleChar(c);
}

void Console::DiscardKeys() { device_->DiscardKeys(); }

void Console::Present() {
  // A standard output that went away is no reason to stop.
  if (!redirected_.empty()) device_->WriteOutput(redirected_.Take());
  if (!device_->hasScreen() || drawFailed_) {
    screen_.ClearChanges();
    return;
  }
  std::string plain = std::move(pending_);
  pending_.clear();
  bool takeOver = takeoverDue_;
  takeoverDue_ = false;
  bool drawn = device_->Draw(screen_, plain, takeOver);
  screen_.ClearChanges();
  if (!drawn) DrawFailed();
}

void Console::DrawFailed() {
  // Given up for a signal that ends the run: the display is still there to be given back.
  if (requests_.endingSignal()) return;
  drawFailed_ = true;
  requests_.RecordTerminalGone();
}

void Console::Redraw() {
  Present();
  if (!device_->hasScreen() || drawFailed_) return;
  if (!device_->DrawAgain(screen_, takenOver_)) DrawFailed();
}

void Console::StopHere() {
  Present();
  if (!device_->Leave(screen_) && !drawFailed_) DrawFailed();
  device_->StopProcess();
  requests_.TakeContinue();
  Redraw();
}

void Console::AnswerSignals() {
  if (requests_.TakeStop()) StopHere();
  if (requests_.TakeContinue()) {
    device_->Reenter();  // stopped by someone else: the shell may have changed the settings
    Redraw();
  }
  if (requests_.TakeResize()) Redraw();
}

Request Console::TakeRequest() {
  if (requests_.TakeTick()) {
    device_->TakeKeys();
    Present();
  }
  AnswerSignals();
  return WaitOutPauseThenTakeRequest();
}

Request Console::WaitOutPauseThenTakeRequest() {
  if (requests_.paused()) {
    UserWaitBegins();
    Wait([this] { return !requests_.paused(); });
  }
  if (requests_.terminalGone()) return {Request::kEnd, 0};
  if (std::optional<int> signal = requests_.TakeBreak()) return {Request::kBreak, *signal};
  return {};
}

template <typename Done>
void Console::Wait(Done done) {
  device_->Ticking(false);
  for (;;) {
    device_->TakeKeys();
    AnswerSignals();
    if (done() || requests_.terminalGone()) break;
    Present();
    if (requests_.terminalGone()) break;  // that draw found it gone
    if (!device_->WaitForInput()) break;  // nothing could ever end the wait
  }
  device_->Ticking(true);
  Present();
}

std::string Console::PollKey() {
  if (stdinIsConsole_) return device_->PollKey();
  // Redirected input: a key check never waits, and only the input's end ends the run.
  return device_->ReadInputByte();
}

void Console::WaitForKey() {
  UserWaitBegins();
  if (!device_->hasKeyboard()) {
    Present();
    return;  // no keyboard: nothing could end the wait
  }
  device_->TakeKeys();  // keys typed before the call do not end it
  uint64_t before = device_->keyDowns();
  Wait([&] { return device_->keyDowns() != before || requests_.breakPending(); });
}

void Console::ReadKey() {
  UserWaitBegins();
  if (!device_->hasKeyboard()) {
    Present();
    return;
  }
  Wait([&] { return device_->HasKey() || requests_.breakPending(); });
  device_->PollKey();
}

}  // namespace drospikr
