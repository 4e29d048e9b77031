/*
 * Checks the pixel operations of CBitmap by running them on tiny images whose results can be
 * worked out by hand. The colour operations are table driven: a row gives the input channels, a
 * callable and the expected channels, and RunCases builds a 1x1 bitmap from the row, applies the
 * callable and compares. Keying, blurring and rescaling need neighbouring pixels, so those tests
 * build larger images themselves. Bitmap memory comes from the texture pool, so a ScopedTexPool
 * has to exist before the first bitmap and outlive the last one.
 */
#include "Rendering/Textures/BitmapAction.h"

#include "Rendering/GL/myGL.h"
#include "TexturesTestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {
// Assigns the bytes one by one, so they are stored as given and no constructor that takes float
// channels comes into play.
SColor ColorBytes(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
	SColor c;
	c.r = r;
	c.g = g;
	c.b = b;
	c.a = a;
	return c;
}

/// One operation on one pixel of one channel type.
template <typename T> struct SOneCase {
	// Its length is also the channel count of the bitmap, so a row of three values tests an RGB
	// image.
	std::vector<T> in;
	std::function<void(CBitmap&)> op;
	// Only as many channels as are listed here get compared, so the list should be as long as the
	// input.
	std::vector<T> out;
	const char* why;
};

// T has to be the C++ type that dataType names, such as std::uint16_t for GL_UNSIGNED_SHORT,
// because the pixel is written and read back through T.
template <typename T> void RunCases(std::uint32_t dataType, const std::vector<SOneCase<T>>& cases)
{
	ScopedTexPool pool;
	for (const SOneCase<T>& c : cases) {
		SCOPED_TRACE(c.why);
		const int ch = int(c.in.size());
		CBitmap bmp = MakeBitmap<T>(1, 1, ch, dataType, c.in);
		c.op(bmp);
		const std::vector<T> got = PixelT<T>(bmp, 0, 0);
		for (std::size_t i = 0; i < c.out.size(); ++i) {
			// Float results are compared with a tolerance of a few units in the last place.
			// Integer channels must match exactly and are widened to int, so that a failing byte
			// prints as a number and not as a character.
			if constexpr (std::is_floating_point_v<T>)
				EXPECT_FLOAT_EQ(got[i], c.out[i]) << "channel " << i;
			else
				EXPECT_EQ(int(got[i]), int(c.out[i])) << "channel " << i;
		}
	}
}

const auto Grey = [](CBitmap& b) { b.MakeGrayScale(); };
const auto Invert = [](CBitmap& b) { b.InvertColors(); };
const auto InvertA = [](CBitmap& b) { b.InvertAlpha(); };
} // namespace

// Products are truncated, not rounded: grey 100 gives 100 * 256 / 255 = 100.39, stored as 100, and
// renormalising to 0.5 gives 127.5, stored as 127. The rows with fewer than four channels expect
// the input back unchanged.
TEST(BitmapAction, EightBitOperations)
{
	// One factor per outcome: 200 * 2 = 400 is capped at 255, 100 * 0.5 = 50 fits, and 50 * -1 is
	// raised to 0.
	const float tint[3] = {2.0f, 0.5f, -1.0f};
	RunCases<std::uint8_t>(
	    GL_UNSIGNED_BYTE,
	    {
	        {{255, 255, 255, 9}, Grey, {255, 255, 255, 9}, "grey of white stays white"},
	        {{0, 0, 0, 9}, Grey, {0, 0, 0, 9}, "grey of black"},
	        {{100, 100, 100, 9}, Grey, {100, 100, 100, 9}, "grey 100 times 256/255 truncates to 100"},
	        {{10, 20, 30, 40}, Invert, {245, 235, 225, 40}, "inverted colours keep alpha"},
	        {{10, 20, 30, 40}, InvertA, {10, 20, 30, 215}, "inverted alpha"},
	        {{200, 100, 50, 7}, [&](CBitmap& b) { b.Tint(tint); }, {255, 50, 0, 7}, "tint caps at 255 and 0"},
	        {{1, 2, 3, 4}, [](CBitmap& b) { b.ReplaceAlpha(1.0f); }, {1, 2, 3, 255}, "alpha 1"},
	        {{1, 2, 3, 4}, [](CBitmap& b) { b.ReplaceAlpha(30.0f / 255.0f); }, {1, 2, 3, 30}, "alpha 30/255"},
	        {{1, 2, 3, 4}, [](CBitmap& b) { b.ReplaceAlpha(std::nanf("")); }, {1, 2, 3, 0}, "NaN alpha is 0"},
	        {{1, 2, 3, 4}, [](CBitmap& b) { b.Fill(ColorBytes(255, 0, 128, 255)); }, {255, 0, 128, 255}, "fill"},
	        {{1, 2, 3, 4},
	         [](CBitmap& b) { b.Renormalize(float3(0.5f, 0.5f, 0.5f)); },
	         {127, 127, 127, 4},
	         "a lone visible pixel moves onto the target"},
	        {{10, 20, 30}, Invert, {10, 20, 30}, "three channels have no colour operations"},
	        {{10, 20}, Grey, {10, 20}, "two channels"},
	        {{10}, InvertA, {10}, "one channel"},
	    });
}

