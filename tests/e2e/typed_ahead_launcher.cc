// A Windows launcher for the end-to-end tests under Wine: writes keys into its console's input
// buffer, where Windows keeps the keys typed before a program starts, then starts the program
// on the same console and ends with its exit status. Meanwhile it sends the console's control
// events that the harness asks for, as another program on Windows would.
//
//   drospikr_typed_ahead.exe KEYS EVENTS PROGRAM [ARGUMENT]...
//
// KEYS are bytes as a terminal sends them: a printable character, or a control character
// (Ctrl+letter, Ctrl+\ as 28), each written as a key going down and up. EVENTS names a file:
// once it appears, its first byte is sent as an event ('c' Ctrl+C, 'b' Ctrl+Break), or with 'k'
// the bytes after it are typed as KEYS are (Wine's console on a terminal drops a typed 0x03:
// so a Ctrl+C key reaches the program as Windows would give it), or with 't' the program is
// ended at once, as Task Manager's End task ends it, and the file removed. Paths
// from the Unix side (starting with /) are taken on Wine's drive Z:. A program that cannot be
// started is tried once more; then the launcher writes why on the console and ends with 125,
// which no run of the program gives.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void Press(HANDLE in, WORD virtualKey, wchar_t character, DWORD controls) {
  INPUT_RECORD records[2] = {};
  for (int i = 0; i < 2; ++i) {
    KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
    records[i].EventType = KEY_EVENT;
    k.bKeyDown = i == 0;
    k.wRepeatCount = 1;
    k.wVirtualKeyCode = virtualKey;
    k.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    k.uChar.UnicodeChar = character;
    k.dwControlKeyState = controls;
  }
  DWORD written = 0;
  WriteConsoleInputW(in, records, 2, &written);
}

void Type(HANDLE in, const std::string& keys) {
  for (unsigned char c : keys) {
    if (c == 28) {
      Press(in, VK_OEM_5, 28, LEFT_CTRL_PRESSED);
    } else if (c >= 1 && c <= 26) {
      Press(in, static_cast<WORD>('A' + c - 1), c, LEFT_CTRL_PRESSED);
    } else {
      SHORT scan = VkKeyScanW(c);
      DWORD controls = (scan & 0x100) ? SHIFT_PRESSED : 0;
      Press(in, static_cast<WORD>(scan & 0xFF), c, controls);
    }
  }
}

std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  for (wchar_t c : argument) {
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

}  // namespace

std::wstring FromUnix(std::wstring path) {
  if (path.empty() || path[0] != L'/') return path;
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
  return L"Z:" + path;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 125;
  std::string keys;
  for (const wchar_t* c = argv[1]; *c; ++c) keys += static_cast<char>(*c);
  std::wstring events = FromUnix(argv[2]);
  std::wstring program = FromUnix(argv[3]);
  std::wstring command = Quoted(program);
  for (int i = 4; i < argc; ++i) command += L" " + Quoted(argv[i]);
  // The events are the program's, not the launcher's. A handler of its own, since the flag
  // that ignores Ctrl+C would pass on to the program.
  SetConsoleCtrlHandler([](DWORD) -> BOOL { return TRUE; }, TRUE);
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return 125;
  Type(in, keys);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  // A loaded machine has refused a start once (seen in CI): one more try, then the reason.
  DWORD error = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::wstring line = command;  // CreateProcessW may write into it
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &started)) {
      error = 0;
      break;
    }
    error = GetLastError();
    Sleep(200);
  }
  if (error) {
    char why[160];
    int n = std::snprintf(why, sizeof why,
                          "drospikr_typed_ahead: the program did not start (error %lu)\r\n",
                          static_cast<unsigned long>(error));
    HANDLE out =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    if (out != INVALID_HANDLE_VALUE) WriteFile(out, why, static_cast<DWORD>(n), &written, nullptr);
    return 125;
  }
  while (WaitForSingleObject(started.hProcess, 10) == WAIT_TIMEOUT) {
    HANDLE asked = CreateFileW(events.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (asked == INVALID_HANDLE_VALUE) continue;
    char asking[256];
    DWORD n = 0;
    bool read = ReadFile(asked, asking, sizeof asking, &n, nullptr) && n >= 1;
    CloseHandle(asked);
    if (!read) continue;  // still being written
    DeleteFileW(events.c_str());
    if (asking[0] == 'k') {
      Type(in, std::string(asking + 1, n - 1));
    } else if (asking[0] == 't') {
      TerminateProcess(started.hProcess, 1);
    } else {
      GenerateConsoleCtrlEvent(asking[0] == 'b' ? CTRL_BREAK_EVENT : CTRL_C_EVENT, 0);
    }
  }
  DWORD status = 125;
  GetExitCodeProcess(started.hProcess, &status);
  return static_cast<int>(status);
}
