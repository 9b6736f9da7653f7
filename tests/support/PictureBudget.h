#pragma once
// Lowers the picture memory budget for one test, so that a picture just past it can be
// shown to be refused (and one just inside it to load) without allocating a gigabyte.

#include <cstdint>

#include "platform/rtl/Math.h"

class TScopedPictureBudget {
 public:
  explicit TScopedPictureBudget(int64_t bytes) : previous_(SetPictureMemoryBudget(bytes)) {}
  ~TScopedPictureBudget() { SetPictureMemoryBudget(previous_); }
  TScopedPictureBudget(const TScopedPictureBudget&) = delete;
  TScopedPictureBudget& operator=(const TScopedPictureBudget&) = delete;

 private:
  int64_t previous_;
};
