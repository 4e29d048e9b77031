// The checks an image file passes before the image library decodes it: the
// library's decoders trust their headers (sizes, offsets, counts) and crash,
// hang or exhaust memory on damaged files, so only formats whose structure is
// checked here reach it. Stateless; any thread. Unsynced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ImageFileCheck {
struct SHeader {
	/// The image library's type to decode with; 0 refuses the file.
	unsigned int type = 0;
	std::uint64_t width = 0;
	std::uint64_t height = 0;
};

/// The format (PNG, JPEG and BMP by signature, TGA by the lower-cased extension
/// "tga") and the declared size of a file whose structure holds together. A PNG's
/// bytes are rewritten to its critical chunks and transparency, whose text and
/// other side chunks the library mishandles.
SHeader Inspect(std::vector<std::uint8_t>& bytes, const std::string& lowerExt);
} // namespace ImageFileCheck
