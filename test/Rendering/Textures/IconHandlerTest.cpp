/*
 * Drives CIconHandler from a Lua icon table and image files to the atlas textures that the icons
 * end up in. LoadIcons reads the table, AddIcon adds to the atlas given as its first argument, and
 * Update brings later additions into the textures. When the icons of an atlas share one source
 * file, that file serves as the atlas; with several, their regions are rendered into a new one.
 * The tests also hold the handler to its fallback, the default icon, and to its rules for freeing
 * and reusing slots.
 */
#include "Rendering/IconHandler.h"

#include "AtlasTestEnv.h"
#include "Lua/LuaHostTestUtil.h"
#include "System/Exceptions.h"

namespace {
using icon::CIconHandler;
using icon::IconData;

class IconHandlerTest : public AtlasGLTest {
protected:
	void SetUp() override
	{
		AtlasGLTest::SetUp();
		RestartLuaMemPools(true);
	}
	void TearDown() override
	{
		// The handler goes first, while the Lua pools and the GL state of the base fixture still
		// exist.
		icons.Kill();
		LuaMemPool::KillStatic();
		AtlasGLTest::TearDown();
	}
	/// The base dot, a green 8x8, a 16x8 sheet and the icon table.
	void Mount(const std::string& iconTypes)
	{
		// The three images differ in size, 4x4, 8x8 and 16x8, so an atlas size reveals which file
		// was taken as the atlas.
		MountFiles({{"bitmaps/defaultradardot.png", SolidPNG("dot", 4, 4, {255, 255, 255, 255})},
		            {"icons/green.png", SolidPNG("green", 8, 8, {0, 255, 0, 255})},
		            {"icons/sheet.png", SheetPNG()},
		            {"gamedata/icontypes.lua", iconTypes}});
	}

	CIconHandler icons;
};

// Exact float equality is meant: icons sharing a place must carry the same numbers, not close
// ones.
void ExpectSameCoords(const AtlasedTexture& a, const AtlasedTexture& b)
{
	EXPECT_EQ(a.x, b.x);
	EXPECT_EQ(a.y, b.y);
	EXPECT_EQ(a.z, b.z);
	EXPECT_EQ(a.w, b.w);
	EXPECT_EQ(a.pageNum, b.pageNum);
}
} // namespace

// The default holds slot 0 even if the table names no icon. An unknown name gives NoIcon from one
// lookup and slot 0 from the other.
TEST_F(IconHandlerTest, EmptyTableGivesOnlyTheDefault)
{
	Mount("return {}");
	icons.LoadIcons("gamedata/icontypes.lua");
	EXPECT_EQ(icons.GetNumIcons(), 1u);
	EXPECT_EQ(icons.GetIconIdx("default"), 0u);
	const IconData& d = icons.GetIconData(0);
	EXPECT_EQ(d.fileName, "bitmaps/defaultradardot.png");
	EXPECT_EQ(icons.GetIconAtlasSize(0), int2(4, 4)) << "one source: the file itself is the atlas";
	EXPECT_NE(icons.GetIconAtlasTextureID(0), 0u);
	EXPECT_EQ(icons.GetIconIdxOrDefault("tank"), 0u);
	EXPECT_EQ(icons.GetIconIdx("tank"), CIconHandler::NoIcon);
}

TEST_F(IconHandlerTest, TableValuesAndDefaults)
{
	Mount("return { tank = { bitmap = 'icons/green.png', distance = 3, size = 2, radiusAdjust = true },"
	      "         plain = { bitmap = 'icons/green.png' } }");
	icons.LoadIcons("gamedata/icontypes.lua");
	const IconData& tank = icons.GetIconData("tank");
	EXPECT_EQ(tank.size, 2.0f);
	// Distance is kept squared, so 3 becomes 9, and a missing distance counts as 1.
	EXPECT_EQ(tank.distanceSq, 9.0f);
	EXPECT_TRUE(tank.radiusAdjust);
	const IconData& plain = icons.GetIconData("plain");
	EXPECT_EQ(plain.size, 1.0f);
	EXPECT_EQ(plain.distanceSq, 1.0f);
	EXPECT_FALSE(plain.radiusAdjust);
	EXPECT_EQ(plain.srcTexCoords.z, 1.0f);
	EXPECT_GT(icons.GetIconAtlasSize(0).x, 0) << "two sources: a rendered atlas";
	// The source rectangle spans the whole image, but the atlas also holds the base dot, so the
	// icon's share of its width must be below 1.
	EXPECT_LT(plain.atlasTexCoords.z - plain.atlasTexCoords.x, 1.0f);
}

