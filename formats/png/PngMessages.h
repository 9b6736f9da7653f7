#pragma once
// The English messages of the PNG codec's errors.

#include <string>

namespace PngMessages {

extern const char* const InvalidCrcText;
extern const char* const InvalidIhdrText;
extern const char* const MissingMultipleIdatText;
extern const char* const ZlibErrorText;
extern const char* const InvalidPaletteText;
extern const char* const InvalidFileHeaderText;
extern const char* const IhdrNotFirstText;
extern const char* const SizeExceedsText;
extern const char* const UnknownPaletteEntryText;
extern const char* const UnknownCriticalChunkText;
extern const char* const UnknownCompressionText;
extern const char* const UnknownInterlaceText;
extern const char* const NoImageDataText;
extern const char* const HeaderNotPresentText;
extern const char* const UnexpectedEndText;
extern const char* const CannotAssignChunkText;
extern const char* const OutOfMemoryText;
extern const char* const InvalidNewSizeText;

// The text shown after ZlibErrorText for a zlib result code (-6 to 2); the bare code in
// brackets for any other.
std::string ZlibResultText(int code);

}  // namespace PngMessages
