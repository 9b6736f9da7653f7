// The picture object: defaults, settings, copying between pictures and holders, the
// clipboard, and the registration with the picture holder.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/framework/Clipbrd.h"
#include "platform/framework/Jpeg.h"
#include "tests/formats/png/PngTestSupport.h"

using namespace pngtest;

namespace {

// Both tables matter: GammaLut is applied when pixels are read, and InverseGammaLut has to match
// it for the same bytes to be written back. Each is compared over its full 256 bytes.
bool SameTables(const TPngPicture& a, const TPngPicture& b) {
  return std::memcmp(a.GammaLut, b.GammaLut, 256) == 0 && std::memcmp(a.InverseGammaLut, b.InverseGammaLut, 256) == 0;
}

// True when both tables map every byte to itself, the state of a picture that has loaded no gamma.
// The tests use it to tell whether a loaded gAMA chunk really changed the tables.
bool IdentityTables(const TPngPicture& p) {
  for (int i = 0; i < 256; ++i)
    if (p.GammaLut[i] != i || p.InverseGammaLut[i] != i) return false;
  return true;
}

// Gives one class pointer per chunk in slot order, so a single vector comparison checks the
// number, the classes and the order of the chunks.
std::vector<const TClass*> ChunkClasses(const TPngPicture& p) {
  std::vector<const TClass*> classes;
  for (int32_t i = 0; i < p.ChunkList->SlotCount(); ++i) classes.push_back(p.ChunkList->ChunkAt(i)->ClassType());
  return classes;
}

// A 4x3 picture of 8-bit RGBA with six chunks. The gAMA value is 0x000186A0 = 100000, gamma 1.0,
// which gives tables that are not the identity; prVt has no class of its own and loads as a plain
// TChunk. Pass 1 for an interlaced file, 0 for sequential rows.
Bytes RichFile(uint8_t interlace) {
  const Bytes header = HeaderData(4, 3, 8, 6, 0, 0, interlace);
  return Join({Signature(), Chunk("IHDR", header), Chunk("gAMA", {0, 1, 0x86, 0xA0}), Chunk("tEXt", {'k', 0, 'v'}),
               Chunk("prVt", {1}), Chunk("IDAT", ImageDataFor(header)), Chunk("IEND", {})});
}

}  // namespace

TEST(PngPicture, NewPictureIsEmptyWithDefaultSettings) {
  TPngPicture picture;
  EXPECT_TRUE(picture.Empty());
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);
  EXPECT_FALSE(picture.HasHeader());
  EXPECT_EQ(picture.RowFilters, 0x02);
  EXPECT_EQ(picture.DeflateLevel, 7);
  EXPECT_EQ(picture.IdatBlockSize, 65535);
  EXPECT_EQ(picture.Interlacing, 0);
  EXPECT_TRUE(IdentityTables(picture));
  // Asking for the canvas must not create a device context: a picture with nothing to draw holds
  // no handle.
  EXPECT_FALSE(picture.Canvas->HandleAllocated());
  try {
    picture.Palette();
    FAIL() << "a picture without header answered its palette";
  } catch (const EPNGHeaderNotPresent& e) {
    EXPECT_STREQ(e.what(), "This operation is not valid because the current image contains no valid header.");
  }
  // A list with chunks but no header is not empty, and has no size.
  picture.ChunkList->Append(new TChunkIEND(&picture));
  EXPECT_FALSE(picture.Empty());
  EXPECT_EQ(picture.Width(), 0);
  // RequireHeader looks for the header chunk itself, so a list holding only IEND still raises.
  EXPECT_THROW(picture.RequireHeader(), EPNGHeaderNotPresent);
}

TEST(PngPicture, IdatBlockSizeNeverFallsBelow65535) {
  // Pairs of the value given and the value kept. Only a lower bound applies: 65534, 0 and -1 are
  // raised to 65535, while 1000000 is stored unchanged.
  const std::pair<int32_t, int32_t> cases[] = {{65534, 65535}, {0, 65535}, {-1, 65535}, {65535, 65535}, {1000000, 1000000}};
  TPngPicture picture;
  for (auto [given, kept] : cases) {
    picture.SetIdatBlockSize(given);
    EXPECT_EQ(picture.IdatBlockSize, kept) << given;
  }
}

