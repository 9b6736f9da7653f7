#include "platform/framework/Jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/rtl/Math.h"
#include "platform/rtl/RtlConsts.h"

CORVATEL_CLASS_IMPL(TJPEGImage, TGraphic)

namespace {

// libjpeg reports fatal errors by calling error_exit, which must not return. Unwinding a
// C++ exception through libjpeg's C frames is not safe, so error_exit longjmps back to a
// setjmp taken in one of the plain functions below; those frames hold no object with a
// destructor, and the C++ caller turns their `false` into EJPEG.
struct JpegErrors {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool sawEnd;  // the source ran out and libjpeg went on with a made-up end marker
};

void ErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  longjmp(errors->jump, 1);
}

// Warnings about corrupt data are not fatal: the picture shows what could be decoded.
void EmitMessage(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) errors->sawEnd = true;
}

void OutputMessage(j_common_ptr) {}

// Each scan of a progressive file is a pass over the whole picture, so a small file of
// many empty scans would keep the decoder busy for minutes. Real files have a few dozen.
constexpr int kMaxScans = 1000;

void ProgressMonitor(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number <= kMaxScans) return;
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  snprintf(errors->message, sizeof errors->message, "JPEG file has more than %d scans", kMaxScans);
  longjmp(errors->jump, 1);
}

struct Decompressor {
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  bool created;
};

struct HeaderInfo {
  JDIMENSION width;
  JDIMENSION height;
  int components;
  J_COLOR_SPACE colorSpace;
  bool progressive;
};

// --- Plain frames: the only places where libjpeg may longjmp to -------------------------

bool OpenAndReadHeader(Decompressor* d, const uint8_t* data, size_t size, HeaderInfo* header) {
  if (setjmp(d->errors.jump)) return false;
  jpeg_create_decompress(&d->info);  // clears everything but the error manager
  d->created = true;
  d->info.progress = &d->progress;
  d->info.mem->max_memory_to_use = static_cast<long>(PictureMemoryBudget());
  jpeg_mem_src(&d->info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d->info, TRUE);
  header->width = d->info.image_width;
  header->height = d->info.image_height;
  header->components = d->info.num_components;
  header->colorSpace = d->info.jpeg_color_space;
  header->progressive = jpeg_has_multiple_scans(&d->info) != 0;
  return true;
}

bool ChooseOutput(Decompressor* d, int scale, J_COLOR_SPACE outSpace, JDIMENSION* width,
                  JDIMENSION* height) {
  if (setjmp(d->errors.jump)) return false;
  d->info.scale_num = 1;
  d->info.scale_denom = static_cast<unsigned>(scale);
  d->info.out_color_space = outSpace;
  jpeg_calc_output_dimensions(&d->info);
  *width = d->info.output_width;
  *height = d->info.output_height;
  return true;
}

// Inverted (Adobe) CMYK stores 255 - ink; plain CMYK stores the ink.
void CmykRowToBgr(const JSAMPLE* cmyk, uint8_t* bgr, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    bgr[0] = static_cast<uint8_t>((y * k + 127) / 255);
    bgr[1] = static_cast<uint8_t>((m * k + 127) / 255);
    bgr[2] = static_cast<uint8_t>((c * k + 127) / 255);
  }
}

// Rows that the data did not reach are filled with mid-grey rather than decoded from
// nothing.
bool DecodeRows(Decompressor* d, uint8_t** rows, JSAMPLE* cmykRow) {
  if (setjmp(d->errors.jump)) return false;
  jpeg_start_decompress(&d->info);
  const bool cmyk = d->info.out_color_space == JCS_CMYK;
  const bool inverted = d->info.saw_Adobe_marker != 0;
  const bool endBeforeRows = d->errors.sawEnd;
  const JDIMENSION width = d->info.output_width;
  while (d->info.output_scanline < d->info.output_height) {
    if (d->errors.sawEnd && !endBeforeRows) {
      for (JDIMENSION y = d->info.output_scanline; y < d->info.output_height; ++y)
        memset(rows[y], 0x80, static_cast<size_t>(width) * 3);
      break;
    }
    const JDIMENSION y = d->info.output_scanline;
    JSAMPROW target = cmyk ? cmykRow : rows[y];
    if (jpeg_read_scanlines(&d->info, &target, 1) != 1) break;
    if (cmyk) CmykRowToBgr(cmykRow, rows[y], width, inverted);
  }
  jpeg_abort_decompress(&d->info);  // trailing data after the picture is of no interest
  return true;
}

// --- C++ side --------------------------------------------------------------------------

class DecompressorHandle {
 public:
  DecompressorHandle() : d_(new Decompressor{}) {
    d_->info.err = jpeg_std_error(&d_->errors.pub);
    d_->errors.pub.error_exit = ErrorExit;
    d_->errors.pub.emit_message = EmitMessage;
    d_->errors.pub.output_message = OutputMessage;
    d_->progress.progress_monitor = ProgressMonitor;
  }
  ~DecompressorHandle() {
    if (d_->created) jpeg_destroy_decompress(&d_->info);
  }
  DecompressorHandle(const DecompressorHandle&) = delete;
  DecompressorHandle& operator=(const DecompressorHandle&) = delete;
  Decompressor* get() { return d_.get(); }
  [[noreturn]] void Fail() { throw EJPEG(d_->errors.message); }

 private:
  std::unique_ptr<Decompressor> d_;
};

