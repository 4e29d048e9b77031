/*
 * Keeps an image's pixels in a texture memory pool block and does the work that treats them as
 * rows of bytes: copying, pasting, flipping and reshaping. The shape fields and poolIndex belong
 * together, because the size handed back when a block is freed is computed from the current shape.
 * Per-pixel work goes through WithAction, which asks BitmapAction for an instance matching the
 * data type and channel count, and quietly does nothing for compressed images or when there is no
 * match. CanvasResize and CreateRescaled leave their source alone and answer a refused request
 * with the red 1x1 bitmap.
 */
#include "Rendering/Textures/Bitmap.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/Textures/BitmapAction.h"
#include "Rendering/Textures/TexMemPool.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace {
// The header's initial poolIndex and Empty() write this value out as all bits set, so the two must
// stay equal.
constexpr std::uint64_t NoHandle = ITexMemPool::NoHandle;

ITexMemPool& Pool()
{
	return ITexMemPool::Get();
}

std::size_t ByteSize(int w, int h, int c, std::uint32_t dt)
{
	// A negative size would wrap to a huge value in the size_t casts, so it counts as empty. An
	// unknown data type also gives 0, through its channel size.
	if (w <= 0 || h <= 0 || c <= 0)
		return 0;
	return std::size_t(w) * std::size_t(h) * std::size_t(c) * std::size_t(CBitmap::GetDataTypeSize(dt));
}

SColor Red()
{
	SColor c;
	c.r = 255;
	c.a = 255;
	return c;
}

/// The 1x1 opaque red bitmap of the failures that return a new bitmap.
CBitmap RedBitmap()
{
	CBitmap bmp;
	bmp.AllocDummy();
	return bmp;
}

template <typename F> void WithAction(CBitmap* bmp, F&& f)
{
	if (bmp->compressed)
		return;
	if (std::unique_ptr<BitmapAction> action = BitmapAction::GetBitmapAction(bmp))
		f(*action);
}
} // namespace

CBitmap::CBitmap() = default;

// A non-null data must hold GetMemSize() bytes. With a size of 0 it is not read at all.
CBitmap::CBitmap(const std::uint8_t* data, int w, int h, int c, std::uint32_t dt)
    : width(w), height(h), channels(c), dataType((dt == 0) ? GL_UNSIGNED_BYTE : dt)
{
	const std::size_t size = GetMemSize();
	poolIndex = Pool().AllocIdx(size);
	if (size == 0)
		return;
	if (data != nullptr)
		std::memcpy(GetRawMem(), data, size);
	else
		std::memset(GetRawMem(), 0, size);
}

CBitmap::CBitmap(const CBitmap& bmp)
{
	*this = bmp;
}

CBitmap::CBitmap(CBitmap&& bmp) noexcept
{
	*this = std::move(bmp);
}

CBitmap& CBitmap::operator=(const CBitmap& bmp)
{
	if (this == &bmp)
		return *this;
	// Has to run while the shape fields still describe the old block, since the size passed on is
	// computed from them.
	FreePixels(GetMemSize());
	const std::size_t size = bmp.GetMemSize();
	// A source without pixels leaves this bitmap without a block, though its shape is still taken
	// over below.
	if (bmp.poolIndex != NoHandle && size > 0) {
		poolIndex = Pool().AllocIdx(size);
		std::memcpy(GetRawMem(), bmp.GetRawMem(), size);
	}
	width = bmp.width;
	height = bmp.height;
	channels = bmp.channels;
	dataType = bmp.dataType;
	compressed = bmp.compressed;
	texTarget = bmp.texTarget;
	ddsImage = bmp.ddsImage;
	return *this;
}

CBitmap& CBitmap::operator=(CBitmap&& bmp) noexcept
{
	if (this == &bmp)
		return *this;
	// After the swap bmp holds the old block together with its matching shape and frees it when
	// destroyed. The move constructor starts from the default members, so its source ends up
	// empty.
	std::swap(poolIndex, bmp.poolIndex);
	std::swap(width, bmp.width);
	std::swap(height, bmp.height);
	std::swap(channels, bmp.channels);
	std::swap(dataType, bmp.dataType);
	std::swap(compressed, bmp.compressed);
	std::swap(texTarget, bmp.texTarget);
	std::swap(ddsImage, bmp.ddsImage);
	return *this;
}

