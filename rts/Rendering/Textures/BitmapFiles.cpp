// The image-file side of CBitmap: decoding through the image library from
// memory, encoding into memory and writing the result. The library keeps global
// state (the bound image, origin, hints, errors), so every call sequence runs
// under its lock (ImageLibrary::Lock), taken after the texture memory pool's mutex
// where both are held; file reads and writes happen outside them.
#include "Rendering/Textures/Bitmap.h"

#include "Rendering/GL/myGL.h"
#include "System/Image/ImageFileCheck.h"
#include "Rendering/Textures/TexMemPool.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Image/ImageLibrary.h"
#include "System/Log/ILog.h"

#include <IL/il.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

namespace {
/// Decoded images beyond this stay out of the pool and of GL's size arithmetic.
constexpr std::size_t MaxImageBytes = std::size_t(1) << 31;

ITexMemPool& ILPool()
{
	return ITexMemPool::Get();
}

void DrainErrors()
{
	while (ilGetError() != IL_NO_ERROR) {
	}
}

/// The image-library type a file is written as, by its lower-cased extension; 0 for none.
ILenum SaveTypeForExtension(const std::string& ext)
{
	struct Entry {
		const char* ext;
		ILenum type;
	};
	static constexpr Entry table[] = {
	    {"bmp", IL_BMP}, {"jpg", IL_JPG}, {"png", IL_PNG}, {"pnm", IL_PNM}, {"ppm", IL_PNM},
	    {"pgm", IL_PNM}, {"pbm", IL_PNM}, {"tga", IL_TGA}, {"tif", IL_TIF}, {"tiff", IL_TIF},
	    {"raw", IL_RAW}, {"dds", IL_DDS}, {"hdr", IL_HDR},
	};
	for (const Entry& e : table) {
		if (ext == e.ext)
			return e.type;
	}
	return 0;
}

/// Encodes the bound image in memory; the caller holds the pool mutex.
bool EncodeBound(ILenum type, std::vector<std::uint8_t>& outBytes)
{
	if (type == 0)
		return false;
	DrainErrors();
	const ILuint size = ilSaveL(type, nullptr, 0);
	if (size == 0 || ilGetError() != IL_NO_ERROR)
		return false;
	outBytes.assign(size, 0);
	const ILuint written = ilSaveL(type, outBytes.data(), size);
	return written == size && ilGetError() == IL_NO_ERROR;
}

/// Writes next to the target and renames over it, so that a failed write never
/// costs the file that was there. Outside the pool mutex.
bool WriteWhole(const std::string& writePath, const std::vector<std::uint8_t>& bytes)
{
	if (writePath.empty())
		return false;
	const std::string tmpPath = writePath + ".part";
	// A link placed at the temporary name would carry the bytes anywhere; the rename onto
	// the file itself replaces a link there without following it.
	const int fd = FileSystem::OpenRegularFile(tmpPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
	if (fd < 0)
		return false;
	std::FILE* f = fdopen(fd, "wb");
	if (f == nullptr) {
		close(fd);
		return false;
	}
	const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	const bool closed = std::fclose(f) == 0;
	std::error_code ec;
	if (!written || !closed) {
		std::filesystem::remove(tmpPath, ec);
		return false;
	}
	std::filesystem::rename(tmpPath, writePath, ec);
	if (ec) {
		std::filesystem::remove(tmpPath, ec);
		return false;
	}
	return true;
}

std::string WritePathOf(const std::string& path)
{
	return dataDirsAccess.LocateFile(path, DataDirsAccess::LOCATE_WRITE);
}

/// A file handler that gives up the buffer the VFS read the file into.
class CWholeFileReader : public CFileHandler {
public:
	explicit CWholeFileReader(const std::string& path) { Open(path, "rMmeb"); }

	/// The whole file; false when it does not exist. A file the VFS already holds in
	/// memory is taken over, not copied: big textures are read once.
	bool Take(std::vector<std::uint8_t>& outBytes)
	{
		if (!FileExists())
			return false;
		if (!ifs.is_open() && fileBuffer.size() == static_cast<std::size_t>(fileSize)) {
			outBytes = std::move(fileBuffer);
			fileBuffer.clear();
			return true;
		}
		outBytes.resize(static_cast<std::size_t>(fileSize));
		return Read(outBytes.data(), fileSize) == fileSize;
	}
};

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& outBytes)
{
	return CWholeFileReader(path).Take(outBytes);
}

/// The library's data type if the pixel operations know it, else 8 bits.
ILenum SupportedType(ILint type)
{
	if (type == IL_UNSIGNED_BYTE || type == IL_UNSIGNED_SHORT || type == IL_FLOAT)
		return ILenum(type);
	return IL_UNSIGNED_BYTE;
}

/// The format to convert to and whether the file had alpha, for an accepted format.
bool ConversionFormat(ILint format, ILenum& outFormat, bool& outAlpha)
{
	outAlpha = false;
	switch (format) {
	case IL_RGBA:
		outFormat = IL_RGBA;
		outAlpha = true;
		return true;
	case IL_BGRA:
		outFormat = IL_RGBA;
		outAlpha = true;
		return true;
	case IL_RGB:
		outFormat = IL_RGB;
		return true;
	case IL_BGR:
		outFormat = IL_RGB;
		return true;
	case IL_LUMINANCE:
		outFormat = IL_LUMINANCE;
		return true;
	case IL_LUMINANCE_ALPHA:
		outFormat = IL_LUMINANCE_ALPHA;
		outAlpha = true;
		return true;
	case IL_COLOUR_INDEX:
		break;
	default:
		return false;
	}
	switch (ilGetInteger(IL_PALETTE_TYPE)) {
	case IL_PAL_RGB24:
	case IL_PAL_RGB32:
	case IL_PAL_BGR24:
	case IL_PAL_BGR32:
		outFormat = IL_RGB;
		return true;
	case IL_PAL_RGBA32:
	case IL_PAL_BGRA32:
		outFormat = IL_RGBA;
		outAlpha = true;
		return true;
	// an index image without a usable palette cannot become colours
	default:
		return false;
	}
}

/// The library form of a wanted channel count: 1 and 2 channels as luminance, which
/// the library converts to (it has no red-only or red-green conversion).
ILenum WantedFormat(std::uint32_t channels)
{
	constexpr ILenum formats[] = {0, IL_LUMINANCE, IL_LUMINANCE_ALPHA, IL_RGB, IL_RGBA};
	return (channels <= 4) ? formats[channels] : 0;
}

/// The largest side a file may declare; GL takes none larger.
constexpr std::uint64_t MaxImageSide = 32768;

/// Refuses, before decoding, sizes the library would allocate from without checking.
bool PlausibleSize(const ImageFileCheck::SHeader& h)
{
	return h.width != 0 && h.height != 0 && h.width <= MaxImageSide && h.height <= MaxImageSide;
}

/// A pool block for decoded pixels, or none: other bitmaps may hold most of the pool, and
/// a file that does not fit in what is left must be refused, not end the program. The pool
/// logs the failure; the caller holds its mutex.
std::uint64_t TryAllocPixels(std::size_t size)
{
	try {
		return ILPool().AllocIdxRaw(size);
	} catch (const std::bad_alloc&) {
		return ITexMemPool::NoHandle;
	}
}

/// Whether the declared image fits 2 GiB and the block pool; logs when not. There
/// `pooledBytes` a pixel are kept in the pool: 4 of a colour image, 1 of a grey one. The
/// library decodes the file's own channels first, so the 2 GiB bound is on RGBA either way.
bool FitsLimits(const ImageFileCheck::SHeader& h, const std::string& path, std::size_t poolSize,
                std::uint64_t pooledBytes, const char* caller)
{
	const std::uint64_t rgba8 = h.width * h.height * 4;
	if (rgba8 > MaxImageBytes) {
		LOG_L(L_ERROR, "[BMP::%s] image \"%s\" of %llux%llu is over the limit of %zu bytes", caller, path.c_str(),
		      static_cast<unsigned long long>(h.width), static_cast<unsigned long long>(h.height), MaxImageBytes);
		return false;
	}
	if (poolSize != 0 && h.width * h.height * pooledBytes > poolSize) {
		LOG_L(L_ERROR, "[BMP::%s] image \"%s\" of %llux%llu is larger than the texture pool (%zu bytes)", caller,
		      path.c_str(), static_cast<unsigned long long>(h.width), static_cast<unsigned long long>(h.height),
		      poolSize);
		return false;
	}
	return true;
}
} // namespace

