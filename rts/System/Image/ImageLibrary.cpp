/*
 * Decodes image files held in memory through DevIL, whose state is shared by the whole process. A
 * function-local static starts the library once and carries the mutex that Lock() hands out. A
 * caller takes that lock, then calls DecodeGray, which loads and converts into a scoped image and
 * copies the pixels out before the image is deleted.
 */
#include "System/Image/ImageLibrary.h"

#include <IL/il.h>

#include <algorithm>
#include <cstring>

namespace {
struct SLibrary {
	SLibrary() { ilInit(); }
	~SLibrary() { ilShutDown(); }
	SLibrary(const SLibrary&) = delete;
	SLibrary& operator=(const SLibrary&) = delete;
	std::mutex mutex;
};

SLibrary& Library()
{
	static SLibrary library;
	return library;
}

// started with the program, as the library expects to be before its first call
const bool libraryStarted = (Library(), true);
} // namespace

ImageLibrary::CScopedImage::CScopedImage()
{
	static_assert(sizeof(unsigned int) == sizeof(ILuint));
	// DevIL applies the origin chosen here only while IL_ORIGIN_SET is enabled, so the two calls
	// belong together.
	ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
	ilEnable(IL_ORIGIN_SET);
	ilGenImages(1, &id);
	ilBindImage(id);
}

ImageLibrary::CScopedImage::~CScopedImage()
{
	ilDisable(IL_ORIGIN_SET);
	ilDeleteImages(1, &id);
}

std::unique_lock<std::mutex> ImageLibrary::Lock()
{
	return std::unique_lock<std::mutex>(Library().mutex);
}

std::optional<ImageLibrary::SGrayImage> ImageLibrary::DecodeGray(const std::vector<std::uint8_t>& bytes,
                                                                 unsigned int type)
{
	if (type == 0 || bytes.empty())
		return std::nullopt;
	CScopedImage image;
	if (ilLoadL(ILenum(type), bytes.data(), ILuint(bytes.size())) != IL_TRUE)
		return std::nullopt;
	if (ilConvertImage(IL_LUMINANCE, IL_UNSIGNED_BYTE) != IL_TRUE)
		return std::nullopt;
	const int w = ilGetInteger(IL_IMAGE_WIDTH);
	const int h = ilGetInteger(IL_IMAGE_HEIGHT);
	const std::size_t size = std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0));
	const ILubyte* pixels = ilGetData();
	// A converted pixel is one byte, so a 4 by 3 image must report exactly 12; with fewer, the
	// copy below would read past the buffer.
	if (pixels == nullptr || size == 0 || std::size_t(std::max<ILint>(ilGetInteger(IL_IMAGE_SIZE_OF_DATA), 0)) != size)
		return std::nullopt;
	SGrayImage out;
	out.width = w;
	out.height = h;
	out.data.assign(pixels, pixels + size);
	return out;
}
