// The file operations as values, for tables of cases on real folders.
#ifndef DROSPIKR_TESTS_FILE_OPS_H_
#define DROSPIKR_TESTS_FILE_OPS_H_

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "services/files/files.h"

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

}  // namespace drospikr

#endif  // DROSPIKR_TESTS_FILE_OPS_H_
