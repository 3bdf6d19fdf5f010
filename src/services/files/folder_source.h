// Where the folder cache reads folders and the kernel's reports of their changes: the system
// itself in a run. What the kernel and other programs do between two calls (a listing cut
// short by a folder that went away, reports lost to an overflow, a read of them that fails) is
// for a test to script here.
#ifndef DROSPIKR_SERVICES_FILES_FOLDER_SOURCE_H_
#define DROSPIKR_SERVICES_FILES_FOLDER_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace drospikr {

class FolderSource {
 public:
  virtual ~FolderSource() = default;

  // As sys::ReadFolder.
  virtual int ReadFolder(int dirFd, char* buffer, size_t bufferBytes, size_t stopAfterBytes,
                         void (*each)(std::string_view name, void* context), void* context,
                         size_t* whole);
  // As sys::WatchRead.
  virtual int WatchRead(int instance, char* buffer, size_t bufferBytes,
                        void (*each)(int watch, uint32_t events, std::string_view name,
                                     void* context),
                        void* context);

  // The system's own, which every run reads.
  static FolderSource& System();
};

}  // namespace drospikr

#endif  // DROSPIKR_SERVICES_FILES_FOLDER_SOURCE_H_
