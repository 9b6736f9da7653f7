/*
 * Carries out assignment between persistent objects and moves bytes through files, memory and
 * borrowed buffers. Each concrete stream supplies Read, Write and Seek, and TStream builds size,
 * exact transfers and copying on those three. The primitives answer a short count or -1 on
 * failure, while ReadBuffer and WriteBuffer turn a short transfer into an exception. A stream has
 * one position, shared by reading, writing and seeking, so whole-content operations rewind their
 * source first.
 */
#include "platform/rtl/Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/SysUtils.h"

const TClass* TObject::StaticClass() {
  static const TClass cls{"TObject", nullptr, []() -> TObject* { return new TObject(); }};
  return &cls;
}

CORVATEL_ABSTRACT_CLASS_IMPL(TPersistent, TObject)

void TPersistent::Assign(TPersistent* source) {
  // Double dispatch: the source gets the chance to write itself into this object. If its class
  // does not override AssignTo, the call comes back as AssignError on the destination, so the
  // message names the source class first and the destination second.
  if (source) {
    source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) { dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* source) {
  std::string from = source ? source->ClassName() : std::string("nil");
  throw EConvertError(Format(SAssignError, from, ClassName()));
}

// --- TStream -----------------------------------------------------------------------------

int64_t TStream::Size() {
  // The size is found by seeking to the end and back, so the stream must be seekable; one whose
  // Seek fails yields -1.
  int64_t here = Seek(0, soCurrent);
  int64_t end = Seek(0, soEnd);
  Seek(here, soBeginning);
  return end;
}

// The base ignores the request. TBytesStream keeps this version, so its length stays fixed.
void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A short read raises only after the bytes that did arrive have been stored and the position has
  // moved past them.
  if (count != 0 && Read(buffer, count) != count) throw EReadError(SReadError);
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError(SWriteError);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  int64_t done = 0;
  uint8_t buffer[64 * 1024];
  while (done < count) {
    // The copy goes through a 64 KB block: 150000 bytes travel as 65536, 65536 and 18928. A
    // negative count copies nothing and returns 0.
    int64_t n = std::min<int64_t>(count - done, sizeof buffer);
    source.ReadBuffer(buffer, n);
    WriteBuffer(buffer, n);
    done += n;
  }
  return done;
}

// --- TFileStream -------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
  // fmCreate must be compared whole and first: its low two bits are 3, which the switch below
  // would treat as read-only.
  if (mode == fmCreate) {
    fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw EFCreateError(Format(SFCreateError, fileName));
    return;
  }
  int flags = O_CLOEXEC;
  // Only the low two bits select the access, so fmOpenRead | fmShareDenyWrite (0x20) opens
  // read-only.
  switch (mode & 3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  // Sharing modes have no meaning for POSIX files; every mode lets others read.
  fd_ = ::open(fileName.c_str(), flags);
  struct stat st;
  // POSIX lets a directory be opened for reading, so it is refused here. The descriptor is closed
  // by hand because the destructor does not run when the constructor throws.
  if (fd_ >= 0 && (fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) throw EFOpenError(Format(SFOpenError, fileName));
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::read(fd_, p + done, static_cast<size_t>(count - done));
    // A signal may interrupt the call before any byte moves; that is retried. Partial reads go
    // round the loop again, and end of file or an error ends it with the count so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t done = 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soCurrent ? SEEK_CUR : origin == soEnd ? SEEK_END : SEEK_SET;
  off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t size) {
  if (size < 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0) throw EWriteError(SWriteError);
  // ftruncate leaves the file offset alone, so a position beyond the new end is pulled back; a
  // later write there would leave a gap of zeros.
  if (Position() > size) Seek(size, soBeginning);
}

// --- TMemoryStream -----------------------------------------------------------------------

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  int64_t size = Size();
  // The position may lie past the end after a Seek; without this test the length below would turn
  // negative.
  if (count <= 0 || position_ >= size) return 0;
  int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t end = position_ + count;
  // Writing past the end fills the gap with zeros: with size 4 and position 10, writing 2 bytes
  // gives size 12 and zeros in bytes 4 to 9.
  if (end > Size()) data_.resize(static_cast<size_t>(end));
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soCurrent ? position_ : origin == soEnd ? Size() : 0;
  int64_t target = base + offset;
  // A target before the start is refused and the position stays where it was.
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) size = 0;
  data_.resize(static_cast<size_t>(size));
  if (position_ > size) position_ = size;
}

void TMemoryStream::Clear() {
  data_.clear();
  // clear() alone keeps the capacity; this asks for the memory to be given back.
  data_.shrink_to_fit();
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  int64_t size = stream.Size();
  SetSize(size);
  if (size) stream.ReadBuffer(data_.data(), size);
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TMemoryStream::SaveToStream(TStream& stream) {
  // The whole content is written whatever position_ is, starting at the target's current position.
  if (!data_.empty()) stream.WriteBuffer(data_.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream f(fileName, fmCreate);
  SaveToStream(f);
}

// --- TBytesStream ------------------------------------------------------------------------

int64_t TBytesStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  int64_t n = std::min(count, size_ - position_);
  std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

// Because this returns 0, WriteBuffer with a non-zero count raises EWriteError on such a stream.
int64_t TBytesStream::Write(const void*, int64_t) { return 0; }

int64_t TBytesStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soCurrent ? position_ : origin == soEnd ? size_ : 0;
  int64_t target = base + offset;
  if (target < 0) return -1;
  position_ = target;
  return position_;
}
