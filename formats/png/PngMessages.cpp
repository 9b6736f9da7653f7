/*
 * Supplies the wording for the codec's errors: fixed strings that callers hand to
 * TPngPicture::Fail along with an exception type, and a function that words a zlib result code.
 * Including the header matters for linkage, because a const pointer at namespace scope is local to
 * its source file unless an extern declaration comes first. The strings are constant-initialised,
 * so they are usable even during static start-up.
 */
#include "formats/png/PngMessages.h"

namespace PngMessages {

// The texts are the codec's own, spelling included: reports and users' searches match
// them byte for byte.
const char* const InvalidCrcText =
    "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces "
    "of data (crc error)";
// TPngPicture::LoadFromStream also raises this for a second IHDR chunk, however well formed that
// chunk is.
const char* const InvalidIhdrText =
    "The \"Portable Network Graphics\" image could not be loaded because one of its main piece "
    "of data (ihdr) might be corrupted";
const char* const MissingMultipleIdatText =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
// Ends in a space because the text from ZlibResultText follows it directly.
const char* const ZlibErrorText =
    "Could not decompress the image because it contains invalid compressed data.\r\n"
    " Description: ";
// Shared by two chunks: a PLTE whose length is not a multiple of 3 or exceeds 256 entries, and a
// tRNS longer than 256 bytes.
const char* const InvalidPaletteText =
    "The \"Portable Network Graphics\" image contains an invalid palette.";
const char* const InvalidFileHeaderText =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it "
    "contains an invalid header. This file may be corruped, try obtaining it again.";
const char* const IhdrNotFirstText =
    "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
    "(IHDR chunk is not the first)";
const char* const SizeExceedsText =
    "This \"Portable Network Graphics\" image is not supported because either it's width or "
    "height exceeds the maximum size, which is 65535 pixels length.";
const char* const UnknownPaletteEntryText = "There is no such palette entry.";
const char* const UnknownCriticalChunkText =
    "This \"Portable Network Graphics\" image contains an unknown critical part which could "
    "not be decoded.";
const char* const UnknownCompressionText =
    "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme "
    "which could not be decoded.";
const char* const UnknownInterlaceText =
    "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not "
    "be decoded.";
const char* const NoImageDataText = "This \"Portable Network Graphics\" image contains no data.";
const char* const HeaderNotPresentText =
    "This operation is not valid because the current image contains no valid header.";
// Covers a chunk length above kMaxChunkLength as well as a file that stops short.
const char* const UnexpectedEndText =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an "
    "unexpected end of the file.";
const char* const CannotAssignChunkText = "The chunks must be compatible to be assigned.";
const char* const OutOfMemoryText =
    "Some operation could not be performed because the system is out of resources. Close some "
    "windows and try again.";
const char* const InvalidNewSizeText = "The new size provided for image resizing is invalid.";

std::string ZlibResultText(int code) {
  // Entries run in ascending code order from -6 without gaps, since the lookup depends on
  // position.
  static const char* const texts[] = {"incompatible version (-6)", "buffer error (-5)",
                                      "insufficient memory (-4)",  "data error (-3)",
                                      "stream error (-2)",         "file error (-1)",
                                      "(0)",                       "stream end (1)",
                                      "need dictionary (2)"};
  // Adding 6 maps the lowest code to slot 0: -3 gives slot 3, "data error (-3)", and 2 gives slot
  // 8, the last.
  if (code >= -6 && code <= 2) return texts[code + 6];
  return "(" + std::to_string(code) + ")";
}

}  // namespace PngMessages
