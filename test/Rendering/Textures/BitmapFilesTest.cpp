/*
 * Checks how CBitmap reads and writes image files, with the files made on the spot in a temporary
 * directory. The loading tests write an image or hand-built bytes, load them and compare pixels,
 * while the saving tests decode the written file again. A failed Load leaves a 1x1 red
 * placeholder, so failures are checked by return value, pixels and often the log as well. The
 * bitmaps live in the fixture's texture pool, which two of the tests replace with a smaller one to
 * provoke allocation failures.
 */
#include "Rendering/Textures/Bitmap.h"

#include "Rendering/GL/myGL.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"
#include "TexturesTestEnv.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {
// The pool and the directory are members, so they outlive the bitmaps that are local to a test
// body.
class BitmapFiles : public testing::Test {
protected:
	/// A 2x2 image file of the library type with pixels (rows top first) of ch channels.
	std::string Write(const std::string& name, unsigned ilType, int ch, unsigned ilFormat,
	                  const std::vector<std::uint8_t>& pixels, int w = 2, int h = 2)
	{
		// EXPECT and not ASSERT, since the fatal form can be used only in functions returning
		// void.
		const std::string path = dir.Path(name);
		EXPECT_TRUE(WriteImageFile(path, ilType, w, h, ch, ilFormat, pixels)) << name;
		return path;
	}

	ScopedTexPool pool;
	CTempDir dir;
};

// Four RGB pixels. With the top row first, the pixel at (1,1) is 100, 110, 120.
const std::vector<std::uint8_t> RGB4 = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
} // namespace

TEST_F(BitmapFiles, MissingAndUndecodableFilesGivePlaceholders)
{
	CLogCapture log;
	// Starting as a 2x2 image of 16-bit channels makes it visible that the failed load replaces
	// the size but not the data type.
	CBitmap bmp(nullptr, 2, 2, 4, GL_UNSIGNED_SHORT);
	EXPECT_FALSE(bmp.Load(dir.Path("nothing.png")));
	EXPECT_EQ(bmp.width, 1);
	EXPECT_EQ(bmp.channels, 4);
	EXPECT_EQ(bmp.dataType, std::uint32_t(GL_UNSIGNED_SHORT)) << "the placeholder keeps the data type";
	EXPECT_EQ(PixelT<std::uint16_t>(bmp, 0, 0), (std::vector<std::uint16_t>{65535, 0, 0, 65535}));
	// Has to come before the next load, which writes to the same captured log.
	EXPECT_TRUE(log.Texts().empty()) << "a missing file is silent";

	const std::string garbage = dir.Write("x.png", "not an image at all");
	CBitmap bad;
	EXPECT_FALSE(bad.Load(garbage));
	EXPECT_TRUE(LoggedText(log, "[BMP::Load] invalid bitmap \"" + garbage + "\" (loaded=0)"));
	EXPECT_EQ(Pixel8(bad, 0, 0), (std::vector<int>{255, 0, 0, 255}));
	// One block per bitmap: the two placeholders. A third would mean that the 2x2 block was not
	// released when its bitmap was replaced.
	EXPECT_EQ(ITexMemPool::texMemPool->LiveBlocks(), 2u) << "the blocks held before were returned";
}