CBitmap::~CBitmap()
{
	FreePixels(GetMemSize());
}

// sizeBytes must be the size the block was allocated with. Clearing the handle at the end makes a
// second call do nothing.
void CBitmap::FreePixels(std::size_t sizeBytes)
{
	if (poolIndex == NoHandle)
		return;
	{
		std::scoped_lock lock(Pool().poolMutex);
		Pool().FreeIdxRaw(poolIndex, sizeBytes);
	}
	poolIndex = NoHandle;
}

void CBitmap::InitPool(std::uint64_t sizeMB)
{
	// 512 megabytes become 536870912 bytes. Init comes first because the two calls after it go
	// through texMemPool.
	const std::size_t size = std::size_t(sizeMB) * 1048576u;
	ITexMemPool::Init(size);
	ITexMemPool::texMemPool->Resize(size);
	ITexMemPool::texMemPool->Defrag();
}

void CBitmap::KillPool()
{
	ITexMemPool::Kill();
}

bool CBitmap::CanBeKilled()
{
	// True without a pool, or once the pool reports no live blocks. KillPool does not test this
	// itself, so the caller has to ask first.
	return ITexMemPool::texMemPool == nullptr || ITexMemPool::texMemPool->LiveBlocks() == 0;
}

void CBitmap::Alloc(int w, int h, int c, std::uint32_t dt)
{
	// Comes before the new shape is stored, or the old block would be returned with the wrong
	// size.
	FreePixels(GetMemSize());
	width = w;
	height = h;
	channels = c;
	dataType = dt;
	const std::size_t size = GetMemSize();
	poolIndex = Pool().AllocIdx(size);
	if (size > 0)
		std::memset(GetRawMem(), 0, size);
}

void CBitmap::AllocDummy()
{
	AllocDummy(Red());
}

void CBitmap::AllocDummy(const SColor& c)
{
	// Cleared before Fill, because WithAction skips compressed bitmaps and the pixel would stay
	// zero.
	compressed = false;
	ddsImage.Clear();
	// a data type without pixel operations could not be filled
	if (GetDataTypeSize(dataType) == 0 || dataType == GL_BYTE || dataType == GL_SHORT || dataType == GL_INT ||
	    dataType == GL_UNSIGNED_INT)
		dataType = GL_UNSIGNED_BYTE;
	// Four channels are needed here: Fill changes nothing in images with fewer.
	Alloc(1, 1, 4, dataType);
	Fill(c);
}

std::uint8_t* CBitmap::GetRawMem()
{
	return (poolIndex == NoHandle) ? nullptr : Pool().GetRawMem(poolIndex);
}

const std::uint8_t* CBitmap::GetRawMem() const
{
	return (poolIndex == NoHandle) ? nullptr : std::as_const(Pool()).GetRawMem(poolIndex);
}

std::span<std::uint8_t> CBitmap::GetSpan()
{
	if (poolIndex == NoHandle)
		return {};
	return {GetRawMem(), GetMemSize()};
}

std::size_t CBitmap::GetMemSize() const
{
	return ByteSize(width, height, channels, dataType);
}

std::uint32_t CBitmap::GetDataTypeSize(std::uint32_t glType)
{
	switch (glType) {
	case GL_BYTE:
	case GL_UNSIGNED_BYTE:
		return 1;
	case GL_SHORT:
	case GL_UNSIGNED_SHORT:
		return 2;
	case GL_INT:
	case GL_UNSIGNED_INT:
	case GL_FLOAT:
		return 4;
	default:
		return 0;
	}
}

std::uint32_t CBitmap::GetExtFmt(std::uint32_t ch)
{
	constexpr std::uint32_t formats[] = {0, GL_RED, GL_RG, GL_RGB, GL_RGBA};
	return (ch <= 4) ? formats[ch] : 0;
}

std::uint32_t CBitmap::ExtFmtToChannels(std::uint32_t fmt)
{
	switch (fmt) {
	case GL_LUMINANCE:
	case GL_ALPHA:
	case GL_DEPTH_COMPONENT:
	case GL_RED:
		return 1;
	case GL_LUMINANCE_ALPHA:
	case GL_RG:
		return 2;
	case GL_BGR:
	case GL_RGB:
		return 3;
	case GL_BGRA:
	case GL_RGBA:
		return 4;
	default:
		return 0;
	}
}

