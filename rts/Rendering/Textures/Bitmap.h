// CPU images of 8-bit channels: the pixel operations the glyph atlas needs
// (sub-image copies, canvas growth, rescaling and the outline blur). Owned by
// value; one thread at a time per bitmap, different bitmaps on different
// threads at once. Unsynced.
#pragma once

#include <cstdint>
#include <vector>

class CBitmap {
public:
	static constexpr std::uint32_t UnsignedByte = 0x1401;

	CBitmap() = default;
	/// Copies width x height x channels bytes; data type 0 means unsigned bytes.
	CBitmap(const std::uint8_t* pixels, int width, int height, int channels, std::uint32_t dataType = 0);

	/// Replaces the pixels with zero-filled memory.
	void Alloc(int width, int height, int channels, std::uint32_t dataType = UnsignedByte);
	std::uint8_t* GetRawMem() { return mem.empty() ? nullptr : mem.data(); }
	const std::uint8_t* GetRawMem() const { return mem.empty() ? nullptr : mem.data(); }
	std::size_t GetMemSize() const { return mem.size(); }
	static int GetDataTypeSize(std::uint32_t dataType);

	/// Copies src to (x, y); one channel into four writes (255, 255, 255, v).
	/// A mismatch or a source that does not fit logs and copies nothing.
	void CopySubImage(const CBitmap& src, int x, int y);
	/// The pixels on a larger canvas; a smaller one logs and gives a 1 x 1 placeholder.
	CBitmap CanvasResize(int newWidth, int newHeight, bool center) const;
	/// A box-filtered (down) or repeated (up) copy of at least 1 x 1.
	CBitmap CreateRescaled(int newWidth, int newHeight) const;
	/// A separable 3-tap blur of the area per iteration; weight above 1 adds back (weight - 1) / 4.
	void Blur(int iterations, float weight, int x, int y, int areaWidth, int areaHeight);

	int width = 0;
	int height = 0;
	int channels = 0;
	std::uint32_t dataType = UnsignedByte;

private:
	std::vector<std::uint8_t> mem;
};