// The same operations against a maximum of 65535. A fill byte b becomes b * 257, which maps 255
// exactly onto 65535 and 128 onto 32896; a shift by eight bits would leave white at 65280.
TEST(BitmapAction, SixteenBitOperations)
{
	const float tint[3] = {2.0f, 0.5f, -1.0f};
	RunCases<std::uint16_t>(
	    GL_UNSIGNED_SHORT,
	    {
	        {{1, 2, 3, 4},
	         [](CBitmap& b) { b.Fill(ColorBytes(255, 0, 128, 255)); },
	         {65535, 0, 32896, 65535},
	         "fill scales bytes by 257"},
	        {{65535, 65535, 65535, 1}, Grey, {65535, 65535, 65535, 1}, "grey of white"},
	        {{10, 20, 30, 40}, Invert, {65525, 65515, 65505, 40}, "inverted colours"},
	        {{40000, 100, 50, 7}, [&](CBitmap& b) { b.Tint(tint); }, {65535, 50, 0, 7}, "tint caps at 65535"},
	        {{1, 2, 3, 4}, [](CBitmap& b) { b.ReplaceAlpha(1.0f); }, {1, 2, 3, 65535}, "alpha 1"},
	    });
}

TEST(BitmapAction, FloatOperations)
{
	const float tint[3] = {2.0f, 0.5f, -1.0f};
	// About 1.0039. The integer formats hide this excess by capping, while float pixels keep it.
	const float over = float(256.0 / 255.0);
	// Inversion clamps its input to 0..1 before subtracting, so 1.5 gives 0 and -0.5 gives 1. Tint
	// has only the lower limit. The fill byte 51 becomes 51 / 255 = 0.2.
	RunCases<float>(
	    GL_FLOAT,
	    {
	        {{1.0f, 1.0f, 1.0f, 0.5f}, Grey, {over, over, over, 0.5f}, "grey of white is 256/255, not capped"},
	        {{1.5f, -0.5f, 0.25f, 0.3f}, Invert, {0.0f, 1.0f, 0.75f, 0.3f}, "inversion clamps first"},
	        {{0.5f, 0.5f, 0.5f, 2.0f}, InvertA, {0.5f, 0.5f, 0.5f, 0.0f}, "inverted alpha clamps"},
	        {{0.5f, 0.5f, 0.5f, 1.0f},
	         [&](CBitmap& b) { b.Tint(tint); },
	         {1.0f, 0.25f, 0.0f, 1.0f},
	         "tint: no upper cap, negatives 0"},
	        {{0, 0, 0, 0}, [](CBitmap& b) { b.Fill(ColorBytes(255, 0, 51, 255)); }, {1.0f, 0.0f, 0.2f, 1.0f}, "fill"},
	    });
}

