#pragma once
// Reference pictures in the netpbm formats that Debian's tools write beside the fixtures:
// binary PPM (P6), PGM (P5) and PAM (P7, RGB or RGB_ALPHA), 8 bits a sample.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
  return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

struct Reference {
  int width = 0, height = 0;
  std::vector<Rgba> pixels;  // top row first
  Rgba At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// A file that does not hold what its header says fails the test that reads it.
inline Reference ReadNetpbm(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  Reference ref;
  std::istringstream in(text);
  std::string magic;
  in >> magic;
  int depth = 0, maxval = 0;
  if (magic == "P7") {
    std::string key;
    while (in >> key && key != "ENDHDR") {
      if (key == "WIDTH") in >> ref.width;
      else if (key == "HEIGHT") in >> ref.height;
      else if (key == "DEPTH") in >> depth;
      else if (key == "MAXVAL") in >> maxval;
      else in.ignore(1 << 20, '\n');
    }
  } else {
    in >> ref.width >> ref.height >> maxval;
    depth = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
  }
  EXPECT_TRUE(depth == 1 || depth == 3 || depth == 4) << path << ": " << magic << " depth " << depth;
  EXPECT_EQ(maxval, 255) << path;
  if (!in || depth == 0) return Reference{};
  size_t at = size_t(in.tellg()) + 1;  // one whitespace byte after the header
  EXPECT_EQ(text.size(), at + size_t(ref.width) * ref.height * depth) << path;
  if (text.size() < at + size_t(ref.width) * ref.height * depth) return Reference{};
  for (int i = 0; i < ref.width * ref.height; ++i, at += depth) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data() + at);
    if (depth == 1) ref.pixels.push_back({p[0], p[0], p[0], 255});
    else ref.pixels.push_back({p[0], p[1], p[2], uint8_t(depth == 4 ? p[3] : 255)});
  }
  return ref;
}

}  // namespace test_support