J_COLOR_SPACE OutputSpaceFor(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      return JCS_EXT_BGR;  // straight into the rows of a 24-bit bitmap
    case JCS_CMYK:
    case JCS_YCCK:
      return JCS_CMYK;
    default:
      return JCS_UNKNOWN;
  }
}

}  // namespace

int JpegScaleFor(int32_t width, int32_t height, int32_t destW, int32_t destH) {
  for (int scale : {8, 4, 2}) {
    const int64_t w = (int64_t(width) + scale - 1) / scale;
    const int64_t h = (int64_t(height) + scale - 1) / scale;
    if (destW <= w && destH <= h) return scale;
  }
  return 1;
}

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Clear() {
  data_.clear();
  width_ = height_ = components_ = 0;
  progressive_ = failed_ = false;
  bitmap_.reset();
  scale_ = 0;
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  Clear();
  const int64_t size = stream.Size() - stream.Position();
  if (size > PictureMemoryBudget()) throw EJPEG(SOutOfMemory);
  std::vector<uint8_t> data(static_cast<size_t>(size > 0 ? size : 0));
  stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));

  DecompressorHandle d;
  HeaderInfo header{};
  if (!OpenAndReadHeader(d.get(), data.data(), data.size(), &header)) d.Fail();
  if (OutputSpaceFor(header.colorSpace) == JCS_UNKNOWN) throw EJPEG(SInvalidImage);
  // The full-size decoded bitmap must fit the budget, as any picture's must.
  int64_t imageBytes = 0;
  if (header.width > INT32_MAX || header.height > INT32_MAX ||
      !CheckedPictureBytes(header.width, header.height, 24, imageBytes))
    throw EJPEG(SOutOfMemory);

  data_ = std::move(data);
  width_ = static_cast<int32_t>(header.width);
  height_ = static_cast<int32_t>(header.height);
  components_ = header.components;
  progressive_ = header.progressive;
  Changed(this);
}

void TJPEGImage::Decode(int scale) {
  bitmap_.reset();
  scale_ = 0;
  DecompressorHandle d;
  HeaderInfo header{};
  if (!OpenAndReadHeader(d.get(), data_.data(), data_.size(), &header)) d.Fail();
  JDIMENSION width = 0, height = 0;
  if (!ChooseOutput(d.get(), scale, OutputSpaceFor(header.colorSpace), &width, &height)) d.Fail();

  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
  std::vector<uint8_t*> rows(height);
  for (JDIMENSION y = 0; y < height; ++y)
    rows[y] = static_cast<uint8_t*>(bitmap->ScanLine(static_cast<int32_t>(y)));
  std::vector<JSAMPLE> cmykRow(OutputSpaceFor(header.colorSpace) == JCS_CMYK ? size_t(width) * 4 : 0);
  if (!DecodeRows(d.get(), rows.data(), cmykRow.data())) d.Fail();
  bitmap_ = std::move(bitmap);
  scale_ = scale;
}

TBitmap* TJPEGImage::DecodedBitmap(int scale) {
  if (Empty() || failed_) return nullptr;
  if (bitmap_ && scale_ == scale) return bitmap_.get();
  try {
    Decode(scale);
  } catch (...) {
    failed_ = true;
    bitmap_.reset();
    scale_ = 0;
    throw;
  }
  return bitmap_.get();
}

void TJPEGImage::Draw(TCanvas* canvas, const RECT& rect) {
  const int64_t destW = std::llabs(int64_t(rect.right) - rect.left);
  const int64_t destH = std::llabs(int64_t(rect.bottom) - rect.top);
  if (!canvas || Empty() || failed_ || destW == 0 || destH == 0) return;
  const int scale = JpegScaleFor(width_, height_, static_cast<int32_t>(std::min<int64_t>(destW, INT32_MAX)),
                                 static_cast<int32_t>(std::min<int64_t>(destH, INT32_MAX)));
  if (TBitmap* bitmap = DecodedBitmap(scale)) canvas->StretchDraw(rect, bitmap);
}

void TJPEGImage::Assign(TPersistent* source) {
  if (!source) {
    Clear();
    Changed(this);
    return;
  }
  if (auto* jpeg = As<TJPEGImage>(source)) {
    if (jpeg == this) return;
    Clear();
    data_ = jpeg->data_;
    width_ = jpeg->width_;
    height_ = jpeg->height_;
    components_ = jpeg->components_;
    progressive_ = jpeg->progressive_;
    failed_ = jpeg->failed_;  // the same bytes would fail the same way
    Changed(this);
    return;
  }
  TGraphic::Assign(source);
}

void TJPEGImage::SaveToStream(TStream& stream) {
  if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TJPEGImage::LoadFromClipboardFormat(WORD, HANDLE, HPALETTE) {
  throw EInvalidGraphic(SInvalidImage);  // the clipboard has no JPEG format
}

void TJPEGImage::SaveToClipboardFormat(WORD& format, HANDLE& data, HPALETTE& palette) {
  format = 0;
  data = 0;
  palette = 0;
}

void JpegInitialization() {
  TPicture::RegisterFileFormat("jpeg", "Fichier image JPEG", TJPEGImage::StaticClass());
  TPicture::RegisterFileFormat("jpg", "Fichier image JPEG", TJPEGImage::StaticClass());
}

void JpegFinalization() { TPicture::UnregisterGraphicClass(TJPEGImage::StaticClass()); }
