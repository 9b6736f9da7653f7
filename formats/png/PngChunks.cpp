// Chunk framing, CRC-32, the chunk base class, the pointer lists and the chunk-class
// registry.

#include <cstring>

#include "formats/png/PngCodec.h"
#include "formats/png/PngMessages.h"

const uint8_t PngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t SwapEndian32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

// The operands are promoted to int, so the cast drops the bits above 16: 0x1234 gives 0x123412
// before it and 0x3412 after.
uint16_t SwapEndian16(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }

uint32_t CrcTable[256];
bool CrcTableBuilt = false;

namespace {

// CrcTable advanced by one to fifteen further zero bytes: sixteen bytes are then folded in
// with sixteen independent lookups instead of a chain of sixteen.
uint32_t CrcSlices[15][256];

}  // namespace

void CrcTableInit() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // One step per bit, lowest bit first. For i = 0x80 seven shifts leave 1, and the eighth step
    // yields 0xEDB88320 itself.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    CrcTable[i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = CrcTable[i];
    // Each slice passes the previous entry through one more zero byte, so CrcTable must be
    // complete before this loop starts.
    for (auto& slice : CrcSlices) slice[i] = c = (c >> 8) ^ CrcTable[c & 0xFF];
  }
  CrcTableBuilt = true;
}

// Calls can be chained: passing one result as the next start value equals a single call over the
// joined bytes, which is how name and data are summed below.
uint32_t CrcUpdate(uint32_t crc, const uint8_t* bytes, int64_t count) {
  if (!CrcTableBuilt) CrcTableInit();
  const auto& t = CrcSlices;
  for (; count >= 16; count -= 16, bytes += 16) {
    const uint32_t a = crc ^ ReadU32LE(bytes), b = ReadU32LE(bytes + 4), c = ReadU32LE(bytes + 8),
                   d = ReadU32LE(bytes + 12);
    // The old CRC affects only the first four bytes, hence the XOR into a alone. A byte's slice
    // depends on how many bytes follow it: the first has fifteen after it and uses t[14], the last
    // has none and uses CrcTable. The little-endian reads put the earliest byte in the low bits.
    crc = t[14][a & 0xFF] ^ t[13][(a >> 8) & 0xFF] ^ t[12][(a >> 16) & 0xFF] ^ t[11][a >> 24] ^
          t[10][b & 0xFF] ^ t[9][(b >> 8) & 0xFF] ^ t[8][(b >> 16) & 0xFF] ^ t[7][b >> 24] ^
          t[6][c & 0xFF] ^ t[5][(c >> 8) & 0xFF] ^ t[4][(c >> 16) & 0xFF] ^ t[3][c >> 24] ^
          t[2][d & 0xFF] ^ t[1][(d >> 8) & 0xFF] ^ t[0][(d >> 16) & 0xFF] ^ CrcTable[d >> 24];
  }
  // Takes the remaining 0 to 15 bytes one at a time.
  for (int64_t i = 0; i < count; ++i) crc = CrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

bool SameChunkName(const uint8_t* name, const char* text) { return std::memcmp(name, text, 4) == 0; }

// Stream reads may deliver less than asked; keep reading until the count or the end.
int64_t ReadUpTo(TStream& stream, void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    int64_t got = stream.Read(static_cast<uint8_t*>(buffer) + done, count - done);
    if (got <= 0) break;
    done += got;
  }
  return done;
}

namespace {

const char* const kInvalidCastText = "Transtypage incorrect";

}  // namespace

// --- Chunk classes ---------------------------------------------------------------------------

std::string TChunkClassInfo::ChunkTypeName() const {
  std::string name = type->name;
  // TChunk itself gives an empty name, which fails the four-character tests in TChunkNaming and
  // NewChunkByName.
  return name.size() > 6 ? name.substr(6) : std::string();
}

CORVATEL_ABSTRACT_CLASS_IMPL(TChunk, TObject)

TChunkClass TChunk::ChunkClass() {
  static const TChunkClassInfo info{TChunk::StaticClass(),
                                    [](TPngPicture* owner) -> TChunk* { return new TChunk(owner); }};
  return &info;
}

CORVATEL_CHUNK_CLASS_IMPL(TChunkIEND, TChunk)

