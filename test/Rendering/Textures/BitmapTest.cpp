/*
 * Checks CBitmap's own bookkeeping and its way to the graphics card. The first tests need only a
 * texture pool: they cover mipmap counts, memory ownership on copy and move, pasting, canvas
 * growth, flipping and SDL surfaces. Refused operations are recognised by their warning together
 * with an untouched target or the red placeholder. The BitmapGL tests run in a real context,
 * because they read back the state and texels of the created texture.
 */
#include "Rendering/Textures/Bitmap.h"

#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GLRecorder.h"
#include "System/Log/LogCapture.h"
#include "TexturesTestEnv.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {
// The colour of the 1x1 placeholder that stands for a failed operation.
const std::vector<int> Red = {255, 0, 0, 255};
} // namespace

TEST(Bitmap, LevelsFormatsAndReinterpretation)
{
	ScopedTexPool pool;
	struct Levels {
		int w, h, levels;
	};
	// The count follows the larger side: 256 halves eight times before reaching 1, which makes 9
	// levels whatever the height of 100 would need. An image without pixels has none.
	for (const Levels& c : {Levels{1, 1, 1}, Levels{256, 100, 9}, Levels{1024, 1024, 11}, Levels{0, 0, 0}}) {
		CBitmap bmp;
		bmp.width = c.w;
		bmp.height = c.h;
		EXPECT_EQ(bmp.GetReqNumLevels(), c.levels) << c.w << "x" << c.h;
	}
	EXPECT_EQ(CBitmap::ExtFmtToChannels(GL_BGRA), 4u);
	EXPECT_EQ(CBitmap::ExtFmtToChannels(GL_BLUE), 0u);

	// Reinterpreting changes only the description, so the byte count must stay the same. 3 * 2 * 4
	// bytes are 24; two float channels would need 48, while one float channel needs exactly 24. A
	// refusal leaves the old description in place.
	CBitmap bmp(nullptr, 3, 2, 4, GL_UNSIGNED_BYTE);
	EXPECT_EQ(bmp.GetIntFmt(), std::uint32_t(GL_RGBA8));
	EXPECT_FALSE(bmp.CondReinterpret(3, 2, 2, GL_FLOAT)) << "a different byte size";
	EXPECT_EQ(bmp.channels, 4);
	EXPECT_TRUE(bmp.CondReinterpret(3, 2, 1, GL_FLOAT));
	EXPECT_EQ(bmp.GetIntFmt(), std::uint32_t(GL_R32F));
	EXPECT_EQ(bmp.GetMemSize(), 24u);
}

TEST(Bitmap, CopyAndMoveOwnTheirBlocks)
{
	ScopedTexPool pool;
	CBitmap a = MakeBitmap<std::uint8_t>(2, 1, 4, GL_UNSIGNED_BYTE, {1, 2, 3, 4, 5, 6, 7, 8});
	CBitmap b;
	b = a;
	// Different pool handles prove that the copy has a block of its own.
	EXPECT_NE(b.poolIndex, a.poolIndex);
	EXPECT_EQ(Pixel8(b, 1, 0), (std::vector<int>{5, 6, 7, 8}));
	b.GetRawMem()[0] = 99;
	EXPECT_EQ(Pixel8(a, 0, 0)[0], 1) << "a copy shares nothing";

	CBitmap c;
	c = std::move(a);
	// The source gives up its handle, so its destructor cannot release the block that now belongs
	// to c.
	EXPECT_EQ(a.poolIndex, ITexMemPool::NoHandle);
	EXPECT_EQ(Pixel8(c, 0, 0), (std::vector<int>{1, 2, 3, 4}));
	// Assigns the bitmap to itself through a reference. An assignment that released its old block
	// before copying would lose the pixels.
	const CBitmap& alias = c;
	c = alias;
	EXPECT_EQ(Pixel8(c, 0, 0), (std::vector<int>{1, 2, 3, 4}));
	// The blocks of b and c. The move must not have added one, nor the self-assignment leaked one.
	EXPECT_EQ(ITexMemPool::texMemPool->LiveBlocks(), 2u);
}

