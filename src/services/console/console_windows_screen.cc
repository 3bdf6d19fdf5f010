// The Windows console's screen: the take-over, the drawing of cells, the placement below what
// the console showed, and the way back (console_windows_device.h).
#include <windows.h>

#include <algorithm>
#include <bit>
#include <iterator>

#include "services/console/console.h"
#include "services/console/console_windows_device.h"
#include "services/console/renderer.h"

namespace drospikr {

using windows_console::IsConsole;
using windows_console::OpenDevice;
using windows_console::shared;

namespace {

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  GiveBackTerminalAtOnce();
  return EXCEPTION_CONTINUE_SEARCH;
}

void WriteAllTo(HANDLE handle, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    DWORD n = 0;
    if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                   nullptr) ||
        n == 0) {
      return;  // a standard output that went away is no reason to stop
    }
    done += n;
  }
}

}  // namespace

std::unique_ptr<ConsoleDevice> MakeHostDevice(Requests& requests) {
  return std::make_unique<WindowsConsoleDevice>(requests);
}

std::string TerminalRefusal() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  bool own = false;
  if (!IsConsole(out)) {
    out = OpenDevice(L"CONOUT$");
    own = true;
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  bool known = out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info);
  if (own && out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (!known) return "";  // no console at all: the model alone
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns >= kColumns && rows >= kRows - 1) return "";
  return TooSmallRefusal(columns, rows);
}

void LetTheRefusalBeRead() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return;  // a shell shares it, and stays
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!IsConsole(in) || !GetConsoleMode(in, &mode)) return;
  // On the window itself, wherever standard error went.
  HANDLE out = OpenDevice(L"CONOUT$");
  if (out == INVALID_HANDLE_VALUE) return;
  static const wchar_t kAsk[] = L"Press a key to close this window.\r\n";
  DWORD written = 0;
  WriteConsoleW(out, kAsk, static_cast<DWORD>(std::size(kAsk) - 1), &written, nullptr);
  CloseHandle(out);
  // Keys typed before the refusal was shown close nothing: only one pressed after it does.
  FlushConsoleInputBuffer(in);
  SetConsoleMode(in, 0);
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(in, &record, 1, &read) || read == 0) break;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  SetConsoleMode(in, mode);
}

void GiveBackTerminalAtOnce() {
  if (shared.inModeSaved) SetConsoleMode(shared.in, shared.inMode);
  if (shared.cursorSaved) SetConsoleCursorInfo(shared.out, &shared.cursor);
}

bool WindowsConsoleDevice::TakeOver(Start& start, std::string& error) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  start.stdinIsConsole = IsConsole(GetStdHandle(STD_INPUT_HANDLE));
  start.stdoutIsConsole = IsConsole(out);
  out_ = start.stdoutIsConsole ? out : OpenDevice(L"CONOUT$");
  ownOut_ = !start.stdoutIsConsole && out_ != INVALID_HANDLE_VALUE;
  shared.out = out_;
  int row = 1, column = 1;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (out_ != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out_, &info)) {
    hasScreen_ = true;
    top_ = info.srWindow.Top;
    left_ = info.srWindow.Left;
    row = info.dwCursorPosition.Y - info.srWindow.Top + 1;
    column = info.dwCursorPosition.X - info.srWindow.Left + 1;
    shared.cursorSaved = GetConsoleCursorInfo(out_, &shared.cursor);
  }
  if (!TakeOverInput(error)) {
    if (ownOut_) CloseHandle(out_);
    ownOut_ = hasScreen_ = false;
    out_ = INVALID_HANDLE_VALUE;
    return false;
  }
  SetUnhandledExceptionFilter(OnCrash);
  start.row = std::clamp(row, 1, kRows);
  start.column = std::clamp(column, 1, kColumns);
  return true;
}

void WindowsConsoleDevice::GiveBack() {
  GiveBackInput();
  if (ownOut_) CloseHandle(out_);
  ownOut_ = hasScreen_ = false;
  out_ = INVALID_HANDLE_VALUE;
  shared.requests = nullptr;
}

bool WindowsConsoleDevice::DrawRows(const Screen& screen, int first, int last) {
  size_t at = 0;
  for (int row = first; row <= last; ++row) {
    for (int column = 1; column <= kColumns; ++column, ++at) {
      const Cell& cell = screen.At(row, column);
      cells_[at].Char.UnicodeChar = static_cast<wchar_t>(Shown(cell.character));
      // The PC's colour numbers are the console's; the console has no blinking.
      cells_[at].Attributes = cell.attribute & 0x7F;
    }
  }
  SMALL_RECT region{left_, static_cast<SHORT>(top_ + first - 1),
                    static_cast<SHORT>(left_ + kColumns - 1), static_cast<SHORT>(top_ + last - 1)};
  return WriteConsoleOutputW(out_, cells_.data(),
                             COORD{kColumns, static_cast<SHORT>(last - first + 1)}, COORD{0, 0},
                             &region);
}

