/*
 * Tests three ways of keeping many pictures together: CTextureAtlas packs and uploads them in
 * Finalize, CTextureRenderAtlas places them in CalculateAtlas and draws them in
 * CreateAtlasTexture, and CTextureCollection gives each entry a texture of its own. Most tests add
 * pictures, finish the atlas and read texels back at the coordinates it reports, so placement and
 * upload are checked together. Lookups give only a default record until placement is done. The
 * coordinates differ in kind: CTextureAtlas records point at texel centres, those of
 * CTextureRenderAtlas at region edges.
 */
#include "Rendering/Textures/TextureAtlas.h"

#include "AtlasTestEnv.h"
#include "Rendering/Textures/TextureCollection.h"
#include "Rendering/Textures/TextureRenderAtlas.h"
#include "System/Exceptions.h"

#include <filesystem>
#include <memory>

namespace {
class TextureAtlasTest : public AtlasGLTest {};

// Builds tightly packed pixels of four bytes each, w * h * 4 in total; Solid(6, 3, c) gives 72
// bytes.
std::vector<std::uint8_t> Solid(int w, int h, std::array<std::uint8_t, 4> c)
{
	std::vector<std::uint8_t> px;
	for (int i = 0; i < w * h; ++i)
		px.insert(px.end(), c.begin(), c.end());
	return px;
}
} // namespace

TEST_F(TextureAtlasTest, NamesInAnyCaseShareOneRecordOnceFinalised)
{
	CTextureAtlas atlas(CTextureAtlas::AllocLegacy, 256, 256, "fx");
	const auto red = Solid(4, 4, {255, 0, 0, 255});
	// The name is given in mixed case but comes back as "fire" below: names are folded to lower
	// case, and lookups fold theirs too.
	atlas.AddTexFromMem("Fire", 4, 4, CTextureAtlas::PixelRGBA8, red.data());
	EXPECT_FALSE(atlas.TextureExists("fire")) << "nothing exists before finalisation";
	// An unknown name yields the address of one shared default record, not null, so callers detect
	// a miss by comparing addresses.
	EXPECT_EQ(atlas.GetTexture("fire"), &AtlasedTexture::DefaultAtlasTexture);
	ASSERT_TRUE(atlas.Finalize());
	AtlasedTexture* rec = atlas.GetTexture("FIRE");
	EXPECT_NE(rec, &AtlasedTexture::DefaultAtlasTexture);
	EXPECT_EQ(atlas.GetTexture("fire"), rec);
	EXPECT_EQ(atlas.GetTexture("Fire"), rec);
	EXPECT_EQ(atlas.GetTextureName(rec), "fire");
	// The backup name is tried only when the first is unknown, and it is matched without regard to
	// case as well. If both are missing, the default record comes back.
	EXPECT_EQ(atlas.GetTextureWithBackup("smoke", "FIRE"), rec);
	EXPECT_EQ(atlas.GetTextureWithBackup("smoke", "ash"), &AtlasedTexture::DefaultAtlasTexture);
	EXPECT_EQ(atlas.GetTexTarget(), GLenum(GL_TEXTURE_2D));
	EXPECT_NE(atlas.GetTexID(), 0u);
	EXPECT_TRUE(atlas.Finalize()) << "a second finalisation of a fixed atlas does nothing";
}