TEST(PngPicture, AssigningNoneOrItself) {
  TPngPicture picture;
  Load(picture, RichFile(1));
  picture.DeflateLevel = 3;
  picture.RowFilters = 0x1F;
  picture.SetIdatBlockSize(100000);
  // Taken after the settings change, because the settings can shape the written bytes; the two
  // saves then differ only if the assignment altered something.
  const Bytes before = Save(picture);
  // Source and target are the same object here, so an Assign that cleared the target's chunks
  // before copying would lose the picture.
  picture.Assign(&picture);
  EXPECT_EQ(Save(picture), before);

  // Assigning null drops the chunks but leaves the settings alone.
  picture.Assign(nullptr);
  EXPECT_TRUE(picture.Empty());
  EXPECT_EQ(picture.DeflateLevel, 3);
  EXPECT_EQ(picture.RowFilters, 0x1F);
  EXPECT_EQ(picture.IdatBlockSize, 100000);
  // This 1 came from the loaded file's header, not from a setter, and it outlives the header
  // chunk.
  EXPECT_EQ(picture.Interlacing, 1);
}

TEST(PngPicture, CopyTakesSettingsAndEveryChunkInOrder) {
  TPngPicture source;
  Load(source, RichFile(1));
  source.DeflateLevel = 9;
  // The copy's pixels are corrected already: it takes the tables that wrote and will unwrite them.
  ASSERT_FALSE(IdentityTables(source));
  TPngPicture copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.Interlacing, 1);
  EXPECT_EQ(copy.DeflateLevel, 9);
  EXPECT_TRUE(SameTables(copy, source));
  EXPECT_EQ(ChunkClasses(copy), ChunkClasses(source));
  // Spelled out as well as compared with the source, so that a chunk lost while loading is noticed
  // too. The plain TChunk in fourth place is prVt.
  EXPECT_EQ(ChunkClasses(copy),
            (std::vector<const TClass*>{TChunkIHDR::StaticClass(), TChunkgAMA::StaticClass(), TChunktEXt::StaticClass(),
                                        TChunk::StaticClass(), TChunkIDAT::StaticClass(), TChunkIEND::StaticClass()}));
  // Each copied chunk must point at its new picture. One still pointing at the source would use
  // the wrong picture's state, and a dead pointer once the source is gone.
  for (int32_t i = 0; i < copy.ChunkList->SlotCount(); ++i)
    EXPECT_EQ(copy.ChunkList->ChunkAt(i)->OwnerPicture, &copy);
  EXPECT_EQ(Save(copy), Save(source));

  // Assign-to from the source side lands in the same copy.
  struct Source : TPngPicture {
    using TPngPicture::AssignTo;
  } exposed;
  Load(exposed, RichFile(0));
  TPngPicture other;
  // AssignTo is called on the source with the target as argument, the reverse of Assign. The local
  // struct only makes the method reachable from the test.
  exposed.AssignTo(&other);
  EXPECT_EQ(other.Interlacing, 0);
  EXPECT_EQ(Save(other), Save(exposed));
}

TEST(PngPicture, AssigningAJpegRaisesTheConversionError) {
  TPngPicture picture;
  Load(picture, RedPixelFile());
  TJPEGImage jpeg;
  try {
    picture.Assign(&jpeg);
    FAIL() << "a JPEG picture was assigned";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Impossible d'affecter TJPEGImage à TPngPicture");
  }
  // IHDR, IDAT and IEND are still there: a refused assignment leaves the old picture in place.
  EXPECT_EQ(picture.ChunkList->SlotCount(), 3);
}

