#include "System/Image/ImageFileCheck.h"

#include <IL/il.h>

#include <cstring>

namespace {
using ImageFileCheck::SHeader;

std::uint32_t BE16(const std::uint8_t* p)
{
	return (std::uint32_t(p[0]) << 8) | p[1];
}

std::uint32_t BE32(const std::uint8_t* p)
{
	return (BE16(p) << 16) | BE16(p + 2);
}

std::uint32_t LE16(const std::uint8_t* p)
{
	return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8);
}

std::uint32_t LE32(const std::uint8_t* p)
{
	return LE16(p) | (LE16(p + 2) << 16);
}

bool IsChunkLetter(std::uint8_t c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/// Walks the chunk chain with lengths checked and keeps IHDR, PLTE, tRNS, IDAT and
/// IEND; false when the chain is broken or a critical chunk is missing. The bytes are
/// copied only when a chunk goes: big textures rarely carry any. The decoder checks
/// the kept chunks' CRCs itself; the dropped ones it would mishandle it never sees.
bool CleanPNG(std::vector<std::uint8_t>& b, SHeader& h)
{
	std::vector<std::uint8_t> out;
	bool dropped = false;
	std::size_t pos = 8;
	bool header = false, data = false;
	while (pos + 12 <= b.size()) {
		const std::uint32_t len = BE32(&b[pos]);
		const std::uint8_t* type = &b[pos + 4];
		if (len > b.size() - pos - 12 || !IsChunkLetter(type[0]) || !IsChunkLetter(type[1]) ||
		    !IsChunkLetter(type[2]) || !IsChunkLetter(type[3]))
			return false;
		const std::string name(reinterpret_cast<const char*>(type), 4);
		if (!header && name != "IHDR")
			return false;
		if (name == "IHDR") {
			if (header || len != 13)
				return false;
			header = true;
			h.width = BE32(type + 4);
			h.height = BE32(type + 8);
		}
		data = data || name == "IDAT";
		const bool keep = name == "IHDR" || name == "PLTE" || name == "tRNS" || name == "IDAT" || name == "IEND";
		// an unknown critical chunk (upper-case first letter) cannot be skipped
		if (!keep && (type[0] & 0x20) == 0)
			return false;
		if (!keep && !dropped) {
			out.assign(b.begin(), b.begin() + std::ptrdiff_t(pos));
			dropped = true;
		}
		if (keep && dropped)
			out.insert(out.end(), b.begin() + std::ptrdiff_t(pos), b.begin() + std::ptrdiff_t(pos + 12 + len));
		pos += 12 + len;
		if (name == "IEND") {
			if (!data)
				return false;
			if (dropped)
				b.swap(out);
			else
				b.resize(pos);
			return true;
		}
	}
	return false;
}

/// Where the entropy-coded data that starts at pos ends: at the first marker, which
/// is a 0xFF not followed by a stuffed zero, a fill byte or a restart marker.
std::size_t EndOfScan(const std::vector<std::uint8_t>& b, std::size_t pos)
{
	for (; pos + 1 < b.size(); ++pos) {
		const std::uint8_t next = b[pos + 1];
		if (b[pos] == 0xFF && next != 0x00 && next != 0xFF && (next < 0xD0 || next > 0xD7))
			return pos;
	}
	return b.size();
}

bool IsFrameHeader(std::uint8_t marker)
{
	return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

/// Walks every marker segment as the decoder meets it, the scans' entropy-coded data
/// included, and takes the size from the first frame header. A segment that runs
/// past the end of the file is refused wherever it is: the library skips one by
/// refilling its input, which at the end of a file never ends. Before the frame
/// header only segments may follow each other; after it the decoder skips stray
/// bytes to the next marker, and a file that ends without its end marker is ended
/// by the decoder.
bool CheckJPEG(const std::vector<std::uint8_t>& b, SHeader& h)
{
	bool frame = false;
	std::size_t pos = 2;
	while (pos < b.size()) {
		if (b[pos] != 0xFF) {
			if (!frame)
				return false;
			++pos;
			continue;
		}
		if (pos + 1 == b.size())
			return frame;
		const std::uint8_t marker = b[pos + 1];
		if (marker == 0xFF) {
			pos += 1;
			continue;
		}
		if (marker == 0xD9)
			return frame;
		// no length follows a stuffed zero, the temporary marker, a restart or a repeated start
		if (frame && (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))) {
			pos += 2;
			continue;
		}
		if (pos + 4 > b.size())
			return false;
		const std::size_t length = BE16(&b[pos + 2]);
		if (length < 2 || length > b.size() - pos - 2)
			return false;
		if (!frame && marker == 0xDA)
			return false;
		if (!frame && IsFrameHeader(marker)) {
			if (length < 8)
				return false;
			h.height = BE16(&b[pos + 5]);
			h.width = BE16(&b[pos + 7]);
			frame = true;
		}
		pos += 2 + length;
		if (marker == 0xDA)
			pos = EndOfScan(b, pos);
	}
	return frame;
}

/// Uncompressed and bit-field BMPs whose palette and rows lie inside the file.
bool CheckBMP(const std::vector<std::uint8_t>& b, SHeader& h)
{
	if (b.size() < 26)
		return false;
	const std::uint64_t offBits = LE32(&b[10]);
	const std::uint64_t infoSize = LE32(&b[14]);
	std::uint64_t bpp = 0, compression = 0, colours = 0;
	if (infoSize == 12) {
		h.width = LE16(&b[18]);
		h.height = LE16(&b[20]);
		bpp = LE16(&b[24]);
	} else if (infoSize >= 40 && b.size() >= 54) {
		std::int32_t w = 0, hh = 0;
		std::memcpy(&w, &b[18], 4);
		std::memcpy(&hh, &b[22], 4);
		if (w <= 0 || hh == 0 || hh == INT32_MIN)
			return false;
		h.width = std::uint64_t(w);
		h.height = std::uint64_t(hh < 0 ? -std::int64_t(hh) : hh);
		bpp = LE16(&b[28]);
		compression = LE32(&b[30]);
		colours = LE32(&b[46]);
	} else {
		return false;
	}
	if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
		return false;
	// run-length files are refused: the library's decoder writes past its rows
	if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32)))
		return false;
	const std::uint64_t entrySize = (infoSize == 12) ? 3 : 4;
	const std::uint64_t paletteEntries = (bpp <= 8) ? ((colours == 0) ? (std::uint64_t(1) << bpp) : colours) : 0;
	if (paletteEntries > 256 || 14 + infoSize + paletteEntries * entrySize > offBits || offBits > b.size())
		return false;
	if (h.width > 65536 || h.height > 65536)
		return false;
	const std::uint64_t rowBytes = ((h.width * bpp + 31) / 32) * 4;
	return rowBytes * h.height <= b.size() - offBits;
}

