// The few system calls that Linux offers beyond POSIX.1-2008, each with a portable path.
//
// One implementation file is built: system_calls_linux.cc where the system has every call
// (found at configure time), system_calls_posix.cc elsewhere or with -DDROSPIKR_PORTABLE=ON.
// Every function sets errno as the call it stands for does; the portable ones report what they
// cannot do (a rename that never replaces: EINVAL; watches: none to be had).
#ifndef DROSPIKR_SERVICES_SYSTEM_CALLS_H_
#define DROSPIKR_SERVICES_SYSTEM_CALLS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace drospikr::sys {

// True where the Linux calls are used.
bool UsesLinuxCalls();

// A pipe whose two ends close on exec and never block. 0, or -1 with errno.
int WakePipe(int fds[2]);

// Renames, refusing an existing target (EEXIST) without replacing it; -1 with EINVAL where the
// system or the file system cannot.
int RenameNoReplace(int oldFd, const char* oldName, int newFd, const char* newName);

// Opens a folder only to resolve names in it (O_PATH where there is one). -1 with errno.
int OpenFolderForNames(int dirFd, const char* path);
// Opens the name itself, not following a symbolic link, whatever it is; -1 with ENOENT when
// nothing of that name is there, and with ENOSYS where the system cannot (the caller then
// asks for the name with fstatat alone).
int OpenNameItself(int dirFd, const char* path);

// The terminal open at `fd` opened again for writing, as a description of its own that never
// blocks (O_NONBLOCK on `fd` itself would change the shell's too). -1 with errno when it
// cannot be.
int ReopenTerminal(int fd);

// An identity of the mount that `path` below `dirFd` lies on, following links: two folders
// with different ones cannot take a rename between them. 0, or -1 with errno.
int MountOf(int dirFd, const char* path, uint64_t& mount);

// Whether process `pid` of this machine is alive: there, and no zombie that only waits to be
// reaped (where the system tells).
bool ProcessAlive(long pid);

// The process that holds a lock taken with flock on the file open at `fd`, when the system
// tells; else 0.
long FlockHolder(int fd);

// What the file system `fd` lies on is, as far as the system tells (all false where it
// cannot be told), asked with one call.
struct FileSystemKind {
  // A local disk's (or memory's), whose answer to a name's status is the present one: no
  // server's state cached for a while, as on a network share.
  bool statusIsPresent = false;
  // A look-up of a name goes to a server or a daemon (a network share, or any file system
  // through FUSE), where it costs a round trip.
  bool lookUpIsARoundTrip = false;
};
FileSystemKind KindOf(int fd);

// True when a create on the file system `fd` lies on may make its file over one that is there,
// whatever O_EXCL says, so that no name can be reserved there: SMB through smbnetfs, which
// creates every new file with the server's "overwrite if there" and, to rename onto a name,
// removes what is under it first. False where that cannot be told.
bool CreateMayReplace(int fd);

// Reads the folder open at `dirFd` (freshly opened, so at its start): `each(name, context)`
// for every entry but "." and "..". With `stopAfterBytes` above 0, stops (returning 1) once the
// first read brought that many bytes. 0, or -1 with errno. `dirFd` stays the caller's. `whole`,
// when given, is set to the bytes of `buffer` that hold the whole listing when one read brought
// it all, else to 0 (always 0 where the host reads folders otherwise): what EachName reads.
int ReadFolder(int dirFd, char* buffer, size_t bufferBytes, size_t stopAfterBytes,
               void (*each)(std::string_view name, void* context), void* context,
               size_t* whole = nullptr);
// `each(name, context)` for every entry but "." and ".." in the `bytes` of `buffer` that a
// ReadFolder left whole.
void EachName(const char* buffer, size_t bytes, void (*each)(std::string_view name, void* context),
              void* context);

// The kernel's reports of changes to folders: an instance (-1 where there is none to be had).
int WatchStart();
// Watches the folder `path` below `baseFd` ("" for the base itself); its watch descriptor, or
// -1.
int WatchAdd(int instance, int baseFd, std::string_view path);
void WatchRemove(int instance, int watch);
// Ends `instance` (-1: nothing), its watches removed. Its last close would wait for the kernel
// to retire them (6 ms on average, up to 20, measured), the process's exit does not: so it
// stays open for the exit, and only the instance ended before it is closed now.
void WatchEnd(int instance);

// What one report says.
enum WatchEvent : uint32_t {
  kArrived = 1,    // a name was made or moved in
  kLeft = 2,       // a name was removed or moved out
  kGone = 4,       // the folder itself went away or moved
  kMoved = 8,      // with kGone: it only moved
  kOverflow = 16,  // reports were lost
};
// Reads the reports waiting: `each(watch, events, name, context)` for each. 1 when the buffer
// was filled (read again), 0 when all were taken, -1 with errno.
int WatchRead(int instance, char* buffer, size_t bufferBytes,
              void (*each)(int watch, uint32_t events, std::string_view name, void* context),
              void* context);

}  // namespace drospikr::sys

#endif  // DROSPIKR_SERVICES_SYSTEM_CALLS_H_
