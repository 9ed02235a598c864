#pragma once
// Files the program writes are replaced whole or not at all: the bytes go to
// a temporary file beside the target, which is synced and renamed over it.
// Files it reads are bounded, regular files only (never a FIFO or a device).
// Plain C++ over POSIX; no Qt.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Writes the bytes to path through "<name>.tmp.XXXXXX" in the same folder:
// every write checked, fsync, the old file's mode kept (0666 & ~umask for a
// new file), renamed over the target (a symlink is resolved first, so the
// link stays a link), then the folder synced. On failure the temporary is
// removed, the target is untouched and error says what failed and why.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error = nullptr);

// Reads a regular file of at most maxBytes. False, with the reason in error,
// for a missing, unreadable, special (FIFO, device, folder) or larger file.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes,
                     std::string* error = nullptr);

// Test seam: called before each step of WriteFileAtomically; a non-zero
// errno value makes that step fail with it. Null restores normal operation.
enum class AtomicWriteStep { CreateTemporary, Write, Sync, SetMode, Rename, SyncFolder };
void SetAtomicWriteFailHook(std::function<int(AtomicWriteStep)> hook);