TEST_F(TextureAtlasTest, FilesAreReadOnceAndBadOnesAreHandled)
{
	MountFiles({{"bitmaps/a.png", SolidPNG("a", 4, 4, {0, 255, 0, 255})}, {"bitmaps/c.dds", CompressedDDS()}});
	CLogCapture log;
	CTextureAtlas atlas(CTextureAtlas::AllocLegacy, 256, 256, "fx");
	const std::size_t first = atlas.AddTexFromFile("one", "bitmaps/a.png");
	EXPECT_EQ(atlas.AddTexFromFile("two", "BITMAPS/A.PNG"), first) << "the same file in another case";
	EXPECT_EQ(atlas.GetTextures().size(), 1u) << "one allocator entry for both names";
	// The two kinds of bad file are treated differently: a missing one is logged and gets a
	// transparent 2x2 placeholder, while a compressed one throws.
	atlas.AddTexFromFile("gone", "bitmaps/missing.png");
	EXPECT_TRUE(LoggedText(log, "[TexAtlas::AddTexFromFile] could not load texture from file \"bitmaps/missing.png\""));
	// Written as try and catch so that the text of the exception can be compared too.
	try {
		atlas.AddTexFromFile("packed", "bitmaps/c.dds");
		ADD_FAILURE() << "a compressed file was taken";
	} catch (const content_error& e) {
		EXPECT_EQ(std::string(e.what()), "Unsupported bitmap format in file bitmaps/c.dds");
	}
	ASSERT_TRUE(atlas.Finalize());
	const AtlasedTexture one = *atlas.GetTexture("one");
	const AtlasedTexture two = *atlas.GetTexture("two");
	EXPECT_EQ(one.x, two.x);
	EXPECT_EQ(one.z, two.z);

	int w = 0, h = 0;
	const auto px = ReadLevel(atlas.GetTexID(), GL_TEXTURE_2D, 0, w, h);
	// The allocator's entries hold positions in texels, not fractions, so they can index the
	// pixels read back directly.
	const auto& gone = atlas.GetTextures().at("gone");
	EXPECT_EQ(gone.size, int2(2, 2)) << "the placeholder of an unreadable file";
	EXPECT_EQ(TexelAt(px, w, int(gone.texCoords.x), int(gone.texCoords.y)), (std::vector<int>{0, 0, 0, 0}));
	const auto& a = atlas.GetTextures().at("one");
	// An offset of 3 in both directions is the last texel of the 4x4 picture, so the whole extent
	// was copied.
	EXPECT_EQ(TexelAt(px, w, int(a.texCoords.x) + 3, int(a.texCoords.y) + 3), (std::vector<int>{0, 255, 0, 255}));
}