TEST_F(BitmapFiles, RefusesFormatsAndSizesTheDecoderCannotBeTrustedWith)
{
	// A BMP header stores the width at byte 18 with the lowest byte first: 0xA0 + 0x86 * 256 +
	// 0x01 * 65536 = 100,000. The height at byte 22 is 16. No pixel data follows, so the decision
	// rests on the header alone.
	std::string hugeBMP = "BM" + std::string(24, '\0');
	hugeBMP[18] = char(0xA0);
	hugeBMP[19] = char(0x86);
	hugeBMP[20] = char(0x01);
	hugeBMP[22] = char(0x10);
	// A bare TGA header whose type byte announces uncompressed colour while width and height stay
	// zero.
	std::string emptyTGA(18, '\0');
	emptyTGA[2] = 2;
	struct Case {
		std::string name;
		std::string bytes;
		const char* why;
	};
	// The GIF bytes contain zeros, so the length of 13 is passed explicitly; otherwise the string
	// would end at the first zero.
	const Case cases[] = {
	    {"pixel.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13), "GIF is not decoded"},
	    {"huge.bmp", hugeBMP, "a BMP declaring 100000 columns"},
	    {"empty.tga", emptyTGA, "a TGA of 0x0 pixels"},
	    {"notga.png", emptyTGA, "TGA headers count only with the extension"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// A fresh capture per case, so a message from an earlier file cannot satisfy the check.
		CLogCapture log;
		const std::string path = dir.Write(c.name, c.bytes);
		CBitmap bmp;
		EXPECT_FALSE(bmp.Load(path));
		EXPECT_TRUE(LoggedText(log, "[BMP::Load] invalid bitmap \"" + path + "\" (loaded=0)"));
		EXPECT_EQ(Pixel8(bmp, 0, 0), (std::vector<int>{255, 0, 0, 255}));
		// The greyscale loader must refuse the same files.
		EXPECT_FALSE(CBitmap().LoadGrayscale(path));
	}
}

// A segment claiming more bytes than the file holds used to hang the decoder, which
// refills its input at the end of the file without end; intact segments still load.
TEST_F(BitmapFiles, JpegSegmentsMustEndInsideTheFile)
{
	const std::string saved = dir.Path("saved.jpg");
	ASSERT_TRUE(WriteImageFile(saved, IL_JPG, 8, 8, 3, IL_RGB, std::vector<std::uint8_t>(8 * 8 * 3, 90)));
	const std::string jpeg = ReadFileText(saved);
	// A JPEG file ends with the marker FF D9. It is cut off here so that cases can put bytes
	// between the scan and the end marker.
	ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
	const std::string body = jpeg.substr(0, jpeg.size() - 2);
	const std::size_t frame = jpeg.find("\xFF\xC0");
	ASSERT_LT(frame + 4, jpeg.size()) << "a baseline frame header";
	// A segment's length is two bytes, high byte first, and counts itself but not the marker. A
	// length of 00 11 is 17, so the next segment starts 19 bytes after the start of this one.
	const std::size_t frameEnd =
	    frame + 2 + std::size_t(std::uint8_t(jpeg[frame + 2]) << 8 | std::uint8_t(jpeg[frame + 3]));
	// The valid comment declares 4 bytes: two for the length and two for "hi". In the overrunning
	// one the end marker itself is read as the length, 0xFFD9 = 65,497. The last case declares
	// 65,535 bytes in the middle of the file, so checking only what follows the scan would not
	// catch it.
	const struct {
		std::string bytes;
		bool loads;
		const char* why;
	} cases[] = {
	    {jpeg, true, "the file as saved"},
	    {body + std::string("\xFF\xFE\x00\x04hi\xFF\xD9", 8), true, "a comment after the scan"},
	    {body + "junk" + "\xFF\xD9", true, "stray bytes after the scan"},
	    {body + "\xFF\xFE\xFF\xD9", false, "a comment after the scan runs past the end"},
	    {body + "\xFF\xE1", false, "a segment whose length is cut off"},
	    {jpeg.substr(0, frameEnd) + "\xFF\xE1\xFF\xFF" + jpeg.substr(frameEnd), false,
	     "a segment after the frame header runs past the end"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const std::string path = dir.Write("case.jpg", c.bytes);
		CBitmap bmp;
		EXPECT_EQ(bmp.Load(path), c.loads);
		// The width tells the decoded 8x8 image from the placeholder.
		EXPECT_EQ(bmp.width, c.loads ? 8 : 1);
		EXPECT_EQ(CBitmap().LoadGrayscale(path), c.loads);
	}
}

TEST_F(BitmapFiles, AlphaFromFileOrFallback)
{
	const std::string rgb = Write("rgb.png", IL_PNG, 3, IL_RGB, RGB4);
	const std::vector<std::uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	const std::string withAlpha = Write("rgba.png", IL_PNG, 4, IL_RGBA, rgba);
	struct Case {
		std::string path;
		float alpha;
		bool force;
		std::vector<int> firstPixel;
		const char* why;
	};
	// The alpha argument is a fraction, so 1.0 becomes 255 and 30 / 255 becomes 30. It counts only
	// if the file has no alpha or the caller forces it.
	const Case cases[] = {
	    {rgb, 1.0f, false, {10, 20, 30, 255}, "RGB wanted as four channels gets the fallback alpha"},
	    {withAlpha, 1.0f, false, {1, 2, 3, 4}, "RGBA keeps its alpha"},
	    {withAlpha, 30.0f / 255.0f, true, {1, 2, 3, 30}, "forced alpha replaces it"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CBitmap bmp;
		ASSERT_TRUE(bmp.Load(c.path, c.alpha, 4, GL_UNSIGNED_BYTE, c.force));
		EXPECT_EQ(bmp.width, 2);
		EXPECT_EQ(bmp.texTarget, std::uint32_t(GL_TEXTURE_2D));
		EXPECT_EQ(Pixel8(bmp, 0, 0), c.firstPixel);
	}
}

TEST_F(BitmapFiles, ChannelOrdersAndPalettesBecomeRGB)
{
	// BMP and TGA files hold blue first; the library reports them as BGR
	for (unsigned type : {unsigned(IL_BMP), unsigned(IL_TGA)}) {
		// The last pixel has three different channel values, so swapped red and blue would show,
		// and so would swapped rows.
		const std::string path = Write(type == IL_BMP ? "bgr.bmp" : "bgr.tga", type, 3, IL_RGB, RGB4);
		CBitmap bmp;
		ASSERT_TRUE(bmp.Load(path));
		EXPECT_EQ(Pixel8(bmp, 1, 1), (std::vector<int>{100, 110, 120, 255})) << path;
	}

	// The alpha of a palette entry must arrive too. The second entry is fully transparent and
	// still keeps its colour.
	const std::string pal = dir.Write("pal.png", PalettedPNG({{{200, 10, 20, 128}, {0, 50, 250, 0}}}));
	CBitmap bmp;
	ASSERT_TRUE(bmp.Load(pal));
	EXPECT_EQ(Pixel8(bmp, 0, 0), (std::vector<int>{200, 10, 20, 128}));
	EXPECT_EQ(Pixel8(bmp, 1, 0), (std::vector<int>{0, 50, 250, 0}));
}

TEST_F(BitmapFiles, WantedChannelsAndLuminance)
{
	const std::string rgb = Write("rgb.png", IL_PNG, 3, IL_RGB, RGB4);
	for (std::uint32_t ch : {1u, 2u, 3u}) {
		CBitmap bmp;
		ASSERT_TRUE(bmp.Load(rgb, 1.0f, ch)) << ch;
		EXPECT_EQ(bmp.channels, int(ch));
		// Four pixels of one byte per channel, with no padding between rows.
		EXPECT_EQ(bmp.GetMemSize(), 4u * ch);
	}
	CBitmap grey;
	ASSERT_TRUE(grey.LoadGrayscale(rgb));
	EXPECT_EQ(grey.channels, 1);
	EXPECT_EQ(grey.GetMemSize(), 4u);

	CBitmap missing(nullptr, 1, 1, 4, GL_UNSIGNED_BYTE);
	EXPECT_FALSE(missing.LoadGrayscale(dir.Path("none.png")));
	// Even a failed greyscale load turns the former four-channel bitmap into a one-channel one.
	EXPECT_EQ(missing.channels, 1);
}

TEST_F(BitmapFiles, ImagesLargerThanThePoolAreRefused)
{
	CBitmap bmp;
	const std::string path = Write("big.png", IL_PNG, 4, IL_RGBA, std::vector<std::uint8_t>(64 * 64 * 4, 7), 64, 64);
	// The file is written first, while the usual pool is in place. The bitmap is still empty here;
	// one that held a block would be left with a handle into the pool that is gone. The image
	// needs 64 * 64 * 4 = 16,384 bytes, four times the new pool, while the placeholder's 4 bytes
	// fit.
	ITexMemPool::Kill();
	ITexMemPool::Init(4096);
	CLogCapture log;
	EXPECT_FALSE(bmp.Load(path));
	EXPECT_TRUE(LoggedText(log, "is larger than the texture pool"));
	EXPECT_EQ(Pixel8(bmp, 0, 0), (std::vector<int>{255, 0, 0, 255}));
}

// The pool may be held by other bitmaps: what does not fit in the rest is refused.
TEST_F(BitmapFiles, ImagesTheHeldPoolCannotTakeAreRefused)
{
	const std::string path = Write("big.png", IL_PNG, 4, IL_RGBA, std::vector<std::uint8_t>(64 * 64 * 4, 7), 64, 64);
	ITexMemPool::Kill();
	ITexMemPool::Init(20000);
	CBitmap held;
	ASSERT_TRUE(held.Load(path)) << "16,384 of the pool's 20,000 bytes";
	CLogCapture log;
	CBitmap rgba;
	EXPECT_FALSE(rgba.Load(path));
	EXPECT_EQ(Pixel8(rgba, 0, 0), (std::vector<int>{255, 0, 0, 255})) << "the placeholder";
	CBitmap grey;
	EXPECT_FALSE(grey.LoadGrayscale(path)) << "4,096 bytes, more than the 3,616 left";
	// Unlike Load, a greyscale load that finds no room leaves no placeholder but a bitmap without
	// memory, so callers must check the result before touching pixels.
	EXPECT_EQ(grey.GetRawMem(), nullptr);
	EXPECT_EQ(grey.GetMemSize(), 0u);
	EXPECT_TRUE(LoggedText(log, "[TexMemPool::AllocRaw] failed to allocate bitmap"));
	EXPECT_EQ(Pixel8(held, 63, 63), (std::vector<int>{7, 7, 7, 7})) << "the held bitmap is untouched";
}

TEST_F(BitmapFiles, SavedFilesHoldTheLastRowOnTop)
{
	// Two rows of one pixel, so a flip is visible in the first decoded bytes.
	const CBitmap bmp = MakeBitmap<std::uint8_t>(1, 2, 4, GL_UNSIGNED_BYTE, {1, 2, 3, 4, 5, 6, 7, 8});
	struct Case {
		std::string name;
		bool opaque;
		int channels;
	};
	// The upper-case extension must be accepted as well. Opaque saves drop the alpha channel from
	// the file.
	for (const Case& c :
	     {Case{"a.png", false, 4}, Case{"b.TGA", false, 4}, Case{"c.png", true, 3}, Case{"d.bmp", true, 3}}) {
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(bmp.Save(dir.Path(c.name), c.opaque));
		int w = 0, h = 0, ch = 0;
		const std::vector<std::uint8_t> px = DecodeImageFile(dir.Path(c.name), w, h, ch);
		// Eight bytes for two pixels, even for three-channel files: the decoder here hands out
		// RGBA, and ch reports what the file held.
		ASSERT_EQ(px.size(), 8u);
		EXPECT_EQ(ch, c.channels);
		EXPECT_EQ(std::vector<int>(px.begin(), px.begin() + 3), (std::vector<int>{5, 6, 7})) << "last row on top";
		EXPECT_EQ(int(px[3]), c.opaque ? 255 : 8);
	}
}

TEST_F(BitmapFiles, RefusedSavesLeaveOldFilesAlone)
{
	const CBitmap bmp = MakeBitmap<std::uint8_t>(1, 1, 4, GL_UNSIGNED_BYTE, {1, 2, 3, 4});
	CLogCapture log;
	// df1, hf0 and rc5 share hashes with accepted extensions: only the text counts
	for (const char* name : {"keep.gif", "keep.df1", "keep.hf0", "keep.rc5", "keep"}) {
		SCOPED_TRACE(name);
		// Existing content shows whether a refused save has already opened or truncated its
		// target.
		const std::string path = dir.Write(name, "old");
		EXPECT_FALSE(bmp.Save(path, false, true));
		EXPECT_EQ(ReadFileText(path), "old");
	}
	EXPECT_TRUE(LoggedText(log, "[CBitmap::Save] error 0x"));
	EXPECT_FALSE(CBitmap().Save(dir.Path("empty.png"), false));
	EXPECT_FALSE(bmp.Save(dir.Path("no/such/dir/x.png"), false)) << "a write that cannot open fails";
}

TEST_F(BitmapFiles, FloatAndGreyscaleFilesAreSixteenBit)
{
	// 0.5 * 65535 = 32767.5 is truncated to 32767. Values outside 0..1 are clamped, and NaN
	// becomes 0.
	const CBitmap floats = MakeBitmap<float>(2, 2, 1, GL_FLOAT, {-1.0f, 0.5f, 2.0f, std::nanf("")});
	ASSERT_TRUE(floats.SaveFloat(dir.Path("f.png")));
	CBitmap back;
	// Asks for one 16-bit channel, so loading does not reduce the values before they are compared.
	ASSERT_TRUE(back.Load(dir.Path("f.png"), 1.0f, 1, GL_UNSIGNED_SHORT));
	EXPECT_EQ(back.channels, 1);
	const std::uint16_t* v = reinterpret_cast<const std::uint16_t*>(back.GetRawMem());
	EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{0, 32767, 65535, 0})) << "clamped, rows kept in order";

	EXPECT_FALSE(CBitmap(nullptr, 1, 1, 4, GL_UNSIGNED_BYTE).SaveFloat(dir.Path("g.png")));

	// White must come back as exactly 65535 and black as 0; the alpha of 9 has no influence.
	const CBitmap rgba = MakeBitmap<std::uint8_t>(2, 1, 4, GL_UNSIGNED_BYTE, {255, 255, 255, 9, 0, 0, 0, 9});
	ASSERT_TRUE(rgba.SaveGrayScale(dir.Path("g.png")));
	CBitmap grey;
	ASSERT_TRUE(grey.Load(dir.Path("g.png"), 1.0f, 1, GL_UNSIGNED_SHORT));
	const std::uint16_t* g = reinterpret_cast<const std::uint16_t*>(grey.GetRawMem());
	EXPECT_EQ(std::vector<int>(g, g + 2), (std::vector<int>{65535, 0}));
	EXPECT_FALSE(CBitmap(nullptr, 1, 1, 3, GL_UNSIGNED_BYTE).SaveGrayScale(dir.Path("h.png")));
}
