#pragma once
#include <cstddef>

// A file of resources/ embedded into the executable at build time.
struct EmbeddedResource {
  const char* name;  // path relative to resources/, e.g. "forms/Programme.dfm"
  const unsigned char* data;
  std::size_t size;
};

// The embedded file of that relative path, or nullptr.
const EmbeddedResource* FindEmbeddedResource(const char* name);