void CBitmap::MakePlaceholder(std::size_t entrySizeBytes)
{
	FreePixels(entrySizeBytes);
	AllocDummy();
}

bool CBitmap::LoadDDS(const std::string& filename, std::size_t entrySize)
{
	FreePixels(entrySize);
	width = height = channels = 0;
	compressed = true;
	ddsImage.Clear();
	if (!ddsImage.Load(filename, filename.find("unitpics") == std::string::npos))
		return false;
	width = ddsImage.GetWidth();
	height = ddsImage.GetHeight();
	channels = ddsImage.GetComponents();
	switch (ddsImage.GetType()) {
	case CDDSImage::TextureType::Volume:
		texTarget = GL_TEXTURE_3D;
		break;
	case CDDSImage::TextureType::Cubemap:
		texTarget = GL_TEXTURE_CUBE_MAP;
		break;
	default:
		texTarget = GL_TEXTURE_2D;
		break;
	}
	return true;
}

CBitmap::SDecodeResult CBitmap::Decode(const std::vector<std::uint8_t>& buffer, const std::string& filename,
                                       std::uint32_t reqChannels, std::uint32_t reqDataType, std::size_t entrySize,
                                       unsigned int ilType)
{
	SDecodeResult r;
	std::unique_lock lock(ILPool().poolMutex);
	const std::unique_lock library = ImageLibrary::Lock();
	ImageLibrary::CScopedImage image;
	r.decoded = ilLoadL(ilType, buffer.data(), ILuint(buffer.size())) == IL_TRUE;
	ILenum format = 0;
	bool valid = r.decoded && ConversionFormat(ilGetInteger(IL_IMAGE_FORMAT), format, r.hasAlpha);
	dataType = r.decoded ? SupportedType(ilGetInteger(IL_IMAGE_TYPE)) : GL_UNSIGNED_BYTE;
	if (!valid)
		return r;
	channels = int((reqChannels != 0) ? reqChannels : ExtFmtToChannels(format));
	if (reqChannels != 0)
		format = WantedFormat(reqChannels);
	if (reqDataType != 0)
		dataType = SupportedType(ILint(reqDataType));
	if (format == 0 || ilConvertImage(format, dataType) != IL_TRUE)
		return r;
	width = ilGetInteger(IL_IMAGE_WIDTH);
	height = ilGetInteger(IL_IMAGE_HEIGHT);
	const std::size_t newSize = GetMemSize();
	const std::size_t libSize = std::size_t(std::max<ILint>(ilGetInteger(IL_IMAGE_SIZE_OF_DATA), 0));
	const ILubyte* pixels = ilGetData();
	if (pixels == nullptr || newSize == 0 || libSize != newSize)
		return r;
	if (newSize > MaxImageBytes || (ILPool().Size() != 0 && newSize > ILPool().Size())) {
		LOG_L(L_ERROR, "[BMP::%s] image \"%s\" of %ix%i decodes to %zu bytes, more than the limit (%zu) or the pool",
		      "Load", filename.c_str(), width, height, newSize, MaxImageBytes);
		r.limitLogged = true;
		return r;
	}
	ILPool().FreeIdxRaw(poolIndex, entrySize);
	poolIndex = TryAllocPixels(newSize);
	if (poolIndex == ITexMemPool::NoHandle) {
		r.limitLogged = true;
		return r;
	}
	std::memcpy(ILPool().GetRawMem(poolIndex), pixels, newSize);
	r.valid = true;
	return r;
}

