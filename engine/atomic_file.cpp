#include "engine/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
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
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int Get() const { return fd_; }
  // Closes now so the error of close can be reported.
  int Close() {
    const int result = close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int SyncFd(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

void SetAtomicWriteFailHook(std::function<int(AtomicWriteStep)> hook) {
  std::lock_guard<std::mutex> lock(hookMutex);
  failHook = std::move(hook);
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  std::string target;
  if (!ResolveTarget(path, target, error)) return false;
  const std::string folder = FolderOf(target);

  mode_t mode;
  bool existed = true;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    existed = false;
    mode = 0666 & ~CurrentUmask();
  } else {
    return Fail(error, "cannot write " + path, errno);
  }

  std::string temporary = folder + "/" + NameOf(target) + ".tmp.XXXXXX";
  int err = InjectedError(AtomicWriteStep::CreateTemporary);
  int rawFd = -1;
  if (err == 0) {
    rawFd = mkostemp(temporary.data(), O_CLOEXEC);
    if (rawFd < 0) err = errno;
  }
  if (err != 0) return Fail(error, "cannot create a temporary file in " + folder, err);
  FdCloser fd(rawFd);

  // From here on a failure must not leave the temporary behind.
  auto failAndRemove = [&](const std::string& what, int code) {
    if (fd.Get() >= 0) fd.Close();
    unlink(temporary.c_str());
    return Fail(error, what, code);
  };

  // An empty file still passes the Write step once, so every step is reached.
  size_t done = 0;
  do {
    err = InjectedError(AtomicWriteStep::Write);
    if (err == 0) {
      if (done == bytes.size()) break;
      const size_t chunk = std::min<size_t>(bytes.size() - done, SSIZE_MAX);
      const ssize_t written = write(fd.Get(), bytes.data() + done, chunk);
      if (written < 0) {
        if (errno == EINTR) continue;
        err = errno;
      } else if (written == 0) {
        err = EIO;  // a regular file never takes zero bytes; avoid spinning
      } else {
        done += static_cast<size_t>(written);
      }
    }
    if (err != 0) return failAndRemove("cannot write " + path, err);
  } while (done < bytes.size());

  err = InjectedError(AtomicWriteStep::Sync);
  if (err == 0) err = SyncFd(fd.Get());
  if (err != 0) return failAndRemove("cannot write " + path, err);

  err = InjectedError(AtomicWriteStep::SetMode);
  if (err == 0 && fchmod(fd.Get(), mode) != 0) err = errno;
  if (err != 0) return failAndRemove("cannot set the permissions of " + path, err);

  // Some file systems report deferred write errors only at close.
  err = fd.Close();
  if (err != 0) return failAndRemove("cannot write " + path, err);

  // A second name for the old file lets a failed folder sync put it back, so
  // a false return always means the target still holds the old bytes.
  std::string backup;
  if (existed) {
    backup = temporary + ".old";
    if (link(target.c_str(), backup.c_str()) != 0) backup.clear();
  }
  auto dropBackup = [&] {
    if (!backup.empty()) unlink(backup.c_str());
  };

  err = InjectedError(AtomicWriteStep::Rename);
  if (err == 0 && rename(temporary.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    dropBackup();
    return failAndRemove("cannot replace " + path, err);
  }

  err = InjectedError(AtomicWriteStep::SyncFolder);
  if (err == 0) {
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
      err = errno;
    } else {
      err = SyncFd(folderFd);
      close(folderFd);
    }
  }
  if (err != 0) {
    if (!backup.empty()) {
      if (rename(backup.c_str(), target.c_str()) != 0) unlink(backup.c_str());
    } else if (!existed) {
      unlink(target.c_str());
    }
    return Fail(error, "cannot sync the folder " + folder, err);
  }
  dropBackup();
  return true;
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
  // (those in /proc) report zero, so read to the end but never past the bound.
  std::vector<uint8_t> content;
  content.reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(fd.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(error, "cannot read " + path, errno);
    }
    if (got == 0) break;
    if (static_cast<size_t>(got) > maxBytes - content.size()) return tooLarge();
    content.insert(content.end(), buffer, buffer + got);
  }
  bytes = std::move(content);
  return true;
}
