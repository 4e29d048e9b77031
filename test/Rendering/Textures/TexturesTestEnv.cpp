/*
 * Makes and reads the image files the texture tests use. WriteImageFile and DecodeImageFile go
 * through DevIL, whose settings and bound image are global, so both hold the pool's mutex and need
 * a pool to be installed. PalettedPNG instead builds a PNG chunk by chunk.
 */
#include "TexturesTestEnv.h"

#include "TestTempDir.h"

#include <IL/il.h>
#include <zlib.h>

#include <mutex>

bool WriteImageFile(const std::string& path, unsigned ilType, int w, int h, int ch, unsigned ilFormat,
                    const std::vector<std::uint8_t>& pixels)
{
	std::vector<std::uint8_t> bytes;
	{
		std::scoped_lock lock(ITexMemPool::texMemPool->poolMutex);
		ILuint id = 0;
		ilGenImages(1, &id);
		ilBindImage(id);
		ilEnable(IL_ORIGIN_SET);
		ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
		bool ok = ilTexImage(ILuint(w), ILuint(h), 1, ILubyte(ch), ilFormat, IL_UNSIGNED_BYTE,
		                     const_cast<std::uint8_t*>(pixels.data())) == IL_TRUE;
		if (ok)
			ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
		// Called without a buffer, ilSaveL returns the size it needs; the second call then writes
		// the bytes.
		const ILuint size = ok ? ilSaveL(ilType, nullptr, 0) : 0;
		bytes.resize(size);
		ok = size > 0 && ilSaveL(ilType, bytes.data(), size) == size;
		ilDisable(IL_ORIGIN_SET);
		// Done before the failure return, so the image is released on both paths.
		ilDeleteImages(1, &id);
		if (!ok)
			return false;
	}
	WriteFileText(path, std::string(bytes.begin(), bytes.end()));
	return true;
}

// Returns RGBA pixels with the top row first, or an empty vector on failure, in which case the
// output arguments stay unchanged.
std::vector<std::uint8_t> DecodeImageFile(const std::string& path, int& outW, int& outH, int& outChannels)
{
	const std::string bytes = ReadFileText(path);
	std::scoped_lock lock(ITexMemPool::texMemPool->poolMutex);
	ILuint id = 0;
	ilGenImages(1, &id);
	ilBindImage(id);
	ilEnable(IL_ORIGIN_SET);
	ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
	std::vector<std::uint8_t> out;
	if (!bytes.empty() && ilLoadL(IL_TYPE_UNKNOWN, bytes.data(), ILuint(bytes.size())) == IL_TRUE) {
		// Must be read before the conversion, which turns every image into four channels.
		outChannels = ilGetInteger(IL_IMAGE_CHANNELS);
		ilConvertImage(IL_RGBA, IL_UNSIGNED_BYTE);
		outW = ilGetInteger(IL_IMAGE_WIDTH);
		outH = ilGetInteger(IL_IMAGE_HEIGHT);
		const ILubyte* data = ilGetData();
		out.assign(data, data + std::size_t(outW) * std::size_t(outH) * 4);
	}
	ilDisable(IL_ORIGIN_SET);
	ilDeleteImages(1, &id);
	return out;
}

namespace {
// Most significant byte first, as PNG requires: 258 becomes 0, 0, 1, 2.
void PutU32(std::string& out, std::uint32_t v)
{
	for (int i = 3; i >= 0; --i)
		out.push_back(char((v >> (8 * i)) & 0xFF));
}

// The checksum covers the type and the data but not the length.
void Chunk(std::string& out, const char* type, const std::string& data)
{
	PutU32(out, std::uint32_t(data.size()));
	const std::string body = std::string(type, 4) + data;
	out += body;
	PutU32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}
} // namespace

std::string PalettedPNG(const std::array<std::array<std::uint8_t, 4>, 2>& palette)
{
	std::string png = "\x89PNG\r\n\x1a\n";
	std::string ihdr;
	PutU32(ihdr, 2);
	PutU32(ihdr, 1);
	// The explicit length is needed because the string contains zero bytes.
	ihdr += std::string("\x08\x03\x00\x00\x00", 5);
	Chunk(png, "IHDR", ihdr);
	std::string plte, trns;
	for (const auto& e : palette) {
		plte += std::string{char(e[0]), char(e[1]), char(e[2])};
		trns.push_back(char(e[3]));
	}
	Chunk(png, "PLTE", plte);
	Chunk(png, "tRNS", trns);
	// One row: a filter byte, then the palette indices 0 and 1.
	const std::string raw("\x00\x00\x01", 3);
	uLongf size = compressBound(uLong(raw.size()));
	std::string idat(size, '\0');
	compress(reinterpret_cast<Bytef*>(idat.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
	         uLong(raw.size()));
	// compress has set size to the bytes really used, so the spare room is cut off.
	idat.resize(size);
	Chunk(png, "IDAT", idat);
	Chunk(png, "IEND", "");
	return png;
}