void WindowsConsoleDevice::PlaceBelowOutput() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out_, &info)) return;
  const SMALL_RECT& window = info.srWindow;
  int height = window.Bottom - window.Top + 1;
  int rows = std::max(height, kRows);
  int first = info.dwCursorPosition.Y + (info.dwCursorPosition.X > 0 ? 1 : 0);
  // Too near the buffer's end: its oldest rows go, as a terminal's scrollback loses its oldest.
  if (int over = first + rows - info.dwSize.Y; over > 0) {
    SMALL_RECT moved{0, static_cast<SHORT>(std::min<int>(over, info.dwSize.Y - 1)),
                     static_cast<SHORT>(info.dwSize.X - 1), static_cast<SHORT>(info.dwSize.Y - 1)};
    CHAR_INFO blank;
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = info.wAttributes;
    ScrollConsoleScreenBufferW(out_, &moved, nullptr, COORD{0, 0}, &blank);
    first = std::max(0, first - over);
  }
  SMALL_RECT shown{window.Left, static_cast<SHORT>(first), window.Right,
                   static_cast<SHORT>(first + height - 1)};
  SetConsoleWindowInfo(out_, TRUE, &shown);
  top_ = static_cast<SHORT>(first);
  left_ = window.Left;
  ownAttributes_ = info.wAttributes;
}

bool WindowsConsoleDevice::Draw(const Screen& screen, std::string_view plain, bool takeOver) {
  // Hidden before anything is drawn, so that no update shows it.
  if (screen.state().cursorHidden && !cursorHidden_) {
    CONSOLE_CURSOR_INFO hidden = shared.cursor;
    if (!shared.cursorSaved) hidden.dwSize = 25;
    hidden.bVisible = FALSE;
    SetConsoleCursorInfo(out_, &hidden);
    cursorHidden_ = true;
  }
  bool drawn = true;
  if (!plain.empty()) {
    // Before the first clear, plain text goes where the console's own cursor stands.
    std::wstring text;
    for (char c : plain) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    DWORD n;
    drawn = WriteConsoleW(out_, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  }
  if (takeOver) {
    PlaceBelowOutput();
    drawn = DrawRows(screen, 1, kRows) && drawn;
  } else if (uint32_t rows = screen.changedRows(); screen.state().cursorHidden && rows) {
    drawn = DrawRows(screen, std::countr_zero(rows) + 1, 32 - std::countl_zero(rows)) && drawn;
  }
  // A console that cannot be written to is gone, unless a signal is ending the run anyway.
  if (!drawn && !requests_.endingSignal()) {
    drawError_ = GetLastError();
    hasScreen_ = false;
  }
  return drawn;
}

bool WindowsConsoleDevice::Leave(const Screen& screen) {
  if (!hasScreen_) return true;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (cursorHidden_ && GetConsoleScreenBufferInfo(out_, &info)) {
    // The rows below everything written in the console's own colours, so that a light scheme
    // shows no black rows around the prompt; then the cursor on a clean line there.
    for (int r = Renderer::EndRow(screen); r <= kRows && top_ + r - 1 < info.dwSize.Y; ++r) {
      DWORD n;
      FillConsoleOutputAttribute(out_, ownAttributes_, kColumns,
                                 COORD{left_, static_cast<SHORT>(top_ + r - 1)}, &n);
    }
    int row = top_ + Renderer::EndRow(screen) - 1;
    if (row < info.dwSize.Y) {
      SetConsoleCursorPosition(out_, COORD{left_, static_cast<SHORT>(row)});
    } else {
      SetConsoleCursorPosition(out_, COORD{left_, static_cast<SHORT>(info.dwSize.Y - 1)});
      DWORD n;
      WriteConsoleW(out_, L"\n", 1, &n, nullptr);
    }
  }
  if (shared.cursorSaved) SetConsoleCursorInfo(out_, &shared.cursor);
  cursorHidden_ = false;
  return true;  // the console's own calls report nothing a run could act on here
}

void WindowsConsoleDevice::WriteOutput(const std::string& text) {
  WriteAllTo(GetStdHandle(STD_OUTPUT_HANDLE), text);
}

}  // namespace drospikr
