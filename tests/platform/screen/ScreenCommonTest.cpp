// Typed text as the screens decode it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/ScreenCommon.h"

namespace {

// Compares DecodeUtf8 with expected code points; broken input gives 0xFFFD once per byte that fits
// nowhere, so E2 82 cut off by the end gives two, and a plain byte that interrupts a sequence is
// still decoded itself.
TEST(DecodeUtf8Test, CodePointsAndBrokenBytes) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"one to four bytes", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       {'a', 0xE9, 0x20AC, 0x1F600}},
      {"a lone continuation byte", "\x80z", {0xFFFD, 'z'}},
      {"a sequence cut short by a plain byte", "\xC3z", {0xFFFD, 'z'}},
      {"a sequence cut short by the end", "z\xE2\x82", {'z', 0xFFFD, 0xFFFD}},
      {"a byte that starts nothing", "\xFF", {0xFFFD}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.text), c.expected) << c.what;
}

}  // namespace
