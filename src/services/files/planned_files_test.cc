/*
 * Runs a plan through file operations and checks that it answers as though its earlier steps had
 * been carried out, while the folder on disk stays as it was. The first test lays a plan over real
 * files and plays one ordered script, then compares the actions reported and the folder before and
 * after. The second puts the same refusals to the plan and to the real files. The last gives the
 * plan no files underneath, so that its answers rest on entries added by hand and on its own
 * steps.
 */
#include "services/files/planned_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "services/error_codes.h"
#include "services/files/files.h"
#include "services/quoting.h"
#include "temp_folder.h"

namespace drospikr {
namespace {

// A path written with "/" in the host's own form.
std::string HostPath(std::string path) {
  // Where the host's separator is "/" this leaves the path as it was.
  for (char& c : path) {
    if (c == '/') c = kHostSeparator;
  }
  return path;
}

// Every entry of the folder with its size and modification time: what a plan must leave alone.
std::vector<std::string> Snapshot(const TempFolder& t) {
  std::vector<std::string> out;
  // The walk yields what lies below the folder, not the folder itself, so the top folder's own
  // time is not compared.
  for (const auto& e : std::filesystem::recursive_directory_iterator(t.path())) {
    std::string line = e.path().string();
    // A folder's time moves when an entry in it is made, removed or renamed, so even a change that
    // was undone again would show.
    line += " " + std::to_string(e.last_write_time().time_since_epoch().count());
    // Only a regular file has a size that means the same on every host.
    if (e.is_regular_file()) line += " " + std::to_string(e.file_size());
    out.push_back(line);
  }
  // The iterator promises no order, and two snapshots are compared element by element.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(PlannedFiles, LaterOperationsAreAnsweredAsIfThePlannedStepsHadBeenMade) {
  struct Step {
    std::function<Status(Files&)> op;
    int code;
    const char* what;
  };
  // Closes what it opened, so every step can use number 1 again. A failed open keeps its own code;
  // the result of closing counts only after an open that worked.
  auto open = [](const char* name) {
    return [name](Files& f) {
      Status s = f.OpenForInput(name, 1);
      Status closed = f.CloseAll();
      return s.ok() ? closed : s;
    };
  };
  auto rename = [](const char* from, const char* to) {
    return [from, to](Files& f) { return f.RenameFile(from, to); };
  };
  auto mkdir = [](const char* name) { return [name](Files& f) { return f.MakeDirectory(name); }; };
  // The order of the rows matters, since each is answered in the state the rows before it left.
  // "pics\\002\\shot002.bmp" shows it: kPathNotFound at first, kFileNotFound once the folder is
  // planned, and 0 after the move into it.
  const Step steps[] = {
      {open("shot001.bmp"), 0, "a file there, asked of the folder"},
      {rename("shot001.bmp", "pics\\001\\shot001.bmp"), 0, "a move planned"},
      {open("shot001.bmp"), kFileNotFound, "the name moved away is missing"},
      {open("pics\\001\\SHOT001.BMP"), 0, "the name moved to is there, in any case"},
      {rename("shot001.bmp", "pics\\001\\x.bmp"), kFileNotFound, "nothing left to move"},
      {rename("shot002.bmp", "pics\\001\\Shot001.bmp"), kFileAlreadyExists, "onto a planned file"},
      {rename("shot002.bmp", "pics\\001\\old.bmp"), kFileAlreadyExists, "onto a file there"},
      {rename("shot002.bmp", "pics\\001\\sub"), kFileAlreadyExists, "onto a folder there"},
      {open("pics\\002\\shot002.bmp"), kPathNotFound, "a sub-folder not there"},
      {mkdir("pics\\002"), 0, "a folder planned"},
      {open("pics\\002\\shot002.bmp"), kFileNotFound, "in it, only what the plan put there"},
      {open("pics\\002\\deeper\\shot002.bmp"), kPathNotFound, "below it, no folder"},
      {mkdir("PICS\\002"), kPathFileAccessError, "a folder planned already"},
      {mkdir("pics\\001"), kPathFileAccessError, "a folder there already"},
      {mkdir("pics\\009\\001"), kPathNotFound, "a folder on the path missing"},
      {rename("shot002.bmp", "pics\\002\\shot002.bmp"), 0, "into the planned folder"},
      {open("pics\\002\\shot002.bmp"), 0, "and there it is"},
      {open("shot001.bmp\\x"), kPathNotFound, "a path through a name moved away"},
      {open("pics"), kPathFileAccessError, "a folder, asked of the folder"},
  };
  TempFolder t;
  t.File("shot001.bmp");
  // Spelled otherwise than in the steps, which ask for "shot002.bmp" and "pics", so the reported
  // names show whose spelling is used.
  t.File("Shot002.bmp");
  t.File("Pics/001/old.bmp");
  t.Folder("Pics/001/sub");
  std::vector<std::string> before = Snapshot(t);
  std::string error;
  std::unique_ptr<Files> real = Files::Open(t.path(), error);
  ASSERT_TRUE(real) << error;
  std::vector<FileAction> heard;
  // The plan holds a plain pointer to the real files and the sink refers to `heard`; both are
  // declared before it and so outlive it.
  PlannedFiles plan(real.get(), [&](const FileAction& a) { heard.push_back(a); });
  // EXPECT lets the script run on after a wrong code, though later rows may then fail as a
  // consequence.
  for (const Step& s : steps) EXPECT_EQ(s.op(plan).code(), s.code) << s.what;
  EXPECT_EQ(plan.openCount(), 0u);
  EXPECT_EQ(real->openCount(), 0u);
  // Each step told with its names as the disk spells them, the planned folder's in the
  // spelling of the folder it is made in.
  const std::vector<FileAction> expected = {
      {FileAction::kMove, "shot001.bmp", HostPath("Pics/001/shot001.bmp")},
      {FileAction::kMakeFolder, "", HostPath("Pics/002")},
      {FileAction::kMove, "Shot002.bmp", HostPath("Pics/002/Shot002.bmp")},
  };
  // Three steps with code 0 change something, two moves and one folder; opens and refused steps
  // must not be reported.
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(Snapshot(t), before);  // nothing renamed, made or touched
  // The game folder as a plan leaves it: the names moved away are gone, as they were spelled.
  std::vector<std::string> names;
  // The empty name asks for the top folder, from which both shots have been moved by the plan.
  ASSERT_TRUE(plan.ListNames("", names).ok());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, std::vector<std::string>{"Pics"});
}

TEST(PlannedFiles, RefusesWhatTheRealFilesRefuse) {
  // Each row is raised by the real files and by a plan over them alike.
  TempFolder t;
  t.File("shot001.bmp");
  t.File("pics/001/shot001.bmp");
  t.Folder("pics/002/shot001.bmp");
  std::string error;
  std::unique_ptr<Files> real = Files::Open(t.path(), error);
  ASSERT_TRUE(real) << error;
  PlannedFiles plan(real.get());
  // Neither rename succeeds, so the plan and the real files meet the same folder. The cast gives
  // both list elements one type, which the loop needs.
  for (Files* files : {static_cast<Files*>(&plan), real.get()}) {
    const char* which = files == real.get() ? "the real files" : "the plan";
    EXPECT_EQ(files->RenameFile("shot001.bmp", "pics\\002\\shot001.bmp").code(), kFileAlreadyExists)
        << which << ": onto a folder";
    // The next check needs this file open, so a failure here ends the test.
    ASSERT_TRUE(files->OpenForInput("pics\\001\\SHOT001.BMP", 1).ok()) << which;
    // The target both exists and is open, and the open file decides the code. It was opened in
    // capitals, so names are matched whatever their case.
    EXPECT_EQ(files->RenameFile("shot001.bmp", "pics\\001\\shot001.bmp").code(), kFileAlreadyOpen)
        << which << ": onto a name open";
    EXPECT_TRUE(files->CloseAll().ok());
  }
}

TEST(PlannedFiles, AFileSystemInMemoryAloneKnowsOnlyWhatItWasGiven) {
  PlannedFiles files(nullptr);
  files.AddFolder("pics");
  files.AddFile("Shot001.BMP");
  EXPECT_TRUE(files.OpenForInput("shot001.bmp", 1).ok());
  // Number 1 stays in use from the line above until CloseFile, so this and the rename both meet an
  // open file.
  EXPECT_EQ(files.OpenForInput("shot001.bmp", 1).code(), kFileAlreadyOpen);
  EXPECT_EQ(files.RenameFile("shot001.bmp", "pics\\x.bmp").code(), kFileAlreadyOpen);
  EXPECT_TRUE(files.CloseFile(1).ok());
  // Here the folder is known and only the file is missing; in the next line "pics\\001" itself is
  // unknown, hence the other code.
  EXPECT_EQ(files.OpenForInput("shot002.bmp", 2).code(), kFileNotFound);
  EXPECT_EQ(files.OpenForInput("pics\\001\\shot001.bmp", 2).code(), kPathNotFound);
  EXPECT_EQ(files.OpenForInput("pics", 2).code(), kPathFileAccessError);
  EXPECT_EQ(files.OpenForInput("shot?.bmp", 2).code(), kBadFileName);
  // The name is known and closed by now, so only the number can be refused.
  EXPECT_EQ(files.OpenForInput("shot001.bmp", 256).code(), kBadFileNameOrNumber);
  // The same path gave kPathNotFound above; once the folder is made, the move into it succeeds.
  EXPECT_TRUE(files.MakeDirectory("pics\\001").ok());
  EXPECT_TRUE(files.RenameFile("shot001.bmp", "pics\\001\\shot001.bmp").ok());
  EXPECT_TRUE(files.HasFile("PICS\\001\\SHOT001.BMP"));
  EXPECT_TRUE(files.HasFolder("pics\\001"));
  EXPECT_FALSE(files.HasFile("shot001.bmp"));
}

}  // namespace
}  // namespace drospikr