// A syntax error throws and leaves no icons, not even the default, while an absent table file acts
// like an empty table. Using one handler for both shows that it can load again after the throw.
TEST_F(IconHandlerTest, LuaErrorsAreContentErrorsAndAMissingTableIsNone)
{
	Mount("return { broken = ");
	EXPECT_THROW(icons.LoadIcons("gamedata/icontypes.lua"), content_error);
	EXPECT_EQ(icons.GetNumIcons(), 0u);
	icons.LoadIcons("gamedata/noicons.lua");
	EXPECT_EQ(icons.GetNumIcons(), 1u) << "only the default";
	EXPECT_EQ(icons.GetIconIdx("default"), 0u);
}

// An icon from the table with a missing bitmap stays defined and borrows the default's place,
// whereas AddIcon reports a missing image by returning false.
TEST_F(IconHandlerTest, MissingBitmapShowsTheDefault)
{
	Mount("return { ghost = { bitmap = 'icons/missing.png' } }");
	CLogCapture log;
	icons.LoadIcons("gamedata/icontypes.lua");
	EXPECT_TRUE(LoggedText(log, "[CIconHandler::UpdateAtlasData] Failed to load icon=ghost, bitmap=icons/missing.png"));
	ExpectSameCoords(icons.GetIconData("ghost").atlasTexCoords, icons.GetIconData("default").atlasTexCoords);
	EXPECT_FALSE(icons.AddIcon(1, "lost", "icons/none.png", 1, 1, false, 0, 0, 1, 1));
	EXPECT_TRUE(icons.AddIcon(1, "found", "icons/green.png", 1, 1, false, 0, 0, 1, 1));
}

TEST_F(IconHandlerTest, NoReadableImageIsNotRetriedEveryFrame)
{
	// The base dot is left out on purpose, so even the default has nothing to draw.
	MountFiles({{"gamedata/icontypes.lua", "return { ghost = { bitmap = 'icons/missing.png' } }"}});
	CLogCapture log;
	icons.LoadIcons("gamedata/icontypes.lua");
	icons.AddIcon(0, "other", "icons/none.png", 1, 1, false, 0, 0, 1, 1);
	const auto failures = [&log] {
		const std::vector<std::string> texts = log.Texts();
		return std::count_if(texts.begin(), texts.end(),
		                     [](const std::string& t) { return t.find("Failed to load icon=") != std::string::npos; });
	};
	// The baseline is taken after the first Update, since the icon added after loading may still
	// cause one more build. Later calls must add no further messages.
	icons.Update();
	const auto once = failures();
	icons.Update();
	icons.Update();
	EXPECT_EQ(failures(), once) << "a build with nothing readable is not tried again";
	EXPECT_EQ(icons.GetIconAtlasTextureID(0), 0u);
}

TEST_F(IconHandlerTest, DefaultWithAMissingBitmapUsesTheBaseDot)
{
	Mount("return { default = { bitmap = 'icons/missing.png' }, tank = { bitmap = 'icons/green.png' } }");
	icons.LoadIcons("gamedata/icontypes.lua");
	const IconData& d = icons.GetIconData("default");
	// z is the right edge of the rectangle, so a nonzero value shows that the default was given a
	// place.
	EXPECT_NE(d.atlasTexCoords.z, 0.0f) << "placed from bitmaps/defaultradardot.png";
	EXPECT_NE(icons.GetIconAtlasTextureID(0), 0u);
}

