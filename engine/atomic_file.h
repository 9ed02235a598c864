#pragma once
// Files the program writes are replaced whole or not at all: the bytes go to
// a temporary file beside the target, which is synced and renamed over it.
// Files it reads are bounded, regular files only (never a FIFO or a device).
// Plain C++ over POSIX; no Qt.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Writes the bytes to path through "<name>.tmp.XXXXXX" in the same folder:
// every write checked, fsync, the old file's mode kept (0666 & ~umask for a
// new file), renamed over the target (a symlink is resolved first, so the
// link stays a link), then the folder synced. The old file keeps a second
// name (a hard link, or a copy where the file system has none) until the
// folder is synced, so a failed sync can put it back.
// False: the target holds its old bytes (or is still absent), no temporary is
// left and error says what failed and why. True: the target holds the new
// bytes; should the folder sync fail and the old file not go back, the new
// bytes stand and the old ones stay in "<name>.tmp.XXXXXX.old", never deleted
// by this call. Each save first removes the temporaries and backups that an
// earlier save of the same target left (killed, or unable to drop them).
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error = nullptr);

// Reads a regular file of at most maxBytes. False, with the reason in error,
// for a missing, unreadable, special (FIFO, device, folder) or larger file.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes,
                     std::string* error = nullptr);

// Test seam: called before each step of WriteFileAtomically; a non-zero
// errno value makes that step fail with it. Null restores normal operation.
enum class AtomicWriteStep { CreateTemporary, Write, Sync, SetMode, Rename, SyncFolder };
void SetAtomicWriteFailHook(std::function<int(AtomicWriteStep)> hook);

// Test seam: the system calls WriteFileAtomically makes, so that a test can
// fail any one of them (and any pair) and see what is left on disk.
struct AtomicFileCalls {
  int (*mkostemp)(char* pattern, int flags);
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  int (*close)(int fd);
  int (*link)(const char* from, const char* to);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
};
const AtomicFileCalls& SystemAtomicFileCalls();
// The table must outlive its use; null restores the system's calls.
void SetAtomicFileCalls(const AtomicFileCalls* calls);
