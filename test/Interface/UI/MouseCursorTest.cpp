// Cursors on Mesa's software renderer, loaded from a virtual archive of frame
// lists and TGA images made here: frames from a list or from numbered files,
// delays, aligned textures and hot spots, the animation's frame steps and the
// quad's placement; the handler's cursor set with its fallbacks, the normal
// cursor as the default, the read-back of a drawn cursor at its hot spot, and
// what scroll mode draws; the minimap's frame, buttons, camera outline and unit
// icon pass.
#include "Interface/UI/MouseCursor.h"
#include "GL/GLTestFixture.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/Archives/VirtualArchive.h"
#include "System/FileSystem/VFSHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {
/// An uncompressed 32-bit TGA, rows top first, every pixel the colour.
std::vector<uint8_t> Tga(int w, int h, std::array<uint8_t, 4> rgba = {255, 255, 255, 255})
{
	// The 18 bytes of a TGA header start as zero, so the image has no identification field and no
	// colour map, and the pixels follow the header directly.
	std::vector<uint8_t> out(18, 0);
	out[2] = 2;
	// Width and height are little-endian 16-bit values: a width of 300 would be stored as 44 and
	// then 1, since 1 * 256 + 44 = 300.
	out[12] = uint8_t(w & 0xFF);
	out[13] = uint8_t(w >> 8);
	out[14] = uint8_t(h & 0xFF);
	out[15] = uint8_t(h >> 8);
	out[16] = 32;
	// The low four bits (8) give the number of alpha bits and bit 5 (0x20) puts the first row at
	// the top. Without that bit a reader would take the rows bottom first.
	out[17] = 0x28;
	// TGA stores a pixel as blue, green, red, alpha, hence the swapped indices. The default
	// argument gives opaque white.
	for (int i = 0; i < w * h; ++i)
		out.insert(out.end(), {rgba[2], rgba[1], rgba[0], rgba[3]});
	return out;
}

/// A virtual archive made the global VFS while it lives; files are added before Mount.
class CCursorFiles {
public:
	// The serial number gives each instance its own archive name, so a second test in the same
	// process does not collide with an archive added to the factory earlier.
	CCursorFiles()
	{
		static int serial = 0;
		name = "cursortest" + std::to_string(serial++);
		archive = virtualArchiveFactory->AddArchive(name);
	}
	// The body runs before the members are destroyed, so both globals stop pointing at this
	// object's VFS and scanner while those still exist.
	~CCursorFiles()
	{
		CVFSHandler::SetGlobalInstance(savedVFS);
		archiveScanner = savedScanner;
	}
	void Add(const std::string& path, const std::vector<uint8_t>& bytes)
	{
		// AddFile gives an identifier that GetFilePtr turns into the file, whose buffer is then
		// filled in place. The text overload below ends here too.
		archive->GetFilePtr(archive->AddFile(path))->buffer = bytes;
	}
	void Add(const std::string& path, const std::string& text)
	{
		Add(path, std::vector<uint8_t>(text.begin(), text.end()));
	}
	// Enters a record for the archive by hand, as no directory scan is made, and makes this
	// scanner the global one before the VFS is asked to add the archive by name. The global VFS is
	// switched last, when the files are already in it.
	void Mount()
	{
		CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo(name + ".qva");
		info.origName = name + ".qva";
		info.archiveData.SetInfoItemValueString("name", name);
		info.archiveData.SetInfoItemValueInteger("modtype", CArchiveScanner::ModTypePrimary);
		archiveScanner = &scanner;
		vfs.AddArchive(name, false);
		CVFSHandler::SetGlobalInstance(&vfs);
	}

private:
	std::string name;
	CVirtualArchive* archive = nullptr;
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	// Both saved pointers are taken when the object is built, not in Mount, so the destructor puts
	// back the earlier globals even if Mount was not called.
	CArchiveScanner* savedScanner = archiveScanner;
	CVFSHandler* savedVFS = CVFSHandler::GetGlobalInstance();
	CVFSHandler vfs;
};

