// The few host calls the record of runs makes: where a folder really is, folders made on the
// way, a file read whole, lines appended, a file put in another's place. Unix
// (record_file_unix.cc) or Windows (record_file_windows.cc); none of them reads a setting.
#ifndef DROSPIKR_RECORD_FILE_H_
#define DROSPIKR_RECORD_FILE_H_

#include <cstdint>
#include <string>

namespace drospikr::record_file {

// The absolute path of `folder` with every link resolved; else as absolute as it can be made.
std::string CanonicalPath(const std::string& folder);
// Makes `folder` and every folder above it that is missing. Empty, or why not.
std::string MakeFolders(const std::string& folder);
// The whole of `path`: false with `error` empty when it is not there, else with why.
bool ReadWhole(const std::string& path, std::string& text, std::string& error);
// The first `bytes` of `path` (fewer when it is shorter; empty when it is not there).
std::string ReadStart(const std::string& path, size_t bytes);
// Writes `text` to `fresh` and puts it in the place of `path`. False when it could not.
bool Replace(const std::string& path, const std::string& text);

// A file open for appending lines, each written whole in one call.
class Appender {
 public:
  Appender() = default;
  Appender(const Appender&) = delete;
  Appender& operator=(const Appender&) = delete;
  ~Appender();
  // Opens (making it when missing) `path`, and tells its size then. Empty, or why not.
  std::string Open(const std::string& path, uint64_t& size);
  bool open() const { return handle_ != -1; }
  void Close();
  // Appends `line` and a line end. Empty, or why not.
  std::string Append(const std::string& line);

 private:
  intptr_t handle_ = -1;
};

}  // namespace drospikr::record_file

#endif  // DROSPIKR_RECORD_FILE_H_
