// The run-length decoders: packed/unpacked pairs per decoder, cuts at both ends, and where
// the Dr. Halo decoder leaves the caller's pointer.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/raster/RasterCompression.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
  const char* name;
  Bytes packed;
  size_t room;
  Bytes out;            // the whole of Dest afterwards; untouched bytes hold 0xEE
  size_t consumed = 0;  // TCUTRLE only: how far Source moved
};

Bytes DecodeWith(TDecoder& decoder, const Bytes& packed, size_t room, size_t& moved) {
  Bytes out(room, 0xEE);
  const uint8_t* source = packed.data();
  decoder.Decode(source, out.data(), int32_t(packed.size()), int32_t(room));
  moved = size_t(source - packed.data());
  return out;
}

void Check(TDecoder& decoder, const std::vector<Case>& cases, bool movesSource = false) {
  for (const Case& c : cases) {
    size_t moved = 0;
    EXPECT_EQ(DecodeWith(decoder, c.packed, c.room, moved), c.out) << c.name;
    EXPECT_EQ(moved, movesSource ? c.consumed : 0) << c.name;
  }
}

constexpr uint8_t E = 0xEE;

TEST(PackbitsRle, Packets) {
  TPackbitsRLE decoder;
  Check(decoder, {
      {"literal, run, and -128 producing nothing", {0x02, 'A', 'B', 'C', 0xFE, 'D', 0x80}, 7, {'A', 'B', 'C', 'D', 'D', 'D', E}},
      {"-128 then a header", {0x80, 0x00, 'X'}, 2, {'X', E}},
      {"run of 128", {0x81, 7}, 130, [] { Bytes b(128, 7); b.insert(b.end(), {E, E}); return b; }()},
      {"literal cut by the room", {0x03, 1, 2, 3, 4, 0x00, 5}, 2, {1, 2}},
      {"run cut by the room", {0xFD, 9, 0x00, 5}, 3, {9, 9, 9}},
      {"literal cut by the packed end", {0x04, 1, 2}, 4, {1, 2, E, E}},
      {"run without its byte", {0x00, 1, 0xFF}, 3, {1, E, E}},
      {"nothing packed", {}, 2, {E, E}},
      {"no room", {0x00, 1}, 0, {}},
  });
}