// Gives each test a real GL context, the static render buffers and a 64 x 64 view. Tests that draw
// larger scenes overwrite the view size and the pixel size together.
class MouseCursorTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		RenderBuffer::InitStatic();
		globalRendering->viewSizeX = 64;
		globalRendering->viewSizeY = 64;
		// The size of a pixel as a fraction of the view, so it has to stay the reciprocal of the
		// view size: positions in pixels are multiplied by it.
		globalRendering->pixelX = 1.0f / 64.0f;
		globalRendering->pixelY = 1.0f / 64.0f;
	}
	void TearDown() override { RenderBuffer::KillStatic(); }
};
} // namespace

// Covers the two sources of frames, a list in a text file and files numbered from 0, and what each
// does with bad or missing entries.
TEST_F(MouseCursorTest, SpecFilesAndNumberedFiles)
{
	CCursorFiles files;
	// Three lines name the same image with a good delay, a zero one and one that is no number. The
	// hot spot line contradicts the Center passed to the constructor below, which shows that the
	// file wins.
	files.Add("anims/one.txt", "frame anims/img.tga 0.5\nframe anims/img.tga 0\nframe anims/img.tga oops\n"
	                           "hotspot topleft\n");
	files.Add("anims/img.tga", Tga(4, 4));
	files.Add("anims/delays.txt", "frame anims/img.tga -1\nframe anims/b.tga nan\nframe anims/c.tga inf\n");
	files.Add("anims/b.tga", Tga(4, 4));
	files.Add("anims/c.tga", Tga(4, 4));
	// Number 3 is left out on purpose: the files 0, 1 and 2 are found, and 4 lies behind the gap
	// where it must not be reached.
	for (const int n : {0, 1, 2, 4})
		files.Add("anims/seq_" + std::to_string(n) + ".tga", Tga(8, 8));
	// This list names no frame at all, so the images still come from the numbered files. Its 2
	// acts as an exclusive limit: files 0 and 1 are used and file 2 is not.
	files.Add("anims/short.txt", "lastframe 2\n");
	for (const int n : {0, 1, 2})
		files.Add("anims/short_" + std::to_string(n) + ".tga", Tga(8, 8));
	files.Mount();

	const CMouseCursor one("one", CMouseCursor::Center);
	EXPECT_EQ(one.GetImages().size(), 1u) << "one image for three frames";
	ASSERT_EQ(one.GetFrames().size(), 3u);
	EXPECT_EQ(one.GetFrames()[0].length, 0.5f);
	// The zero and the unreadable delay both end at the floor of 0.01 s, so a frame has a positive
	// length and stepping through the animation moves on.
	EXPECT_EQ(one.GetFrames()[1].length, 0.01f);
	EXPECT_EQ(one.GetFrames()[2].length, 0.01f);
	EXPECT_EQ(one.GetHotSpot(), CMouseCursor::TopLeft);

	const CMouseCursor delays("delays", CMouseCursor::Center);
	ASSERT_EQ(delays.GetFrames().size(), 3u);
	for (const CMouseCursor::FrameData& f : delays.GetFrames())
		EXPECT_EQ(f.length, 0.01f) << "negative, not a number or not finite: 0.01 s";

	const CMouseCursor seq("seq", CMouseCursor::Center);
	EXPECT_EQ(seq.GetFrames().size(), 3u) << "frame 3 is missing: the sequence ends";
	const CMouseCursor limited("short", CMouseCursor::Center);
	EXPECT_EQ(limited.GetFrames().size(), 2u) << "the frame list only limits the numbered files";
	// A cursor with neither a list nor numbered images is still constructed and does not throw.
	// Callers have to ask HasFrames before they use it.
	const CMouseCursor none("absent", CMouseCursor::Center);
	EXPECT_FALSE(none.HasFrames());
}

