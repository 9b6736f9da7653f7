#pragma once
// A bounded cursor over bytes in memory, for the raster decoders. A decoder walks its
// input only through a cursor, so no read can pass the end of what it was given.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/rtl/ByteOrder.h"

class TByteCursor {
 public:
  TByteCursor() = default;
  explicit TByteCursor(std::span<const uint8_t> data) : data_(data) {}

  size_t Position() const { return position_; }
  size_t Remaining() const { return data_.size() - position_; }
  bool AtEnd() const { return position_ == data_.size(); }

  // The next `count` bytes, consumed; nullptr (and nothing consumed) when fewer remain.
  const uint8_t* Take(size_t count) {
    if (count > Remaining()) return nullptr;
    const uint8_t* p = data_.data() + position_;
    position_ += count;
    return p;
  }
  bool ReadByte(uint8_t& value) {
    const uint8_t* p = Take(1);
    if (!p) return false;
    value = *p;
    return true;
  }
  bool Read(void* out, size_t count) {
    const uint8_t* p = Take(count);
    if (!p) return false;
    std::memcpy(out, p, count);
    return true;
  }
  bool Skip(size_t count) { return Take(count) != nullptr; }
  // A cursor fenced to the next `count` bytes (fewer when fewer remain), consumed here.
  TByteCursor Sub(size_t count) {
    if (count > Remaining()) count = Remaining();
    TByteCursor sub(data_.subspan(position_, count));
    position_ += count;
    return sub;
  }

 private:
  std::span<const uint8_t> data_;
  size_t position_ = 0;
};
