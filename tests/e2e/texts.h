// What the end-to-end tests look for on the screen, and the smallest game folder to run in.
#ifndef DROSPIKR_TESTS_E2E_TEXTS_H_
#define DROSPIKR_TESTS_E2E_TEXTS_H_

#include <cstdlib>
#include <string>
#include <string_view>

#include "e2e/emulated_terminal.h"
#include "temp_folder.h"

namespace drospikr::e2e {

inline constexpr char kBanner[] = "Visit Fernwik Corporation @ www.fernwik.example";
inline constexpr char kCredit[] =
    "Drossentar belongs to its makers; this free helper files its screenshots.";
inline constexpr char kSummaryPrompt[] = "Press Any Key(tm) to continue.";
inline constexpr char kFinalPrompt[] = "Hit any key to return to system";

// Whether the tests and the program are built with AddressSanitizer, which cannot run under
// ptrace or in a small address space.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// The call a rename is made with: renameat2 where the build uses the Linux calls, else a
// hard link first.
inline constexpr const char* kRenameCall = DROSPIKR_LINUX_CALLS ? "renameat2" : "linkat";

// strace, to inject the faults of system calls; tests that need it are skipped without it,
// and in a sanitized build, whose program's sanitizers do not run under ptrace.
#define SKIP_WITHOUT_STRACE()                                                          \
  do {                                                                                 \
    if (kSanitized) GTEST_SKIP() << "skipped: the sanitizers do not run under strace"; \
    if (std::system("strace -V >/dev/null 2>&1") != 0) {                               \
      GTEST_SKIP() << "skipped: strace is not installed";                              \
    }                                                                                  \
  } while (false)

// Whether the program under test is the Windows one.
inline bool TestingWindowsProgram() { return std::string_view(ProgramPath()).ends_with(".exe"); }

// `text` with the line ends the program's own streams use: CR LF on Windows.
inline std::string NativeLines(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' && TestingWindowsProgram()) out += '\r';
    out += c;
  }
  return out;
}

// Whether `text` stands anywhere on the emulator's screen.
inline bool AnyRowHas(const EmulatedTerminal& s, std::string_view text) {
  for (int r = 1; r <= 25; ++r) {
    if (s.Row(r).find(text) != std::string::npos) return true;
  }
  return false;
}

// Whether a row of the emulator's screen starts with `text`.
inline bool AnyRowStartsWith(const EmulatedTerminal& s, std::string_view text) {
  for (int r = 1; r <= 25; ++r) {
    if (s.Row(r).starts_with(text)) return true;
  }
  return false;
}

// shot001.bmp and an empty pics/001: a batch of one file.
inline void Batch(const TempFolder& t) {
  t.File("shot001.bmp");
  t.Folder("pics/001");
}

}  // namespace drospikr::e2e

#endif  // DROSPIKR_TESTS_E2E_TEXTS_H_