bool CBitmap::Load(const std::string& filename, float defaultAlpha, std::uint32_t reqChannels,
                   std::uint32_t reqDataType, bool forceReplaceAlpha)
{
	const std::string ext = FileSystem::GetExtensionLowerCase(filename);
	const std::size_t entrySize = GetMemSize();
	channels = 4;
	texTarget = GL_TEXTURE_2D;
	if (ext == "dds")
		return LoadDDS(filename, entrySize);

	compressed = false;
	ddsImage.Clear();
	std::vector<std::uint8_t> buffer;
	if (!ReadWhole(filename, buffer)) {
		MakePlaceholder(entrySize);
		return false;
	}
	const ImageFileCheck::SHeader header = ImageFileCheck::Inspect(buffer, ext);
	const bool plausible = header.type != 0 && PlausibleSize(header);
	SDecodeResult r;
	r.limitLogged = plausible && !FitsLimits(header, filename, ILPool().Size(), 4, "Load");
	if (plausible && !r.limitLogged)
		r = Decode(buffer, filename, reqChannels, reqDataType, entrySize, header.type);
	if (!r.valid) {
		if (!r.limitLogged)
			LOG_L(L_ERROR, "[BMP::%s] invalid bitmap \"%s\" (loaded=%d)", "Load", filename.c_str(), r.decoded ? 1 : 0);
		// the size fields may already describe the decoded image, not the block held
		width = height = 0;
		MakePlaceholder(entrySize);
		return false;
	}
	if (!r.hasAlpha || forceReplaceAlpha)
		ReplaceAlpha(defaultAlpha);
	return true;
}

