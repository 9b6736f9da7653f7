#pragma once
// Internal to the metafile class: the device state that EMF and WMF records drive, and the
// drawing primitives they share. Coordinates are mapped here (logical -> destination
// pixels) so that GDI only ever sees pixel coordinates.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/RtlConsts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/winapi/WinGdi.h"

namespace metafile {

[[noreturn]] inline void Invalid() { throw EInvalidGraphic(SInvalidMetafile); }

// A bounded little-endian reader over one record (or the whole file).
class Reader {
 public:
  Reader() = default;
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Size() const { return size_; }
  const uint8_t* Data() const { return data_; }
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
  void Need(size_t offset, size_t count) const {
    if (!Has(offset, count)) Invalid();
  }
  uint8_t U8(size_t at) const { Need(at, 1); return data_[at]; }
  uint16_t U16(size_t at) const { Need(at, 2); return uint16_t(data_[at] | data_[at + 1] << 8); }
  int16_t S16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(size_t at) const {
    Need(at, 4);
    return uint32_t(data_[at]) | uint32_t(data_[at + 1]) << 8 | uint32_t(data_[at + 2]) << 16 |
           uint32_t(data_[at + 3]) << 24;
  }
  int32_t S32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  float F32(size_t at) const {
    const uint32_t bits = U32(at);
    float f;
    memcpy(&f, &bits, 4);
    return f;
  }
  // `count` items of `itemSize` bytes at `offset` must be there; 64-bit safe.
  void NeedItems(size_t offset, uint64_t count, size_t itemSize) const {
    if (offset > size_ || count > (size_ - offset) / itemSize) Invalid();
  }
  Reader Sub(size_t offset, size_t count) const {
    Need(offset, count);
    return Reader(data_ + offset, count);
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

struct PointF {
  double x = 0, y = 0;
};
// x' = x·m11 + y·m21 + dx, y' = x·m12 + y·m22 + dy
struct Xform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  PointF Apply(PointF p) const { return {p.x * m11 + p.y * m21 + dx, p.x * m12 + p.y * m22 + dy}; }
  // `first` applied, then `then`.
  static Xform Compose(const Xform& first, const Xform& then);
};

struct LogPen {
  UINT style = PS_SOLID;
  double width = 0;  // logical units; 0 = one pixel
  bool cosmetic = true;
  COLORREF color = 0;
};
struct LogBrush {
  UINT style = BS_SOLID;
  COLORREF color = 0xFFFFFF;
  int hatch = 0;
  HBITMAP pattern = 0;  // owned by the object table entry
};
struct LogFont {
  int32_t height = 0, width = 0, escapement = 0, weight = FW_NORMAL;
  bool italic = false, underline = false, strikeOut = false;
  uint8_t charset = DEFAULT_CHARSET;
  std::string face;
};

struct Object {
  enum Kind { kNone, kPen, kBrush, kFont, kOther } kind = kNone;
  LogPen pen;
  LogBrush brush;
  LogFont font;
};

struct Figure {
  std::vector<PointF> points;  // destination pixels
  bool closed = false;
};

constexpr int MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4,
              MM_HIENGLISH = 5, MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8;
constexpr int ALTERNATE = 1, WINDING = 2;
constexpr UINT TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24;

// The state that records change and save/restore keeps.
struct DeviceState {
  int mapMode = MM_TEXT;
  PointF windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
  Xform world;
  LogPen pen;
  LogBrush brush;
  LogFont font;
  COLORREF textColor = 0, bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int fillMode = ALTERNATE;
  UINT textAlign = 0;
  bool clockwise = false;
  PointF position;  // logical
};

// Plays records onto a DC. dc 0 runs every check and draws nothing: the loader uses that
// to refuse damaged files before they are shown.
class Player {
 public:
  // `fit` maps the page space (after window/viewport and world transform) to
  // destination pixels. `pixelsPerMm` is the reference device's, for the metric modes.
  Player(HDC dc, const RECT& dest, const Xform& fit, PointF pixelsPerMm, size_t objectCount);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  DeviceState& State() { return state_; }
  // The page transform of the current state.
  Xform PageTransform() const;
  PointF ToDevice(PointF logical) const;
  // Pixels per logical unit along x and y, and for lengths in any direction.
  double ScaleX() const;
  double ScaleY() const;
  double ScaleLength() const;

  // Object table: EMF names slots, WMF takes the lowest free one.
  void Store(size_t index, Object object);
  size_t FirstFreeSlot();
  void Select(size_t index);
  void SelectStock(uint32_t stock);
  void Delete(size_t index);

  void SaveState();
  void RestoreState(int which);  // negative: relative to the latest save

