/*
 * Checks the numeric helpers: the random sequence, scaled division, rounding to a byte and the
 * size calculations for pictures. Expected values sit on the edges where a result changes, such as
 * exact halves, 32-bit limits and the last size that is still accepted. The seed and the picture
 * budget are state shared by the whole process, so the tests that change them also put them back.
 */
#include "platform/rtl/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/PictureBudget.h"

TEST(Random, DrawsTheFixedSequence) {
  RandSeed() = 0;
  // Each seed is the previous one times 134775813 plus 1, modulo 2^32. A draw is the seed times
  // the range divided by 2^32: 3698175007 * 10 / 2^32 is 8.6, hence 8.
  const uint32_t seeds[] = {1u, 134775814u, 3698175007u, 870078620u};
  const int32_t draws[] = {0, 0, 8, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Random(10), draws[i]);
    EXPECT_EQ(RandSeed(), seeds[i]);
  }
  RandSeed() = 0;
}

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  // 5 * 1 / 2 is 2.5 and gives 3, its negative -3. A zero divisor or a result beyond 32 bits gives
  // -1, while INT32_MAX * 2 / 2 must survive a product that itself needs more than 32 bits.
  struct Case {
    int32_t a, b, c, result;
  } cases[] = {
      {10, 10, 4, 25},  {5, 1, 2, 3},    {-5, 1, 2, -3},  {5, -1, 2, -3},
      {-5, -1, 2, 3},   {7, 1, 3, 2},    {8, 1, 3, 3},    {1, 1, 0, -1},
      {INT32_MAX, 2, 2, INT32_MAX},      {INT32_MAX, INT32_MAX, 1, -1},
      {65536, 65536, 65536, 65536},      {INT32_MIN, 1, 1, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(RoundClampByte, HalvesToEvenThenClamps) {
  EXPECT_EQ(RoundClampByte(0.5L), 0);
  EXPECT_EQ(RoundClampByte(1.5L), 2);
  EXPECT_EQ(RoundClampByte(2.5L), 2);
  EXPECT_EQ(RoundClampByte(254.5L), 254);
  EXPECT_EQ(RoundClampByte(254.51L), 255);
  EXPECT_EQ(RoundClampByte(300.0L), 255);
  EXPECT_EQ(RoundClampByte(-3.0L), 0);
  EXPECT_EQ(RoundClampByte(std::numeric_limits<Extended>::quiet_NaN()), 0);
  // Every quarter step, and each half with its nearest neighbours, against the library's
  // rounding in the current mode.
  for (int q = -8; q <= 4 * 260; ++q) {
    const Extended v = Extended(q) / 4;
    for (Extended x : {v, std::nextafter(v, Extended(-1000)), std::nextafter(v, Extended(1000))}) {
      const Extended r = std::nearbyintl(x);
      const int want = r < 0 ? 0 : r > 255 ? 255 : int(r);
      ASSERT_EQ(RoundClampByte(x), want) << double(x);
    }
  }
}

TEST(CheckedSizes, RefuseOverflowAndTheBudget) {
  int64_t bytes = 0;
  // Three 1-bit pixels round up to one byte; three 24-bit pixels take 9 bytes, padded to 12.
  EXPECT_TRUE(CheckedRowBytes(3, 1, bytes));
  EXPECT_EQ(bytes, 1);
  EXPECT_TRUE(CheckedStrideBytes(3, 24, bytes));
  EXPECT_EQ(bytes, 12);
  EXPECT_FALSE(CheckedRowBytes(-1, 8, bytes));
  EXPECT_TRUE(CheckedImageBytes(65536 * 4, 4096, bytes));  // exactly 1 GiB
  EXPECT_FALSE(CheckedImageBytes(65536 * 4, 4097, bytes));
  // The product does not fit in 64 bits, so the refusal cannot rest on the multiplied value.
  EXPECT_FALSE(CheckedImageBytes(INT64_MAX / 2, 3, bytes));
}

TEST(PictureBudget, IsOneSettableLimitForEveryCheckedSize) {
  EXPECT_EQ(PictureMemoryBudget(), kDefaultPictureMemoryBudget);
  int64_t bytes = 0;
  EXPECT_TRUE(CheckedPictureBytes(65536, 4096, 32, bytes));  // exactly 1 GiB
  EXPECT_EQ(bytes, kDefaultPictureMemoryBudget);
  EXPECT_FALSE(CheckedPictureBytes(65536, 4097, 32, bytes));
  EXPECT_FALSE(CheckedPictureBytes(-1, 1, 8, bytes));
  EXPECT_FALSE(WithinPictureBudget(-1));
  {
    // The lower limit holds until the end of this block; the check after it proves that the
    // default is back.
    TScopedPictureBudget lowered(1000);
    EXPECT_TRUE(WithinPictureBudget(1000));
    EXPECT_FALSE(WithinPictureBudget(1001));
    // 25 rows of 40 bytes are exactly 1000, and a 26th row goes over.
    EXPECT_TRUE(CheckedPictureBytes(10, 25, 32, bytes));  // rows of 40 bytes
    EXPECT_FALSE(CheckedPictureBytes(10, 26, 32, bytes));
    EXPECT_TRUE(CheckedPictureBytes(1, 250, 1, bytes));  // 1 bit pads to 4 bytes a row
    EXPECT_FALSE(CheckedPictureBytes(1, 251, 1, bytes));
    EXPECT_FALSE(CheckedRowBytes(1001, 8, bytes));
    EXPECT_TRUE(CheckedStrideBytes(500, 16, bytes));
    EXPECT_FALSE(CheckedStrideBytes(501, 16, bytes));  // padding takes the row past it
  }
  EXPECT_EQ(PictureMemoryBudget(), kDefaultPictureMemoryBudget);
}
