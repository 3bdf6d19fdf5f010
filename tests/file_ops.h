// The file operations as values, for tables of cases on real folders.
#ifndef DROSPIKR_TESTS_FILE_OPS_H_
#define DROSPIKR_TESTS_FILE_OPS_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/files/files.h"
#include "temp_folder.h"

namespace drospikr {

inline std::unique_ptr<Files> FilesIn(const std::string& folder) {
  std::string error;
  auto files = Files::Open(folder, error);
  EXPECT_TRUE(files) << error;
  return files;
}

using Op = std::function<Status(Files&)>;

// A probe: the file opened under `number`, and every file closed again.
inline Op Open(const char* name, int number = 1) {
  return [=](Files& f) {
    Status s = f.OpenForInput(name, number);
    EXPECT_TRUE(f.CloseAll().ok());
    return s;
  };
}
inline Op Rename(const char* from, const char* to) {
  return [=](Files& f) { return f.RenameFile(from, to); };
}
inline Op MakeDir(const char* name) {
  return [=](Files& f) { return f.MakeDirectory(name); };
}

// Makes a fixture: entries ending in "/" are folders, "name -> target" symbolic links, the
// others files holding "data of " and their name.
inline void Build(const TempFolder& t, const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    size_t arrow = e.find(" -> ");
    if (arrow != std::string::npos) {
      std::filesystem::path link = std::filesystem::path(t.path()) / e.substr(0, arrow);
      std::filesystem::create_directories(link.parent_path());
      std::filesystem::create_symlink(e.substr(arrow + 4), link);
    } else if (e.back() == '/') {
      t.Folder(e);
    } else {
      t.File(e, "data of " + e);
    }
  }
}

struct FileCase {
  const char* what;
  std::vector<std::string> fixture;
  Op op;
  int code;
  std::vector<std::string> tree;  // empty: the same as the fixture's
};

// Each case on a fresh fixture: the code its operation raises and the tree it leaves.
inline void RunFileCases(const std::vector<FileCase>& cases) {
  for (const FileCase& c : cases) {
    TempFolder t;
    Build(t, c.fixture);
    std::vector<std::string> before = t.Tree();
    auto files = FilesIn(t.path());
    EXPECT_EQ(c.op(*files).code(), c.code) << c.what;
    files.reset();  // what the run leaves at its end (the record of its moves goes then)
    EXPECT_EQ(t.Tree(), c.tree.empty() ? before : c.tree) << c.what;
  }
}

}  // namespace drospikr

#endif  // DROSPIKR_TESTS_FILE_OPS_H_