// A plain TChunk keeps four zero name bytes until NewChunkByName names it.
TChunk::TChunk(TPngPicture* owner) : Payload(1, 0), OwnerPicture(owner) {}

// Runs once per class level, base first: a TChunkzTXt is named tEXt and then zTXt.
TChunkNaming::TChunkNaming(TChunk* chunk, TChunkClass cls) {
  std::string name = cls->ChunkTypeName();
  if (name.size() == 4) std::memcpy(chunk->NameBytes, name.data(), 4);
  else std::memset(chunk->NameBytes, 0, 4);
}

void TChunk::SetDataSize(int32_t size) {
  if (size < 0) size = 0;
  // The spare byte keeps the buffer non-empty at size 0. Only bytes that resize adds are zeroed,
  // so after shrinking the spare byte may hold old data. Widening before the addition keeps the
  // largest int32_t from overflowing.
  Payload.resize(static_cast<size_t>(size) + 1);
  PayloadSize = size;
}

void TChunk::CopyFrom(TChunk* source) {
  // OwnerPicture is left alone, so the copy stays with its own picture.
  std::memcpy(NameBytes, source->NameBytes, 4);
  SetDataSize(source->PayloadSize);
  if (PayloadSize > 0) std::memcpy(Payload.data(), source->Payload.data(), static_cast<size_t>(PayloadSize));
}

bool TChunk::ReadFromStream(TStream& stream, const uint8_t name[4], uint32_t length) {
  // A chunk longer than what the stream still holds has lost its data and its CRC: it
  // fails the CRC check, and nothing is allocated for bytes that are not there.
  const int64_t left = stream.Size() - stream.Position();
  // The length limit also makes the cast to int32_t below lossless. The four CRC bytes are not
  // counted here; if they are missing, the read of stored fails.
  if (length > kMaxChunkLength || static_cast<int64_t>(length) > left)
    TPngPicture::Fail<EPngInvalidCRC>(PngMessages::InvalidCrcText);
  SetDataSize(static_cast<int32_t>(length));
  if (PayloadSize > 0 && ReadUpTo(stream, Payload.data(), PayloadSize) != PayloadSize)
    TPngPicture::Fail<EPngInvalidCRC>(PngMessages::InvalidCrcText);
  uint8_t stored[4];
  if (ReadUpTo(stream, stored, 4) != 4) TPngPicture::Fail<EPngInvalidCRC>(PngMessages::InvalidCrcText);
  // The CRC covers name and data but not the length. It starts from all ones and is inverted at
  // the end, as in WriteToStream.
  uint32_t crc = CrcUpdate(0xFFFFFFFFu, name, 4);
  crc = ~CrcUpdate(crc, Payload.data(), PayloadSize);
  if (crc != ReadU32BE(stored)) TPngPicture::Fail<EPngInvalidCRC>(PngMessages::InvalidCrcText);
  return true;
}

bool TChunk::WriteToStream(TStream& stream) {
  uint8_t head[8];
  // The length field counts the data only, so an empty chunk still takes 12 bytes: length, name
  // and CRC.
  WriteU32BE(head, static_cast<uint32_t>(PayloadSize));
  std::memcpy(head + 4, NameBytes, 4);
  stream.WriteBuffer(head, 8);
  if (PayloadSize > 0) stream.WriteBuffer(Payload.data(), PayloadSize);
  uint32_t crc = CrcUpdate(0xFFFFFFFFu, NameBytes, 4);
  crc = ~CrcUpdate(crc, Payload.data(), PayloadSize);
  uint8_t tail[4];
  WriteU32BE(tail, crc);
  stream.WriteBuffer(tail, 4);
  return true;
}

TChunkIHDR* TChunk::HeaderChunk() const {
  // Only slot 0 is examined; a header further down the list does not count.
  TChunk* first = OwnerPicture ? OwnerPicture->ChunkList->ChunkAt(0) : nullptr;
  auto* header = As<TChunkIHDR>(first);
  if (!header) throw EInvalidCast(kInvalidCastText);
  return header;
}

// --- Pointer lists -------------------------------------------------------------------------

