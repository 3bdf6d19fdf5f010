// The Windows file operations on a real folder: the file system matches case itself, moves
// never replace, and the game may go on writing its own files.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "file_ops.h"
#include "services/error_codes.h"
#include "services/files/files.h"
#include "temp_folder.h"

namespace drospikr {
namespace {

namespace fs = std::filesystem;

// A link that leads nowhere still takes its name: a probe finds it there without following it,
// so the walk goes past it and no move is tried onto it.
TEST(WindowsFiles, ALinkThatLeadsNowhereTakesItsName) {
  TempFolder t;
  t.File("shot001.bmp", "the screenshot");
  t.Folder("pics/001");
  std::wstring link = fs::path(t / "pics/001/shot001.bmp").wstring();
  // Making a link can need a right this account lacks; the flag lifts that only where the system
  // is set up for it, so a refusal skips the test.
  if (!CreateSymbolicLinkW(link.c_str(), L"nowhere",
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "skipped: no symbolic link can be made here";
  }
  // Windows shows such a link as a reparse point; Wine hides one that leads nowhere.
  if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "skipped: a link that leads nowhere cannot be seen here (Wine hides it)";
  }
  auto files = FilesIn(t.path());
  // The open succeeds because the link itself is opened. Followed, it would lead to a missing file
  // and the name would look free.
  EXPECT_EQ(files->OpenForInput("pics\\001\\shot001.bmp", 2).code(), 0);
  // Closed before the rename, which would otherwise be refused because its target is open (55) and
  // would not reach the file system's own refusal (58).
  EXPECT_TRUE(files->CloseAll().ok());
  EXPECT_EQ(files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp").code(), 58);
  EXPECT_EQ(t.Read("shot001.bmp"), "the screenshot");
}

// Each row gives the entries there at the start, the operation and its code; the last list is
// filled in for the rows that change the tree. A trailing slash marks a folder, so "pics/001" is a
// file and "pics/001/" is not. The rows keep two kinds of missing apart: 53 when the folder is
// there but the file is not, 76 when a folder on the way is missing. A taken name gives 58 to a
// rename but 75 to a new folder, whether a file or a folder holds it.
TEST(WindowsFiles, EachOperationEndsAsOnEveryHost) {
  RunFileCases({
      {"a screenshot there", {"shot001.bmp"}, Open("shot001.bmp"), 0, {}},
      {"there in another case", {"SHOT001.BMP"}, Open("shot001.bmp"), 0, {}},
      {"missing", {"pics/"}, Open("shot001.bmp"), 53, {}},
      {"its sub-folder missing", {"pics/"}, Open("pics\\001\\shot001.bmp"), 76, {}},
      {"a folder", {"shot001.bmp/"}, Open("shot001.bmp"), 75, {}},
      {"the start folder itself", {}, Open("."), 75, {}},
      {"a wildcard", {"shot001.bmp"}, Open("shot*.bmp"), 64, {}},
      {"another drive", {}, Open("D:\\shot001.bmp"), 68, {}},
      {"file number 0", {"shot001.bmp"}, Open("shot001.bmp", 0), 52, {}},
      {"a move",
       {"shot001.bmp", "pics/001/"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       0,
       {"pics/", "pics/001/", "pics/001/shot001.bmp"}},
      {"a move keeps the file's own spelling",
       {"SHOT001.BMP", "pics/001/"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       0,
       {"pics/", "pics/001/", "pics/001/SHOT001.BMP"}},
      {"the target there in another case is never replaced",
       {"shot001.bmp", "pics/001/SHOT001.BMP"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       58,
       {}},
      {"the target a folder",
       {"shot001.bmp", "pics/001/shot001.bmp/"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       58,
       {}},
      {"the source missing",
       {"pics/001/"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       53,
       {}},
      {"the folder missing",
       {"shot001.bmp", "pics/"},
       Rename("shot001.bmp", "pics\\001\\shot001.bmp"),
       76,
       {}},
      {"a folder made", {"pics/"}, MakeDir("pics\\001"), 0, {"pics/", "pics/001/"}},
      {"a folder there in another case", {"PICS/001/"}, MakeDir("pics\\001"), 75, {}},
      {"a file of that name", {"pics/001"}, MakeDir("pics\\001"), 75, {}},
      {"its parent missing", {}, MakeDir("pics\\001"), 76, {}},
  });
}

TEST(WindowsFiles, TheGameMayGoOnWritingWhileAFileIsProbed) {
  TempFolder t;
  t.File("shot001.bmp");
  std::wstring path = fs::path(t / "shot001.bmp").wstring();
  // The game's own handle: writing, sharing reading and writing.
  HANDLE game = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(game, INVALID_HANDLE_VALUE);
  auto files = FilesIn(t.path());
  // Windows checks sharing both ways: the probe has to share writing because the game holds the
  // file for writing, and the game's handle has to share reading for the probe to read.
  EXPECT_TRUE(files->OpenForInput("shot001.bmp", 1).ok());
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(game, "BM", 2, &written, nullptr));
  // The probe and the game's handle both have to be gone before the next open, since a handle that
  // shares nothing cannot be had while another one is reading or writing the file.
  EXPECT_TRUE(files->CloseFile(1).ok());
  CloseHandle(game);
  // A handle that shares nothing locks the file: code 70.
  HANDLE locked = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  // File number 1 was freed by the close above, so this code comes from the sharing conflict and
  // not from the number.
  EXPECT_EQ(files->OpenForInput("shot001.bmp", 1).code(), kPermissionDenied);
  CloseHandle(locked);
}

TEST(WindowsFiles, AnOpenFileIsNotMovedAndItsNumberIsTaken) {
  TempFolder t;
  t.File("shot001.bmp");
  t.Folder("pics/001");
  auto files = FilesIn(t.path());
  // Opened in upper case and named in lower case below, so the refusals also show that an open
  // file is recognised whatever the case of its name.
  ASSERT_TRUE(files->OpenForInput("SHOT001.BMP", 1).ok());
  EXPECT_EQ(files->OpenForInput("shot001.bmp", 1).code(), kFileAlreadyOpen);
  // The refusal has to come from the program's own list of open files: the handle shares deletion,
  // so Windows itself would let the file be moved while it is open.
  EXPECT_EQ(files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp").code(), kFileAlreadyOpen);
  EXPECT_EQ(files->openCount(), 1u);
  EXPECT_TRUE(files->CloseAll().ok());
  EXPECT_EQ(files->openCount(), 0u);
  // The same rename goes through once the file is closed, so the open file was all that stood in
  // its way.
  EXPECT_TRUE(files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp").ok());
  EXPECT_TRUE(t.Exists("pics/001/shot001.bmp"));
}

TEST(WindowsFiles, NamesLongerThanTheOldPathLimitWork) {
  TempFolder t;
  std::string deep;
  // Ten names of 7 characters, twenty of 8 and 29 slashes make 259 characters, so the temporary
  // folder's own path in front takes the whole past 260.
  for (int i = 0; i < 30; ++i)
    deep += (deep.empty() ? "" : "/") + std::string("folder") + std::to_string(i);
  t.Folder(deep + "/pics");
  t.File(deep + "/shot001.bmp");
  ASSERT_GT((t / deep).size(), 260u);
  // The start folder is itself beyond the limit, so every name resolved below it is too, however
  // short the program wrote it.
  auto files = FilesIn(t / deep);
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->MakeDirectory("pics\\001").ok());
  EXPECT_TRUE(files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp").ok());
  EXPECT_TRUE(t.Exists(deep + "/pics/001/shot001.bmp"));
}

}  // namespace
}  // namespace drospikr
