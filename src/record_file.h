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

// A file open for appending lines, each whole once Append returns, so that a run killed at any
// moment leaves every line it appended. On Unix an appender that holds the file alone (a lock
// on it) writes its lines, past the first few, into room made at the file's end and mapped,
// which costs no call a line. The room is blank lines, so the file stays plain text even when
// a kill leaves it, and the next appender that holds the file alone takes what is left of it
// away. Else, and on Windows, each line is one write at the file's end.
class Appender {
 public:
  Appender() = default;
  Appender(const Appender&) = delete;
  Appender& operator=(const Appender&) = delete;
  ~Appender();
  // Opens (making it when missing) `path`, and tells its size then, without the room an
  // earlier appender left. Empty, or why not.
  std::string Open(const std::string& path, uint64_t& size);
  bool open() const { return handle_ != -1; }
  void Close();
  // Appends `line` and a line end. Empty, or why not.
  std::string Append(const std::string& line);

 private:
  // Makes room for at least `bytes` more at the end and maps it; false when it cannot (a full
  // disk, a file system that maps nothing), and then the file is as it was.
  bool MakeRoom(size_t bytes);
  void Unmap();

  intptr_t handle_ = -1;
  bool held_ = false;     // the lock on the file is this appender's
  bool alone_ = false;    // held, and lines may go into mapped room
  char* room_ = nullptr;  // the mapping, from the file offset `roomAt_`
  size_t roomBytes_ = 0;
  uint64_t roomAt_ = 0;
  uint64_t end_ = 0;      // where the next line goes
  uint64_t fileEnd_ = 0;  // the file's size as this appender left it: end_, or its room's end
  int lines_ = 0;         // appended so far
};

}  // namespace drospikr::record_file

#endif  // DROSPIKR_RECORD_FILE_H_
