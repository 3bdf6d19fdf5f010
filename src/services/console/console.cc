#include "services/console/console.h"

#include "services/console/number_format.h"

namespace drospikr {

void Console::OpenModelOnly() {
  open_ = true;
  screen_ = Screen();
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

Request Console::WaitOutPauseThenTakeRequest() {
  if (requests_.paused()) {
    UserWaitBegins();
    WaitOutPause();
  }
  if (requests_.terminalGone()) return {Request::kEnd, 0};
  if (std::optional<int> signal = requests_.TakeBreak()) return {Request::kBreak, *signal};
  return {};
}

void Console::WriteText(std::string_view text) {
  if (!stdoutIsConsole_) {
    redirected_.WriteText(text);
    return;
  }
  // Before the first clear the text goes where the terminal's own cursor stands.
  if (!takenOver_ && HasScreen()) pending_ += text;
  for (char c : text) screen_.WriteConsoleChar(c);
}

}  // namespace drospikr
