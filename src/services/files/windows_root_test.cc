/*
 * Feeds SplitRoot drive, device and share paths and compares both halves, the returned root and
 * the rest.
 */
#include "services/files/windows_root.h"

#include <gtest/gtest.h>

namespace drospikr {
namespace {

TEST(WindowsRoot, EachFormOfAFullPathSplitsAtItsRoot) {
  struct Case {
    const wchar_t* full;
    const wchar_t* root;
    const wchar_t* rest;
  } cases[] = {
      {L"C:\\games\\shots", L"\\\\?\\C:", L"\\games\\shots"},
      {L"C:\\", L"\\\\?\\C:", L"\\"},
      {L"\\\\?\\C:\\games", L"\\\\?\\C:", L"\\games"},
      {L"\\\\.\\Z:\\games", L"\\\\?\\Z:", L"\\games"},
      {L"\\\\server\\share\\games", L"\\\\?\\UNC\\server\\share", L"\\games"},
      {L"\\\\server\\share", L"\\\\?\\UNC\\server\\share", L""},
      {L"\\\\?\\UNC\\server\\share\\games", L"\\\\?\\UNC\\server\\share", L"\\games"},
      {L"\\\\J\xf6rg-pc\\Spiele\\Sh\xf6ts", L"\\\\?\\UNC\\J\xf6rg-pc\\Spiele", L"\\Sh\xf6ts"},
  };
  for (const Case& c : cases) {
    // Set by the call below, so it is compared only afterwards. It is a view into the characters
    // of `c.full`, string literals that outlast the loop.
    std::wstring_view rest;
    EXPECT_EQ(SplitRoot(c.full, rest), c.root);
    EXPECT_EQ(rest, c.rest);
  }
}

}  // namespace
}  // namespace drospikr
