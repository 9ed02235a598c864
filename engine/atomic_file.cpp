#include "engine/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

std::mutex hookMutex;
std::function<int(AtomicWriteStep)> failHook;

// The errno the test seam wants this step to fail with, or 0.
int InjectedError(AtomicWriteStep step) {
  std::function<int(AtomicWriteStep)> hook;
  {
    std::lock_guard<std::mutex> lock(hookMutex);
    hook = failHook;
  }
  return hook ? hook(step) : 0;
}

// strerror is not thread-safe; the category message is.
std::string ErrnoText(int err) { return std::generic_category().message(err); }

bool Fail(std::string* error, const std::string& what, int err) {
  if (error) *error = what + ": " + ErrnoText(err);
  return false;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads /proc/self/status because umask() can only be read by changing it,
// which would race with other threads creating files.
mode_t CurrentUmask() {
  std::vector<uint8_t> status;
  if (ReadRegularFile("/proc/self/status", 64 * 1024, status)) {
    const std::string text(status.begin(), status.end());
    const size_t at = text.find("\nUmask:");
    if (at != std::string::npos) {
      size_t begin = at + 7;
      while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
      unsigned value = 0;
      const auto [end, ec] = std::from_chars(text.data() + begin, text.data() + text.size(), value, 8);
      if (ec == std::errc() && end != text.data() + begin && value <= 0777) return static_cast<mode_t>(value);
    }
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Follows a chain of symlinks so the file they lead to is replaced, not the
// link. A dangling link gives the path it points at, taken relative to the
// link's own folder as the kernel would.
bool ResolveTarget(const std::string& path, std::string& target, std::string* error) {
  target = path;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    free(real);
    return true;
  }
  if (errno != ENOENT) return Fail(error, "cannot resolve the link " + path, errno);
  for (int hops = 0; hops < 40; ++hops) {
    if (lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;
      return Fail(error, "cannot resolve the link " + path, errno);
    }
    if (!S_ISLNK(st.st_mode)) return true;
    std::string next(PATH_MAX, '\0');
    const ssize_t length = readlink(target.c_str(), next.data(), next.size());
    if (length < 0) return Fail(error, "cannot resolve the link " + path, errno);
    if (static_cast<size_t>(length) >= next.size()) return Fail(error, "cannot resolve the link " + path, ENAMETOOLONG);
    next.resize(static_cast<size_t>(length));
    target = next.front() == '/' ? next : FolderOf(target) + "/" + next;
  }
  return Fail(error, "cannot resolve the link " + path, ELOOP);
}

class FdCloser {
 public:
  explicit FdCloser(int fd, int (*closeCall)(int) = ::close) : fd_(fd), close_(closeCall) {}
  ~FdCloser() {
    if (fd_ >= 0) close_(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int Get() const { return fd_; }
  // Closes now so the error of close can be reported.
  int Close() {
    const int result = close_(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
  int (*close_)(int);
};

const AtomicFileCalls systemCalls = {
    ::mkostemp,
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::read,
    ::write,
    ::fsync,
    ::fchmod,
    ::close,
    ::link,
    ::rename,
    ::unlink,
};
std::atomic<const AtomicFileCalls*> activeCalls{&systemCalls};

int SyncFd(const AtomicFileCalls& sys, int fd) {
  while (sys.fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Writes all of bytes to fd; 0 or the errno that stopped it.
int WriteAll(const AtomicFileCalls& sys, int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const size_t chunk = std::min<size_t>(size - done, SSIZE_MAX);
    const ssize_t written = sys.write(fd, data + done, chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;  // a regular file never takes zero bytes; avoid spinning
    done += static_cast<size_t>(written);
  }
  return 0;
}

// Copies the old file to backup, synced and with its mode, for a file system
// without hard links; 0 or the errno that stopped it (no partial copy left).
int CopyFile(const AtomicFileCalls& sys, const std::string& from, const std::string& backup, mode_t mode) {
  const int inFd = sys.open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (inFd < 0) return errno;
  FdCloser in(inFd, sys.close);
  const int outFd = sys.open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (outFd < 0) return errno;
  FdCloser out(outFd, sys.close);
  int err = 0;
  uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t got = sys.read(in.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (got == 0) break;
    err = WriteAll(sys, out.Get(), buffer, static_cast<size_t>(got));
    if (err != 0) break;
  }
  if (err == 0 && sys.fchmod(out.Get(), mode) != 0) err = errno;
  if (err == 0) err = SyncFd(sys, out.Get());
  if (const int closed = out.Close(); err == 0) err = closed;
  if (err != 0) sys.unlink(backup.c_str());
  return err;
}

int SyncFolder(const AtomicFileCalls& sys, const std::string& folder) {
  const int fd = sys.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  FdCloser closer(fd, sys.close);
  return SyncFd(sys, fd);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The six characters mkostemp puts in place of XXXXXX.
bool IsTemporarySuffix(std::string_view text) {
  return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

// A save killed half-way leaves "<name>.tmp.XXXXXX" and its ".old" beside
// the target; the target itself is whole (old or new), so they can go. Only
// regular files of ours with exactly that name are touched.
void RemoveStaleTemporaries(const AtomicFileCalls& sys, const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const std::string prefix = name + ".tmp.";
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entryName(entry->d_name);
    if (!entryName.starts_with(prefix)) continue;
    std::string_view suffix = entryName.substr(prefix.size());
    if (suffix.ends_with(".old")) suffix.remove_suffix(4);
    if (!IsTemporarySuffix(suffix)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_uid == geteuid()) stale.emplace_back(entryName);
  }
  closedir(dir);
  for (const std::string& entryName : stale) sys.unlink((folder + "/" + entryName).c_str());
}

}  // namespace

void SetAtomicWriteFailHook(std::function<int(AtomicWriteStep)> hook) {
  std::lock_guard<std::mutex> lock(hookMutex);
  failHook = std::move(hook);
}

const AtomicFileCalls& SystemAtomicFileCalls() { return systemCalls; }

void SetAtomicFileCalls(const AtomicFileCalls* calls) { activeCalls.store(calls ? calls : &systemCalls); }

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  const AtomicFileCalls& sys = *activeCalls.load();
  std::string target;
  if (!ResolveTarget(path, target, error)) return false;
  const std::string folder = FolderOf(target);

  mode_t mode;
  bool existed = true;
  struct stat old;
  if (stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else if (errno == ENOENT) {
    existed = false;
    mode = 0666 & ~CurrentUmask();
  } else {
    return Fail(error, "cannot write " + path, errno);
  }

  RemoveStaleTemporaries(sys, folder, NameOf(target));
  std::string temporary = folder + "/" + NameOf(target) + ".tmp.XXXXXX";
  int err = InjectedError(AtomicWriteStep::CreateTemporary);
  int rawFd = -1;
  if (err == 0) {
    rawFd = sys.mkostemp(temporary.data(), O_CLOEXEC);
    if (rawFd < 0) err = errno;
  }
  if (err != 0) return Fail(error, "cannot create a temporary file in " + folder, err);
  FdCloser fd(rawFd, sys.close);

  // From here on a failure must not leave the temporary behind.
  auto failAndRemove = [&](const std::string& what, int code) {
    if (fd.Get() >= 0) fd.Close();
    sys.unlink(temporary.c_str());
    return Fail(error, what, code);
  };

  err = InjectedError(AtomicWriteStep::Write);
  if (err == 0) err = WriteAll(sys, fd.Get(), bytes.data(), bytes.size());
  if (err != 0) return failAndRemove("cannot write " + path, err);

  err = InjectedError(AtomicWriteStep::Sync);
  if (err == 0) err = SyncFd(sys, fd.Get());
  if (err != 0) return failAndRemove("cannot write " + path, err);

  err = InjectedError(AtomicWriteStep::SetMode);
  if (err == 0 && sys.fchmod(fd.Get(), mode) != 0) err = errno;
  if (err != 0) return failAndRemove("cannot set the permissions of " + path, err);

  // Who the new bytes are, to tell what the target holds after a step that failed.
  struct stat fresh;
  if (fstat(fd.Get(), &fresh) != 0) return failAndRemove("cannot write " + path, errno);
  // Some file systems report deferred write errors only at close.
  err = fd.Close();
  if (err != 0) return failAndRemove("cannot write " + path, err);

  // A second name for the old file lets a failed folder sync put it back.
  // Without one that promise could not be kept, so the target is left alone.
  std::string backup;
  if (existed) {
    backup = temporary + ".old";
    if (sys.link(target.c_str(), backup.c_str()) != 0) {
      err = CopyFile(sys, target, backup, mode);
      if (err != 0) return failAndRemove("cannot keep a copy of " + path, err);
    }
  }
  // Drops the backup only while the target still holds the old file.
  auto dropBackup = [&] {
    struct stat now;
    if (!backup.empty() && stat(target.c_str(), &now) == 0 && SameFile(now, old)) sys.unlink(backup.c_str());
  };

  // Whether the target now is the file just written: a rename (over NFS, a
  // FUSE mount) may take effect and still report an error.
  auto targetIsNew = [&] {
    struct stat now;
    return stat(target.c_str(), &now) == 0 && SameFile(now, fresh);
  };

  err = InjectedError(AtomicWriteStep::Rename);
  if (err == 0 && sys.rename(temporary.c_str(), target.c_str()) != 0) {
    err = errno;  // before the look at the target, which sets errno again
    if (targetIsNew()) err = 0;
  }
  if (err != 0) {
    dropBackup();
    return failAndRemove("cannot replace " + path, err);
  }

  err = InjectedError(AtomicWriteStep::SyncFolder);
  if (err == 0) err = SyncFolder(sys, folder);
  if (err == 0) {
    // A backup left here is a stale temporary that the next save removes.
    if (!backup.empty()) sys.unlink(backup.c_str());
    return true;
  }
  // The rename may not last: put the old state back so that false means it.
  if (existed) {
    sys.rename(backup.c_str(), target.c_str());
  } else {
    sys.unlink(target.c_str());
  }
  // Judged by what the target holds, not by what the calls reported.
  if (targetIsNew()) return true;  // the new bytes stand; the old ones stay in the backup
  return Fail(error, "cannot sync the folder " + folder, err);
}

bool ReadRegularFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>& bytes, std::string* error) {
  bytes.clear();
  // O_NONBLOCK so that opening a FIFO returns at once instead of waiting
  // for a writer; O_NOCTTY so that a terminal never becomes ours.
  const int rawFd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (rawFd < 0) return Fail(error, "cannot open " + path, errno);
  FdCloser fd(rawFd);

  struct stat st;
  if (fstat(fd.Get(), &st) != 0) return Fail(error, "cannot read " + path, errno);
  if (!S_ISREG(st.st_mode)) {
    if (error) *error = path + " is not a regular file";
    return false;
  }
  const auto tooLarge = [&] {
    if (error) *error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
    return false;
  };
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) return tooLarge();

  // The size is only a hint: the file may grow while it is read, and some
  // (those in /proc) report zero, so read to the end but never past the
  // bound. Room for one byte more than reported lets a file that kept its
  // size come in one read, straight into the result; a byte past the bound
  // shows a file that is too large.
  const size_t bound = std::min(maxBytes, SIZE_MAX - 1) + 1;
  std::vector<uint8_t> content(static_cast<size_t>(st.st_size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == content.size()) content.resize(std::min(bound, std::max<size_t>(2 * used, 64 * 1024)));
    const ssize_t got = read(fd.Get(), content.data() + used, content.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(error, "cannot read " + path, errno);
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
    if (used > maxBytes) return tooLarge();
  }
  content.resize(used);
  bytes = std::move(content);
  return true;
}
