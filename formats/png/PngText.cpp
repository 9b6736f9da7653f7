// Text, time and physical-size chunks.

#include "formats/png/PngCodec.h"

CORVATEL_CHUNK_CLASS_IMPL(TChunkpHYs, TChunk)
CORVATEL_CHUNK_CLASS_IMPL(TChunktIME, TChunk)
CORVATEL_CHUNK_CLASS_IMPL(TChunktEXt, TChunk)
CORVATEL_CHUNK_CLASS_IMPL(TChunkzTXt, TChunktEXt)
