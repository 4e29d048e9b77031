// Fixture pieces of the texture tests: a texture memory pool for the test's
// lifetime (a block pool, or plain allocations for size 0), small image files
// written with the image library into a temporary directory, and pixel reads of
// bitmaps. Test thread only.
#pragma once

#include "Rendering/Textures/Bitmap.h"
#include "Rendering/Textures/TexMemPool.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/// The process pool for one scope; Kill at the end checks that every block came back.
class ScopedTexPool {
public:
	explicit ScopedTexPool(std::size_t sizeBytes = std::size_t(16) << 20) { ITexMemPool::Init(sizeBytes); }
	~ScopedTexPool()
	{
		EXPECT_TRUE(CBitmap::CanBeKilled()) << "a bitmap kept its pool block";
		ITexMemPool::Kill();
		// a refused kill (a leaked block) must not leak the pool into the next case
		ITexMemPool::texMemPool.reset();
	}
	ScopedTexPool(const ScopedTexPool&) = delete;
	ScopedTexPool& operator=(const ScopedTexPool&) = delete;
};

/// Whether any captured line contains the text.
inline bool LoggedText(const CLogCapture& log, const std::string& text)
{
	const std::vector<std::string> texts = log.Texts();
	return std::any_of(texts.begin(), texts.end(),
	                   [&](const std::string& t) { return t.find(text) != std::string::npos; });
}

/// Channel values of pixel (x, y) of an 8-bit bitmap.
inline std::vector<int> Pixel8(const CBitmap& bmp, int x, int y)
{
	const std::uint8_t* p = bmp.GetRawMem() + (std::size_t(y) * std::size_t(bmp.width) + std::size_t(x)) * bmp.channels;
	return std::vector<int>(p, p + bmp.channels);
}

template <typename T> std::vector<T> PixelT(const CBitmap& bmp, int x, int y)
{
	const T* p = reinterpret_cast<const T*>(bmp.GetRawMem()) +
	             (std::size_t(y) * std::size_t(bmp.width) + std::size_t(x)) * bmp.channels;
	return std::vector<T>(p, p + bmp.channels);
}

/// A bitmap of the given channel values, row after row.
template <typename T> CBitmap MakeBitmap(int w, int h, int ch, std::uint32_t dataType, const std::vector<T>& values)
{
	CBitmap bmp(nullptr, w, h, ch, dataType);
	std::memcpy(bmp.GetRawMem(), values.data(), std::min(values.size() * sizeof(T), bmp.GetMemSize()));
	return bmp;
}

/// Encodes pixels (rows top first) with the image library into a file of the given
/// library type; false when the library refuses. Holds the pool mutex like the engine.
bool WriteImageFile(const std::string& path, unsigned ilType, int w, int h, int ch, unsigned ilFormat,
                    const std::vector<std::uint8_t>& pixels);
/// Reads an image file back through the image library as 8-bit RGBA, rows top first.
std::vector<std::uint8_t> DecodeImageFile(const std::string& path, int& outW, int& outH, int& outChannels);

/// A two-pixel paletted PNG whose palette entries are (r, g, b) with the tRNS alphas.
std::string PalettedPNG(const std::array<std::array<std::uint8_t, 4>, 2>& palette);