std::uint32_t CBitmap::GetIntFmt() const
{
	constexpr std::uint32_t u8[] = {0, GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};
	constexpr std::uint32_t u16[] = {0, GL_R16, GL_RG16, GL_RGB16, GL_RGBA16};
	constexpr std::uint32_t f32[] = {0, GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F};
	if (channels < 0 || channels > 4)
		return 0;
	switch (dataType) {
	case GL_UNSIGNED_BYTE:
		return u8[channels];
	case GL_UNSIGNED_SHORT:
		return u16[channels];
	case GL_FLOAT:
		return f32[channels];
	default:
		return 0;
	}
}

int CBitmap::GetReqNumLevels() const
{
	// The bit width of the longer side counts its halvings down to 1: 256 gives 9 levels, 300 also
	// 9, and 1 gives 1. The 0 in the list keeps a negative side from turning into a huge unsigned
	// number.
	const unsigned side = unsigned(std::max({width, height, 0}));
	return int(std::bit_width(side));
}

bool CBitmap::CondReinterpret(int w, int h, int c, std::uint32_t dt)
{
	// Equal byte size means the block fits the new shape and is later freed with the right size. A
	// 4x4 image of four 8-bit channels (64 bytes) can become 4x4 with one float channel.
	if (ByteSize(w, h, c, dt) != GetMemSize())
		return false;
	width = w;
	height = h;
	channels = c;
	dataType = dt;
	return true;
}

void CBitmap::CopySubImage(const CBitmap& src, int x, int y)
{
	// The negative tests come first, since the casts would wrap such offsets; adding in size_t
	// avoids int overflow. In a destination 8 wide, a source 3 wide fits at x = 5 (ends at 8) but
	// not at x = 6.
	if (x < 0 || y < 0 || std::size_t(x) + std::size_t(src.width) > std::size_t(width) ||
	    std::size_t(y) + std::size_t(src.height) > std::size_t(height)) {
		LOG_L(L_WARNING, "CBitmap::CopySubImage src image does not fit into dst!");
		return;
	}
	if (compressed || src.compressed) {
		LOG_L(L_WARNING, "CBitmap::CopySubImage can't copy compressed textures!");
		return;
	}
	std::uint8_t* dst = GetRawMem();
	const std::uint8_t* srcMem = src.GetRawMem();
	if (dst == nullptr || srcMem == nullptr)
		return;
	if (src.channels == channels && src.dataType == dataType) {
		const std::size_t px = std::size_t(channels) * GetDataTypeSize(dataType);
		const std::size_t rowBytes = std::size_t(src.width) * px;
		for (int r = 0; r < src.height; ++r) {
			std::memcpy(dst + ((std::size_t(y + r) * std::size_t(width)) + std::size_t(x)) * px,
			            srcMem + std::size_t(r) * rowBytes, rowBytes);
		}
		return;
	}
	// A single 8-bit channel pasted into an RGBA image is taken as alpha over white.
	if (channels == 4 && src.channels == 1 && dataType == GL_UNSIGNED_BYTE && src.dataType == GL_UNSIGNED_BYTE) {
		for (int r = 0; r < src.height; ++r) {
			for (int c = 0; c < src.width; ++c) {
				std::uint8_t* px = dst + ((std::size_t(y + r) * std::size_t(width)) + std::size_t(x + c)) * 4;
				px[0] = px[1] = px[2] = 255;
				px[3] = srcMem[std::size_t(r) * std::size_t(src.width) + std::size_t(c)];
			}
		}
		return;
	}
	LOG_L(L_WARNING, "CBitmap::CopySubImage channels/datasize mismatch!");
}

CBitmap CBitmap::CanvasResize(int newx, int newy, bool center) const
{
	if (newx < width || newy < height) {
		LOG_L(L_WARNING, "CBitmap::CanvasResize can only upscale (tried to resize %ix%i to %ix%i)!", width, height,
		      newx, newy);
		return RedBitmap();
	}
	CBitmap bmp;
	bmp.Alloc(newx, newy, channels, dataType);
	// Alloc zeroed the canvas, so the margin is 0 in every channel. An odd remainder goes to the
	// right and bottom: width 3 centred in 8 starts at 2 and leaves 3 columns after it.
	const int x = center ? (newx - width) / 2 : 0;
	const int y = center ? (newy - height) / 2 : 0;
	bmp.CopySubImage(*this, x, y);
	return bmp;
}