bool CBitmap::LoadGrayscale(const std::string& filename)
{
	const std::size_t entrySize = GetMemSize();
	channels = 1;
	compressed = false;
	std::vector<std::uint8_t> buffer;
	if (!ReadWhole(filename, buffer) || buffer.empty())
		return false;

	const ImageFileCheck::SHeader header = ImageFileCheck::Inspect(buffer, FileSystem::GetExtensionLowerCase(filename));
	if (header.type == 0 || !PlausibleSize(header) ||
	    !FitsLimits(header, filename, ILPool().Size(), 1, "LoadGrayscale"))
		return false;
	std::optional<ImageLibrary::SGrayImage> gray;
	{
		const std::unique_lock library = ImageLibrary::Lock();
		gray = ImageLibrary::DecodeGray(buffer, header.type);
	}
	if (!gray || gray->data.size() > MaxImageBytes)
		return false;
	const int w = gray->width;
	const int h = gray->height;
	const std::size_t size = gray->data.size();
	const std::uint8_t* pixels = gray->data.data();
	std::unique_lock lock(ILPool().poolMutex);
	ILPool().FreeIdxRaw(poolIndex, entrySize);
	dataType = GL_UNSIGNED_BYTE;
	poolIndex = TryAllocPixels(size);
	if (poolIndex == ITexMemPool::NoHandle) {
		// the old block is already given back: the bitmap holds nothing
		width = height = 0;
		return false;
	}
	width = w;
	height = h;
	std::memcpy(ILPool().GetRawMem(poolIndex), pixels, size);
	return true;
}

namespace {
/// Encodes pixels of one bitmap-shaped block under the pool mutex.
bool EncodeImage(const std::uint8_t* pixels, int w, int h, int ch, ILenum format, ILenum type, bool dropAlpha,
                 unsigned quality, ILenum saveType, std::vector<std::uint8_t>& outBytes, ILenum& outError)
{
	std::unique_lock lock(ILPool().poolMutex);
	const std::unique_lock library = ImageLibrary::Lock();
	DrainErrors();
	ilHint(IL_COMPRESSION_HINT, IL_USE_COMPRESSION);
	ilSetInteger(IL_JPG_QUALITY, ILint(quality));
	ImageLibrary::CScopedImage image;
	bool ok =
	    ilTexImage(ILuint(w), ILuint(h), 1, ILubyte(ch), format, type, const_cast<std::uint8_t*>(pixels)) == IL_TRUE;
	// the library takes handed-in pixels as bottom row first; ours are in file order
	if (ok)
		ilRegisterOrigin(IL_ORIGIN_UPPER_LEFT);
	if (ok && dropAlpha)
		ok = ilConvertImage(IL_RGB, type) == IL_TRUE;
	ok = ok && EncodeBound(saveType, outBytes);
	outError = ok ? IL_NO_ERROR : ilGetError();
	return ok;
}
} // namespace

