/*
 * Implements the per-pixel operations as one template over channel type and channel count, with
 * GetBitmapAction choosing the instance from the bitmap's dataType and channels. The colour and
 * alpha operations have a body only for four channels and do nothing for fewer, while Blur and
 * CreateRescaled handle one to four. ChannelTraits holds the conversions they share, so integer
 * results are truncated and clamped while floats may pass 1. CreateRescaled works out the column
 * ranges, RescaleRowsImpl walks the result rows, and AddRow sums each source row. Rescaling
 * returns a new bitmap; the other operations write in place.
 */
#include "Rendering/Textures/BitmapAction.h"

#include "Rendering/GL/myGL.h"
#include "Rendering/Textures/Bitmap.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace {
template <typename T> struct ChannelTraits {
	static constexpr bool IsFloat = std::is_floating_point_v<T>;
	// 255 for 8-bit and 65535 for 16-bit channels, both exact as floats.
	static constexpr float Max = IsFloat ? 1.0f : float((1u << (8 * sizeof(T))) - 1u);

	/// A float onto the channel range: truncated toward zero, clamped to 0..Max, NaN as 0.
	static T Saturate(float v)
	{
		// Negated on purpose: NaN fails every ordered comparison and so ends here as 0. For
		// integers the test against Max must also precede the cast, since converting a float
		// outside the type's range is undefined.
		if (!(v > 0.0f))
			return T(0);
		if constexpr (IsFloat)
			return v;
		else
			return (v >= Max) ? T(Max) : T(v);
	}
	/// Floats keep values above 1; negatives and NaN become 0 for every type.
	static T SaturateLow(float v)
	{
		if constexpr (IsFloat)
			return (v > 0.0f) ? v : 0.0f;
		else
			return Saturate(v);
	}
	static T FromNormal(float x) { return IsFloat ? SaturateLow(x) : Saturate(x * Max); }
	static T FromByte(std::uint8_t c)
	{
		// Full strength maps to full strength: 255 becomes 1.0 as float and 255 * 257 = 65535 in
		// 16 bits, where 128 becomes 32896.
		if constexpr (IsFloat)
			return float(c) / 255.0f;
		else if constexpr (sizeof(T) == 2)
			return T(c * 257u);
		else
			return T(c);
	}
	static float ToNormal(T v) { return IsFloat ? float(v) : float(v) / Max; }
	/// M - v; floats are clamped to 0..1 first.
	static T Invert(T v)
	{
		if constexpr (IsFloat)
			return 1.0f - std::clamp(v, 0.0f, 1.0f);
		else
			return T(T(Max) - v);
	}
	/// Integer channels sum in 64 bits: a 4096x4096 box of 16-bit values passes 32 bits.
	using Sum = std::conditional_t<IsFloat, float, std::uint64_t>;
};

template <typename T, unsigned N, typename S>
void RescaleRowsImpl(const T* src, int srcW, int srcH, T* out, int newx, int newy, float sy,
                     const std::vector<std::pair<int, int>>& columns);