CBitmap CBitmap::CreateRescaled(int newx, int newy) const
{
	if (compressed) {
		LOG_L(L_WARNING, "CBitmap::CreateRescaled doesn't work with compressed textures!");
		return RedBitmap();
	}
	if (channels > 4) {
		LOG_L(L_WARNING, "CBitmap::CreateRescaled only works with up to four channels!");
		return RedBitmap();
	}
	// The cast is needed because an action holds a mutable bitmap; its CreateRescaled only reads
	// the source.
	std::unique_ptr<BitmapAction> action = BitmapAction::GetBitmapAction(const_cast<CBitmap*>(this));
	if (action == nullptr)
		return RedBitmap();
	return action->CreateRescaled(std::max(newx, 1), std::max(newy, 1));
}

void CBitmap::ReverseYAxis()
{
	if (compressed || GetRawMem() == nullptr)
		return;
	const std::size_t rowBytes = std::size_t(width) * std::size_t(channels) * GetDataTypeSize(dataType);
	CBitmap row(nullptr, int(rowBytes), 1, 1, GL_UNSIGNED_BYTE);
	std::uint8_t* tmp = row.GetRawMem();
	std::uint8_t* mem = GetRawMem();
	// Stops at half the height, so a and b are never the same row. With height 5, rows 0 and 4
	// then 1 and 3 trade places, and row 2 stays.
	for (int r = 0; r < height / 2; ++r) {
		std::uint8_t* a = mem + std::size_t(r) * rowBytes;
		std::uint8_t* b = mem + std::size_t(height - 1 - r) * rowBytes;
		std::memcpy(tmp, a, rowBytes);
		std::memcpy(a, b, rowBytes);
		std::memcpy(b, tmp, rowBytes);
	}
}

void CBitmap::CreateAlpha(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
	WithAction(this, [&](BitmapAction& a) { a.CreateAlpha(red, green, blue); });
}

void CBitmap::ReplaceAlpha(float alpha)
{
	WithAction(this, [&](BitmapAction& a) { a.ReplaceAlpha(alpha); });
}

void CBitmap::SetTransparent(const SColor& c, const SColor& trans)
{
	WithAction(this, [&](BitmapAction& a) { a.SetTransparent(c, trans); });
}

void CBitmap::Renormalize(const float3& newCol)
{
	WithAction(this, [&](BitmapAction& a) { a.Renormalize(newCol); });
}

void CBitmap::Blur(int iterations, float weight, int x, int y, int w, int h)
{
	if (w == 0)
		w = width - x;
	if (h == 0)
		h = height - y;
	// clip the region to the image: the passes index the bitmap directly
	const int x0 = std::clamp(x, 0, width);
	const int y0 = std::clamp(y, 0, height);
	// The end is clamped from x0 upwards, so the width never goes negative. In an image 10 wide, x
	// = -2 with w = 5 covers columns 0 to 2; a start past the right edge gives width 0, on which
	// the action returns at once.
	const int x1 = std::clamp(x + w, x0, width);
	const int y1 = std::clamp(y + h, y0, height);
	WithAction(this, [&](BitmapAction& a) { a.Blur(iterations, weight, x0, y0, x1 - x0, y1 - y0); });
}

void CBitmap::Fill(const SColor& c)
{
	WithAction(this, [&](BitmapAction& a) { a.Fill(c); });
}

void CBitmap::InvertColors()
{
	WithAction(this, [](BitmapAction& a) { a.InvertColors(); });
}

void CBitmap::InvertAlpha()
{
	WithAction(this, [](BitmapAction& a) { a.InvertAlpha(); });
}

void CBitmap::MakeGrayScale()
{
	WithAction(this, [](BitmapAction& a) { a.MakeGrayScale(); });
}

void CBitmap::Tint(const float tint[3])
{
	WithAction(this, [&](BitmapAction& a) { a.Tint(tint); });
}