  // Paths: while one is open, shapes go into it.
  void BeginPath();
  void EndPath() { pathOpen_ = false; }
  void AbortPath();
  void CloseFigure();
  void FillPath(bool fill, bool stroke);

  // Shapes in logical coordinates.
  void MoveTo(PointF p);
  void LineTo(PointF p);
  void Polyline(const std::vector<PointF>& points, bool fromCurrent, bool updateCurrent);
  void PolyBezier(const std::vector<PointF>& points, bool fromCurrent);
  void PolyPolygon(const std::vector<std::vector<PointF>>& polygons);
  void PolyPolyline(const std::vector<std::vector<PointF>>& lines);
  void Rectangle(double l, double t, double r, double b);
  void RoundRect(double l, double t, double r, double b, double w, double h);
  void Ellipse(double l, double t, double r, double b);
  enum ArcKind { kArc, kChord, kPie, kArcTo };
  void Arc(ArcKind kind, double l, double t, double r, double b, PointF start, PointF end);
  void AngleArc(PointF centre, double radius, double startDeg, double sweepDeg);
  void SetPixel(PointF p, COLORREF color);
  void Text(PointF reference, const std::string& utf8, UINT options, const RECT* logicalRect,
            const std::vector<double>& advances);
  // A bitmap of the file (header + colour table in `info`, rows in `bits`) into a logical
  // rectangle. `info` and `bits` are checked against the record here.
  void StretchBits(double x, double y, double w, double h, int sx, int sy, int sw, int sh,
                   const Reader& info, const Reader& bits, UINT usage, DWORD rop);
  // A blit with no source: the brush over a logical rectangle.
  void PatBlt(double x, double y, double w, double h, DWORD rop);

  void IntersectClip(double l, double t, double r, double b);
  void ExcludeClip(double l, double t, double r, double b);
  // A page-space rectangle (the reference device's pixels). `reset` first goes back to
  // the destination's clip; with `reset` and no rectangle that is all.
  void ClipPageRect(const RECT* pageRect, bool reset);

  void SetTextColor(COLORREF c);
  void SetBkColor(COLORREF c);
  void SetBkMode(int mode);
  void SetRop2(int rop);

  // A pattern brush from a DIB in the file; 0 when it cannot be made.
  HBITMAP MakePattern(const Reader& info, const Reader& bits, UINT usage);

 private:
  std::vector<PointF> MapAll(const std::vector<PointF>& logical) const;
  std::vector<PointF> EllipsePoints(double l, double t, double r, double b) const;
  std::vector<PointF> ArcPoints(double l, double t, double r, double b, PointF start,
                                PointF end) const;
  void Emit(std::vector<Figure> figures, bool fill, bool stroke);
  // A closed box shape: filled over its outline, stroked just inside it (into a path as is).
  void EmitBox(Figure f);
  void Fill(const std::vector<Figure>& figures);
  void Stroke(const std::vector<Figure>& figures);
  void ReleaseObject(Object& object);

  HDC dc_;
  RECT dest_;
  Xform fit_;
  PointF pixelsPerMm_;
  DeviceState state_;
  std::vector<DeviceState> saved_;
  std::vector<Object> objects_;
  size_t freeHint_ = 0;  // the lowest slot that may be free
  bool pathOpen_ = false;
  std::vector<Figure> path_;
  int baseSave_ = 0;
};

// Splits a packed DIB (header, colour table, rows) as records carry it.
void SplitPackedDib(const Reader& dib, Reader& info, Reader& bits);

std::string Utf16ToUtf8(const Reader& r, size_t offset, size_t chars);
std::string AnsiToUtf8(const Reader& r, size_t offset, size_t chars);

// Record walkers; each raises EInvalidGraphic for damaged data.
struct EmfHeader {
  RECT bounds, frame;  // frame in 0.01 mm
  uint32_t bytes = 0;
  uint16_t handles = 0;
  SIZE device, millimeters;
};
bool LooksLikeEmf(const uint8_t* data, size_t size);
EmfHeader ReadEmfHeader(const Reader& file);
void PlayEmf(const Reader& file, const EmfHeader& header, HDC dc, const RECT& dest);

struct WmfInfo {
  bool placeable = false;
  RECT box{};        // placeable bounding box, logical units
  uint16_t unitsPerInch = 0;
  size_t recordsAt = 0;  // offset of the standard header
  uint16_t objects = 0;
  bool hasWindowExt = false;
  PointF windowOrg, windowExt;  // the first ones the records set
};
bool LooksLikeWmf(const uint8_t* data, size_t size);
WmfInfo ReadWmfInfo(const Reader& file);
void PlayWmf(const Reader& file, const WmfInfo& info, HDC dc, const RECT& dest);

}  // namespace metafile
