// Image data chunks.

#include "formats/png/PngCodec.h"

CORVATEL_CHUNK_CLASS_IMPL(TChunkIDAT, TChunk)