template <typename T, unsigned N> class TBitmapAction final : public BitmapAction {
	using Traits = ChannelTraits<T>;

public:
	explicit TBitmapAction(CBitmap* b) : BitmapAction(b) {}

	void CreateAlpha(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;
	void ReplaceAlpha(float a) override;
	void SetTransparent(const SColor& c, const SColor& trans) override;
	void Renormalize(const float3& newCol) override;
	void Blur(int iterations, float weight, int x, int y, int w, int h) override;
	void Fill(const SColor& c) override;
	void InvertColors() override;
	void InvertAlpha() override;
	void MakeGrayScale() override;
	void Tint(const float tint[3]) override;
	CBitmap CreateRescaled(int newx, int newy) override;

private:
	T* Mem() { return reinterpret_cast<T*>(bmp->GetRawMem()); }
	std::size_t NumPixels() const { return std::size_t(bmp->width) * std::size_t(bmp->height); }

	/// Calls f on each pixel's N channels; only for the four-channel operations.
	template <typename F> void ForEachPixel(F&& f)
	{
		T* mem = Mem();
		if (mem == nullptr)
			return;
		const std::size_t n = NumPixels();
		for (std::size_t i = 0; i < n; ++i)
			f(mem + i * N);
	}
	template <typename S>
	static void RescaleRows(const T* src, int srcW, int srcH, T* out, int newx, int newy, float sy,
	                        const std::vector<std::pair<int, int>>& columns)
	{
		RescaleRowsImpl<T, N, S>(src, srcW, srcH, out, newx, newy, sy, columns);
	}
	/// Per colour channel, the normalised average over the visible pixels that pass keep.
	template <typename Keep> void VisibleAverage(float outAvg[3], Keep&& keep);
};

template <typename T, unsigned N>
template <typename Keep>
void TBitmapAction<T, N>::VisibleAverage(float outAvg[3], Keep&& keep)
{
	// Each colour channel takes its own pass over the image. Pixels with alpha 0 are left out, so
	// this needs four channels, and when no pixel counts the average is 0 instead of a division by
	// zero. Two 8-bit reds of 100 and 200 give (300 / 255) / 2, about 0.588.
	for (int c = 0; c < 3; ++c) {
		float sum = 0.0f;
		std::size_t count = 0;
		ForEachPixel([&](T* px) {
			if (px[3] == T(0) || !keep(px))
				return;
			sum += float(px[c]);
			count += 1;
		});
		outAvg[c] = (count == 0) ? 0.0f : (sum / Traits::Max) / float(count);
	}
}

// Pixels of the key colour get alpha 0 and the average colour of the other visible pixels, so
// filtering across an edge blends towards that average and not towards the key.
template <typename T, unsigned N>
void TBitmapAction<T, N>::CreateAlpha(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
	if constexpr (N == 4) {
		const T key[3] = {Traits::FromByte(red), Traits::FromByte(green), Traits::FromByte(blue)};
		float avg[3];
		VisibleAverage(avg, [&](const T* px) { return px[0] != key[0] || px[1] != key[1] || px[2] != key[2]; });
		// The average passes through 8 bits for every channel type, because SColor carries bytes;
		// SetTransparent widens it again.
		const auto toByte = [](float v) -> std::uint8_t {
			const float b = v * 255.0f;
			return !(b > 0.0f) ? 0 : (b >= 255.0f) ? 255 : std::uint8_t(b);
		};
		SColor trans;
		trans.r = toByte(avg[0]);
		trans.g = toByte(avg[1]);
		trans.b = toByte(avg[2]);
		trans.a = 0;
		SColor keyColor;
		keyColor.r = red;
		keyColor.g = green;
		keyColor.b = blue;
		keyColor.a = 255;
		SetTransparent(keyColor, trans);
	}
}

template <typename T, unsigned N> void TBitmapAction<T, N>::ReplaceAlpha(float a)
{
	if constexpr (N == 4) {
		const T alpha = Traits::FromNormal(a);
		ForEachPixel([&](T* px) { px[3] = alpha; });
	}
}

template <typename T, unsigned N> void TBitmapAction<T, N>::SetTransparent(const SColor& c, const SColor& trans)
{
	if constexpr (N == 4) {
		const T key[3] = {Traits::FromByte(c.r), Traits::FromByte(c.g), Traits::FromByte(c.b)};
		const T rep[4] = {Traits::FromByte(trans.r), Traits::FromByte(trans.g), Traits::FromByte(trans.b),
		                  Traits::FromByte(trans.a)};
		ForEachPixel([&](T* px) {
			// Only the three colour channels are compared, and exactly; the alpha of c plays no
			// part.
			if (px[0] != key[0] || px[1] != key[1] || px[2] != key[2])
				return;
			std::copy(rep, rep + 4, px);
		});
	}
}

template <typename T, unsigned N> void TBitmapAction<T, N>::Renormalize(const float3& newCol)
{
	if constexpr (N == 4) {
		float avg[3];
		VisibleAverage(avg, [](const T*) { return true; });
		const float target[3] = {newCol.x, newCol.y, newCol.z};
		for (int c = 0; c < 3; ++c) {
			// The whole channel is shifted by one offset, invisible pixels included, though only
			// visible ones set the average. With an average of 0.25 and a target of 0.5, an 8-bit
			// 64 becomes 64 + 63.75, truncated to 127.
			const float d = target[c] - avg[c];
			ForEachPixel([&](T* px) {
				if constexpr (Traits::IsFloat)
					px[c] = Traits::SaturateLow(px[c] + d);
				else
					px[c] = Traits::Saturate((float(px[c]) / Traits::Max + d) * Traits::Max);
			});
		}
	}
}

template <typename T, unsigned N> void TBitmapAction<T, N>::Fill(const SColor& c)
{
	if constexpr (N == 4) {
		if (NumPixels() == 0)
			return;
		const T col[4] = {Traits::FromByte(c.r), Traits::FromByte(c.g), Traits::FromByte(c.b), Traits::FromByte(c.a)};
		ForEachPixel([&](T* px) { std::copy(col, col + 4, px); });
	}
}

template <typename T, unsigned N> void TBitmapAction<T, N>::InvertColors()
{
	if constexpr (N == 4) {
		ForEachPixel([](T* px) {
			for (int c = 0; c < 3; ++c)
				px[c] = Traits::Invert(px[c]);
		});
	}
}

template <typename T, unsigned N> void TBitmapAction<T, N>::InvertAlpha()
{
	if constexpr (N == 4)
		ForEachPixel([](T* px) { px[3] = Traits::Invert(px[3]); });
}

template <typename T, unsigned N> void TBitmapAction<T, N>::MakeGrayScale()
{
	if constexpr (N == 4) {
		ForEachPixel([](T* px) {
			const float luma =
			    0.299f * Traits::ToNormal(px[0]) + 0.587f * Traits::ToNormal(px[1]) + 0.114f * Traits::ToNormal(px[2]);
			// The factor offsets the truncation for 8-bit channels: a grey of 128 scales to about
			// 128.5 and stays 128, where a rounding error just below 128 would otherwise give 127.
			// White reaches 256 and is clamped to 255.
			const float scaled = float(double(luma) * (256.0 / 255.0));
			const T grey = Traits::IsFloat ? Traits::SaturateLow(scaled) : Traits::Saturate(scaled * Traits::Max);
			px[0] = px[1] = px[2] = grey;
		});
	}
}

template <typename T, unsigned N> void TBitmapAction<T, N>::Tint(const float tint[3])
{
	if constexpr (N == 4) {
		ForEachPixel([tint](T* px) {
			// Factors above 1 brighten: an 8-bit 200 times 1.5 is 300 and clamps to 255, while a
			// float channel keeps the larger value.
			for (int c = 0; c < 3; ++c)
				px[c] = Traits::SaturateLow(float(px[c]) * tint[c]);
		});
	}
}

// Each iteration is a horizontal pass into tmp and a vertical pass back into the image. The region
// must already lie inside the image, as CBitmap::Blur ensures by clipping, because the rows are
// indexed without further checks.
template <typename T, unsigned N>
void TBitmapAction<T, N>::Blur(int iterations, float weight, int rx, int ry, int rw, int rh)
{
	if (iterations <= 0 || rw <= 0 || rh <= 0)
		return;
	const int width = bmp->width;
	CBitmap tmp(nullptr, rh, rw, int(N), bmp->dataType);
	constexpr float kernel[3] = {0.25f, 0.5f, 0.25f};
	// Share of the old pixel added on top of the blurred one. Weight 2 gives 0.25, so a flat 8-bit
	// area of 100 becomes 125; a weight of 1 or less adds nothing.
	const float blend = (weight - 1.0f) * 0.25f;

	for (int it = 0; it < iterations; ++it) {
		const T* src = Mem();
		T* dst = reinterpret_cast<T*>(tmp.GetRawMem());
		for (int j = 0; j < rh; ++j) {
			const T* row = src + std::size_t(ry + j) * std::size_t(width) * N;
			for (int i = 0; i < rw; ++i) {
				const int cx = rx + i;
				// Tested against the image, not the region, so columns just outside the region
				// still contribute. At the image border the missing neighbour is dropped and wsum
				// falls to 0.75: a first pixel of 100 beside 40 becomes (50 + 10) / 0.75 = 80.
				const int k0 = (cx > 0) ? -1 : 0;
				const int k1 = (cx + 1 < width) ? 1 : 0;
				float wsum = 0.0f;
				for (int k = k0; k <= k1; ++k)
					wsum += kernel[k + 1];
				// tmp is stored transposed, each column of the region as one row, so the vertical
				// pass reads its neighbours side by side in memory.
				T* out = dst + (std::size_t(i) * std::size_t(rh) + std::size_t(j)) * N;
				for (unsigned c = 0; c < N; ++c) {
					float v = 0.0f;
					for (int k = k0; k <= k1; ++k)
						v += kernel[k + 1] * float(row[std::size_t(cx + k) * N + c]);
					out[c] = Traits::SaturateLow(v / wsum);
				}
			}
		}
		T* img = Mem();
		const T* tsrc = reinterpret_cast<const T*>(tmp.GetRawMem());
		for (int i = 0; i < rw; ++i) {
			const T* trow = tsrc + std::size_t(i) * std::size_t(rh) * N;
			for (int j = 0; j < rh; ++j) {
				// tmp holds only the region's rows, so vertical neighbours end at the region's
				// edge.
				const int k0 = (j > 0) ? -1 : 0;
				const int k1 = (j + 1 < rh) ? 1 : 0;
				float wsum = 0.0f;
				for (int k = k0; k <= k1; ++k)
					wsum += kernel[k + 1];
				T* out = img + (std::size_t(ry + j) * std::size_t(width) + std::size_t(rx + i)) * N;
				for (unsigned c = 0; c < N; ++c) {
					float v = 0.0f;
					for (int k = k0; k <= k1; ++k)
						v += kernel[k + 1] * float(trow[std::size_t(j + k) * N + c]);
					v /= wsum;
					// out still holds the value from before this iteration, since the pass reads
					// from tmp and writes each pixel once.
					if (blend > 0.0f)
						v += blend * float(out[c]);
					out[c] = Traits::SaturateLow(v);
				}
			}
		}
	}
}

/// sum / count, truncated; a power-of-two count (the usual texture halvings) shifts,
/// and a sum that fits 32 bits divides in 32 bits.
inline std::uint64_t DivideCount(std::uint64_t sum, std::uint64_t count)
{
	// count must be at least 1; callers get that from ranges that hold one row and one column or
	// more. A box of 4 with sum 1023 shifts by 2 and gives 255.
	if ((count & (count - 1)) == 0)
		return sum >> std::countr_zero(count);
	if (sum <= 0xFFFFFFFFu && count <= 0xFFFFFFFFu)
		return std::uint32_t(sum) / std::uint32_t(count);
	return sum / count;
}

/// Adds one source row into the result row's sums, W columns per result pixel.
template <typename T, unsigned N, typename S, int W> void AddRowUniform(const T* row, std::size_t count, S* acc)
{
	// Reads count * W pixels without a gap, which is right only if column k covers exactly k * W
	// to k * W + W - 1.
	for (std::size_t k = 0; k < count; ++k, row += W * N, acc += N) {
		// local sums: 8-bit channels may alias anything, so sums in memory would be
		// stored back after every pixel
		S local[N] = {};
		for (int x = 0; x < W; ++x) {
			for (unsigned c = 0; c < N; ++c)
				local[c] += S(row[x * int(N) + int(c)]);
		}
		for (unsigned c = 0; c < N; ++c)
			acc[c] += local[c];
	}
}

template <typename T, unsigned N, typename S>
void AddRow(const T* row, const std::vector<std::pair<int, int>>& columns, S* acc, int uniformWidth)
{
	// Other widths, and the 0 that marks uneven columns, fall through to the general loop, which
	// follows the inclusive ranges in columns.
	switch (uniformWidth) {
	case 1:
		AddRowUniform<T, N, S, 1>(row, columns.size(), acc);
		return;
	case 2:
		AddRowUniform<T, N, S, 2>(row, columns.size(), acc);
		return;
	case 4:
		AddRowUniform<T, N, S, 4>(row, columns.size(), acc);
		return;
	case 8:
		AddRowUniform<T, N, S, 8>(row, columns.size(), acc);
		return;
	default:
		break;
	}
	for (const auto& [x0, x1] : columns) {
		const T* p = row + std::size_t(x0) * N;
		const T* pEnd = row + std::size_t(x1 + 1) * N;
		S local[N] = {};
		for (; p != pEnd; p += N) {
			for (unsigned c = 0; c < N; ++c)
				local[c] += S(p[c]);
		}
		for (unsigned c = 0; c < N; ++c)
			acc[c] += local[c];
		acc += N;
	}
}

/// The box sums of CreateRescaled in accumulators of type S, one result row at a time.
template <typename T, unsigned N, typename S>
void RescaleRowsImpl(const T* src, int srcW, int srcH, T* out, int newx, int newy, float sy,
                     const std::vector<std::pair<int, int>>& columns)
{
	using Traits = ChannelTraits<T>;
	std::vector<S> sums(std::size_t(newx) * N);
	// the columns of a whole-number ratio all have one width, which the row sums take
	// as a constant (halvings and quarterings are what textures mostly get)
	int uniformWidth = columns.front().second - columns.front().first + 1;
	// Starts from the first column's width and drops to 0 at the first column out of step. Going
	// from 8 to 4 keeps width 2; going from 5 to 2 gives columns 0 to 1 and 2 to 4, so the width
	// becomes 0.
	for (std::size_t k = 0; k < columns.size() && uniformWidth != 0; ++k) {
		if (columns[k].first != int(k) * uniformWidth || columns[k].second != int(k + 1) * uniformWidth - 1)
			uniformWidth = 0;
	}
	float sumY = 0.0f;
	for (int j = 0; j < newy; ++j) {
		const float fromY = sumY;
		sumY += sy;
		// The same rule as for the columns. When enlarging, a step may cover no whole row, and
		// then the one at y0 is used: 2 rows stretched to 4 read rows 0, 0, 1, 1.
		const int y0 = std::clamp(int(fromY), 0, srcH - 1);
		const int yEnd = std::clamp(int(sumY), 0, srcH);
		const int y1 = (yEnd <= y0) ? y0 : yEnd - 1;
		std::fill(sums.begin(), sums.end(), S(0));
		for (int y = y0; y <= y1; ++y) {
			const T* row = src + std::size_t(y) * std::size_t(srcW) * N;
			AddRow<T, N, S>(row, columns, sums.data(), uniformWidth);
		}
		T* px = out + std::size_t(j) * std::size_t(newx) * N;
		const std::uint64_t rows = std::uint64_t(y1 - y0 + 1);
		for (std::size_t k = 0; k < columns.size(); ++k) {
			const std::uint64_t count = rows * std::uint64_t(columns[k].second - columns[k].first + 1);
			for (unsigned c = 0; c < N; ++c) {
				const S sum = sums[k * N + c];
				if constexpr (Traits::IsFloat)
					px[k * N + c] = Traits::SaturateLow(sum / float(count));
				else
					px[k * N + c] = T(std::min<std::uint64_t>(DivideCount(sum, count), std::uint64_t(Traits::Max)));
			}
		}
	}
}

template <typename T, unsigned N> CBitmap TBitmapAction<T, N>::CreateRescaled(int newx, int newy)
{
	CBitmap dst;
	dst.Alloc(newx, newy, int(N), bmp->dataType);
	const int srcW = bmp->width;
	const int srcH = bmp->height;
	const T* src = reinterpret_cast<const T*>(bmp->GetRawMem());
	T* out = reinterpret_cast<T*>(dst.GetRawMem());
	// Without source pixels the result is the zeroed image of the new size.
	if (src == nullptr || out == nullptr || srcW <= 0 || srcH <= 0)
		return dst;
	const float sy = float(srcH) / float(newy);
	const float sx = float(srcW) / float(newx);
	// Float steps may land a hair past the last row or column: keep them inside.
	// The column ranges are the same for every row, so they are worked out once.
	const auto span = [](float from, float to, int size) {
		// Returns an inclusive range with at least one column, so no box is empty and no count is
		// 0. For 5 columns to 2 the step is 2.5: 0 to 2.5 gives columns 0 and 1, 2.5 to 5 gives 2
		// to 4.
		const int first = std::clamp(int(from), 0, size - 1);
		const int end = std::clamp(int(to), 0, size);
		return std::pair<int, int>(first, (end <= first) ? first : end - 1);
	};
	std::vector<std::pair<int, int>> columns(static_cast<std::size_t>(newx));
	float sumX = 0.0f;
	for (int k = 0; k < newx; ++k) {
		columns[std::size_t(k)] = span(sumX, sumX + sx, srcW);
		sumX += sx;
	}

	// Row after row of the source, each added into one running sum per result pixel:
	// the source is read in memory order. 32-bit sums where no box can overflow them.
	std::uint64_t largestBox = 0;
	for (const auto& [x0, x1] : columns)
		largestBox = std::max<std::uint64_t>(largestBox, std::uint64_t(x1 - x0 + 1));
	// An upper bound on the box, with one spare row for fractional steps. A 16-bit 256x256 image
	// reduced to one pixel counts as 256 * 257 values, which times 65535 passes 32 bits, so it
	// takes the 64-bit sums; a 16-bit halving counts as 6 and stays in 32 bits.
	largestBox *= std::uint64_t(std::ceil(sy)) + 1;
	if constexpr (!Traits::IsFloat) {
		if (largestBox * std::uint64_t(Traits::Max) <= 0xFFFFFFFFu) {
			RescaleRows<std::uint32_t>(src, srcW, srcH, out, newx, newy, sy, columns);
			return dst;
		}
	}
	RescaleRows<typename Traits::Sum>(src, srcW, srcH, out, newx, newy, sy, columns);
	return dst;
}

// Null for channel counts outside 1 to 4, as GetBitmapAction returns for other data types, so
// callers must test the result.
template <typename T> std::unique_ptr<BitmapAction> MakeAction(CBitmap* bmp)
{
	switch (bmp->channels) {
	case 1:
		return std::make_unique<TBitmapAction<T, 1>>(bmp);
	case 2:
		return std::make_unique<TBitmapAction<T, 2>>(bmp);
	case 3:
		return std::make_unique<TBitmapAction<T, 3>>(bmp);
	case 4:
		return std::make_unique<TBitmapAction<T, 4>>(bmp);
	default:
		return nullptr;
	}
}
} // namespace

std::unique_ptr<BitmapAction> BitmapAction::GetBitmapAction(CBitmap* bmp)
{
	switch (bmp->dataType) {
	case GL_UNSIGNED_BYTE:
		return MakeAction<std::uint8_t>(bmp);
	case GL_UNSIGNED_SHORT:
		return MakeAction<std::uint16_t>(bmp);
	case GL_FLOAT:
		return MakeAction<float>(bmp);
	default:
		return nullptr;
	}
}