CORVATEL_ABSTRACT_CLASS_IMPL(TChunkPointerList, TObject)
CORVATEL_ABSTRACT_CLASS_IMPL(TChunkList, TChunkPointerList)

void TChunkPointerList::Resize(int32_t count) { slots_.resize(count > 0 ? static_cast<size_t>(count) : 0, nullptr); }

void TChunkPointerList::Append(void* item) { slots_.push_back(item); }

void* TChunkPointerList::ItemAt(int32_t index) const {
  if (index < 0 || index >= SlotCount()) return nullptr;
  return slots_[static_cast<size_t>(index)];
}

void TChunkPointerList::StoreAt(int32_t index, void* item) {
  // Storing never grows the list; Resize or Append must have made the slot first.
  if (index < 0 || index >= SlotCount()) return;
  slots_[static_cast<size_t>(index)] = item;
}

void* TChunkPointerList::TakeItem(void* item) {
  for (size_t i = slots_.size(); i-- > 0;) {
    if (slots_[i] == item) {
      // Later slots move down by one, so indices beyond this one change. The item itself is not
      // freed.
      slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
      return item;
    }
  }
  return nullptr;
}

TChunk* TChunkList::FindByClass(TChunkClass cls) const {
  for (int32_t i = 0; i < SlotCount(); ++i) {
    TChunk* chunk = ChunkAt(i);
    // Slots that Resize added may still be empty and are skipped. Derived classes match too, so a
    // search for TChunktEXt can return a TChunkzTXt.
    if (chunk && chunk->InheritsFrom(cls->type)) return chunk;
  }
  return nullptr;
}

// --- Registry --------------------------------------------------------------------------------

TChunkPointerList* ChunkClassRegistry = nullptr;

void AddChunkClass(TChunkClass cls) {
  if (!ChunkClassRegistry) ChunkClassRegistry = new TChunkPointerList(nullptr);
  // Each slot gets its own heap block holding the class reference. The list does not own it;
  // ReleaseChunkClasses deletes it.
  ChunkClassRegistry->Append(new TChunkClass(cls));
}

void RegisterKnownChunkClasses() {
  AddChunkClass(TChunkIEND::ChunkClass());
  AddChunkClass(TChunkIHDR::ChunkClass());
  AddChunkClass(TChunkIDAT::ChunkClass());
  AddChunkClass(TChunkPLTE::ChunkClass());
  AddChunkClass(TChunkgAMA::ChunkClass());
  AddChunkClass(TChunktRNS::ChunkClass());
  AddChunkClass(TChunkpHYs::ChunkClass());
  AddChunkClass(TChunktIME::ChunkClass());
  AddChunkClass(TChunktEXt::ChunkClass());
  AddChunkClass(TChunkzTXt::ChunkClass());
}

void ReleaseChunkClasses() {
  if (!ChunkClassRegistry) return;
  // The blocks go before the list, which holds the only pointers to them. Resetting the global
  // afterwards lets a later AddChunkClass start a new registry.
  for (int32_t i = 0; i < ChunkClassRegistry->SlotCount(); ++i)
    delete static_cast<TChunkClass*>(ChunkClassRegistry->ItemAt(i));
  delete ChunkClassRegistry;
  ChunkClassRegistry = nullptr;
}

// The new chunk is not added to any list here; that is left to the caller.
TChunk* NewChunkByName(TPngPicture* owner, const uint8_t name[4]) {
  TChunkClass cls = TChunk::ChunkClass();
  if (ChunkClassRegistry) {
    for (int32_t i = 0; i < ChunkClassRegistry->SlotCount(); ++i) {
      TChunkClass candidate = *static_cast<TChunkClass*>(ChunkClassRegistry->ItemAt(i));
      std::string typeName = candidate->ChunkTypeName();
      // The length test comes first because SameChunkName compares exactly four bytes.
      if (typeName.size() == 4 && SameChunkName(name, typeName.c_str())) {
        cls = candidate;
        break;
      }
    }
  }
  TChunk* chunk = cls->create(owner);
  // Needed for the plain TChunk fallback, whose name is still zero: WriteToStream writes NameBytes
  // and includes them in the CRC.
  std::memcpy(chunk->NameBytes, name, 4);
  return chunk;
}