TEST(Bitmap, CopySubImagePastesGlyphsAndRefusesMismatches)
{
	ScopedTexPool pool;
	CBitmap dst(nullptr, 4, 4, 4, GL_UNSIGNED_BYTE);
	// A one-channel source pasted into RGBA supplies the alpha, and the colour becomes white; this
	// is how glyph coverage turns into a drawable image.
	const CBitmap glyph = MakeBitmap<std::uint8_t>(2, 1, 1, GL_UNSIGNED_BYTE, {7, 200});
	dst.CopySubImage(glyph, 1, 2);
	EXPECT_EQ(Pixel8(dst, 1, 2), (std::vector<int>{255, 255, 255, 7}));
	EXPECT_EQ(Pixel8(dst, 2, 2), (std::vector<int>{255, 255, 255, 200}));
	EXPECT_EQ(Pixel8(dst, 0, 2), (std::vector<int>{0, 0, 0, 0}));

	struct Case {
		CBitmap src;
		int x, y;
		const char* warning;
	};
	// The third source is three columns wide and starts at column 2, so it would need five of the
	// four columns. The last one starts left of the image.
	Case cases[] = {
	    {CBitmap(nullptr, 1, 1, 2, GL_UNSIGNED_BYTE), 0, 0, "CBitmap::CopySubImage channels/datasize mismatch!"},
	    {CBitmap(nullptr, 1, 1, 4, GL_FLOAT), 0, 0, "CBitmap::CopySubImage channels/datasize mismatch!"},
	    {CBitmap(nullptr, 3, 1, 4, GL_UNSIGNED_BYTE), 2, 0, "CBitmap::CopySubImage src image does not fit into dst!"},
	    {CBitmap(nullptr, 1, 1, 4, GL_UNSIGNED_BYTE), -1, 0, "CBitmap::CopySubImage src image does not fit into dst!"},
	};
	for (Case& c : cases) {
		SCOPED_TRACE(c.warning);
		// A white source makes even a partly executed copy visible, since the target must stay
		// zero throughout.
		c.src.Fill(SColor(1.0f, 1.0f, 1.0f, 1.0f));
		CLogCapture log;
		CBitmap target(nullptr, 4, 4, 4, GL_UNSIGNED_BYTE);
		target.CopySubImage(c.src, c.x, c.y);
		EXPECT_TRUE(LoggedText(log, c.warning));
		const std::uint8_t* mem = target.GetRawMem();
		EXPECT_TRUE(std::all_of(mem, mem + target.GetMemSize(), [](std::uint8_t v) { return v == 0; }));
	}
}

TEST(Bitmap, CanvasResizeCentresOrRefusesToShrink)
{
	ScopedTexPool pool;
	const CBitmap src =
	    MakeBitmap<std::uint8_t>(2, 2, 4, GL_UNSIGNED_BYTE, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4});
	// The margin is (5 - 2) / 2 = 1, so the source covers columns and rows 1 and 2, with the odd
	// leftover at the far side.
	const CBitmap centred = src.CanvasResize(5, 5, true);
	EXPECT_EQ(Pixel8(centred, 1, 1), (std::vector<int>{1, 1, 1, 1}));
	EXPECT_EQ(Pixel8(centred, 2, 2), (std::vector<int>{4, 4, 4, 4}));
	EXPECT_EQ(Pixel8(centred, 0, 0), (std::vector<int>{0, 0, 0, 0}));
	const CBitmap corner = src.CanvasResize(5, 5, false);
	EXPECT_EQ(Pixel8(corner, 0, 0), (std::vector<int>{1, 1, 1, 1}));

	CLogCapture log;
	// One side that shrinks is enough for a refusal, even though the height would grow.
	const CBitmap smaller = src.CanvasResize(1, 5, true);
	EXPECT_TRUE(LoggedText(log, "CBitmap::CanvasResize can only upscale (tried to resize 2x2 to 1x5)!"));
	EXPECT_EQ(smaller.width, 1);
	EXPECT_EQ(Pixel8(smaller, 0, 0), Red);
}

TEST(Bitmap, ReverseYAxisKeepsMiddleRow)
{
	ScopedTexPool pool;
	// Three rows, so the middle one has no partner to swap with.
	CBitmap bmp = MakeBitmap<std::uint8_t>(1, 3, 1, GL_UNSIGNED_BYTE, {1, 2, 3});
	bmp.ReverseYAxis();
	EXPECT_EQ(PixelT<std::uint8_t>(bmp, 0, 0)[0], 3);
	EXPECT_EQ(PixelT<std::uint8_t>(bmp, 0, 1)[0], 2);
	EXPECT_EQ(PixelT<std::uint8_t>(bmp, 0, 2)[0], 1);
}

