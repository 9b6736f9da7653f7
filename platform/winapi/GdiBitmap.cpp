// Bitmaps: DIB sections, device bitmaps, and the copies between them and packed DIB bits.

#include <algorithm>
#include <cstring>

#include "platform/winapi/GdiInternal.h"

using namespace gdi;

namespace {

// Zero is not a valid depth, so GetDIBits has to answer its header-only query before it calls
// this.
bool ValidDepth(int bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// A zero-filled bitmap of the given layout, or null when a size is out of bounds or memory
// is short.
std::unique_ptr<Bitmap> NewBitmap(int64_t width, int64_t height, int bpp, int64_t stride) {
  int64_t bytes = 0;
  // Checked in 64 bits before the sizes are narrowed to int below; a height of zero from a
  // caller's header also ends here.
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return nullptr;
  if (!ImageBytes(stride, height, bytes)) return nullptr;
  auto b = std::make_unique<Bitmap>();
  b->width = int(width);
  b->height = int(height);
  b->bpp = bpp;
  b->stride = stride;
  // Running out of memory becomes a null result, which the creating functions turn into a zero
  // handle instead of letting the exception out.
  try {
    b->pixels = TZeroedBuffer(size_t(bytes));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return b;
}

// Device bitmaps have just two layouts, 1 bit for mono and 32 bits for colour, whatever depth the
// caller's own bits have.
std::unique_ptr<Bitmap> NewDeviceBitmap(int width, int height, bool mono) {
  int bpp = mono ? 1 : 32;
  if (width <= 0 || height <= 0) return nullptr;
  // Device bitmap rows are padded to 16 bits, as GetBitmapBits and CreateBitmap expect.
  int64_t stride = (int64_t(width) * bpp + 15) / 16 * 2;
  auto b = NewBitmap(width, height, bpp, stride);
  if (b) b->mono = mono;
  return b;
}

// Decides the format of a compatible bitmap. DC 0, an unknown DC and one with surfacePixels set
// all count as colour.
bool DCIsMono(HDC dc) {
  if (dc == 0) return false;
  DC* d = FindDC(dc);
  if (!d || d->surfacePixels) return false;
  Bitmap* b = FindBitmap(d->state.bitmap);
  return b && b->mono;
}

// Copies rows between two surfaces of equal width, converting formats.
void CopyRows(const Surface& from, int fromRow, const Surface& to, int toRow, int rows) {
  // Raw bytes may be copied only if they mean the same on both sides. Up to 8 bits a pixel is an
  // index, so the colour tables must match as well; surfaces with masks take the slower path
  // through RGB, pixel by pixel.
  bool same = from.bpp == to.bpp && from.mono == to.mono && !from.hasMasks && !to.hasMasks &&
              (from.bpp > 8 || (from.colorCount == to.colorCount &&
                                (from.colorCount == 0 ||
                                 std::memcmp(from.colors, to.colors,
                                             size_t(from.colorCount) * sizeof(RGBQUAD)) == 0)));
  // Whole bytes that hold the row's pixels, without padding: 10 pixels of 1 bit take 2 bytes. The
  // width is that of the source, so callers cut both surfaces to a common width first.
  int64_t rowBytes = (int64_t(from.width) * from.bpp + 7) / 8;
  for (int r = 0; r < rows; ++r) {
    int fy = fromRow + r, ty = toRow + r;
    if (same) {
      std::memcpy(to.Row(ty), from.Row(fy), size_t(rowBytes));
      continue;
    }
    for (int x = 0; x < from.width; ++x)
      WriteRaw(to, x, ty, RawOfRgb(to, RgbOfRaw(from, ReadRaw(from, x, fy))));
  }
}

// Colour table GetDIBits gives for a depth the bitmap does not have.
void DefaultTable(int bpp, std::vector<RGBQUAD>& table) {
  table.clear();
  if (bpp == 1) {
    table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  } else if (bpp == 4) {
    PALETTEENTRY e[20];
    GetSystemPaletteEntries(0, 0, 20, e);
    // Picks 16 of the 20 system colours: entries 8 to 11 are left out, and index 7 takes entry 12
    // while index 8 takes entry 7.
    for (int i : {0, 1, 2, 3, 4, 5, 6, 12, 7, 13, 14, 15, 16, 17, 18, 19})
      table.push_back(RGBQUAD{e[i].peBlue, e[i].peGreen, e[i].peRed, 0});
  } else if (bpp == 8) {
    // The palette is needed only to read its colours, so it is deleted again before returning.
    HPALETTE p = CreateHalftonePalette(0);
    PALETTEENTRY e[256];
    UINT n = GetPaletteEntries(p, 0, 256, e);
    for (UINT i = 0; i < n; ++i) table.push_back(RGBQUAD{e[i].peBlue, e[i].peGreen, e[i].peRed, 0});
    DeleteObject(p);
  }
}

}  // namespace

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE,
                         DWORD) {
  // Cleared first, so that every failure below leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  if (!info) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || !ValidDepth(h.biBitCount)) return 0;
  // Bit fields make sense only for 16 and 32 bits; other compressed formats have no directly
  // addressable pixels.
  if (h.biCompression != BI_RGB &&
      !(h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32)))
    return 0;
  if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return 0;
  // The sign gives only the row order, kept in bottomUp and headerHeight. Widening before the
  // negation keeps the most negative LONG from overflowing.
  int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  int64_t stride = 0;
  if (!DibStride(h.biWidth, h.biBitCount, stride)) return 0;
  auto b = NewBitmap(h.biWidth, height, h.biBitCount, stride);
  if (!b) return 0;
  b->dib = true;
  b->bottomUp = h.biHeight > 0;
  b->headerHeight = h.biHeight;
  b->compression = h.biCompression;
  if (h.biBitCount <= 8) {
    int max = 1 << h.biBitCount;
    // A biClrUsed of 0 means a full table, and larger counts are cut: 300 at 8 bits gives 256.
    // With DIB_PAL_COLORS the entries are 16-bit palette indexes, resolved through the DC.
    int count = h.biClrUsed == 0 ? max : int(std::min<DWORD>(h.biClrUsed, DWORD(max)));
    if (usage == DIB_PAL_COLORS)
      PaletteColors(FindDC(dc), reinterpret_cast<const WORD*>(info->bmiColors), count,
                    b->colors);
    else
      b->colors.assign(info->bmiColors, info->bmiColors + count);
  } else if (h.biCompression == BI_BITFIELDS) {
    // With BI_BITFIELDS the three channel masks stand where the colour table would be; a zero mask
    // would leave a channel without bits, so it is refused.
    std::memcpy(b->masks, info->bmiColors, sizeof b->masks);
    if (!b->masks[0] || !b->masks[1] || !b->masks[2]) return 0;
  } else if (h.biBitCount == 16) {
    b->masks[0] = 0x7C00;
    b->masks[1] = 0x03E0;
    b->masks[2] = 0x001F;
  } else {
    b->masks[0] = 0xFF0000;
    b->masks[1] = 0x00FF00;
    b->masks[2] = 0x0000FF;
  }
  // Taken before the move, since b is empty afterwards. The caller draws straight into the
  // bitmap's own buffer and must not free it.
  void* p = b->pixels.data();
  HBITMAP handle = AddObject(std::move(b));
  if (bits) *bits = p;
  return handle;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0 || planes == 0 || planes * bitsPerPixel > 32) return 0;
  // An empty size is no error here: the caller gets the shared stock bitmap, which SetDIBits
  // refuses to write to.
  if (width == 0 || height == 0) return StockBitmap();
  auto b = NewDeviceBitmap(width, height, planes * bitsPerPixel == 1);
  if (!b) return 0;
  if (bits) {
    if (b->mono) {
      // Both sides have 1 bit per pixel and rows padded to 16 bits, so the caller's buffer must
      // hold the full pixel size.
      std::memcpy(b->pixels.data(), bits, b->pixels.size());
    } else {
      // Colour bits in the caller's depth, rows padded to 16 bits.
      Surface from;
      from.top = static_cast<uint8_t*>(const_cast<void*>(bits));
      from.width = width;
      from.height = height;
      from.bpp = int(planes * bitsPerPixel);
      // The caller's row length, not that of the new bitmap: 3 pixels of 24 bits take (72 + 15) /
      // 16 * 2 = 10 bytes.
      from.pitch = (int64_t(width) * from.bpp + 15) / 16 * 2;
      Surface to;
      SurfaceOf(*b, to);
      if (from.bpp == 16 || from.bpp == 24 || from.bpp == 32) CopyRows(from, 0, to, 0, height);
    }
  }
  return AddObject(std::move(b));
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (dc != 0 && !FindDC(dc)) return 0;
  if (width < 0 || height < 0) return 0;
  if (width == 0 || height == 0) return StockBitmap();
  auto b = NewDeviceBitmap(width, height, DCIsMono(dc));
  return b ? AddObject(std::move(b)) : 0;
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (!header) return 0;
  int width = header->biWidth;
  int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  HBITMAP result = CreateCompatibleBitmap(dc, width, height);
  if (!result) return 0;
  if ((init & CBM_INIT) && bits && info) {
    // If the pixels cannot be set, the new bitmap is deleted, so the caller gets either a filled
    // one or 0.
    if (SetDIBits(dc, result, 0, UINT(height), bits, info, usage) == 0) {
      DeleteObject(result);
      return 0;
    }
  }
  return result;
}

