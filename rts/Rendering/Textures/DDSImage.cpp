/*
 * Turns the bytes of a DDS file into surfaces and back. Load only fetches the file; LoadFromMemory
 * checks the header, sets format, components and type, then cuts the rest into one surface per
 * face and level. Encode walks the same layout the other way, and DecodeRGBA expands one surface
 * to RGBA8. SurfaceSize, Flip and DecodeRGBA all read the format member, so it has to be set
 * before any of them runs. Loading sets valid last, and each rejected input leaves the image
 * cleared.
 */
#include "Rendering/Textures/DDSImage.h"

#include "Rendering/GL/myGL.h"
#include "System/FileSystem/FileHandler.h"

#include <squish.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {
// UploadSurface passes these to glCompressedTexImage as they are, so they must stay equal to GL's
// S3TC format values.
constexpr std::uint32_t DXT1 = 0x83F1;
constexpr std::uint32_t DXT3 = 0x83F2;
constexpr std::uint32_t DXT5 = 0x83F3;

constexpr std::uint32_t FlagCaps = 0x1, FlagHeight = 0x2, FlagWidth = 0x4, FlagPitch = 0x8;
constexpr std::uint32_t FlagPixelFormat = 0x1000, FlagMipMapCount = 0x20000, FlagLinearSize = 0x80000;
constexpr std::uint32_t FlagDepth = 0x800000;
constexpr std::uint32_t PfAlphaPixels = 0x1, PfFourCC = 0x4, PfRGB = 0x40, PfLuminance = 0x20000;
constexpr std::uint32_t CapsComplex = 0x8, CapsTexture = 0x1000, CapsMipMap = 0x400000;
constexpr std::uint32_t Caps2Cubemap = 0x200, Caps2AllFaces = 0xFC00, Caps2Volume = 0x200000;
// Four bytes of magic, then the 124-byte header. The offsets used with hdr below count from after
// the magic.
constexpr std::size_t HeaderSize = 4 + 124;
/// Larger sides than any driver takes; keeps every size product far from overflow.
constexpr std::uint32_t MaxSide = 16384;
/// Bytes one file may decode to, as for every other image.
constexpr std::uint64_t MaxBytes = std::uint64_t(1) << 31;

// The first character lands in the lowest byte, matching ReadU32, so a code compares directly with
// four bytes read from a file.
constexpr std::uint32_t FourCC(char a, char b, char c, char d)
{
	return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8) |
	       (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}

