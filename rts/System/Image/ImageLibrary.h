// The process's one door to the image library (Debian's DevIL), and its 8-bit
// grey decoding, which the map's info-map overrides and the bitmaps share. The
// library keeps global state (the bound image, origin, hints, errors), so every
// call sequence of every user runs under Lock(); the first lock starts the
// library. Any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace ImageLibrary {
/// Holds the library for one call sequence.
std::unique_lock<std::mutex> Lock();

/// The library image of one call sequence, upper-left origin: generated and bound on
/// creation, deleted at the end. The caller holds Lock().
class CScopedImage {
public:
	CScopedImage();
	~CScopedImage();
	CScopedImage(const CScopedImage&) = delete;
	CScopedImage& operator=(const CScopedImage&) = delete;

private:
	unsigned int id = 0;
};

struct SGrayImage {
	int width = 0;
	int height = 0;
	/// width × height bytes, row by row, the image's top row first.
	std::vector<std::uint8_t> data;
};

/// Decodes a file whose structure ImageFileCheck::Inspect accepted (`type` is its
/// answer) as one byte of luminance a pixel; none when the library refuses it. The
/// caller holds Lock() and has bounded the declared size.
std::optional<SGrayImage> DecodeGray(const std::vector<std::uint8_t>& bytes, unsigned int type);
} // namespace ImageLibrary
