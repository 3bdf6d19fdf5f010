// Real folders for tests: a temporary folder, files and folders in it, and the tree it holds.
#ifndef DROSPIKR_TESTS_TEMP_FOLDER_H_
#define DROSPIKR_TESTS_TEMP_FOLDER_H_

#include <string>
#include <vector>

namespace drospikr {

class TempFolder {
 public:
  TempFolder();
  // A folder at `path`, made afresh (what was there goes first) and removed with the object.
  explicit TempFolder(const std::string& path);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Creates a file (and its folders) holding `content`.
  void File(const std::string& relative, const std::string& content = "BM") const;
  void Folder(const std::string& relative) const;
  // A Unix socket bound under the name (Unix only): a name that is there and opens as no file.
  // False when none can be made.
  bool Socket(const std::string& relative) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // Every file and folder below, sorted; folders end with "/", links read "name -> target".
  std::vector<std::string> Tree() const;

 private:
  std::string path_;
};

// "shot" and the number in three digits, ".bmp".
std::string ShotName(int number);
// "pics/" and the number in three digits.
std::string PicsFolder(int number);

}  // namespace drospikr

#endif  // DROSPIKR_TESTS_TEMP_FOLDER_H_