// Assembled byte by byte, so neither the alignment of p nor the host's byte order matters.
std::uint32_t ReadU32(const std::uint8_t* p)
{
	return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void WriteU32(std::uint8_t* p, std::uint32_t v)
{
	for (int i = 0; i < 4; ++i)
		p[i] = std::uint8_t(v >> (8 * i));
}

bool IsDXT(std::uint32_t format)
{
	return format == DXT1 || format == DXT3 || format == DXT5;
}

// Whatever is not DXT1 or DXT3 falls through to DXT5, so callers test IsDXT first.
int SquishFlags(std::uint32_t format)
{
	return (format == DXT1) ? squish::kDxt1 : (format == DXT3) ? squish::kDxt3 : squish::kDxt5;
}

// Gives 0 for the block formats, which have no whole number of bytes per pixel; code that
// multiplies by this handles IsDXT beforehand.
int BytesPerPixel(std::uint32_t format)
{
	switch (format) {
	case GL_BGRA:
	case GL_RGBA:
		return 4;
	case GL_BGR:
	case GL_RGB:
		return 3;
	case GL_LUMINANCE:
		return 1;
	default:
		return 0;
	}
}

/// The pixel format of a header, or false for one we do not read.
bool ReadPixelFormat(const std::uint8_t* pf, std::uint32_t& outFormat, int& outComponents)
{
	const std::uint32_t flags = ReadU32(pf + 4);
	const std::uint32_t fourCC = ReadU32(pf + 8);
	const std::uint32_t bits = ReadU32(pf + 12);
	const std::uint32_t rMask = ReadU32(pf + 16);
	// A four-character code takes precedence: when the flag is set, the bit count and masks are
	// not consulted.
	if ((flags & PfFourCC) != 0) {
		if (fourCC == FourCC('D', 'X', 'T', '1')) {
			// Three components although the blocks may hold one-bit alpha; code that cares about
			// that alpha has to test the format as well.
			outFormat = DXT1;
			outComponents = 3;
		} else if (fourCC == FourCC('D', 'X', 'T', '3')) {
			outFormat = DXT3;
			outComponents = 4;
		} else if (fourCC == FourCC('D', 'X', 'T', '5')) {
			outFormat = DXT5;
			outComponents = 4;
		} else {
			return false;
		}
		return true;
	}
	if ((flags & PfRGB) != 0 && (bits == 32 || bits == 24)) {
		// The red mask alone decides the channel order: red in the third byte means BGR, in the
		// first byte RGB, and other layouts are refused.
		const bool bgr = (rMask == 0x00FF0000);
		if (!bgr && rMask != 0x000000FF)
			return false;
		if (bits == 32) {
			outFormat = bgr ? GL_BGRA : GL_RGBA;
			// Without the alpha flag the pixel still takes four bytes, but counts as three
			// components; DecodeRGBA then ignores the fourth byte and leaves the texel opaque.
			outComponents = ((flags & PfAlphaPixels) != 0) ? 4 : 3;
		} else {
			outFormat = bgr ? GL_BGR : GL_RGB;
			outComponents = 3;
		}
		return true;
	}
	if ((flags & PfLuminance) != 0 && bits == 8) {
		outFormat = GL_LUMINANCE;
		outComponents = 1;
		return true;
	}
	return false;
}

/// Block by block: the library's whole-image call runs on a thread team of its
/// own, which costs far more than it saves on texture-sized images.
void DecodeBlocks(std::uint8_t* rgba, int w, int h, const std::uint8_t* blocks, std::uint32_t format)
{
	const std::size_t blockBytes = (format == DXT1) ? 8 : 16;
	const int flags = SquishFlags(format);
	std::uint8_t texels[64];
	// The library always fills a full 4x4 tile, so edge tiles are clipped on copying. A 6x6 image
	// has 2x2 blocks, and the last one contributes only its first two columns and rows.
	for (int by = 0; by < h; by += 4) {
		for (int bx = 0; bx < w; bx += 4, blocks += blockBytes) {
			squish::Decompress(texels, blocks, flags);
			for (int y = 0; y < 4 && by + y < h; ++y) {
				for (int x = 0; x < 4 && bx + x < w; ++x)
					std::memcpy(rgba + (std::size_t(by + y) * std::size_t(w) + std::size_t(bx + x)) * 4,
					            texels + (y * 4 + x) * 4, 4);
			}
		}
	}
}

// Here rows is the number of real rows in the block. With two, only the first two index bytes swap
// and the padding rows stay put; with one, nothing changes. DXT3 and DXT5 blocks use this too, for
// their colour half.
void FlipDXT1Rows(std::uint8_t* block, int rows)
{
	// four bytes of 2-bit indices, one byte per row, after the two colours
	std::uint8_t* idx = block + 4;
	if (rows == 2)
		std::swap(idx[0], idx[1]);
	else if (rows == 3)
		std::swap(idx[0], idx[2]);
	else if (rows == 4) {
		std::swap(idx[0], idx[3]);
		std::swap(idx[1], idx[2]);
	}
}

void FlipDXT3Alpha(std::uint8_t* block, int rows)
{
	// four rows of 4-bit alphas, two bytes per row
	auto swapRows = [block](int a, int b) {
		std::swap(block[2 * a], block[2 * b]);
		std::swap(block[2 * a + 1], block[2 * b + 1]);
	};
	if (rows == 2)
		swapRows(0, 1);
	else if (rows == 3)
		swapRows(0, 2);
	else if (rows == 4) {
		swapRows(0, 3);
		swapRows(1, 2);
	}
}

void FlipDXT5Alpha(std::uint8_t* block, int rows)
{
	// 48 bits of 3-bit indices after the two end points, twelve bits per row
	std::uint64_t bits = 0;
	// Twelve-bit rows do not end on byte boundaries (row 1 starts in the middle of the second
	// index byte), so the six bytes are joined into one number, swapped as rows and split again.
	for (int i = 0; i < 6; ++i)
		bits |= std::uint64_t(block[2 + i]) << (8 * i);
	std::uint64_t row[4];
	for (int r = 0; r < 4; ++r)
		row[r] = (bits >> (12 * r)) & 0xFFF;
	if (rows == 2)
		std::swap(row[0], row[1]);
	else if (rows == 3)
		std::swap(row[0], row[2]);
	else if (rows == 4) {
		std::swap(row[0], row[3]);
		std::swap(row[1], row[2]);
	}
	bits = 0;
	for (int r = 0; r < 4; ++r)
		bits |= row[r] << (12 * r);
	for (int i = 0; i < 6; ++i)
		block[2 + i] = std::uint8_t(bits >> (8 * i));
}
} // namespace