// Checks the size arithmetic without drawing: texture padding, the centre hot spot and the
// rectangle computed for a pointer position.
TEST_F(MouseCursorTest, AlignedTexturesHotSpotsAndTheQuad)
{
	CCursorFiles files;
	files.Add("anims/odd_0.tga", Tga(20, 30));
	files.Mount();
	const CMouseCursor c("odd", CMouseCursor::Center);
	ASSERT_EQ(c.GetImages().size(), 1u);
	const CMouseCursor::ImageData& img = c.GetImages()[0];
	// Both sides are padded to a power of two: 20 and 30 each become 32.
	EXPECT_EQ(img.xAlignedSize, 32);
	EXPECT_EQ(img.yAlignedSize, 32);
	EXPECT_EQ(img.xOrigSize, 20);
	// The centre hot spot is taken from the original image, 20 / 2 and 30 / 2. Half of the padded
	// 32 would give 16 and shift the picture off the pointer.
	EXPECT_EQ(c.xofs, 10);
	EXPECT_EQ(c.yofs, 15);

	const float px = globalRendering->pixelX;
	const float py = globalRendering->pixelY;
	const std::array<float, 4> p = c.CalcFrameMatrixParams(float3(100, 500, 0), float2(1, 1));
	// The left edge is the pointer minus the hot spot, 100 - 10 = 90.
	EXPECT_FLOAT_EQ(p[0], 90.0f * px);
	// The vertical position counts upwards, so the lower edge is 500 + 15 - 32 = 483: the hot
	// spot's rows are added back and the whole padded height is taken off.
	EXPECT_FLOAT_EQ(p[1], 483.0f * py);
	EXPECT_FLOAT_EQ(p[2], 32.0f * px);
	EXPECT_FLOAT_EQ(p[3], 32.0f * py);
	// A depth above 1 lies beyond the far plane. The zero scale collapses the quad, so nothing is
	// shown for such a point.
	EXPECT_EQ(c.CalcFrameMatrixParams(float3(100, 500, 1.5f), float2(1, 1)), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(MouseCursorTest, TheAnimationStepsByItsFrameLengths)
{
	CCursorFiles files;
	files.Add("anims/anim.txt", "frame anims/a.tga 0.1\nframe anims/b.tga 0.2\nframe anims/c.tga 0.1\n");
	for (const char* n : {"a", "b", "c"})
		files.Add(std::string("anims/") + n + ".tga", Tga(2, 2));
	files.Mount();
	CMouseCursor c("anim", CMouseCursor::TopLeft);
	// The frame time is in milliseconds, so each Update advances the animation by 0.17 s of its
	// 0.4 s total.
	globalRendering->lastFrameTime = 170.0f;
	std::vector<int> shown;
	for (int i = 0; i < 4; ++i) {
		c.Update();
		shown.push_back(c.GetCurrentFrame());
	}
	// The clock reads 0.17, 0.34, 0.51 and, after the wrap took off 0.4, 0.28. The wrap restarts
	// at frame 0 and shows it for that update, although the 0.11 s left over already exceeds its
	// 0.1 s. That is why the third value is 0 and not 1.
	EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1})) << "after the wrap at 0.11 s frame 0, then frame 1 at 0.28 s";

	// a real move: the target owns the textures, the source holds none
	CMouseCursor moved = std::move(c);
	EXPECT_EQ(moved.GetImages().size(), 3u);
	// Reading the moved-from object is intended. It has to be empty, as otherwise two destructors
	// would release the same textures.
	EXPECT_TRUE(c.GetImages().empty());
	EXPECT_FALSE(c.HasFrames());
	std::vector<CMouseCursor> many;
	for (int i = 0; i < 20; ++i)
		many.emplace_back();
	many.push_back(std::move(moved));
	EXPECT_TRUE(many.back().hwCursor != nullptr) << "the hardware cursor survives the vector's growth";
}

