#include "platform/rtl/ZeroedBuffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace {

constexpr uintptr_t kHugePageBytes = uintptr_t(2) << 20;
// Below this a block holds at most one whole huge page, and the advice would not pay for
// the mapping it splits.
constexpr size_t kHugePageAdviceBytes = size_t(4) << 20;

// Advises huge pages over the whole huge pages inside the block. Only a hint: the contents
// stay as they are, and a kernel without them ignores it.
void AdviseHugePages(uint8_t* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (bytes < kHugePageAdviceBytes) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePageBytes - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace

TZeroedBuffer::TZeroedBuffer(size_t bytes) {
  if (bytes == 0) return;
  data_ = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (!data_) throw std::bad_alloc();
  size_ = bytes;
  AdviseHugePages(data_, size_);
}

TZeroedBuffer::TZeroedBuffer(TZeroedBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

TZeroedBuffer& TZeroedBuffer::operator=(TZeroedBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

TZeroedBuffer::~TZeroedBuffer() { std::free(data_); }