TEST(Bitmap, SDLSurfaceSharesPixels)
{
	ScopedTexPool pool;
	CBitmap rgba(nullptr, 2, 2, 4, GL_UNSIGNED_BYTE);
	SDL_Surface* surface = rgba.CreateSDLSurface();
	ASSERT_NE(surface, nullptr);
	// The surface borrows the bitmap's memory and must not be used once the bitmap is gone. A row
	// is 2 pixels * 4 bytes = 8.
	EXPECT_EQ(surface->pixels, rgba.GetRawMem());
	EXPECT_EQ(surface->pitch, 8);
	SDL_FreeSurface(surface);

	CLogCapture log;
	CBitmap grey(nullptr, 2, 2, 1, GL_UNSIGNED_BYTE);
	EXPECT_EQ(grey.CreateSDLSurface(), nullptr);
	EXPECT_TRUE(LoggedText(log, "CBitmap::CreateSDLSurface works only with 24bit RGB and 32bit RGBA pictures!"));
}

class BitmapGL : public RealGLTest {
protected:
	// Built after the context of the base class and destroyed before it.
	ScopedTexPool pool;
};

TEST_F(BitmapGL, EmptyBitmapMakesNoTexture)
{
	CGLRecorder recorder;
	GL_RECORD(recorder, GenTextures);
	GL_RECORD(recorder, BindTexture);
	GL_RECORD(recorder, GetIntegerv);
	GL_RECORD(recorder, TexImage2D);
	const CBitmap empty;
	EXPECT_EQ(empty.CreateTexture(), 0u);
	// Not even a state query is made, so the check for an empty bitmap comes before any work with
	// the context.
	EXPECT_TRUE(recorder.Calls().empty());
}

TEST_F(BitmapGL, TextureGetsFullChainRepeatAndRestoresBinding)
{
	CBitmap bmp(nullptr, 512, 256, 4, GL_UNSIGNED_BYTE);
	bmp.Fill(SColor(0.0f, 1.0f, 0.0f, 1.0f));
	GLuint other = 0;
	glGenTextures(1, &other);
	// A unit other than the default and a texture other than 0, so that restored state cannot be
	// mistaken for initial state.
	glActiveTexture(GL_TEXTURE3);
	glBindTexture(GL_TEXTURE_2D, other);

	GL::TextureCreationParams tcp;
	tcp.linearTextureFilter = true;
	tcp.linearMipMapFilter = true;
	const GLuint tex = bmp.CreateTexture(tcp);
	ASSERT_NE(tex, 0u);
	GLint unit = 0, binding = 0;
	glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
	EXPECT_EQ(unit, GL_TEXTURE3);
	EXPECT_EQ(GLuint(binding), other);

	// Bound only after the restore check, as the queries below read the bound texture.
	glBindTexture(GL_TEXTURE_2D, tex);
	GLint maxLevel = 0, wrapS = 0, wrapT = 0, minFilter = 0, w9 = 0, h9 = 0;
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
	// Level 9 is the last: 512 halves nine times to 1, while the height of 256 reaches 1 a level
	// earlier and stays there.
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 9, GL_TEXTURE_WIDTH, &w9);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 9, GL_TEXTURE_HEIGHT, &h9);
	EXPECT_EQ(maxLevel, 9) << "10 levels";
	EXPECT_EQ(wrapS, GL_REPEAT);
	EXPECT_EQ(wrapT, GL_REPEAT);
	EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
	EXPECT_EQ(w9, 1);
	EXPECT_EQ(h9, 1);

	std::vector<std::uint8_t> texels(4);
	// Averaging a single colour must not change it, so the one texel left is still pure green.
	glGetTexImage(GL_TEXTURE_2D, 9, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
	EXPECT_EQ(std::vector<int>(texels.begin(), texels.end()), (std::vector<int>{0, 255, 0, 255}));
	glDeleteTextures(1, &tex);
	glDeleteTextures(1, &other);
	glActiveTexture(GL_TEXTURE0);
}