// The first block loads from an empty archive, the loop from one with and one without the area
// attack file. Each scope ends its own archive before the next one is mounted.
TEST_F(MouseCursorTest, TheCursorSetFallsBackAndNeedsTheNormalCursor)
{
	{
		CCursorFiles files;
		files.Mount();
		CMouseHandler handler;
		// The exception is caught by hand because its whole message is compared, not just its
		// type.
		try {
			handler.ReloadCursors();
			FAIL() << "no normal cursor";
		} catch (const content_error& e) {
			EXPECT_EQ(std::string(e.what()), "Unable to load default cursor. Check that you have the required\ncontent "
			                                 "packages installed in your Tarnel \"base/\" directory.\n");
		}
	}
	struct Case {
		bool areaAttackFile;
		const char* why;
	};
	// The cases differ only in whether the area attack image exists. Without it, "Area attack" has
	// to resolve to the index that "Attack" has.
	for (const Case& c : {Case{true, "its own file"}, Case{false, "the attack cursor"}}) {
		SCOPED_TRACE(c.why);
		CCursorFiles files;
		files.Add("anims/cursornormal_0.tga", Tga(8, 8));
		files.Add("anims/cursorattack_0.tga", Tga(8, 8));
		if (c.areaAttackFile)
			files.Add("anims/cursorareaattack_0.tga", Tga(8, 8));
		files.Mount();
		CMouseHandler handler;
		handler.ReloadCursors();
		const int area = handler.FindCommandCursor("Area attack");
		const int attack = handler.FindCommandCursor("Attack");
		EXPECT_EQ(handler.FindFileCursor("cursorattack"), attack) << "loaded once";
		EXPECT_EQ(area == attack, !c.areaAttackFile);
		// The archive has no cursormove image in either case. The command stays unmapped with -1,
		// while the file itself keeps an index, so the lookup by command and the lookup by file
		// give different answers.
		EXPECT_EQ(handler.FindCommandCursor("Move"), -1) << "a file without frames maps no command";
		EXPECT_GT(handler.FindFileCursor("cursormove"), 0) << "but is recorded";
		EXPECT_EQ(handler.cursorIndex, handler.FindCommandCursor(""));

		// The change is made by name and its effect is read from cursorIndex after Update. The
		// normal cursor is found under the empty command name.
		handler.ChangeCursor("Move");
		handler.Update();
		EXPECT_EQ(handler.cursorIndex, handler.FindCommandCursor("")) << "an unmapped name shows the normal cursor";
		handler.ChangeCursor("Attack");
		handler.Update();
		EXPECT_EQ(handler.cursorIndex, attack);
		EXPECT_TRUE(handler.AssignMouseCursor("Unmapped", "cursorattack", CMouseCursor::Center, false))
		    << "a loaded file for a new command loads nothing";
		// Replacing a file by itself succeeds as well; the old and the new name may be equal.
		EXPECT_TRUE(handler.ReplaceMouseCursor("cursorattack", "cursorattack", CMouseCursor::Center));
	}
}

// Reads the drawn pixels back to check where the cursor lands, first as a normal pointer and then
// in scroll mode.
TEST_F(MouseCursorTest, TheSoftwareCursorIsDrawnWithItsHotSpotOnThePointer)
{
	CCursorFiles files;
	// Only the red channel is checked below, so a red image on a black target separates cursor
	// from background.
	files.Add("anims/cursornormal_0.tga", Tga(8, 8, {255, 0, 0, 255}));
	files.Mount();
	CMouseHandler handler;
	handler.ReloadCursors();
	handler.ShowMouse();
	// The position is written directly into the handler, so no mouse event or input source is
	// needed for the drawing.
	handler.lastX = 20;
	handler.lastY = 10;
	CGLTestTarget target(64, 64);
	ASSERT_TRUE(target.IsComplete());
	target.Clear(0, 0, 0, 1);
	handler.DrawCursor();
	const STestImage img = target.ReadBack();
	// the top-left hot spot lies on (20, 10): the image covers x 20..27 and rows 10..17
	EXPECT_GT(img.Pixel(21, 11)[0], 200);
	EXPECT_GT(img.Pixel(26, 16)[0], 200);
	EXPECT_LT(img.Pixel(18, 11)[0], 50);
	EXPECT_LT(img.Pixel(21, 8)[0], 50);
	EXPECT_LT(img.Pixel(30, 11)[0], 50) << "the transparent rest of the 8x8 texture";

	// scroll mode draws the reticle, and nothing without a cross size
	handler.ToggleMiddleClickScroll();
	// The size of 12 runs before the size of 0, and the target is cleared in between; otherwise
	// the first reticle's pixels would still be counted in the second round.
	for (const float size : {12.0f, 0.0f}) {
		handler.crossSize = size;
		target.Clear(0, 0, 0, 1);
		handler.DrawCursor();
		const STestImage r = target.ReadBack();
		// Counts lit pixels instead of probing fixed ones, so the test does not depend on the
		// exact shape of the reticle.
		int lit = 0;
		for (int y = 0; y < 64; ++y)
			for (int x = 0; x < 64; ++x)
				lit += (r.Pixel(x, y)[0] > 60) ? 1 : 0;
		if (size > 0.0f)
			EXPECT_GT(lit, 10) << "the scroll reticle";
		else
			EXPECT_EQ(lit, 0) << "no reticle without a size";
	}
	// An alpha of 5 scaled to a byte would be 5 * 255 = 1275, which does not fit. The last vertex
	// in the list belongs to the centre square and has to show 255.
	handler.crossAlpha = 5.0f;
	std::vector<CMouseHandler::ReticleVertex> verts;
	handler.GetScrollCursorVertices(verts);
	EXPECT_EQ(verts.back().a, 255) << "the centre square's alpha is clamped";
}

