/*
 * Passes folder reads and reads of the kernel's change reports straight to the system call layer,
 * arguments and results unchanged. Both methods are virtual, so a derived source can answer
 * instead; System() hands out one shared instance, built at its first call.
 */
#include "services/files/folder_source.h"

#include "services/system_calls.h"

namespace drospikr {

int FolderSource::ReadFolder(int dirFd, char* buffer, size_t bufferBytes, size_t stopAfterBytes,
                             void (*each)(std::string_view name, void* context), void* context,
                             size_t* whole) {
  return sys::ReadFolder(dirFd, buffer, bufferBytes, stopAfterBytes, each, context, whole);
}

int FolderSource::WatchRead(int instance, char* buffer, size_t bufferBytes,
                            void (*each)(int watch, uint32_t events, std::string_view name,
                                         void* context),
                            void* context) {
  return sys::WatchRead(instance, buffer, bufferBytes, each, context);
}

FolderSource& FolderSource::System() {
  static FolderSource system;
  return system;
}

}  // namespace drospikr