bool CDDSImage::IsCompressed() const
{
	return IsDXT(format);
}

std::size_t CDDSImage::SurfaceSize(int w, int h, int d) const
{
	if (IsDXT(format)) {
		const std::size_t blockBytes = (format == DXT1) ? 8 : 16;
		// Sides round up to whole blocks: a 5x5 DXT1 surface takes 2 * 2 * 8 = 32 bytes, and a 1x1
		// level still takes a full block.
		return std::size_t((w + 3) / 4) * std::size_t((h + 3) / 4) * blockBytes * std::size_t(d);
	}
	return std::size_t(w) * std::size_t(h) * std::size_t(d) * std::size_t(BytesPerPixel(format));
}

void CDDSImage::Clear()
{
	format = 0;
	components = 0;
	type = TextureType::None;
	valid = false;
	images.clear();
}

bool CDDSImage::Load(const std::string& path, bool flip)
{
	// Cleared before the file is opened, so a missing or short file does not leave the previous
	// image behind.
	Clear();
	CFileHandler file(path, "rMmeb");
	if (!file.FileExists())
		return false;
	std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.FileSize()));
	if (file.Read(bytes.data(), file.FileSize()) != file.FileSize())
		return false;
	return LoadFromMemory(bytes.data(), bytes.size(), flip);
}