/// Whether the run-length packets from pos on cover the image's pixels inside the file.
bool RunsCoverImage(const std::vector<std::uint8_t>& b, std::uint64_t pos, std::uint64_t pixels,
                    std::uint64_t pixelBytes)
{
	for (std::uint64_t covered = 0; covered < pixels;) {
		if (pos >= b.size())
			return false;
		const std::uint64_t count = (b[pos] & 0x7Fu) + 1u;
		const std::uint64_t bytes = (b[pos] & 0x80u) != 0 ? pixelBytes : count * pixelBytes;
		if (bytes > b.size() - pos - 1)
			return false;
		pos += 1 + bytes;
		covered += count;
	}
	return true;
}

bool CheckTGA(const std::vector<std::uint8_t>& b, SHeader& h)
{
	if (b.size() < 18)
		return false;
	const std::uint64_t idLength = b[0];
	const std::uint8_t mapType = b[1];
	const std::uint8_t imageType = b[2];
	const std::uint64_t mapLength = LE16(&b[5]);
	const std::uint8_t mapEntryBits = b[7];
	const std::uint8_t depth = b[16];
	const bool mapped = imageType == 1 || imageType == 9;
	const bool known = mapped || imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
	if (!known || mapType > 1 || (mapped && (mapType != 1 || depth != 8 || mapLength == 0 || mapLength > 256)))
		return false;
	if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
		return false;
	if (mapType == 1 && mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
		return false;
	h.width = LE16(&b[12]);
	h.height = LE16(&b[14]);
	const std::uint64_t mapBytes = (mapType == 1) ? mapLength * ((mapEntryBits + 7u) / 8u) : 0;
	const std::uint64_t dataStart = 18 + idLength + mapBytes;
	if (dataStart > b.size())
		return false;
	// run-length data may be shorter than the image, never shorter than one packet per row
	const std::uint64_t pixelBytes = (depth + 7u) / 8u;
	const bool rle = imageType >= 9;
	const std::uint64_t least = rle ? h.height * (1 + pixelBytes) : h.width * h.height * pixelBytes;
	if (least > b.size() - dataStart)
		return false;
	// except for two bytes a pixel: when such runs end early, the library's image holds
	// fewer pixels than it reports, and copying them out reads past its block
	return !rle || pixelBytes != 2 || RunsCoverImage(b, dataStart, h.width * h.height, pixelBytes);
}
} // namespace

ImageFileCheck::SHeader ImageFileCheck::Inspect(std::vector<std::uint8_t>& bytes, const std::string& lowerExt)
{
	static constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	SHeader h;
	bool ok = false;
	unsigned int type = 0;
	if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0) {
		type = IL_PNG;
		ok = CleanPNG(bytes, h);
	} else if (bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
		type = IL_JPG;
		ok = CheckJPEG(bytes, h);
	} else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
		type = IL_BMP;
		ok = CheckBMP(bytes, h);
	} else if (lowerExt == "tga") {
		type = IL_TGA;
		ok = CheckTGA(bytes, h);
	}
	if (!ok || h.width == 0 || h.height == 0)
		return SHeader{};
	h.type = type;
	return h;
}
