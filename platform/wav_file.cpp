#include "platform/wav_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/atomic_file.h"
#include "engine/shared_library.h"

namespace {

// The functions of libsndfile's that the recordings need.
struct SndfileTable {
  decltype(&sf_open_fd) open_fd;
  decltype(&sf_open_virtual) open_virtual;
  decltype(&sf_close) close;
  decltype(&sf_strerror) strerror;
  decltype(&sf_readf_short) readf_short;
  decltype(&sf_writef_short) writef_short;
};

void BindSndfile(SharedLibrary& library, SndfileTable& sf) {
  library.Bind(sf.open_fd, "sf_open_fd");
  library.Bind(sf.open_virtual, "sf_open_virtual");
  library.Bind(sf.close, "sf_close");
  library.Bind(sf.strerror, "sf_strerror");
  library.Bind(sf.readf_short, "sf_readf_short");
  library.Bind(sf.writef_short, "sf_writef_short");
}

LazyLibrary<SndfileTable>& SndfileLibrary() {
  static LazyLibrary<SndfileTable> library(kSndfileLibrary, BindSndfile);
  return library;
}

// The table once Loaded() said yes.
const SndfileTable& Sf() { return *SndfileLibrary().Get(); }

// False, with the reason, when libsndfile cannot be loaded.
bool Loaded(std::string* error) {
  std::string reason;
  if (SndfileLibrary().Get(&reason)) return true;
  if (error) *error = reason;
  return false;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// A libsndfile handle and, when it reads a descriptor of ours, that
// descriptor (closed after the handle, whatever libsndfile did on failure).
class SndFile {
 public:
  SndFile() = default;
  explicit SndFile(SNDFILE* file) : file_(file) {}
  ~SndFile() {
    Close();
    if (fd_ >= 0) close(fd_);
  }
  SndFile(const SndFile&) = delete;
  SndFile& operator=(const SndFile&) = delete;
  SNDFILE* Get() const { return file_; }
  void Reset(SNDFILE* file, int fd) {
    file_ = file;
    fd_ = fd;
  }
  // The close result: a write error may only show here.
  int Close() {
    const int result = file_ ? Sf().close(file_) : 0;
    file_ = nullptr;
    return result;
  }

 private:
  SNDFILE* file_ = nullptr;
  int fd_ = -1;
};

uint64_t LittleEndian32(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint64_t>(bytes[3]) << 24;
}

uint64_t BigEndian32(const uint8_t* bytes) {
  return static_cast<uint64_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

// False when the RIFF (or big-endian RIFX) size, or a chunk up to and
// including "data", runs past the end of the file.
bool ChunksFitTheFile(int fd, uint64_t fileSize) {
  uint8_t header[8];
  if (pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return true;
  uint64_t (*size32)(const uint8_t*) = nullptr;
  if (std::memcmp(header, "RIFF", 4) == 0) {
    size32 = LittleEndian32;
  } else if (std::memcmp(header, "RIFX", 4) == 0) {
    size32 = BigEndian32;
  } else {
    return true;  // neither: libsndfile refuses it
  }
  if (size32(header + 4) + 8 > fileSize) return false;
  // Chunks are padded to an even size and follow the magic, the size and "WAVE".
  for (uint64_t at = 12; at + sizeof header <= fileSize;) {
    if (pread(fd, header, sizeof header, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof header)) return false;
    const uint64_t size = size32(header + 4);
    if (at + sizeof header + size > fileSize) return false;
    if (std::memcmp(header, "data", 4) == 0) return true;
    at += sizeof header + size + (size & 1);
  }
  return true;
}

// Opens path for reading only when it is a regular file, so that a FIFO or a
// device named like a recording never blocks or feeds endless bytes.
bool OpenChecked(const std::string& path, SndFile& file, SF_INFO& format, std::string* error) {
  if (!Loaded(error)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Fail(error, "cannot open " + path + ": " + std::strerror(errno));
  file.Reset(nullptr, fd);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(error, path + " is not a regular file");
  // libsndfile reads a cut-off file up to where it ends; a recording cut off
  // is refused instead.
  if (!ChunksFitTheFile(fd, static_cast<uint64_t>(st.st_size))) return Fail(error, path + " is cut off");
  format = SF_INFO{};
  SNDFILE* opened = Sf().open_fd(fd, SFM_READ, &format, SF_FALSE);
  if (!opened) return Fail(error, path + ": " + Sf().strerror(nullptr));
  file.Reset(opened, fd);
  const int major = format.format & SF_FORMAT_TYPEMASK;
  if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || (format.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16 ||
      format.channels != 2 || format.samplerate <= 0)
    return Fail(error, path + " is not a 16-bit PCM stereo WAV file");
  if (format.frames < 0 || format.frames > kMaxStereoWavFrames) return Fail(error, path + " is too long");
  return true;
}

// A growing memory image behind libsndfile's virtual I/O, so that the file
// itself is then written by the atomic writer.
struct MemoryImage {
  std::vector<uint8_t> bytes;
  sf_count_t position = 0;
};

sf_count_t ImageLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryImage*>(user)->bytes.size()); }

sf_count_t ImageSeek(sf_count_t offset, int whence, void* user) {
  auto* image = static_cast<MemoryImage*>(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = image->position;
  if (whence == SEEK_END) base = static_cast<sf_count_t>(image->bytes.size());
  if (base + offset < 0) return -1;
  image->position = base + offset;
  return image->position;
}

sf_count_t ImageRead(void* destination, sf_count_t count, void* user) {
  auto* image = static_cast<MemoryImage*>(user);
  const auto size = static_cast<sf_count_t>(image->bytes.size());
  if (image->position >= size || count <= 0) return 0;
  const sf_count_t n = std::min(count, size - image->position);
  std::memcpy(destination, image->bytes.data() + image->position, static_cast<size_t>(n));
  image->position += n;
  return n;
}

sf_count_t ImageWrite(const void* source, sf_count_t count, void* user) {
  auto* image = static_cast<MemoryImage*>(user);
  if (count <= 0) return 0;
  const auto end = static_cast<size_t>(image->position + count);
  try {
    if (end > image->bytes.size()) image->bytes.resize(end);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::memcpy(image->bytes.data() + image->position, source, static_cast<size_t>(count));
  image->position += count;
  return count;
}

sf_count_t ImageTell(void* user) { return static_cast<MemoryImage*>(user)->position; }

}  // namespace

bool ProbeStereoWav16(const std::string& path, StereoWavInfo& info, std::string* error) {
  SndFile file;
  SF_INFO format;
  if (!OpenChecked(path, file, format, error)) return false;
  info.sampleRate = format.samplerate;
  info.frames = format.frames;
  return true;
}

bool ReadStereoWav16(const std::string& path, StereoWavInfo& info, std::vector<int16_t>& samples, std::string* error) {
  samples.clear();
  SndFile file;
  SF_INFO format;
  if (!OpenChecked(path, file, format, error)) return false;
  samples.resize(static_cast<size_t>(format.frames) * 2);
  if (format.frames > 0 && Sf().readf_short(file.Get(), samples.data(), format.frames) != format.frames) {
    samples.clear();
    return Fail(error, path + " is shorter than its header says");
  }
  info.sampleRate = format.samplerate;
  info.frames = format.frames;
  return true;
}

bool WriteStereoWav16Atomically(const std::string& path, int32_t sampleRate, std::span<const int16_t> samples,
                                std::string* error) {
  if (sampleRate <= 0 || samples.size() % 2 != 0) return Fail(error, "cannot write " + path + ": bad recording");
  std::string reason;
  if (!Loaded(&reason)) return Fail(error, "cannot write " + path + ": " + reason);
  MemoryImage image;
  SF_VIRTUAL_IO io{ImageLength, ImageSeek, ImageRead, ImageWrite, ImageTell};
  SF_INFO format{};
  format.samplerate = sampleRate;
  format.channels = 2;
  format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SndFile file(Sf().open_virtual(&io, SFM_WRITE, &format, &image));
  if (!file.Get()) return Fail(error, "cannot write " + path + ": " + Sf().strerror(nullptr));
  const auto frames = static_cast<sf_count_t>(samples.size() / 2);
  if (frames > 0 && Sf().writef_short(file.Get(), samples.data(), frames) != frames)
    return Fail(error, "cannot write " + path + ": " + Sf().strerror(file.Get()));
  if (file.Close() != 0) return Fail(error, "cannot write " + path);
  return WriteFileAtomically(path, image.bytes, error);
}
