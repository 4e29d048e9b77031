#include "Rendering/Textures/Bitmap.h"

#include "System/Log/ILog.h"

#include <algorithm>
#include <cstring>

CBitmap::CBitmap(const std::uint8_t* pixels, int w, int h, int ch, std::uint32_t type)
{
	Alloc(w, h, ch, type == 0 ? UnsignedByte : type);
	if (pixels != nullptr && !mem.empty())
		std::memcpy(mem.data(), pixels, mem.size());
}

int CBitmap::GetDataTypeSize(std::uint32_t type)
{
	switch (type) {
	case 0x1403:
		return 2;
	case 0x1406:
		return 4;
	default:
		return 1;
	}
}

void CBitmap::Alloc(int w, int h, int ch, std::uint32_t type)
{
	width = std::max(w, 0);
	height = std::max(h, 0);
	channels = ch;
	dataType = type;
	mem.assign(static_cast<std::size_t>(width) * height * std::max(ch, 0) * GetDataTypeSize(type), 0);
}

void CBitmap::CopySubImage(const CBitmap& src, int x, int y)
{
	const bool expand = src.channels == 1 && channels == 4;
	if ((src.channels != channels && !expand) || src.dataType != dataType) {
		LOG_L(L_WARNING, "CBitmap::CopySubImage channels/datasize mismatch!");
		return;
	}
	if (x < 0 || y < 0 || x + src.width > width || y + src.height > height) {
		LOG_L(L_WARNING, "CBitmap::CopySubImage src image does not fit into dst!");
		return;
	}
	const std::size_t rowBytes = static_cast<std::size_t>(src.width) * src.channels;
	for (int row = 0; row < src.height; ++row) {
		const std::uint8_t* from = src.mem.data() + row * rowBytes;
		std::uint8_t* to = mem.data() + (static_cast<std::size_t>(y + row) * width + x) * channels;
		if (!expand) {
			std::memcpy(to, from, rowBytes);
			continue;
		}
		for (int col = 0; col < src.width; ++col) {
			to[col * 4 + 0] = 255;
			to[col * 4 + 1] = 255;
			to[col * 4 + 2] = 255;
			to[col * 4 + 3] = from[col];
		}
	}
}

CBitmap CBitmap::CanvasResize(int newWidth, int newHeight, bool center) const
{
	CBitmap out;
	if (newWidth < width || newHeight < height) {
		LOG_L(L_WARNING, "CBitmap::CanvasResize can only upscale (tried to resize %ix%i to %ix%i)!", width, height,
		      newWidth, newHeight);
		out.Alloc(1, 1, 4, dataType);
		return out;
	}
	out.Alloc(newWidth, newHeight, channels, dataType);
	const int x = center ? (newWidth - width) / 2 : 0;
	const int y = center ? (newHeight - height) / 2 : 0;
	const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
	for (int row = 0; row < height; ++row)
		std::memcpy(out.mem.data() + (static_cast<std::size_t>(y + row) * newWidth + x) * channels,
		            mem.data() + row * rowBytes, rowBytes);
	return out;
}

CBitmap CBitmap::CreateRescaled(int newWidth, int newHeight) const
{
	newWidth = std::max(newWidth, 1);
	newHeight = std::max(newHeight, 1);
	CBitmap out;
	out.Alloc(newWidth, newHeight, channels, dataType);
	if (mem.empty())
		return out;
	const float sy = static_cast<float>(height) / newHeight;
	const float sx = static_cast<float>(width) / newWidth;
	float rowSum = 0.0f;
	int y0 = 0;
	for (int j = 0; j < newHeight; ++j) {
		rowSum += sy;
		const int yEnd = std::max(static_cast<int>(rowSum), y0 + 1);
		float colSum = 0.0f;
		for (int k = 0; k < newWidth; ++k) {
			const int x0 = static_cast<int>(colSum);
			const int xEnd = std::max(static_cast<int>(colSum + sx), x0 + 1);
			colSum += sx;
			for (int c = 0; c < channels; ++c) {
				std::uint32_t sum = 0;
				std::uint32_t count = 0;
				for (int yy = y0; yy < std::min(yEnd, height); ++yy)
					for (int xx = x0; xx < std::min(xEnd, width); ++xx, ++count)
						sum += mem[(static_cast<std::size_t>(yy) * width + xx) * channels + c];
				out.mem[(static_cast<std::size_t>(j) * newWidth + k) * channels + c] =
				    static_cast<std::uint8_t>(std::min<std::uint32_t>(count == 0 ? 0 : sum / count, 255));
			}
		}
		y0 = static_cast<int>(rowSum);
	}
	return out;
}

void CBitmap::Blur(int iterations, float weight, int x, int y, int areaWidth, int areaHeight)
{
	if (areaWidth == 0)
		areaWidth = width;
	if (areaHeight == 0)
		areaHeight = height;
	// the area must lie inside the bitmap; anything else would write out of bounds
	if (mem.empty() || areaWidth <= 0 || areaHeight <= 0 || x < 0 || y < 0 || x + areaWidth > width ||
	    y + areaHeight > height)
		return;
	constexpr float Kernel[3] = {0.25f, 0.5f, 0.25f};
	const float blend = (weight - 1.0f) * 0.25f;
	// transposed, so both passes walk rows
	std::vector<std::uint8_t> temp(static_cast<std::size_t>(areaWidth) * areaHeight * channels, 0);
	const auto clampByte = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); };

	for (int iter = 0; iter < iterations; ++iter) {
		for (int j = 0; j < areaHeight; ++j) {
			for (int i = 0; i < areaWidth; ++i) {
				for (int c = 0; c < channels; ++c) {
					float sum = 0.0f;
					float weights = 0.0f;
					for (int t = -1; t <= 1; ++t) {
						const int col = x + i + t;
						if (col < 0 || col >= width)
							continue;
						sum += Kernel[t + 1] * mem[(static_cast<std::size_t>(y + j) * width + col) * channels + c];
						weights += Kernel[t + 1];
					}
					temp[(static_cast<std::size_t>(i) * areaHeight + j) * channels + c] = clampByte(sum / weights);
				}
			}
		}
		for (int i = 0; i < areaWidth; ++i) {
			for (int j = 0; j < areaHeight; ++j) {
				for (int c = 0; c < channels; ++c) {
					float sum = 0.0f;
					float weights = 0.0f;
					for (int t = -1; t <= 1; ++t) {
						const int col = j + t;
						if (col < 0 || col >= areaHeight)
							continue;
						sum += Kernel[t + 1] * temp[(static_cast<std::size_t>(i) * areaHeight + col) * channels + c];
						weights += Kernel[t + 1];
					}
					std::uint8_t& px = mem[(static_cast<std::size_t>(y + j) * width + x + i) * channels + c];
					float v = sum / weights;
					if (blend > 0.0f)
						v += blend * px;
					px = clampByte(v);
				}
			}
		}
	}
}