// Draws the whole minimap into a 256 x 256 target and probes single pixels of its parts, then
// compares the cached picture with one drawn in place.
TEST_F(MouseCursorTest, TheMinimapsFrameButtonsAndCameraOutline)
{
	// The initialiser of saved runs before the constructor's body, so it holds the old dimensions.
	// The destructor restores them even when a failed ASSERT leaves the test early.
	struct SMapSize {
		MapDimensions saved = mapDims;
		SMapSize() { mapDims.mapx = mapDims.mapy = 128; }
		~SMapSize() { mapDims = saved; }
	} mapSize;
	constexpr int W = 256;
	globalRendering->viewSizeX = globalRendering->viewSizeY = W;
	globalRendering->pixelX = globalRendering->pixelY = 1.0f / float(W);
	SMiniMapDrawHooks d;
	// a camera over the map's centre that sees a 400 x 400 world-unit square of it
	d.playerCamera = [](float3& pos, float3& forward, float& farDist, float3 sides[4]) {
		pos = float3(512, 1000, 512);
		forward = float3(0, -1, 0);
		farDist = 2000.0f;
		// Relative to the camera at height 1000 these four offsets end on the ground, for example
		// at (312, 0, 712), and together they enclose the 400 x 400 square.
		const float3 offsets[4] = {{-200, -1000, 200}, {200, -1000, 200}, {200, -1000, -200}, {-200, -1000, -200}};
		for (int i = 0; i < 4; ++i)
			sides[i] = pos + offsets[i];
		return true;
	};
	// the picture asks for the unit icons, for the minimap's looks
	static std::vector<const CMiniMap*> iconPasses;
	// The vector is static so that a lambda without captures can reach it. It therefore outlives
	// the test and has to be emptied for a repeated run.
	iconPasses.clear();
	d.drawUnitIcons = [](const CMiniMap& minimap) { iconPasses.push_back(&minimap); };
	CMouseHandler handler;
	mouse = &handler;
	handler.lastX = 100;
	handler.lastY = 100;
	{
		CGLTestTarget target(W, W);
		ASSERT_TRUE(target.IsComplete());
		CMiniMap m(d);
		ASSERT_EQ(m.size, int2(200, 200));
		// Update and the Draw further down together must ask for the icons exactly once, which the
		// check on iconPasses confirms.
		m.Update();
		target.Clear(0.2f, 0.2f, 0.2f, 1);
		glViewport(0, 0, W, W);
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		// The projection spans 0 to 1 in both directions, so the minimap's coordinates are
		// fractions of the view.
		glOrtho(0, 1, 0, 1, -1, 1);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		m.Draw();
		const STestImage img = target.ReadBack();
		// With the variable set, the picture is also written to the named file for looking at; the
		// test's result does not depend on it.
		if (const char* dump = std::getenv("TARNEL_DUMP_MINIMAP"); dump != nullptr)
			WritePAM(dump, img);
		EXPECT_EQ(iconPasses, std::vector<const CMiniMap*>{&m}) << "one picture, one icon pass";
		// the white frame one pixel outside the map, the black one two
		EXPECT_GT(img.Pixel(1, 100)[0], 200) << "white frame";
		EXPECT_LT(img.Pixel(0, 100)[0], 30) << "black frame";
		// the resize button's blue face below the map's right end
		const std::array<int, 4> resize = img.Pixel(193, 211);
		EXPECT_GT(resize[2], 150);
		EXPECT_LT(resize[0], 80);
		// the camera's outline: a 400-unit square around the centre is 78 pixels of the map
		const int cx = m.mapBox.xmin + 100;
		const int cy = m.mapBox.ymin + 100;
		int outline = 0;
		// Scans 91 columns, a little more than the edge's 78, on two neighbouring rows, as
		// rounding may put the line on either.
		for (int x = cx - 45; x <= cx + 45; ++x)
			outline += (img.Pixel(x, cy - 39)[0] > 150 || img.Pixel(x, cy - 40)[0] > 150) ? 1 : 0;
		EXPECT_GT(outline, 60) << "the outline's top edge";
		EXPECT_LT(img.Pixel(cx, cy)[0], 100) << "inside the outline the picture";

		// without the cache (safe mode) the picture is drawn in place, with the same result;
		// without a map the picture is black, as the cache is cleared
		target.Clear(0, 0, 0, 1);
		m.Draw();
		const STestImage cached = target.ReadBack();
		m.renderToTexture = false;
		target.Clear(0, 0, 0, 1);
		m.Draw();
		const STestImage direct = target.ReadBack();
		const SImageDifference diff = CompareImages(cached, direct, 8);
		EXPECT_LT(diff.differing, 20u) << "the outline is drawn over both";
	}
	// The inner scope has ended by now, so the minimap was destroyed while the global mouse still
	// pointed at a living handler.
	mouse = nullptr;
}

