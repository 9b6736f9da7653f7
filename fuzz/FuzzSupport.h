#pragma once
// What every fuzz target shares. The picture budget is lowered to 64 MiB so that no input
// can take a target to libFuzzer's memory limit (2048 MB): a load holds its picture, the
// file and a few buffers of at most that size, and the sanitizers' own overhead on top.

#include <cstdint>

#include "platform/rtl/Math.h"

constexpr int64_t kFuzzPictureMemoryBudget = int64_t(64) << 20;

inline void LowerPictureBudgetForFuzzing() { SetPictureMemoryBudget(kFuzzPictureMemoryBudget); }