TEST_F(IconHandlerTest, FreeingKeepsTheDefaultAndClearsTheSlot)
{
	Mount("return { tank = { bitmap = 'icons/green.png' } }");
	icons.LoadIcons("gamedata/icontypes.lua");
	EXPECT_FALSE(icons.FreeIcon("default"));
	EXPECT_FALSE(icons.FreeIcon("nothing"));
	const std::size_t slot = icons.GetIconIdx("tank");
	const std::size_t def = icons.GetDefaultIconIdx();
	EXPECT_TRUE(icons.FreeIcon("tank"));
	// A freed name still resolves, now to the default's slot, unlike a name that was never
	// defined. The old slot itself is emptied.
	EXPECT_EQ(icons.GetIconIdx("tank"), def);
	EXPECT_EQ(icons.GetIconData(slot).size, 0.0f);
	EXPECT_TRUE(icons.GetIconData(slot).name.empty());
	// A copy rather than a reference, so the next AddIcon cannot change the value it is compared
	// with.
	const IconData before = icons.GetIconData(def);
	// At this point "tank" leads to the default's slot. Writing through that index would give the
	// default size 5, so the name needs a slot of its own again.
	icons.AddIcon(0, "tank", "icons/green.png", 5, 1, false, 0, 0, 1, 1);
	EXPECT_NE(icons.GetIconIdx("tank"), def);
	EXPECT_EQ(icons.GetIconData(def).size, before.size) << "a redefinition never writes the default's slot";
	EXPECT_EQ(icons.GetIconData(def).name, "default");

	// Redefining a defined name, as a widget may every frame, reuses its slot.
	const std::size_t own = icons.GetIconIdx("tank");
	const std::size_t count = icons.GetNumIcons();
	// Writes sizes 6, 7 and 8 in turn. The last one wins, and neither the slot nor the count may
	// move, or repeated definitions would grow the list without end.
	for (int i = 0; i < 3; ++i)
		icons.AddIcon(0, "tank", "icons/green.png", 6.0f + float(i), 1, false, 0, 0, 1, 1);
	EXPECT_EQ(icons.GetIconIdx("tank"), own);
	EXPECT_EQ(icons.GetNumIcons(), count);
	EXPECT_EQ(icons.GetIconData(own).size, 8.0f);
}

// Both icons cut halves from one file, so their source coordinates carry over unchanged as atlas
// coordinates.
TEST_F(IconHandlerTest, IconsFromOneSheetMakeTheSheetTheAtlas)
{
	Mount("return {}");
	icons.LoadIcons("gamedata/icontypes.lua");
	icons.AddIcon(1, "left", "icons/sheet.png", 1, 1, false, 0.0f, 0.0f, 0.5f, 1.0f);
	icons.AddIcon(1, "right", "icons/sheet.png", 1, 1, false, 0.5f, 0.0f, 1.0f, 1.0f);
	icons.Update();
	EXPECT_EQ(icons.GetIconAtlasSize(1), int2(16, 8));
	ASSERT_NE(icons.GetIconAtlasTextureID(1), 0u);
	const AtlasedTexture r = icons.GetIconData("right").atlasTexCoords;
	EXPECT_EQ(r.x, 0.5f);
	EXPECT_EQ(r.z, 1.0f);
	EXPECT_EQ(r.pageNum, 1);
	int w = 0, h = 0;
	const auto px = ReadLevel(icons.GetIconAtlasTextureID(1), GL_TEXTURE_2D, 0, w, h);
	// x = 12 lies in the right half of the 16 wide sheet, which is blue.
	EXPECT_EQ(TexelAt(px, w, 12, 4), (std::vector<int>{0, 0, 255, 255}));
}

TEST_F(IconHandlerTest, IconsOfTwoSourcesAreRenderedIntoAtlasOne)
{
	Mount("return {}");
	icons.LoadIcons("gamedata/icontypes.lua");
	icons.AddIcon(1, "green", "icons/green.png", 1, 1, false, 0, 0, 1, 1);
	icons.AddIcon(1, "blue", "icons/sheet.png", 1, 1, false, 0.5f, 0.0f, 1.0f, 1.0f);
	icons.Update();
	ASSERT_NE(icons.GetIconAtlasTextureID(1), 0u);
	const AtlasedTexture b = icons.GetIconData("blue").atlasTexCoords;
	EXPECT_EQ(b.pageNum, 1);
	const int2 size = icons.GetIconAtlasSize(1);
	int w = 0, h = 0;
	const auto px = ReadLevel(icons.GetIconAtlasTextureID(1), GL_TEXTURE_2D, 0, w, h);
	// Takes the middle of the icon's rectangle in texels: edges at 0.25 and 0.75 of a 32 wide
	// atlas would give 16. The centre keeps clear of the borders, where a neighbour or the
	// background begins.
	const int cx = int((b.x + b.z) * 0.5f * float(size.x));
	const int cy = int((b.y + b.w) * 0.5f * float(size.y));
	EXPECT_EQ(TexelAt(px, w, cx, cy), (std::vector<int>{0, 0, 255, 255})) << "the region, not the whole sheet";
}