// Works in three ways: no bits and depth 0 describes the bitmap in the header, no bits with a
// depth gives colour table and image size, and bits given copies scan lines in the requested
// depth.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
  Bitmap* b = FindBitmap(bitmap);
  if (!b || !info || (dc != 0 && !FindDC(dc))) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  if (!bits) {
    if (h.biBitCount == 0) {
      h.biWidth = b->width;
      h.biHeight = b->dib ? b->headerHeight : b->height;
      h.biPlanes = 1;
      h.biBitCount = WORD(b->bpp);
      h.biCompression = b->dib ? b->compression : BI_RGB;
      h.biSizeImage = DWORD(b->stride * b->height);
      h.biClrUsed = 0;
      // Three 4-byte masks follow the header, so the caller's info needs room for them.
      if (b->compression == BI_BITFIELDS && b->dib) std::memcpy(info->bmiColors, b->masks, 12);
      return b->height;
    }
  }
  int bpp = h.biBitCount;
  if (!ValidDepth(bpp)) return 0;
  // The colour table of the answer: the bitmap's own at the same depth, else a default one.
  std::vector<RGBQUAD> table;
  if (bpp <= 8) {
    if (b->bpp == bpp && !b->mono)
      table = b->colors;
    else if (b->mono && bpp == 1)
      table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    else
      DefaultTable(bpp, table);
    // Padded with black to the full size for the depth, 16 entries at 4 bits, so that each
    // possible index has a colour.
    table.resize(size_t(1) << bpp, RGBQUAD{0, 0, 0, 0});
    if (usage == DIB_RGB_COLORS) std::copy(table.begin(), table.end(), info->bmiColors);
    h.biClrUsed = 0;
  }
  if (!bits) {
    int64_t stride = 0;
    DibStride(h.biWidth, bpp, stride);
    h.biSizeImage = DWORD(stride * (h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight));
    return b->height;
  }
  if (h.biWidth <= 0) return 0;  // rows narrower than the bitmap take its left part
  // A private copy of the header carries the table chosen above, so the conversion uses those
  // colours even when the caller's info was not given them.
  BITMAPINFO described;
  CopyDibInfo(info, DIB_RGB_COLORS, described);
  described.bmiHeader.biClrUsed = bpp <= 8 ? DWORD(table.size()) : 0;
  if (bpp <= 8) std::copy(table.begin(), table.end(), described.bmiColors);
  std::vector<RGBQUAD> scratch;
  Surface to, from;
  if (!SurfaceOfDib(bits, &described, DIB_RGB_COLORS, nullptr, scratch, to)) return 0;
  if (!SurfaceOf(*b, from)) return 0;
  int width = std::min(to.width, from.width);
  Surface fromCut = from, toCut = to;
  fromCut.width = toCut.width = width;
  // Scan lines count from the bottom for a bottom-up answer, from the top otherwise.
  int copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    // Summed in 64 bits so that a large start cannot wrap round; the loop ends at the shorter of
    // the two heights, and the result counts only lines copied.
    int64_t scan = int64_t(start) + i;
    if (scan >= from.height || scan >= to.height) break;
    int row = h.biHeight > 0 ? int(from.height - 1 - scan) : int(scan);
    int toRow = h.biHeight > 0 ? int(to.height - 1 - scan) : int(scan);
    CopyRows(fromCut, row, toCut, toRow, 1);
    ++copied;
  }
  return copied;
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
  Bitmap* b = FindBitmap(bitmap);
  if (!b || !bits || !info || b->stock) return 0;
  std::vector<RGBQUAD> table;
  Surface from, to;
  // The caller's bits need only hold `lines` rows: describe exactly those.
  if (!DibFitsBudget(info->bmiHeader)) return 0;
  BITMAPINFO part;
  CopyDibInfo(info, usage, part);
  int64_t fullHeight = info->bmiHeader.biHeight < 0 ? -int64_t(info->bmiHeader.biHeight)
                                                    : int64_t(info->bmiHeader.biHeight);
  // Also refuses a height of 0. Past this point the subtraction below stays positive, and lines
  // beyond the picture's end are cut off.
  if (start >= fullHeight) return 0;
  int64_t rows = std::min<int64_t>(lines, fullHeight - start);
  if (rows <= 0) return 0;
  // The sign is kept, so the shortened description has the same row order as the full picture.
  part.bmiHeader.biHeight = info->bmiHeader.biHeight < 0 ? -LONG(rows) : LONG(rows);
  if (!SurfaceOfDib(bits, &part, usage, FindDC(dc), table, from)) return 0;
  if (!SurfaceOf(*b, to)) return 0;
  int width = std::min(from.width, to.width);
  Surface fromCut = from, toCut = to;
  fromCut.width = toCut.width = width;
  // Mono conversions at this point use black for 0 and white for 1 of a monochrome bitmap.
  int copied = 0;
  for (int64_t i = 0; i < rows; ++i) {
    int64_t scan = int64_t(start) + i;  // scan line of the full picture
    // Bottom-up, with full height 10, start 4 and 3 lines: the first line is scan 4, which is row
    // 5 from the top, and comes from row 2 of the 3-row part, its lowest.
    int64_t row = info->bmiHeader.biHeight > 0 ? fullHeight - 1 - scan : scan;
    // A picture taller than the bitmap loses the rows below its bottom edge; they are skipped, not
    // counted, and the loop goes on because later scans may still fit.
    if (row < 0 || row >= to.height) continue;
    int fromRow = info->bmiHeader.biHeight > 0 ? int(rows - 1 - i) : int(i);
    CopyRows(fromCut, fromRow, toCut, int(row), 1);
    ++copied;
  }
  return copied;
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors) {
  DC* d = FindDC(dc);
  Bitmap* b = d ? FindBitmap(d->state.bitmap) : nullptr;
  if (!b || !b->dib || !colors || start >= b->colors.size()) return 0;
  // The start was checked above, so the subtraction cannot wrap: 16 colours, start 10 and count 20
  // give 6.
  UINT n = std::min<UINT>(count, UINT(b->colors.size()) - start);
  std::copy_n(b->colors.begin() + start, n, colors);
  return n;
}

UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors) {
  DC* d = FindDC(dc);
  Bitmap* b = d ? FindBitmap(d->state.bitmap) : nullptr;
  if (!b || !b->dib || !colors || start >= b->colors.size()) return 0;
  UINT n = std::min<UINT>(count, UINT(b->colors.size()) - start);
  // Replaces existing entries only and never lengthens the table. The pixels keep their indexes,
  // so the picture takes on the new colours without being redrawn.
  std::copy_n(colors, n, b->colors.begin() + start);
  return n;
}

LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits) {
  Bitmap* b = FindBitmap(bitmap);
  if (!b || count < 0) return 0;
  // Rows go out padded to 16 bits even if the bitmap's own stride is wider, so they are copied one
  // by one.
  int64_t rowBytes = (int64_t(b->width) * b->bpp + 15) / 16 * 2;
  int64_t total = rowBytes * b->height;
  // Without a buffer the answer is the size needed for all rows.
  if (!bits) return LONG(std::min<int64_t>(total, INT32_MAX));
  Surface s;
  if (!SurfaceOf(*b, s)) return 0;
  int64_t n = std::min<int64_t>(count, total);
  auto* out = static_cast<uint8_t*>(bits);
  int64_t done = 0;
  for (int y = 0; y < b->height && done < n; ++y) {
    // The last piece may end in the middle of a row when count is smaller than the whole.
    int64_t take = std::min(rowBytes, n - done);
    int64_t have = std::min<int64_t>(take, b->stride);
    std::memcpy(out + done, s.Row(y), size_t(have));
    // Bytes the stored row does not have are zeroed, so the caller's buffer is filled as far as
    // the returned count says.
    if (take > have) std::memset(out + done + have, 0, size_t(take - have));
    done += take;
  }
  return LONG(done);
}
