// A Windows launcher for the end-to-end tests under Wine: writes keys into its console's input
// buffer, where Windows keeps the keys typed before a program starts, then starts the program
// on the same console and ends with its exit status.
//
//   drospikr_typed_ahead.exe KEYS PROGRAM [ARGUMENT]...
//
// KEYS are bytes as a terminal sends them: a printable character, or a control character
// (Ctrl+letter, Ctrl+\ as 28), each written as a key going down and up. A PROGRAM path from the
// Unix side (starting with /) is taken on Wine's drive Z:.
#include <windows.h>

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

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 125;
  std::string keys;
  for (const wchar_t* c = argv[1]; *c; ++c) keys += static_cast<char>(*c);
  std::wstring program = argv[2];
  if (!program.empty() && program[0] == L'/') {
    for (wchar_t& c : program) c = c == L'/' ? L'\\' : c;
    program = L"Z:" + program;
  }
  std::wstring command = Quoted(program);
  for (int i = 3; i < argc; ++i) command += L" " + Quoted(argv[i]);
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return 125;
  Type(in, keys);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &started)) {
    return 126;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(started.hProcess, &status);
  return static_cast<int>(status);
}