TEST_F(TextureAtlasTest, CentreCoordinatesCoverThePictureForEveryAllocator)
{
	struct Case {
		std::uint32_t type;
		const char* why;
	};
	const Case cases[] = {{CTextureAtlas::AllocLegacy, "legacy"},
	                      {CTextureAtlas::AllocQuadtree, "quadtree"},
	                      {CTextureAtlas::AllocRow, "row: one past the end converts to the last texel"},
	                      {CTextureAtlas::AllocMultiPageRow, "multi-page row"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CTextureAtlas atlas(c.type, 256, 256, "fx");
		const auto red = Solid(6, 3, {255, 0, 0, 255});
		const auto blue = Solid(5, 5, {0, 0, 255, 255});
		atlas.AddTexFromMem("red", 6, 3, CTextureAtlas::PixelRGBA8, red.data());
		atlas.AddTexFromMem("blue", 5, 5, CTextureAtlas::PixelRGBA8, blue.data());
		ASSERT_TRUE(atlas.Finalize());
		// Asked for after Finalize, since the finished atlas need not have the 256x256 passed in.
		const int2 size = atlas.GetSize();
		const auto& e = atlas.GetTextures().at("red");
		const AtlasedTexture t = *atlas.GetTexture("red");
		// Coordinates run from the centre of the first texel to that of the last. For the 6 texel
		// wide picture at x = 0 in an atlas 256 wide that is 0.5/256 to 5.5/256, so linear
		// filtering at the edge does not reach a neighbour.
		EXPECT_FLOAT_EQ(t.x, (e.texCoords.x + 0.5f) / float(size.x));
		EXPECT_FLOAT_EQ(t.z, (e.texCoords.x + 5.5f) / float(size.x)) << "the centre of the last texel";
		EXPECT_FLOAT_EQ(t.w, (e.texCoords.y + 2.5f) / float(size.y));
		int w = 0, h = 0;
		const GLenum target = atlas.GetTexTarget();
		// pageNum picks the layer to read when the allocator spreads its pictures over several
		// pages.
		const auto px = ReadLevel(atlas.GetTexID(), target, 0, w, h, t.pageNum);
		// Scaling back gives a position ending in .5, and truncation then lands on the last texel:
		// x0 + 5.5 becomes x0 + 5.
		const int lastX = int(t.z * float(size.x));
		const int lastY = int(t.w * float(size.y));
		EXPECT_EQ(TexelAt(px, w, lastX, lastY), (std::vector<int>{255, 0, 0, 255})) << "no fringe of a neighbour";
	}
}

TEST_F(TextureAtlasTest, ReloadableAtlasRewritesRecordsInPlace)
{
	MountFiles({{"bitmaps/a.png", SolidPNG("a", 8, 8, {0, 255, 0, 255})}});
	// The last argument makes the atlas reloadable, which allows pictures to be added and Finalize
	// to run again after the first time.
	CTextureAtlas atlas(CTextureAtlas::AllocRow, 512, 512, "fx", true);
	atlas.AddTexFromFile("leaf", "bitmaps/a.png");
	atlas.AddTexFromFile("alias", "bitmaps/a.png");
	ASSERT_TRUE(atlas.Finalize());
	AtlasedTexture* leaf = atlas.GetTexture("leaf");
	// A copy, because the record behind the pointer is rewritten by the second Finalize.
	const AtlasedTexture before = *leaf;
	const auto big = Solid(300, 40, {1, 2, 3, 255});
	atlas.AddTexFromMem("big", 300, 40, CTextureAtlas::PixelRGBA8, big.data());
	ASSERT_TRUE(atlas.Finalize());
	EXPECT_EQ(atlas.GetTexture("leaf"), leaf) << "the record keeps its address";
	EXPECT_NE(leaf->z, before.z) << "and sees the new placement";
	EXPECT_EQ(atlas.GetTextureName(atlas.GetTexture("big")), "big") << "the reverse table knows later names";

	atlas.ReloadTextures();
	// Three names but two pictures: "leaf" and "alias" share one file and so one allocator entry,
	// and "big" has the other. "alias" must still resolve to the place of "leaf".
	EXPECT_EQ(atlas.GetTextures().size(), 2u) << "a reload registers the first alias only";
	EXPECT_EQ(atlas.GetTexture("alias")->x, leaf->x);

	CLogCapture log;
	// Built without the reloadable argument, so ReloadTextures may only log.
	CTextureAtlas fixed(CTextureAtlas::AllocLegacy, 64, 64, "once");
	fixed.ReloadTextures();
	EXPECT_TRUE(LoggedText(log, "Attempting to reload non-reloadable texture atlas name=\"once\""));
}

TEST_F(TextureAtlasTest, DuplicateNameReplacesTheEarlierPicture)
{
	CTextureAtlas atlas(CTextureAtlas::AllocLegacy, 256, 256, "fx");
	const auto big = Solid(8, 8, {255, 0, 0, 255});
	const auto small = Solid(2, 2, {0, 0, 255, 255});
	atlas.AddTexFromMem("spot", 8, 8, CTextureAtlas::PixelRGBA8, big.data());
	atlas.AddTexFromMem("spot", 2, 2, CTextureAtlas::PixelRGBA8, small.data());
	ASSERT_TRUE(atlas.Finalize());
	const auto& e = atlas.GetTextures().at("spot");
	EXPECT_EQ(e.size, int2(2, 2));
	int w = 0, h = 0;
	const auto px = ReadLevel(atlas.GetTexID(), GL_TEXTURE_2D, 0, w, h);
	EXPECT_EQ(TexelAt(px, w, int(e.texCoords.x) + 1, int(e.texCoords.y) + 1), (std::vector<int>{0, 0, 255, 255}));
	// Two texels to the right of the corner is just outside the 2x2 picture. It would be red if
	// the earlier 8x8 one had been copied to the same spot.
	EXPECT_EQ(TexelAt(px, w, int(e.texCoords.x) + 2, int(e.texCoords.y)), (std::vector<int>{0, 0, 0, 0}))
	    << "the replaced picture wrote nothing beside its successor";
}

TEST_F(TextureAtlasTest, PagesBecomeLayersAndDebugDumps)
{
	CTextureAtlas atlas(CTextureAtlas::AllocMultiPageLegacy, 32, 32, "decals");
	atlas.SetMaxTexLevel(1);
	for (const char* name : {"a", "b", "c"}) {
		// A 32x32 page has room for only one picture of 31x31, so three of them need three pages.
		// The pixels go out of scope before Finalize, so the atlas has to keep its own copy.
		const auto px = Solid(31, 31, {9, 9, 9, 255});
		atlas.AddTexFromMem(name, 31, 31, CTextureAtlas::PixelRGBA8, px.data());
	}
	ASSERT_TRUE(atlas.Finalize());
	EXPECT_EQ(atlas.GetNumPages(), 3u);
	EXPECT_EQ(atlas.GetTexTarget(), GLenum(GL_TEXTURE_2D_ARRAY));

	// The flag is static and affects every atlas. It is cleared before the result is asserted, so
	// a failed Finalize cannot leave it on for later tests.
	CTextureAtlas::debug = true;
	// the dump is named after the atlas: a path in the temporary directory keeps it there
	CTextureAtlas fx(CTextureAtlas::AllocLegacy, 1024, 1024, dir.Path("fx"));
	const auto px = Solid(300, 200, {1, 1, 1, 255});
	fx.AddTexFromMem("wide", 300, 200, CTextureAtlas::PixelRGBA8, px.data());
	const bool ok = fx.Finalize();
	CTextureAtlas::debug = false;
	ASSERT_TRUE(ok);
	// The dump's file name contains the final size, which is read from the atlas instead of being
	// taken as 1024x1024.
	const int2 s = fx.GetSize();
	const std::string dump = dir.Path("fx") + "-0-" + std::to_string(s.x) + "x" + std::to_string(s.y) + ".png";
	EXPECT_TRUE(std::filesystem::exists(dump)) << dump;
}

TEST_F(TextureAtlasTest, CollectionMovesTheLastEntryIntoAGap)
{
	MountFiles({{"bitmaps/a.png", SolidPNG("a", 4, 4, {0, 255, 0, 255})}});
	CTextureCollection tc;
	EXPECT_EQ(tc.AddTexBlank("A", 4, 4, SColor(1.0f, 0.0f, 0.0f, 1.0f)), 0u);
	EXPECT_EQ(tc.AddTexFromFile("B", "bitmaps/a.png"), 1u);
	EXPECT_EQ(tc.AddTexBlank("C", 2, 2, SColor(0.0f, 0.0f, 1.0f, 1.0f)), 2u);
	// A file that cannot be read adds no entry, so "C" remains the last one for the deletion
	// below.
	EXPECT_EQ(tc.AddTexFromFile("D", "bitmaps/none.png"), CTextureCollection::NoIndex);
	const std::uint32_t cId = tc.GetTextureID("C");
	EXPECT_TRUE(tc.DeleteTex("A"));
	// "C" moves from index 2 into the gap at 0, while "B" stays at 1. An index is therefore valid
	// only until the next DeleteTex, whereas the texture id of an entry stays the same.
	EXPECT_EQ(tc.GetTexturePos("C"), 0u);
	EXPECT_EQ(tc.GetTexturePos("B"), 1u);
	EXPECT_EQ(tc.GetTextureID("C"), cId);
	EXPECT_FALSE(tc.DeleteTex("A"));
	// An empty backup name counts as no backup, and 0 is the id for nothing found.
	EXPECT_EQ(tc.GetTextureID("x", ""), 0u);
	EXPECT_EQ(tc.GetTextureID("x", "B"), tc.GetTextureID("B"));
	EXPECT_FALSE(tc.TextureExists("x", ""));
	const std::uint32_t bId = tc.GetTextureID("B");
	tc.Reload();
	EXPECT_EQ(tc.GetTextureID("B"), bId) << "a reload refills the entry's own texture";
	EXPECT_EQ(tc.GetTextureID("c"), 0u) << "names compare exactly";
}

TEST_F(TextureAtlasTest, RenderAtlasSharesRegionsAndDrawsBorders)
{
	// Held by pointer so that the atlas can be destroyed in mid-test, to see whether the disowned
	// texture survives it.
	auto owner = std::make_unique<CTextureRenderAtlas>(CTextureAtlas::AllocLegacy, 0, 0, 4, GL_RGBA8, "Decals");
	CTextureRenderAtlas& atlas = *owner;
	CBitmap big(nullptr, 64, 64, 4);
	// The rectangle is given in fractions of the source: 0 to 0.5 of 64 texels is 32. "again"
	// names the same source and the same rectangle, so both names must end up with one region.
	EXPECT_TRUE(atlas.AddTexFromBitmap("quarter", big, "sheet", float4(0.0f, 0.0f, 0.5f, 0.5f)));
	EXPECT_TRUE(atlas.AddTexFromBitmap("again", big, "sheet", float4(0.0f, 0.0f, 0.5f, 0.5f)));
	EXPECT_FALSE(atlas.AddTexFromBitmap("again", big, "other")) << "a known name is refused";
	EXPECT_EQ(atlas.GetAllFileNames(), (std::vector<std::string>{"sheet"})) << "nothing uploaded for it";
	EXPECT_TRUE(atlas.AddTex("red", 16, 16, SColor(1.0f, 0.0f, 0.0f, 1.0f), "redsrc"));
	EXPECT_TRUE(atlas.TextureExists("red"));
	EXPECT_EQ(atlas.GetTexture("red").z, 0.0f) << "the default before placement";
	EXPECT_FALSE(atlas.CreateAtlasTexture()) << "nothing is drawn before placement";

	ASSERT_TRUE(atlas.CalculateAtlas());
	// Placement closes the atlas: a picture added now would have no region.
	EXPECT_FALSE(atlas.AddTex("late", 2, 2, SColor(0.0f, 0.0f, 0.0f, 1.0f), "late"));
	const AtlasedTexture q = atlas.GetTexture("quarter");
	const AtlasedTexture a = atlas.GetTexture("again");
	EXPECT_EQ(q.x, a.x);
	EXPECT_EQ(q.w, a.w);
	const int2 size = atlas.GetAtlasSize();
	EXPECT_FLOAT_EQ((q.z - q.x) * float(size.x), 32.0f) << "half of a 64-texel region";

	ASSERT_TRUE(atlas.CreateAtlasTexture());
	ASSERT_TRUE(atlas.IsValid());
	const AtlasedTexture r = atlas.GetTexture("red");
	const int levels = atlas.GetNumTexLevels();
	EXPECT_EQ(levels, 4);
	for (int l = 0; l < levels; ++l) {
		SCOPED_TRACE("level " + std::to_string(l));
		int w = 0, h = 0;
		const auto px = ReadLevel(atlas.GetTexID(), GL_TEXTURE_2D, l, w, h);
		// The record holds region edges, and each level halves the position. A region from 16 to
		// 32 covers texels 16 to 31 at level 0 and 4 to 7 at level 2; subtracting one before the
		// shift keeps the right edge inclusive.
		const int x0 = int(r.x * float(size.x)) >> l, y0 = int(r.y * float(size.y)) >> l;
		const int x1 = (int(r.z * float(size.x)) - 1) >> l, y1 = (int(r.w * float(size.y)) - 1) >> l;
		for (int y = y0; y <= y1; ++y) {
			for (int x = x0; x <= x1; ++x) {
				ASSERT_EQ(TexelAt(px, w, x, y), (std::vector<int>{255, 0, 0, 255})) << x << "," << y;
			}
		}
		// One texel beyond the region must repeat its colour, so that filtering there does not mix
		// in a neighbour. The last level is left out, as is a region that ends at the atlas edge,
		// where no such texel exists.
		if (l < levels - 1 && x1 + 1 < w) {
			EXPECT_EQ(TexelAt(px, w, x1 + 1, y0), (std::vector<int>{255, 0, 0, 255})) << "the border";
		}
	}

	// Ownership passes to the caller, who has to delete the texture. The reference named atlas
	// dangles after the reset and must not be used again.
	const GLuint kept = atlas.DisownTexture();
	owner.reset();
	EXPECT_TRUE(glIsTexture(kept)) << "a disowned texture outlives its atlas";
	glDeleteTextures(1, &kept);

	CTextureRenderAtlas unplaced(CTextureAtlas::AllocRow, 0, 0, 1, GL_RGBA8, "Unplaced");
	// Nothing has been drawn yet, so there is no texture to give away and the result is 0.
	EXPECT_EQ(unplaced.DisownTexture(), 0u);
	// The name is built from the second field and the four edges, so differing rectangles of one
	// source get differing names. Whole numbers are written without decimals.
	const CTextureRenderAtlas::UniqueSubTexture whole{0, 0, float4(0.0f, 0.0f, 1.0f, 1.0f)};
	EXPECT_EQ(whole.GetName(), "0;0,0,1,1");
	const CTextureRenderAtlas::UniqueSubTexture part{0, 3, float4(0.25f, 0.1f, 0.5f, 1.0f)};
	EXPECT_EQ(part.GetName(), "3;0.25,0.1,0.5,1");
}
