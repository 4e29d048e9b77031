// The per-pixel operations of CBitmap, written once over the channel type and
// count: an action is made for one bitmap, runs one operation in place and is
// destroyed. No locks; the pool is locked only where an operation makes a
// second bitmap. One bitmap per thread at a time. Unsynced.
#pragma once

#include "System/Color.h"
#include "System/float3.h"

#include <cstdint>
#include <memory>

class CBitmap;

class BitmapAction {
public:
	explicit BitmapAction(CBitmap* b) : bmp(b) {}
	virtual ~BitmapAction() = default;

	virtual void CreateAlpha(std::uint8_t red, std::uint8_t green, std::uint8_t blue) = 0;
	virtual void ReplaceAlpha(float a) = 0;
	virtual void SetTransparent(const SColor& c, const SColor& trans) = 0;
	virtual void Renormalize(const float3& newCol) = 0;
	/// The region must lie inside the bitmap (CBitmap::Blur clips it).
	virtual void Blur(int iterations, float weight, int x, int y, int w, int h) = 0;
	virtual void Fill(const SColor& c) = 0;
	virtual void InvertColors() = 0;
	virtual void InvertAlpha() = 0;
	virtual void MakeGrayScale() = 0;
	virtual void Tint(const float tint[3]) = 0;
	/// Sizes of at least 1.
	virtual CBitmap CreateRescaled(int newx, int newy) = 0;

	/// The action of the bitmap's channel count and data type; null for any other.
	static std::unique_ptr<BitmapAction> GetBitmapAction(CBitmap* bmp);

protected:
	CBitmap* bmp;
};