TEST(BitmapAction, KeyColourBecomesTransparent)
{
	ScopedTexPool pool;
	struct Case {
		std::vector<std::uint8_t> in;
		std::vector<std::uint8_t> out;
		const char* why;
	};
	// Two RGBA pixels per row. The key pixel gets alpha 0 and the average colour of the visible
	// pixels that are not the key, so that filtering does not bleed magenta into its neighbours.
	// With nothing visible to average, the colour is black.
	const Case cases[] = {
	    {{255, 0, 255, 255, 255, 255, 255, 255},
	     {255, 255, 255, 0, 255, 255, 255, 255},
	     "magenta takes the average of the visible rest"},
	    {{255, 0, 255, 255, 255, 0, 255, 255}, {0, 0, 0, 0, 0, 0, 0, 0}, "only magenta: black"},
	    {{255, 0, 255, 0, 10, 20, 30, 0}, {0, 0, 0, 0, 10, 20, 30, 0}, "invisible pixels count for nothing"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CBitmap bmp = MakeBitmap<std::uint8_t>(2, 1, 4, GL_UNSIGNED_BYTE, c.in);
		bmp.CreateAlpha(255, 0, 255);
		// Widened to int because Pixel8 returns ints and the vectors must have the same type to be
		// compared.
		const std::vector<int> expected(c.out.begin(), c.out.end());
		std::vector<int> got = Pixel8(bmp, 0, 0);
		const std::vector<int> second = Pixel8(bmp, 1, 0);
		got.insert(got.end(), second.begin(), second.end());
		EXPECT_EQ(got, expected);
	}

	// The second pixel differs from the key by one in blue only, which is enough to leave it
	// alone.
	CBitmap keyed = MakeBitmap<std::uint8_t>(2, 1, 4, GL_UNSIGNED_BYTE, {1, 2, 3, 0, 1, 2, 4, 99});
	keyed.SetTransparent(ColorBytes(1, 2, 3, 77), ColorBytes(9, 9, 9, 9));
	EXPECT_EQ(Pixel8(keyed, 0, 0), (std::vector<int>{9, 9, 9, 9})) << "the key's and pixel's alpha play no part";
	EXPECT_EQ(Pixel8(keyed, 1, 0), (std::vector<int>{1, 2, 4, 99}));
}

// The weights are 1/4, 1/2, 1/4 along each axis. A lone 255 keeps 255 / 4 = 63 at its centre,
// gives 255 / 8 = 31 to its side neighbours and 255 / 16 = 15 to the diagonal ones. Two columns
// away nothing arrives.
TEST(BitmapAction, BlurIsSeparableBinomial)
{
	ScopedTexPool pool;
	CBitmap bmp(nullptr, 7, 7, 1, GL_UNSIGNED_BYTE);
	bmp.GetRawMem()[3 * 7 + 3] = 255;
	bmp.Blur(1, 1.0f);
	const auto at = [&](int x, int y) { return int(bmp.GetRawMem()[y * 7 + x]); };
	EXPECT_EQ(at(3, 3), 63);
	EXPECT_EQ(at(2, 3), 31);
	EXPECT_EQ(at(4, 3), 31);
	EXPECT_EQ(at(3, 2), 31);
	EXPECT_EQ(at(3, 4), 31);
	EXPECT_EQ(at(2, 2), 15);
	EXPECT_EQ(at(4, 4), 15);
	EXPECT_EQ(at(1, 3), 0);

	// at the border the missing tap leaves the divisor: a flat image stays flat
	CBitmap flat(nullptr, 3, 3, 4, GL_UNSIGNED_BYTE);
	// An edge pixel has only the weights 1/2 and 1/4. Dividing by their sum of 3/4 keeps it at
	// 100; without that it would fall to 75 in a single horizontal pass.
	flat.Fill(ColorBytes(100, 100, 100, 100));
	flat.Blur(3, 1.0f);
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 3; ++x)
			EXPECT_EQ(Pixel8(flat, x, y), (std::vector<int>{100, 100, 100, 100})) << x << "," << y;
}