// The handler computes the box in world space from the camera hooks, while GL projects it with its
// own matrices. The box covers the dragged pixels only if the two agree.
TEST_F(MouseCursorTest, TheDragBoxIsDrawnOverThePixelsDragged)
{
	constexpr int W = 200;
	globalRendering->viewSizeX = globalRendering->viewSizeY = W;
	globalRendering->pixelX = globalRendering->pixelY = 1.0f / float(W);
	const float3 camPos(500.0f, 800.0f, 500.0f);
	SMouseHooks h;
	h.camera = [] {
		SMouseCamera c;
		c.valid = true;
		c.pos = float3(500.0f, 800.0f, 500.0f);
		c.forward = float3(0, -1, 0);
		c.right = float3(1, 0, 0);
		c.up = float3(0, 0, -1);
		c.nearDist = 1.0f;
		c.farDist = 2000.0f;
		return c;
	};
	// a pinhole of 100 pixels per unit at the near plane, as glFrustum(-1, 1, -1, 1, 1, ...) below
	h.pixelDir = [](int x, int y) {
		// The press at (50, 60) gives (-0.5, -1, -0.4) before normalising: half a unit left and
		// 0.4 up in the view for one unit of depth.
		return float3(float(x - 100) / 100.0f, -1.0f, float(y - 100) / 100.0f).SafeNormalize();
	};
	CMouseHandler handler(h);
	handler.ShowMouse();
	handler.MousePress(50, 60, 1);
	// The last two arguments are the distance from the press, 150 - 50 and 140 - 60.
	handler.MouseMove(150, 140, 100, 80);

	CGLTestTarget target(W, W);
	ASSERT_TRUE(target.IsComplete());
	target.Clear(0, 0, 0, 1);
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glFrustum(-1, 1, -1, 1, 1, 4000);
	glMatrixMode(GL_MODELVIEW);
	// eye x = world x, eye y = -world z, eye z = world y, around the camera
	const float view[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, -camPos.x, camPos.z, -camPos.y, 1};
	// GL reads the matrix column by column, so the last four values are the translation. The
	// camera's own position maps to the origin, and the ground 800 below it to an eye z of -800,
	// in front of the viewer.
	glLoadMatrixf(view);
	handler.DrawSelectionBox();
	const STestImage img = target.ReadBack();
	// Any of three neighbouring rows or columns may hold the line, as rounding can move it by a
	// pixel.
	const auto lit = [&](int x, int y) { return img.Pixel(x, y)[0] > 100; };
	int top = 0, left = 0;
	// The scan stays 10 pixels clear of both corners, so the vertical edges cannot add to the
	// count for the top one.
	for (int x = 60; x < 140; ++x)
		top += (lit(x, 59) || lit(x, 60) || lit(x, 61)) ? 1 : 0;
	for (int y = 70; y < 130; ++y)
		left += (lit(49, y) || lit(50, y) || lit(51, y)) ? 1 : 0;
	EXPECT_GT(top, 70) << "the top edge along the press row";
	EXPECT_GT(left, 50) << "the left edge along the press column";
	EXPECT_FALSE(lit(100, 100)) << "a loop, not a filled box";

	handler.MouseRelease(150, 140, 1);
	target.Clear(0, 0, 0, 1);
	handler.DrawSelectionBox();
	const STestImage after = target.ReadBack();
	EXPECT_LT(after.Pixel(100, 60)[0], 100) << "no box once released";
}