bool CBitmap::Save(const std::string& filename, bool opaque, bool logged, unsigned quality) const
{
	if (compressed) {
		std::vector<std::uint8_t> bytes;
		return ddsImage.Encode(bytes, true) && WriteWhole(filename, bytes);
	}
	if (GetMemSize() == 0 || channels < 1 || channels > 4)
		return false;

	CBitmap copy = *this;
	copy.ReverseYAxis();
	constexpr ILenum formats[] = {0, IL_LUMINANCE, IL_LUMINANCE_ALPHA, IL_RGB, IL_RGBA};
	const std::string ext = FileSystem::GetExtensionLowerCase(filename);
	const std::string writePath = WritePathOf(filename);

	std::vector<std::uint8_t> bytes;
	ILenum error = IL_NO_ERROR;
	bool ok = EncodeImage(copy.GetRawMem(), width, height, channels, formats[channels], dataType,
	                      opaque && channels == 4, quality, SaveTypeForExtension(ext), bytes, error);
	if (logged) {
		LOG_L(L_NOTICE, "[CBitmap::%s] saving \"%s\" to \"%s\" (IL_VERSION=%d IL_UNICODE=%d)", "Save", filename.c_str(),
		      writePath.c_str(), IL_VERSION, 0);
	}
	// nothing on disk changes unless the image encoded
	ok = ok && WriteWhole(writePath, bytes);
	if (logged && ok)
		LOG_L(L_NOTICE, "[CBitmap::%s] saved \"%s\" to \"%s\"", "Save", filename.c_str(), writePath.c_str());
	if (logged && !ok)
		LOG_L(L_NOTICE, "[CBitmap::%s] error 0x%x saving \"%s\" to \"%s\"", "Save", unsigned(error), filename.c_str(),
		      writePath.c_str());
	return ok;
}

bool CBitmap::SaveFloat(const std::string& filename) const
{
	if (GetMemSize() == 0 || channels != 1 || dataType != GL_FLOAT || compressed)
		return false;
	const std::size_t n = std::size_t(width) * std::size_t(height);
	std::vector<std::uint16_t> grey(n);
	const float* src = reinterpret_cast<const float*>(GetRawMem());
	for (std::size_t i = 0; i < n; ++i) {
		const float v = src[i];
		// NaN falls through both tests and is written as 0
		grey[i] = (v > 1.0f) ? 65535 : (v > 0.0f) ? std::uint16_t(v * 65535.0f) : 0;
	}
	std::vector<std::uint8_t> bytes;
	ILenum error = IL_NO_ERROR;
	const std::string ext = FileSystem::GetExtensionLowerCase(filename);
	if (!EncodeImage(reinterpret_cast<const std::uint8_t*>(grey.data()), width, height, 1, IL_LUMINANCE,
	                 IL_UNSIGNED_SHORT, false, 80, SaveTypeForExtension(ext), bytes, error))
		return false;
	return WriteWhole(WritePathOf(filename), bytes);
}

bool CBitmap::SaveGrayScale(const std::string& filename) const
{
	if (compressed || channels != 4 || dataType != GL_UNSIGNED_BYTE)
		return false;
	CBitmap copy = *this;
	if (copy.GetRawMem() == nullptr)
		return false;
	copy.MakeGrayScale();
	std::uint8_t* mem = copy.GetRawMem();
	const std::size_t n = std::size_t(width) * std::size_t(height);
	for (std::size_t i = 0; i < n; ++i) {
		const float v = float(mem[i * 4]) / 255.0f;
		std::memcpy(mem + i * 4, &v, sizeof(v));
	}
	if (!copy.CondReinterpret(width, height, 1, GL_FLOAT))
		return false;
	return copy.SaveFloat(filename);
}