TEST(BitmapAction, BlurRegionsStayInsideTheImage)
{
	ScopedTexPool pool;
	CBitmap bmp(nullptr, 4, 4, 1, GL_UNSIGNED_BYTE);
	std::fill_n(bmp.GetRawMem(), 16, std::uint8_t(200));
	bmp.GetRawMem()[0] = 0;
	// a region reaching past every edge is cut to the image
	bmp.Blur(1, 1.0f, 2, 2, 50, 50);
	EXPECT_EQ(int(bmp.GetRawMem()[0]), 0) << "outside the region";
	// Pixel (0,0) now lies within the region and its neighbours hold 200, so a blur that reaches
	// it must lift it above 0.
	bmp.Blur(1, 1.0f, -5, -5, 6, 6);
	EXPECT_GT(int(bmp.GetRawMem()[0]), 0) << "the clipped region starts at the corner";
}

TEST(BitmapAction, RescaleAveragesOrRepeats)
{
	ScopedTexPool pool;
	struct Case {
		int w, h, nw, nh;
		std::vector<std::uint8_t> in;
		std::vector<std::uint8_t> out;
		const char* why;
	};
	// Averages are truncated: the first 2x2 box holds 0, 1, 2 and 4, and 7 / 4 gives 1. When three
	// columns shrink to two, the second pixel averages 20 and 31 to 25. The last row ends up 1x1
	// with 61 / 3 = 20.
	const Case cases[] = {
	    {4, 4, 2, 2, {0, 1, 10, 11, 2, 4, 12, 13, 20, 20, 30, 31, 20, 21, 32, 33}, {1, 11, 20, 31}, "2x2 boxes"},
	    {2, 2, 4, 4, {1, 2, 3, 4}, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}, "upscaling repeats"},
	    {3, 1, 2, 1, {10, 20, 31}, {10, 25}, "1.5 columns per pixel: column 0, then columns 1 and 2"},
	    {3, 1, 0, -4, {10, 20, 31}, {20}, "sizes below 1 become 1"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const CBitmap src = MakeBitmap<std::uint8_t>(c.w, c.h, 1, GL_UNSIGNED_BYTE, c.in);
		const CBitmap dst = src.CreateRescaled(c.nw, c.nh);
		// The sizes must agree first, which also proves that the requested width and height, or
		// their raised values, were used.
		ASSERT_EQ(dst.GetMemSize(), c.out.size());
		EXPECT_EQ(std::vector<std::uint8_t>(dst.GetRawMem(), dst.GetRawMem() + dst.GetMemSize()), c.out);
	}

	// sums of large 16-bit boxes do not wrap
	CBitmap big(nullptr, 512, 512, 1, GL_UNSIGNED_SHORT);
	// The sum is 262,144 * 65,535, about 17.2 billion, roughly four times what 32 bits can hold.
	std::fill_n(reinterpret_cast<std::uint16_t*>(big.GetRawMem()), 512 * 512, std::uint16_t(65535));
	const CBitmap one = big.CreateRescaled(1, 1);
	EXPECT_EQ(PixelT<std::uint16_t>(one, 0, 0)[0], 65535);

	// float pixels average without clamping from above
	const CBitmap fsrc = MakeBitmap<float>(2, 1, 1, GL_FLOAT, {1.0f, 2.0f});
	EXPECT_FLOAT_EQ(PixelT<float>(fsrc.CreateRescaled(1, 1), 0, 0)[0], 1.5f);
}

TEST(BitmapAction, ActionsExistForSupportedShapesOnly)
{
	ScopedTexPool pool;
	for (std::uint32_t type : {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_FLOAT}) {
		for (int ch = 1; ch <= 4; ++ch) {
			CBitmap bmp(nullptr, 1, 1, ch, type);
			EXPECT_NE(BitmapAction::GetBitmapAction(&bmp), nullptr) << type << " " << ch;
		}
	}
	// GL_INT stands for the types without an action. Fill must then simply return, and rescaling
	// gives a 1x1 image instead of the 2x2 one asked for.
	CBitmap ints(nullptr, 1, 1, 4, GL_INT);
	EXPECT_EQ(BitmapAction::GetBitmapAction(&ints), nullptr);
	ints.Fill(ColorBytes(1, 2, 3, 4));
	EXPECT_EQ(ints.CreateRescaled(2, 2).width, 1) << "no action: the red placeholder";
}