// Two checks on one minimap: the selection rectangle with the full proxy off and on, and then a
// texture cache that can no longer be built.
TEST_F(MouseCursorTest, TheMinimapsSelectionRectangleNeedsTheFullProxyAndABrokenCacheTurnsItselfOff)
{
	// a 128 x 128 map's sizes, as a loaded map sets them
	struct SMapSize {
		// The dimensions and the largest world positions are globals and are changed together: 128
		// squares of 8 units, less one, give 1023.
		MapDimensions saved = mapDims;
		float savedX = float3::maxxpos, savedZ = float3::maxzpos;
		SMapSize()
		{
			mapDims.mapx = mapDims.mapy = 128;
			float3::maxxpos = float3::maxzpos = 1023.0f;
		}
		~SMapSize()
		{
			mapDims = saved;
			float3::maxxpos = savedX;
			float3::maxzpos = savedZ;
		}
	} mapSize;
	constexpr int W = 256;
	globalRendering->viewSizeX = globalRendering->viewSizeY = W;
	globalRendering->pixelX = globalRendering->pixelY = 1.0f / float(W);
	CMouseHandler handler;
	mouse = &handler;
	{
		CGLTestTarget target(W, W);
		ASSERT_TRUE(target.IsComplete());
		CMiniMap m;
		m.Update();
		// The cache has to be working at the start, otherwise the last checks would pass without
		// it ever having been turned off.
		ASSERT_TRUE(m.renderToTexture);
		// a left drag on the minimap from (40, 40) to (120, 120) in its pixels
		MouseButtonState& left = handler.buttons[CMouseHandler::LeftButton];
		// The button state is filled in by hand instead of through a press event, so no receiver
		// gets a say in the drag.
		left.pressed = true;
		left.pressX = m.mapBox.xmin + 40;
		left.pressY = m.mapBox.ymin + 40;
		left.movement = 100;
		handler.lastX = m.mapBox.xmin + 120;
		handler.lastY = m.mapBox.ymin + 120;
		m.selecting = true;
		int litByProxy[2] = {0, 0};
		for (const bool proxy : {false, true}) {
			m.fullProxy = proxy;
			target.Clear(0, 0, 0, 1);
			glViewport(0, 0, W, W);
			glMatrixMode(GL_PROJECTION);
			glLoadIdentity();
			glOrtho(0, 1, 0, 1, -1, 1);
			glMatrixMode(GL_MODELVIEW);
			glLoadIdentity();
			m.Draw();
			const STestImage img = target.ReadBack();
			if (const char* dump = std::getenv("TARNEL_DUMP_MINIMAP"); dump != nullptr && proxy)
				WritePAM(dump, img);
			// These 60 columns lie inside the rectangle's span from 40 to 120 on the row of its
			// top edge, so more than 50 lit ones mean a nearly unbroken line.
			for (int x = m.mapBox.xmin + 50; x < m.mapBox.xmin + 110; ++x)
				litByProxy[proxy ? 1 : 0] += (img.Pixel(x, m.mapBox.ymin + 40)[0] > 150) ? 1 : 0;
		}
		EXPECT_EQ(litByProxy[0], 0) << "no rectangle without the full proxy";
		EXPECT_GT(litByProxy[1], 50) << "the rectangle's top edge";
		// The name is a reference, so this clears the handler's own button and ends the drag
		// before the cache is tested.
		left = MouseButtonState();

		// a cache that cannot be completed (no pixels to attach) turns itself off for good
		m.size = int2(0, 0);
		m.ResizeTextureCache();
		EXPECT_FALSE(m.renderToTexture);
		// With the flag off the call reports failure instead of trying the cache again.
		EXPECT_FALSE(m.RenderCachedTexture(true));
	}
	mouse = nullptr;
}