TEST(PcxRle, Packets) {
  TPCXRLE decoder;
  Bytes photo;  // literal bytes around runs
  Bytes want;
  for (int i = 0; i < 40; ++i) {
    photo.push_back(uint8_t(i));
    want.push_back(uint8_t(i));
    if (i % 11 == 5) {
      photo.insert(photo.end(), {0xC2, 0xF0});
      want.insert(want.end(), {0xF0, 0xF0});
    }
  }
  const Bytes longRuns = {0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x32, 0xFF, 0xFF, 0x21, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  Check(decoder, {
      {"run of three", {0xC3, 0x07}, 4, {7, 7, 7, E}},
      {"run of 0 uses its value byte", {0xC0, 0x07, 0x05}, 2, {5, E}},
      {"a byte below 0xC0 stands for itself", {0x7F, 0xBF}, 3, {0x7F, 0xBF, E}},
      {"run cut to the room, decoding ends", {0x01, 0xFF, 0x02, 0x03}, 3, {1, 2, 2}},
      {"runs cross rows: one stream", {0xC4, 3, 0xC2, 4}, 6, {3, 3, 3, 3, 4, 4}},
      {"run without its value byte", {0x01, 0xC5}, 3, {1, E, E}},
      {"packed bytes end first", {1, 2}, 4, {1, 2, E, E}},
      {"literals and runs mixed", photo, want.size() + 1, [&] { Bytes b = want; b.push_back(E); return b; }()},
      {"literals cut by the room", photo, 9, Bytes(want.begin(), want.begin() + 9)},
      // Found by fuzzing: long runs after literals, with little more room than they need.
      {"a long run after literals is cut to the room", longRuns, 64, [] { Bytes b(5, 0); b.resize(64, 0xFF); return b; }()},
      {"long runs after literals, room for the first", longRuns, 70,
       [] { Bytes b(5, 0); b.resize(68, 0xFF); b.resize(70, 0x32); return b; }()},
  });
}

// What TPCXRLE writes into `room` bytes, packet by packet.
Bytes PcxPacketByPacket(const Bytes& in, size_t room) {
  Bytes out;
  for (size_t i = 0; i < in.size() && out.size() < room; ++i) {
    if (in[i] < 0xC0) {
      out.push_back(in[i]);
    } else if (i + 1 < in.size()) {
      for (int n = in[i] & 0x3F; n > 0 && out.size() < room; --n) out.push_back(in[i + 1]);
      ++i;
    }
  }
  return out;
}

// A PCX stream of at least `size` bytes from `seed`: literals, runs, runs of 0 and runs of
// the value 0xC0 mixed.
Bytes MixedPcxStream(uint32_t seed, size_t size) {
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  Bytes packed;
  while (packed.size() < size) {
    const uint32_t kind = next() % 40;
    if (kind < 20) packed.push_back(uint8_t(next() % 0xC0));                      // literal
    else if (kind < 37) packed.insert(packed.end(), {uint8_t(0xC0 | (1 + next() % 12)), uint8_t(next() % 0xC0)});
    else if (kind < 39) packed.insert(packed.end(), {0xC0, uint8_t(next())});    // writes nothing
    else packed.insert(packed.end(), {uint8_t(0xC1 + next() % 62), 0xC0});        // a 0xC0 value
  }
  return packed;
}

// Streams of a few hundred bytes, some long enough for the block loop, whose stores run
// ahead of the packets: every cut of a stream mixing literals, runs, runs of 0 and 0xC0
// values must decode as packet by packet does and leave Dest past the output alone.
TEST(PcxRle, LongStreamsDecodeAsPacketByPacket) {
  const Bytes packed = MixedPcxStream(1, 600);
  std::vector<Bytes> streams;
  for (size_t cut = 0; cut <= packed.size(); cut += 7) streams.emplace_back(packed.begin(), packed.begin() + cut);
  // Streams that end in runs writing nothing, a few packets after a run that a store ran
  // ahead of.
  for (size_t lead = 20; lead < 40; ++lead)
    for (size_t tail = 0; tail < 16; ++tail)
      for (size_t empty = 0; empty < 14; ++empty) {
        Bytes stream;
        for (size_t i = 0; i < lead; ++i) stream.push_back(uint8_t(i));
        stream.insert(stream.end(), {0xC1, 0x55});
        for (size_t i = 0; i < tail; ++i) stream.push_back(uint8_t(0x70 + i));
        for (size_t i = 0; i < empty; ++i) stream.insert(stream.end(), {0xC0, 0x66});
        streams.push_back(stream);
      }
  for (bool portable : {false, true}) {
    TPCXRLE decoder;
    decoder.PortableBlocks = portable;
    for (const Bytes& stream : streams)
      for (size_t room : {size_t(100), size_t(5000)}) {
        Bytes want = PcxPacketByPacket(stream, room);
        want.resize(room, E);
        size_t moved = 0;
        ASSERT_EQ(DecodeWith(decoder, stream, room, moved), want)
            << "length " << stream.size() << ", room " << room << (portable ? ", portable" : "");
      }
  }
}

// Streams of some size go through the block loop, which finds the run headers of 64 bytes
// at once (in a chain of bytes of 0xC0 or more, every other one is a header) and whose
// stores run up to 16 bytes past the packets. Streams of several kinds, cut at many places,
// with rooms around the smallest the loop takes (64 × 63 + 16), must decode as packet by
// packet does and leave Dest past the output alone, also where the stream ends in packets
// that write less than the stores ran ahead. Both block loops: the one that shuffles eight
// bytes at once where their runs are of 1 to 3, and the portable one.
TEST(PcxRle, BlockLoopDecodesAsPacketByPacket) {
  uint32_t seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  auto literal = [&](Bytes& b) { b.push_back(uint8_t(next() % 0xC0)); };
  auto shortRun = [&](Bytes& b) { b.insert(b.end(), {uint8_t(0xC1 + next() % 3), uint8_t(next())}); };
  auto longRun = [&](Bytes& b) { b.insert(b.end(), {uint8_t(0xD0 + next() % 0x30), uint8_t(next())}); };
  auto empty = [&](Bytes& b) { b.insert(b.end(), {0xC0, uint8_t(next())}); };
  auto stream = [](Bytes b, size_t length, auto pick) {
    while (b.size() < length) pick(b);
    return b;
  };
  auto photo = [&](Bytes& b) { next() % 2 ? literal(b) : shortRun(b); };
  const Bytes photoStream = stream({}, 5000, photo);
  const struct {
    const char* name;
    Bytes packed;
  } kinds[] = {
      {"photograph-like: literals and short runs", photoStream},
      {"runs only, many of values of 0xC0 or more", stream({}, 5000, shortRun)},
      {"long runs and literal stretches longer than 16",
       stream({}, 3000, [&](Bytes& b) {
         if (next() % 3) longRun(b);
         else for (size_t n = 20 + next() % 40; n > 0; --n) literal(b);
       })},
      {"literals and runs of 0 to 4, at every place of the eight bytes shuffled at once",
       stream({}, 5000, [&](Bytes& b) {
         if (next() % 2) literal(b);
         else b.insert(b.end(), {uint8_t(0xC0 + next() % 5), uint8_t(next())});
       })},
      {"runs that write nothing among the others",
       stream({}, 5000, [&](Bytes& b) { next() % 8 ? photo(b) : empty(b); })},
      {"ending in runs that write nothing", stream(photoStream, 5300, empty)},
      {"ending in a literal after runs that write nothing", [&] {
         Bytes b = stream(photoStream, 5300, empty);
         b.push_back(0x11);
         return b;
       }()},
      {"ending in 300 bytes of 0xC5", stream(photoStream, 5300, [](Bytes& b) { b.push_back(0xC5); })},
  };
  for (bool portable : {false, true}) {
    TPCXRLE decoder;
    decoder.PortableBlocks = portable;
    for (const auto& kind : kinds)
      for (size_t cut = kind.packed.size(); cut > 300; cut -= std::min<size_t>(cut, 193)) {
        const Bytes packed(kind.packed.begin(), kind.packed.begin() + ptrdiff_t(cut));
        for (size_t room : {size_t(64 * 63 + 15), size_t(64 * 63 + 16), size_t(6000), size_t(1) << 16}) {
          Bytes want = PcxPacketByPacket(packed, room);
          want.resize(room, E);
          size_t moved = 0;
          ASSERT_EQ(DecodeWith(decoder, packed, room, moved), want)
              << kind.name << ", length " << cut << ", room " << room << (portable ? ", portable" : "");
        }
      }
  }
}

// Decoded piece after piece, resuming where each call says it stopped, a stream gives what
// one call over all of it gives: for pieces of Dest down to one byte (cutting runs) and
// packed bytes handed over in chunks down to two (ending inside runs).
TEST(PcxRle, PiecesResumeWhereTheLastStopped) {
  Bytes packed = MixedPcxStream(3, 3000);
  packed.push_back(0xC7);  // a header without its value byte ends the data
  TPCXRLE whole;
  size_t unused = 0;
  const Bytes want = DecodeWith(whole, packed, 20000, unused);
  // A room of 5000 and chunks of 400 or more reach the block loop.
  for (bool portable : {false, true})
    for (size_t room : {size_t(1), size_t(2), size_t(63), size_t(64), size_t(71), size_t(500), size_t(5000)})
      for (size_t chunk : {size_t(2), size_t(3), size_t(25), size_t(100), size_t(400), packed.size()}) {
        TPCXRLE decoder;
        decoder.PortableBlocks = portable;
        Bytes out;
        size_t at = 0, cutRun = 0;
        uint8_t cutValue = 0;
        while (out.size() < want.size()) {
          Bytes piece(room, E);
          size_t written = std::min(cutRun, room);
          std::fill(piece.begin(), piece.begin() + ptrdiff_t(written), cutValue);
          cutRun -= written;
          while (written < room && at < packed.size()) {
            const size_t given = std::min(chunk, packed.size() - at);
            const uint8_t* source = packed.data() + at;
            decoder.Decode(source, piece.data() + written, int32_t(given), int32_t(room - written));
            ASSERT_EQ(source, packed.data() + at);
            at += decoder.Consumed;
            written += decoder.Written;
            if (decoder.CutRun) cutRun = decoder.CutRun, cutValue = decoder.CutValue;
            if (decoder.Consumed == 0) break;  // only the lone header is left
          }
          out.insert(out.end(), piece.begin(), piece.end());
          if (written < room) break;
        }
        out.resize(want.size(), E);
        ASSERT_EQ(out, want) << "room " << room << ", chunk " << chunk << (portable ? ", portable" : "");
      }
}

TEST(SgiRle, ByteSamples) {
  TSGIRLE decoder;
  decoder.SampleSize = 1;
  Check(decoder, {
      {"copy three, repeat two", {0x83, 1, 2, 3, 0x02, 9, 0x00}, 6, {1, 2, 3, 9, 9, E}},
      {"count 0 with bit 7 set also ends", {0x01, 4, 0x80, 0x01, 5}, 3, {4, E, E}},
      {"copy cut by the room", {0x84, 1, 2, 3, 4}, 2, {1, 2}},
      {"repeat cut by the room", {0x7F, 6}, 3, {6, 6, 6}},
      {"packed bytes end before the end packet", {0x83, 1, 2}, 4, {1, 2, E, E}},
  });
}

TEST(SgiRle, WordSamples) {
  TSGIRLE decoder;
  decoder.SampleSize = 2;
  Check(decoder, {
      {"copy two units, their first bytes", {0x00, 0x82, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00}, 3, {0x12, 0x56, E}},
      {"repeat a unit's first byte", {0x00, 0x03, 0xAB, 0xCD, 0x00, 0x00}, 4, {0xAB, 0xAB, 0xAB, E}},
      {"the count is the second byte's low bits", {0xFF, 0x01, 0x11, 0x22, 0x00, 0x00}, 2, {0x11, E}},
      {"copy cut by the room", {0x00, 0x83, 1, 0, 2, 0, 3, 0}, 2, {1, 2}},
      {"half a unit at the end", {0x00, 0x82, 7, 0, 8}, 3, {7, E, E}},
  });
  decoder.SampleSize = 3;  // any value but 1 reads 16-bit units
  Check(decoder, {{"16-bit for any other size", {0x00, 0x81, 0x42, 0x00, 0x00, 0x00}, 1, {0x42}}});
}

TEST(CutRle, RowsAndSourcePointer) {
  TCUTRLE decoder;
  Check(decoder, {
      {"repeat then copy, pointer past the zero", {0x05, 0x00, 0x82, 'A', 0x01, 'B', 0x00, 0x99}, 4, {'A', 'A', 'B', E}, 7},
      {"packets past the room still consumed", {0x00, 0x00, 0x03, 1, 2, 3, 0x85, 4, 0x00, 0x77}, 2, {1, 2}, 9},
      {"count 0 repeat writes nothing", {0x00, 0x00, 0x80, 9, 0x01, 5, 0x00}, 2, {5, E}, 7},
      {"data end before the zero", {0x00, 0x00, 0x02, 1}, 3, {1, E, E}, 4},
      {"shorter than the count bytes", {0x01}, 1, {E}, 1},
  }, true);
}

TEST(CutRle, DecodesRowAfterRowFromOneBuffer) {
  const Bytes buffer = {0x04, 0x00, 0x83, 7, 0x00, 0x05, 0x00, 0x02, 1, 2, 0x81, 3, 0x00};
  TCUTRLE decoder;
  const uint8_t* cursor = buffer.data();
  Bytes rows(6, E);
  for (int y = 0; y < 2; ++y)
    decoder.Decode(cursor, rows.data() + 3 * y, int32_t(buffer.data() + buffer.size() - cursor), 3);
  EXPECT_EQ(rows, (Bytes{7, 7, 7, 1, 2, 3}));
  EXPECT_EQ(cursor, buffer.data() + buffer.size());
}

TEST(RlaRle, Packets) {
  TRLADecoder decoder;
  Check(decoder, {
      {"run of three, copy of two", {0x02, 'A', 0xFE, 'B', 'C'}, 6, {'A', 'A', 'A', 'B', 'C', E}},
      {"copy of 128", [] { Bytes b{0x80}; for (int i = 0; i < 128; ++i) b.push_back(uint8_t(i)); return b; }(), 128,
       [] { Bytes b; for (int i = 0; i < 128; ++i) b.push_back(uint8_t(i)); return b; }()},
      {"run cut by the room", {0x7F, 5}, 2, {5, 5}},
      {"copy cut by the packed end", {0xFC, 1, 2}, 4, {1, 2, E, E}},
      {"run without its byte", {0x00}, 1, {E}},
  });
}

// Every decoder keeps both ends for every cut of a stream of mixed packets: the guard
// bytes around Dest never change, and nothing reads past PackedSize (checked by the
// sanitizer build, since each cut is a fresh exact-size copy).
TEST(RunLengthDecoders, EveryCutStaysInside) {
  const Bytes packed = {0x83, 1, 2, 3, 0x02, 9, 0xC3, 0x07, 0x00, 0x82, 0x41, 0x01, 0x42, 0x00, 0xFE, 0x44, 0x80, 0x7F};
  std::vector<std::unique_ptr<TDecoder>> decoders;
  decoders.push_back(std::make_unique<TPackbitsRLE>());
  decoders.push_back(std::make_unique<TPCXRLE>());
  decoders.push_back(std::make_unique<TSGIRLE>());
  decoders.push_back(std::make_unique<TSGIRLE>());
  static_cast<TSGIRLE&>(*decoders[3]).SampleSize = 1;
  decoders.push_back(std::make_unique<TCUTRLE>());
  decoders.push_back(std::make_unique<TRLADecoder>());
  for (size_t d = 0; d < decoders.size(); ++d)
    for (size_t cut = 0; cut <= packed.size(); ++cut)
      for (size_t room = 0; room < 12; ++room) {
        auto piece = std::make_unique<uint8_t[]>(cut);
        std::copy(packed.begin(), packed.begin() + cut, piece.get());
        Bytes out(room + 8, E);
        const uint8_t* source = piece.get();
        decoders[d]->Decode(source, out.data() + 4, int32_t(cut), int32_t(room));
        EXPECT_LE(size_t(source - piece.get()), cut);
        for (size_t g = 0; g < 4; ++g) {
          EXPECT_EQ(out[g], E) << d << " " << cut << " " << room;
          EXPECT_EQ(out[room + 4 + g], E) << d << " " << cut << " " << room;
        }
      }
}

// The strided form writes what the plain one writes, sample k at k × stride, and nothing
// else, for every cut of rows of long and short packets (runs and literals longer than a
// vector group, packets cut by the room, by the packed end, a run without its byte), in
// its vector form where the processor has one and in its plain loops.
TEST(SgiRle, StridedDecodeMatchesThePlainOne) {
  Bytes packed;
  for (int n : {1, 2, 20, 21, 22, 40, 64, 127}) {
    packed.push_back(uint8_t(0x80 | n));
    for (int i = 0; i < n; ++i) packed.push_back(uint8_t(n + i));
    packed.push_back(uint8_t(n));
    packed.push_back(uint8_t(0xA0 + n % 16));
  }
  packed.push_back(0x05);  // a run whose byte the cuts remove
  TSGIRLE plain;
  plain.SampleSize = 1;
  TSGIRLE strided;
  const bool vector = TSGIRLE::StridedVectorForm;
  for (bool form : {vector, false}) {
    TSGIRLE::StridedVectorForm = form;
    for (int stride : {2, 3, 4})
      for (size_t cut = 0; cut <= packed.size(); cut += cut < 40 ? 1 : 7)
        for (size_t room : {size_t(0), size_t(1), size_t(21), size_t(100), size_t(700), size_t(1100)}) {
          auto piece = std::make_unique<uint8_t[]>(cut + 1);
          std::copy(packed.begin(), packed.begin() + cut, piece.get());
          Bytes want(room, E);
          const uint8_t* source = piece.get();
          plain.Decode(source, want.data(), int32_t(cut), int32_t(room));
          Bytes out(room * stride + 8, E);
          const int32_t written = strided.DecodeStrided(piece.get(), out.data() + 4, int32_t(cut), int32_t(room), stride);
          const auto where = [&] { return "form " + std::to_string(form) + " stride " + std::to_string(stride) +
                                          " cut " + std::to_string(cut) + " room " + std::to_string(room); };
          ASSERT_LE(size_t(written), room) << where();
          for (size_t k = 0; k < room; ++k) {
            ASSERT_EQ(out[4 + k * stride], k < size_t(written) ? want[k] : E) << where() << " sample " << k;
            if (k >= size_t(written)) {
              ASSERT_EQ(want[k], E) << where() << " sample " << k;
            }
            for (int g = 1; g < stride; ++g) ASSERT_EQ(out[4 + k * stride + g], E) << where();
          }
          for (size_t g = 0; g < 4; ++g) ASSERT_EQ(out[g], E) << where();
          for (size_t g = room * stride + 4; g < out.size(); ++g) ASSERT_EQ(out[g], E) << where();
        }
  }
  TSGIRLE::StridedVectorForm = vector;
}

}  // namespace