bool CDDSImage::LoadFromMemory(const std::uint8_t* data, std::size_t size, bool flip)
{
	Clear();
	if (data == nullptr || size < HeaderSize || ReadU32(data) != FourCC('D', 'D', 'S', ' '))
		return false;
	const std::uint8_t* hdr = data + 4;
	// The header states its own size and that of its pixel format block; both are fixed, so other
	// values mean this is not a layout we can index.
	if (ReadU32(hdr) != 124 || ReadU32(hdr + 72) != 32)
		return false;
	const std::uint32_t flags = ReadU32(hdr + 4);
	const std::uint32_t height = ReadU32(hdr + 8);
	const std::uint32_t width = ReadU32(hdr + 12);
	const std::uint32_t caps2 = ReadU32(hdr + 108);
	// The depth field counts only when both the volume capability and the depth flag are set;
	// otherwise it is ignored and the image is one slice deep.
	std::uint32_t depth = 1;
	if ((caps2 & Caps2Volume) != 0 && (flags & FlagDepth) != 0)
		depth = ReadU32(hdr + 20);
	// The upper limit also keeps the later casts to int in range.
	if (width == 0 || height == 0 || depth == 0 || width > MaxSide || height > MaxSide || depth > MaxSide)
		return false;
	if (!ReadPixelFormat(hdr + 72, format, components)) {
		Clear();
		return false;
	}

	// The longest possible chain down to 1x1x1: a largest side of 256 gives 9 levels, one of 5
	// gives 3 (5, 2, 1).
	const std::uint32_t chainLength = std::bit_width(std::max({width, height, depth}));
	std::uint32_t levels = 1;
	// A stated count of 0 becomes 1, and one longer than the chain is cut to it.
	if ((flags & FlagMipMapCount) != 0)
		levels = std::clamp<std::uint32_t>(ReadU32(hdr + 24), 1, chainLength);

	// The cube map flag wins over depth, and a volume only one slice deep is treated as Flat, so
	// UploadTexture3D will refuse it.
	type = ((caps2 & Caps2Cubemap) != 0) ? TextureType::Cubemap : (depth > 1) ? TextureType::Volume : TextureType::Flat;
	if (type == TextureType::Cubemap && (width != height || depth != 1)) {
		Clear();
		return false;
	}
	const int faces = (type == TextureType::Cubemap) ? 6 : 1;

	// The surfaces follow without gaps: the whole mip chain of the first face, then that of the
	// next.
	std::size_t pos = HeaderSize;
	std::uint64_t total = 0;
	for (int face = 0; face < faces; ++face) {
		Texture tex;
		int w = int(width), h = int(height), d = int(depth);
		for (std::uint32_t level = 0; level < levels; ++level) {
			Surface s;
			s.width = w;
			s.height = h;
			s.depth = d;
			const std::size_t n = SurfaceSize(w, h, d);
			total += n;
			// pos never exceeds size, so the subtraction cannot wrap, whereas pos + n compared
			// with size could. The check comes before the copy, so nothing is allocated for data
			// that is not there.
			if (n > size - pos || total > MaxBytes) {
				Clear();
				return false;
			}
			s.pixels.assign(data + pos, data + pos + n);
			pos += n;
			if (flip)
				Flip(s);
			// The base level is moved into the Surface part of the Texture, leaving its mipmaps
			// list alone.
			if (level == 0)
				static_cast<Surface&>(tex) = std::move(s);
			else
				tex.mipmaps.push_back(std::move(s));
			// Each side halves rounding down and stops at 1, so 6x1 goes to 3x1 and then 1x1.
			w = std::max(1, w / 2);
			h = std::max(1, h / 2);
			d = std::max(1, d / 2);
		}
		images.push_back(std::move(tex));
	}
	// a flipped cube map keeps its faces where they were: each is flipped on its own
	valid = true;
	return true;
}

void CDDSImage::Flip(Surface& s) const
{
	if (s.pixels.empty())
		return;
	if (!IsDXT(format)) {
		const std::size_t rowBytes = std::size_t(s.width) * std::size_t(BytesPerPixel(format));
		const std::size_t sliceBytes = rowBytes * std::size_t(s.height);
		std::vector<std::uint8_t> tmp(rowBytes);
		for (int z = 0; z < s.depth; ++z) {
			std::uint8_t* slice = s.pixels.data() + sliceBytes * std::size_t(z);
			// Rows trade places from the outside in; the middle row of an odd height stays. Slices
			// of a volume keep their order.
			for (int r = 0; r < s.height / 2; ++r) {
				std::uint8_t* a = slice + rowBytes * std::size_t(r);
				std::uint8_t* b = slice + rowBytes * std::size_t(s.height - 1 - r);
				std::memcpy(tmp.data(), a, rowBytes);
				std::memcpy(a, b, rowBytes);
				std::memcpy(b, tmp.data(), rowBytes);
			}
		}
		return;
	}
	const std::size_t blockBytes = (format == DXT1) ? 8 : 16;
	const int bx = (s.width + 3) / 4;
	const int by = (s.height + 3) / 4;
	const std::size_t rowBytes = std::size_t(bx) * blockBytes;
	const std::size_t sliceBytes = rowBytes * std::size_t(by);
	// Small levels are less than one block high: at a height of 2 only two rows of each block hold
	// image, and only those may be swapped.
	const int rowsInBlock = std::min(s.height, 4);
	for (int z = 0; z < s.depth; ++z) {
		std::uint8_t* slice = s.pixels.data() + sliceBytes * std::size_t(z);
		// Compressed data flips in two steps: first whole rows of blocks trade places, then the
		// texel rows inside each block are reversed.
		for (int r = 0; r < by / 2; ++r) {
			std::swap_ranges(slice + rowBytes * std::size_t(r), slice + rowBytes * std::size_t(r + 1),
			                 slice + rowBytes * std::size_t(by - 1 - r));
		}
		for (std::size_t b = 0; b < std::size_t(bx) * std::size_t(by); ++b) {
			std::uint8_t* block = slice + b * blockBytes;
			if (format == DXT1) {
				FlipDXT1Rows(block, rowsInBlock);
				continue;
			}
			if (format == DXT3)
				FlipDXT3Alpha(block, rowsInBlock);
			else
				FlipDXT5Alpha(block, rowsInBlock);
			// In DXT3 and DXT5 the first eight bytes are alpha and the last eight a colour block
			// laid out like DXT1.
			FlipDXT1Rows(block + 8, rowsInBlock);
		}
	}
}

