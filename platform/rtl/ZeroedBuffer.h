#pragma once
// A block of bytes that reads as zero when made, for pixel stores and the large scratch
// blocks of the picture readers.

#include <cstddef>
#include <cstdint>
#include <span>

// Made with calloc: a large block comes straight from the kernel, already zero, so no
// clearing pass runs over it, and it is offered transparent huge pages, so that its first
// writes fault once a huge page instead of once every small page. For a picture of some
// ten million pixels either cost alone is about that of decoding it.
class TZeroedBuffer {
 public:
  TZeroedBuffer() = default;
  // `bytes` zero bytes; throws std::bad_alloc when memory is short.
  explicit TZeroedBuffer(size_t bytes);
  TZeroedBuffer(TZeroedBuffer&& other) noexcept;
  TZeroedBuffer& operator=(TZeroedBuffer&& other) noexcept;
  TZeroedBuffer(const TZeroedBuffer&) = delete;
  TZeroedBuffer& operator=(const TZeroedBuffer&) = delete;
  ~TZeroedBuffer();

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<uint8_t> span() { return {data_, size_}; }
  std::span<const uint8_t> span() const { return {data_, size_}; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
