#pragma once
// What every fuzz target shares. The picture budget is lowered to 64 MiB so that no input
// can take a target to libFuzzer's memory limit (2048 MB): a load holds its picture, the
// file and a few buffers of at most that size, and the sanitizers' own overhead on top.

#include <cstddef>
#include <cstdint>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/SysUtils.h"

constexpr int64_t kFuzzPictureMemoryBudget = int64_t(64) << 20;

inline void LowerPictureBudgetForFuzzing() { SetPictureMemoryBudget(kFuzzPictureMemoryBudget); }

// The body of a reader's target: a fresh picture of class T loads the bytes; bad data must
// end in an Exception, never a crash, a hang or a runaway allocation.
template <typename T>
int LoadForFuzzing(const uint8_t* data, size_t size) {
  TBytesStream stream(data, int64_t(size));
  T graphic;
  try {
    graphic.LoadFromStream(stream);
  } catch (const Exception&) {
  }
  return 0;
}