bool CDDSImage::Encode(std::vector<std::uint8_t>& outBytes, bool flip) const
{
	if (!valid || images.empty())
		return false;
	// Zero filling covers the reserved header fields, which are never written below.
	outBytes.assign(HeaderSize, 0);
	// This points into outBytes, and appending pixels may reallocate it, so the header must be
	// complete before the first append.
	std::uint8_t* hdr = outBytes.data() + 4;
	WriteU32(outBytes.data(), FourCC('D', 'D', 'S', ' '));
	WriteU32(hdr, 124);
	const int levels = GetNumMipmaps() + 1;
	std::uint32_t flags = FlagCaps | FlagHeight | FlagWidth | FlagPixelFormat;
	flags |= IsDXT(format) ? FlagLinearSize : FlagPitch;
	if (levels > 1)
		flags |= FlagMipMapCount;
	if (type == TextureType::Volume)
		flags |= FlagDepth;
	WriteU32(hdr + 4, flags);
	WriteU32(hdr + 8, std::uint32_t(GetHeight()));
	WriteU32(hdr + 12, std::uint32_t(GetWidth()));
	// The field means different things by format: the bytes of one base-level slice for blocks,
	// the bytes of one row for plain pixels.
	const std::size_t pitch = IsDXT(format) ? SurfaceSize(GetWidth(), GetHeight(), 1)
	                                        : std::size_t(GetWidth()) * std::size_t(BytesPerPixel(format));
	WriteU32(hdr + 16, std::uint32_t(pitch));
	WriteU32(hdr + 20, (type == TextureType::Volume) ? std::uint32_t(GetDepth()) : 0);
	WriteU32(hdr + 24, (levels > 1) ? std::uint32_t(levels) : 0);

	std::uint8_t* pf = hdr + 72;
	WriteU32(pf, 32);
	if (IsDXT(format)) {
		WriteU32(pf + 4, PfFourCC);
		WriteU32(pf + 8, (format == DXT1)   ? FourCC('D', 'X', 'T', '1')
		                 : (format == DXT3) ? FourCC('D', 'X', 'T', '3')
		                                    : FourCC('D', 'X', 'T', '5'));
	} else if (format == GL_LUMINANCE) {
		WriteU32(pf + 4, PfLuminance);
		WriteU32(pf + 12, 8);
		WriteU32(pf + 16, 0xFF);
	} else {
		// The masks and the alpha flag mirror what ReadPixelFormat looks for, so an encoded image
		// loads with the same format and component count.
		const bool bgr = (format == GL_BGRA || format == GL_BGR);
		const bool four = (BytesPerPixel(format) == 4);
		WriteU32(pf + 4, PfRGB | ((four && components == 4) ? PfAlphaPixels : 0));
		WriteU32(pf + 12, four ? 32 : 24);
		WriteU32(pf + 16, bgr ? 0x00FF0000 : 0x000000FF);
		WriteU32(pf + 20, 0x0000FF00);
		WriteU32(pf + 24, bgr ? 0x000000FF : 0x00FF0000);
		WriteU32(pf + 28, (four && components == 4) ? 0xFF000000 : 0);
	}
	const bool complex = levels > 1 || type != TextureType::Flat;
	WriteU32(hdr + 104, CapsTexture | (complex ? CapsComplex : 0) | ((levels > 1) ? CapsMipMap : 0));
	WriteU32(hdr + 108, (type == TextureType::Cubemap)  ? (Caps2Cubemap | Caps2AllFaces)
	                    : (type == TextureType::Volume) ? Caps2Volume
	                                                    : 0);

	auto append = [&](const Surface& s) {
		if (!flip) {
			outBytes.insert(outBytes.end(), s.pixels.begin(), s.pixels.end());
			return;
		}
		// Flip works in place and this method is const, so the flip is done on a copy.
		Surface copy = s;
		Flip(copy);
		outBytes.insert(outBytes.end(), copy.pixels.begin(), copy.pixels.end());
	};
	// Base level, then its mips, image after image: the order in which LoadFromMemory reads them.
	for (const Texture& tex : images) {
		append(tex);
		for (const Surface& mip : tex.mipmaps)
			append(mip);
	}
	return true;
}