TEST(PngPicture, TheClipboardGetsABitmapOfThePictureAsDrawn) {
  // An empty picture gives a bitmap format with no bitmap.
  TPngPicture empty;
  // The three outputs start with odd non-zero values, so the zeros expected below show that the
  // call sets them even for an empty picture.
  WORD format = 0xFFFF;
  HANDLE data = HANDLE(0x1234);
  HPALETTE palette = HPALETTE(0x5678);
  empty.SaveToClipboardFormat(format, data, palette);
  EXPECT_EQ(format, CF_BITMAP);
  EXPECT_EQ(data, HANDLE(0));
  EXPECT_EQ(palette, HPALETTE(0));

  // A picture with alpha arrives blended over the new bitmap's black.
  TPngPicture picture;
  // One row of two RGBA pixels: white at alpha 128, then an opaque (10, 20, 30). Over black the
  // first gives 255 * 128 / 255 = 128 in each channel, and the second stays as it is.
  Load(picture, PictureFile(HeaderData(2, 1, 8, 6), {}, {0, 255, 255, 255, 128, 10, 20, 30, 255}));
  picture.SaveToClipboardFormat(format, data, palette);
  ASSERT_EQ(format, CF_BITMAP);
  ASSERT_NE(data, HANDLE(0));
  TBitmap pasted;
  pasted.LoadFromClipboardFormat(format, data, palette);
  // The caller owns the returned handles and deletes them. The bitmap is read only afterwards, so
  // it must hold its own copy of the pixels.
  DeleteObject(data);
  if (palette) DeleteObject(palette);
  ASSERT_EQ(pasted.Width(), 2);
  ASSERT_EQ(pasted.Height(), 1);
  EXPECT_EQ(GetPixel(pasted.Canvas()->Handle(), 0, 0), RGB(128, 128, 128));
  EXPECT_EQ(GetPixel(pasted.Canvas()->Handle(), 1, 0), RGB(10, 20, 30));
}

TEST(PngPicture, RegisteredWithThePictureHolderAsPng) {
  auto& formats = TFileFormatsList::Instance();
  EXPECT_EQ(formats.FindExt("png"), TPngPicture::StaticClass());
  EXPECT_EQ(formats.FindExt("PNG"), TPngPicture::StaticClass());
  bool described = false;
  // The flag stays false when no entry has this class; if several had it, the last would decide.
  for (const TFileFormat& f : formats.Entries())
    if (f.graphicClass == TPngPicture::StaticClass())
      described = f.extension == "png" && f.description == "Portable Network Graphics";
  EXPECT_TRUE(described);

  // Loading a file through a holder, and copying between holders, make PNG pictures.
  std::filesystem::create_directories(CORVATEL_TEST_OUTPUT);
  const std::string path = std::string(CORVATEL_TEST_OUTPUT) + "/png-red-pixel.png";
  {
    // The inner block closes the stream, so the file is complete and released before the holder
    // opens it.
    TFileStream out(path, fmCreate);
    const Bytes file = RedPixelFile();
    out.WriteBuffer(file.data(), int64_t(file.size()));
  }
  TPicture holder, second;
  holder.LoadFromFile(path);
  ASSERT_NE(As<TPngPicture>(holder.Graphic()), nullptr);
  EXPECT_EQ(holder.Width(), 1);
  second.Assign(&holder);
  auto* copied = As<TPngPicture>(second.Graphic());
  ASSERT_NE(copied, nullptr);
  // Each holder has its own picture object; the next check shows that the two still save to the
  // same bytes.
  EXPECT_NE(copied, holder.Graphic());
  EXPECT_EQ(Save(*copied), Save(*As<TPngPicture>(holder.Graphic())));
  std::remove(path.c_str());

  // Shutting down must undo both registrations, the file format and the chunk classes. The codec
  // is started again at once because later tests in the executable rely on the start-up made by
  // CodecEnvironment.
  PngCodecFinalization();
  EXPECT_EQ(formats.FindExt("png"), nullptr);
  EXPECT_EQ(ChunkClassRegistry, nullptr);
  PngCodecInitialization();
  EXPECT_EQ(formats.FindExt("png"), TPngPicture::StaticClass());
  // Exactly ten classes after a restart: a second start-up must not add to leftovers of the first.
  EXPECT_EQ(ChunkClassRegistry->SlotCount(), 10);
}