std::vector<std::uint8_t> CDDSImage::DecodeRGBA(const Surface& s) const
{
	const std::size_t texels = std::size_t(s.width) * std::size_t(s.height) * std::size_t(s.depth);
	// Filling with 255 supplies the alpha for every plain format that has none to copy.
	std::vector<std::uint8_t> rgba(texels * 4, 255);
	// The loops below trust the dimensions, so pixels of another length are refused here;
	// UploadSurface takes the empty result as failure.
	if (s.pixels.size() != SurfaceSize(s.width, s.height, s.depth))
		return {};
	if (IsDXT(format)) {
		const std::size_t sliceIn = SurfaceSize(s.width, s.height, 1);
		const std::size_t sliceOut = std::size_t(s.width) * std::size_t(s.height) * 4;
		// Block formats compress each slice separately, so a volume is decoded slice by slice with
		// its own input and output strides.
		for (int z = 0; z < s.depth; ++z)
			DecodeBlocks(rgba.data() + sliceOut * std::size_t(z), s.width, s.height,
			             s.pixels.data() + sliceIn * std::size_t(z), format);
		return rgba;
	}
	const int bpp = BytesPerPixel(format);
	const bool bgr = (format == GL_BGRA || format == GL_BGR);
	for (std::size_t i = 0; i < texels; ++i) {
		const std::uint8_t* in = s.pixels.data() + i * std::size_t(bpp);
		std::uint8_t* out = rgba.data() + i * 4;
		if (bpp == 1) {
			// Luminance is repeated in red, green and blue.
			out[0] = out[1] = out[2] = in[0];
			continue;
		}
		out[0] = bgr ? in[2] : in[0];
		out[1] = in[1];
		out[2] = bgr ? in[0] : in[2];
		if (bpp == 4 && components == 4)
			out[3] = in[3];
	}
	return rgba;
}

CDDSImage CDDSImage::FromSurfaces(std::uint32_t format, int components, TextureType type, std::vector<Texture> images)
{
	CDDSImage img;
	img.format = format;
	img.components = components;
	img.type = type;
	img.images = std::move(images);
	// SurfaceSize depends on img.format, so the sizes are checked only after the fields are
	// filled. One surface of the wrong size makes the whole image invalid, though its surfaces are
	// kept.
	img.valid = !img.images.empty();
	for (const Texture& tex : img.images) {
		img.valid = img.valid && tex.pixels.size() == img.SurfaceSize(tex.width, tex.height, tex.depth);
		for (const Surface& mip : tex.mipmaps)
			img.valid = img.valid && mip.pixels.size() == img.SurfaceSize(mip.width, mip.height, mip.depth);
	}
	return img;
}
