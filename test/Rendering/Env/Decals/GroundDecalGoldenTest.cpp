// The decal draw on Mesa's software renderer over a flat map seen straight from
// above: the ground's depth is one value, so the depth copy holds it without the
// terrain being drawn. A plate shows its atlas colour (the red fallback, as the atlas
// has no pictures here), removed or invisible plates show nothing, and a scar after
// an explosion is a small golden picture. The atlas reads its pictures from the VFS.
#include "Rendering/Env/Decals/GroundDecalHandler.h"

#include "LuaHosting/EventHandler.h"
#include "../../../System/Log/LogCapture.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/QMF/QMFReadMap.h"
#include "Rendering/Map/QMF/TerrainTestEnv.h"
#include "Rendering/DepthBufferCopy.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Matrix44f.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {
// Render shows 512 world units across these 64 pixels, so one pixel covers 8 units.
constexpr int ImageSize = 64;

std::string BaseShader(const std::string& name)
{
	// The path leads from the test data to the shaders the program itself uses, so the pictures
	// test the real sources. A file that can't be opened gives an empty string, not an error here.
	std::ifstream in(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/GLSL/" + name,
	                 std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// Builds a full drawing handler over a flat map and compares what it draws. The handler borrows
// the ground drawer and uses the shared depth copy and render buffers, so SetUp makes those first
// and TearDown removes the handler before them. Tests change the handler's list, its owners or its
// settings, then call Render for a picture. A test that replaces the handler must set qmfDrawer
// again before rendering.
class GroundDecalGoldenTest : public CTerrainTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context->ok);
		std::map<std::string, std::string> files;
		for (const char* name :
		     {"QMFVertProg.glsl", "QMFFragProg.glsl", "QMFBorderVertProg.glsl", "QMFBorderFragProg.glsl",
		      "QMFShadingTextureVertProg.glsl", "QMFShadingTextureFragProg.glsl", "groundDecals.lua"})
			files[std::string("shaders/GLSL/") + name] = BaseShader(name);
		SetBaseFiles(files);
		LoadFlatMap(128, 128, 0);
		CGlobalRendering::InitStatic();
		// The view has the size of the target in Render, so the depth copy and the picture match
		// pixel for pixel.
		globalRendering->viewSizeX = globalRendering->viewSizeY = ImageSize;
		globalRendering->viewPosX = globalRendering->viewPosY = 0;
		// Without multisampling the handler stays at normal quality; the high-quality test raises
		// this level itself.
		globalRendering->msaaLevel = 0;
		DepthBufferCopy::Init();
		RenderBuffer::InitStatic();
		drawer = std::make_unique<CQMFGroundDrawer>(static_cast<CQMFReadMap*>(readMap), &CMapRenderer::Get()->GL());
		gs->frameNum = 0;
		// This must be set before the handler is built: a handler constructed while it is false
		// does no GL setup.
		IGroundDecalDrawer::hasDecals = true;
		handler = std::make_unique<CGroundDecalHandler>();
		handler->qmfDrawer = drawer.get();
	}
	void TearDown() override
	{
		// The handler goes first because it gives up its use of the depth copy when destroyed,
		// which needs depthBufferCopy to exist still. The drawer it points at can go after it.
		handler.reset();
		IGroundDecalDrawer::hasDecals = false;
		drawer.reset();
		RenderBuffer::KillStatic();
		DepthBufferCopy::Kill();
		CGlobalRendering::KillStatic();
		gs->frameNum = -1;
	}

	/// The middle 512 x 512 world units of the map from straight above, drawn after a depth copy of the ground.
	STestImage Render()
	{
		const float3 eye(512.0f, 500.0f, 512.0f);
		const CMatrix44f view = CMatrix44f::LookAtView(eye, float3(512.0f, 0.0f, 512.0f), float3(0.0f, 0.0f, -1.0f));
		const CMatrix44f proj = CMatrix44f::OrthoProj(-256.0f, 256.0f, -256.0f, 256.0f, 10.0f, 1000.0f);
		// Under an orthographic view straight down, all points at height 0 have the same depth, so
		// one projected point stands for the whole ground.
		const float4 ground = (proj * view) * float4(512.0f, 0.0f, 512.0f, 1.0f);

		CGLTestTarget target(ImageSize, ImageSize);
		EXPECT_TRUE(target.IsComplete());
		target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
		// Clip depth runs from -1 to 1 and window depth from 0 to 1, hence the halving and shift.
		// The ground is 500 below the eye with planes at 10 and 1000, so the value is about 490 /
		// 990 = 0.495.
		glClearDepth(0.5 * (ground.z / ground.w) + 0.5);
		glClear(GL_DEPTH_BUFFER_BIT);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(proj.m);
		glMatrixMode(GL_MODELVIEW);
		glLoadMatrixf(view.m);
		// The copy must be taken after the depth clear and before the draw, because the decals
		// find the ground through the copy; taken earlier it would hold some other depth.
		depthBufferCopy->MakeDepthBufferCopy();
		handler->Draw();
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		return target.ReadBack();
	}

	std::unique_ptr<CQMFGroundDrawer> drawer;
	std::unique_ptr<CGroundDecalHandler> handler;
};
} // namespace

TEST_F(GroundDecalGoldenTest, PlateShowsItsAtlasColourUnlessRemovedOrInvisible)
{
	// The picture named here doesn't exist, so the plate gets the fallback. Its size of 8 covers
	// 128 world units, which is pixels 24 to 40 of the image: pixel 32 is inside and pixel 2 well
	// outside.
	FeatureDef def;
	def.decalDef.useGroundDecal = true;
	def.decalDef.groundDecalTypeName = "missing.bmp";
	def.decalDef.groundDecalSizeX = def.decalDef.groundDecalSizeY = 8;
	CFeature feature;
	feature.def = &def;
	feature.alwaysVisible = true;
	feature.pos = float3(512.0f, 0.0f, 512.0f);
	handler->AddSolidObject(&feature);
	ASSERT_EQ(handler->decals.size(), 1u);

	struct Case {
		std::uint32_t kind;
		float drawAlpha;
		bool shown;
		const char* why;
	};
	const Case cases[] = {
	    {GroundDecalKind::Plate, 1.0f, true, "a live plate in sight"},
	    {GroundDecalKind::None, 1.0f, false, "kind 0 awaits compaction"},
	    {GroundDecalKind::Plate, 0.0f, false, "an invisible owner: visMult 0"},
	};
	// All cases reuse the record at index 0, so a render with kind None must leave it in the list
	// for the third case to turn back into a plate.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		handler->decals[0].SetKind(c.kind);
		// The kind is written straight into the list, and unmarked records are not sent again.
		// Without this mark the buffer would keep the kind of the previous case.
		handler->decalsUpdateList.SetUpdate(0);
		feature.drawAlpha = c.drawAlpha;
		const STestImage image = Render();
		// The plate spans 448..576 of the 512 units seen: the middle pixels, not the corners.
		const std::array<int, 4> centre = image.Pixel(ImageSize / 2, ImageSize / 2);
		const std::array<int, 4> corner = image.Pixel(2, 2);
		EXPECT_EQ(corner[0], 0);
		if (c.shown) {
			EXPECT_GT(centre[0], 200) << "the red fallback picture";
			EXPECT_LT(centre[1], 30);
		} else {
			EXPECT_EQ(centre[0], 0);
		}
	}
}

// The handler is lent to groundDecals so that the events find it. The fixture's own pointer still
// owns it, so the loan ends with release(); a reset there would delete the handler a second time
// in TearDown.
TEST_F(GroundDecalGoldenTest, TheRulesObjectDecalsLayAndTakeAwayAPlate)
{
	FeatureDef def;
	def.decalDef.useGroundDecal = true;
	def.decalDef.groundDecalTypeName = "missing.bmp";
	def.decalDef.groundDecalSizeX = def.decalDef.groundDecalSizeY = 8;
	// The decay is made so fast that a removed plate is gone within the 30 frames by which the
	// test moves the clock.
	def.decalDef.groundDecalDecaySpeed = 1e6f;
	CFeature feature;
	feature.def = &def;
	feature.alwaysVisible = true;
	feature.pos = float3(512.0f, 0.0f, 512.0f);
	// AddObjectDecal and RemoveObjectDecal reach the drawer in place, as in the game
	groundDecals.reset(handler.get());
	eventHandler.ObjectDecalAdded(&feature);
	ASSERT_EQ(handler->decals.size(), 1u) << "in the handler's list";
	EXPECT_GT(Render().Pixel(ImageSize / 2, ImageSize / 2)[0], 200) << "and drawn";
	eventHandler.ObjectDecalRemoved(&feature);
	// Removal starts a fade and doesn't erase the plate at once, so the frame number has to
	// advance before the ground is bare.
	gs->frameNum = 30;
	EXPECT_EQ(Render().Pixel(ImageSize / 2, ImageSize / 2)[0], 0) << "taken away, it has faded";
	static_cast<void>(groundDecals.release());
}

TEST_F(GroundDecalGoldenTest, ScarAfterAnExplosionOnFlatGround)
{
	// The fixture's files register no scar pictures, so the count is set by hand to give the
	// explosion a scar number to use.
	handler->maxUniqueScars = 1;
	handler->AddExplosion({float3(512.0f, 0.0f, 512.0f), float3(), 1000.0f, 150.0f, 0.0f, nullptr});
	ASSERT_EQ(handler->decals.size(), 1u);
	// The rotation is the unsynced generator's, whose stream differs by process; the picture fixes one.
	handler->decals[0].rot = 0.5f;
	// The rotation was changed without a mark, which is enough here: the first draw grows the
	// instance buffer and sends the whole list.
	EXPECT_TRUE(MatchesGolden(Render(), "ground_decal_scar", {2, 0.01}));
}

namespace {
/// A 24-bit bitmap file of one colour, 2 x 2 pixels.
std::string Bmp(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
	std::string f = "BM";
	// Bitmap headers are little-endian, so the lowest byte is pushed first whatever the machine's
	// own order.
	const auto u32 = [&f](std::uint32_t v) {
		for (int i = 0; i < 4; ++i)
			f.push_back(static_cast<char>(v >> (8 * i)));
	};
	const auto u16 = [&f](std::uint16_t v) {
		f.push_back(static_cast<char>(v));
		f.push_back(static_cast<char>(v >> 8));
	};
	// The pixels start after 14 + 40 = 54 header bytes. A row is 2 * 3 = 6 bytes padded to 8, so
	// two rows make 16 and the file 70 bytes.
	u32(54 + 16), u32(0), u32(54), u32(40), u32(2), u32(2), u16(1), u16(24), u32(0), u32(16), u32(2835), u32(2835),
	    u32(0), u32(0);
	for (int row = 0; row < 2; ++row) {
		// Bitmap pixels are stored blue, green, red, the reverse of the parameters.
		for (int x = 0; x < 2; ++x)
			f += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
		// Each row must fill a multiple of four bytes; without these two the second row would be
		// read shifted.
		f += std::string(2, '\0');
	}
	return f;
}

// The argument is pasted into the Lua table as it stands, so it must be a list of quoted names
// with commas. The three pictures lie in different places to try the ways a name is looked up: by
// bare name under bitmaps/, by path and at the root.
std::map<std::string, std::string> AtlasFiles(const std::string& scars)
{
	std::map<std::string, std::string> files = {
	    {"shaders/GLSL/groundDecals.lua", BaseShader("groundDecals.lua")},
	    {"gamedata/resources.lua", "return {graphics = {scars = {" + scars + "}}}"},
	    {"bitmaps/scar1.bmp", Bmp(255, 128, 0)},
	    {"scars/crater.bmp", Bmp(0, 200, 0)},
	    {"b.bmp", Bmp(0, 0, 200)},
	};
	return files;
}
} // namespace

TEST_F(GroundDecalGoldenTest, AtlasCountsRegisteredScarsAndARebuildRenumbersThem)
{
	// The handler reads its pictures while it is constructed, so the old one is dropped, the files
	// are swapped and the log capture is started before a new one is made.
	handler.reset();
	SetBaseFiles(AtlasFiles(R"("scar1", "scars/crater.bmp", "scars/crater_normal.bmp", "missing.bmp", "b.bmp")"));
	Mount({{"mapinfo.lua", "return {}"}});
	CLogCapture log;
	handler = std::make_unique<CGroundDecalHandler>();
	EXPECT_EQ(handler->maxUniqueScars, 3) << "a normal-map entry is skipped and a missing file is no scar";
	// Slots keep the position in the Lua table, counting skipped entries: positions 3 and 4 give
	// no scar, so the third registered scar is slot 5.
	EXPECT_EQ(handler->scarSlots, (std::vector<int>{1, 2, 5}));
	EXPECT_NE(log.AllText().find("Decal file not found: \"missing.bmp\""), std::string::npos);
	EXPECT_EQ(log.AllText().find("crater_normal"), std::string::npos) << "optional normal maps warn only when broken";
	// Scar textures are named by that table position, so "mainscar_5" exists although there are
	// three scars. A name the atlas doesn't know yields an empty string in its place, and the
	// result keeps the order of the request.
	EXPECT_EQ(handler->GetDecalTextureFileNames({"mainscar_1", "mainscar_5", "nothing"}),
	          (std::vector<std::string>{"bitmaps/scar1.bmp", "b.bmp", ""}))
	    << "scar1 has no extension: .bmp, then looked for under bitmaps/";

	// With no value given, main pictures and normal maps are both listed; false narrows the list
	// to normal maps.
	const std::vector<std::string> all = handler->GetDecalTextures(std::nullopt);
	EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
	EXPECT_NE(std::find(all.begin(), all.end(), "%FB_MAIN%"), all.end());
	const std::vector<std::string> normals = handler->GetDecalTextures(false);
	EXPECT_EQ(normals, (std::vector<std::string>{"%FB_NORM%"})) << "no normal map file exists here";

	// The third registered scar is table entry 5: a weapon's scar number picks the registered slot.
	WeaponDef def;
	def.visuals.explosionScar = true;
	def.visuals.scarDiameter = -1.0f;
	def.visuals.scarIndices = {3};
	def.visuals.scarColorTint = float4(0.5f, 0.5f, 0.5f, 0.5f);
	handler->AddExplosion({float3(512.0f, 0.0f, 512.0f), float3(), 1000.0f, 60.0f, 0.0f, &def});
	ASSERT_EQ(handler->decals.size(), 1u);
	const std::uint32_t id = handler->decals[0].GetId();
	EXPECT_EQ(handler->GetDecalTexture(id, true), "mainscar_5");
	EXPECT_TRUE(handler->SetDecalTexture(id, "mainscar_5", true));
	// A refused name leaves the decal as it was: it still has scar 5 when the rebuild below
	// renumbers it.
	EXPECT_FALSE(handler->SetDecalTexture(id, "nothing", true));

	// Rebuilt with three scars: scar 5 becomes ((5 - 1) mod 3) + 1 = 2.
	SetBaseFiles(AtlasFiles(R"("scar1", "scars/crater.bmp", "b.bmp")"));
	Mount({{"mapinfo.lua", "return {}"}});
	// The flag is cleared first, so finding it set at the end proves that ReloadTextures asked for
	// the whole list to be sent again, as the atlas places of all decals may have moved.
	handler->decalsUpdateList.ResetNeedUpdateAll();
	handler->ReloadTextures();
	EXPECT_EQ(handler->maxUniqueScars, 3);
	EXPECT_EQ(handler->GetDecalTexture(id, true), "mainscar_2");
	EXPECT_TRUE(handler->decalsUpdateList.NeedUpdateAll());
}

TEST_F(GroundDecalGoldenTest, HighQualityNeedsMultisamplingAndSwitchesDepthCopiesKeepingDecals)
{
	// One decal is put in the list to show that the switch of quality rebuilds the shader without
	// losing records.
	handler->CreateLuaDecal();
	configHandler->Set("HighQualityDecals", true);
	// The setting alone isn't enough: with a level of 0 the request is turned down and the handler
	// stays a consumer of the plain depth copy.
	handler->ConfigNotify("HighQualityDecals", "1");
	EXPECT_FALSE(handler->highQuality) << "no multisampling, no per-sample shading";
	EXPECT_EQ(depthBufferCopy->GetConsumers(false), 1);

	globalRendering->msaaLevel = 4;
	EXPECT_EQ(handler->decalShader->flags.GetString().find("HIGH_QUALITY"), std::string::npos);
	handler->ConfigNotify("HighQualityDecals", "1");
	EXPECT_TRUE(handler->highQuality);
	EXPECT_TRUE(handler->sdbc);
	EXPECT_EQ(handler->GetDepthBufferTextureTarget(), static_cast<unsigned>(GL_TEXTURE_2D_MULTISAMPLE));
	// The handler moves from one depth copy to the other, so the counts swap from 0 and 1 to 1 and
	// 0. Holding on to both would keep a copy in use that nothing reads.
	EXPECT_EQ(depthBufferCopy->GetConsumers(true), 1);
	EXPECT_EQ(depthBufferCopy->GetConsumers(false), 0);
	EXPECT_NE(handler->decalShader->flags.GetString().find("HIGH_QUALITY"), std::string::npos)
	    << "the program is rebuilt for the new kind";
	EXPECT_EQ(handler->decals.size(), 1u);

	const int changes = handler->decalShader->flags.GetChangeCount();
	handler->ConfigNotify("HighQualityDecals", "1");
	EXPECT_EQ(handler->decalShader->flags.GetChangeCount(), changes) << "no change, no rebuild";
	// Destroyed here, while depthBufferCopy still exists to be asked; the reset in TearDown then
	// finds an empty pointer and does nothing.
	handler.reset();
	EXPECT_EQ(depthBufferCopy->GetConsumers(true), 0) << "the handler leaves the copy it consumed";
	globalRendering->msaaLevel = 0;
}

// A game saved with a scar and a unit's tracks on the ground, loaded into a game whose
// handler starts with none: the loaded handler draws them pixel for pixel as the saving
// one did.
TEST_F(GroundDecalGoldenTest, ScarsAndTracksOfASavedGameShowAfterTheLoad)
{
	// The viewer's values in gu outlive this test, so they are kept here and put back once the
	// three pictures are taken.
	const SDecalViewer viewer{gu->myTeam, gu->myAllyTeam, gu->spectatingFullView, true};
	// The viewer joins ally team 0, the same one the unit's line-of-sight status is stored for
	// below, so its tracks count as seen.
	gu->myTeam = gu->myAllyTeam = 0;
	gu->spectatingFullView = false;
	UnitDef unitDef;
	unitDef.pathType = 0;
	unitDef.decalDef.trackDecalStrength = 4.0f;
	unitDef.decalDef.trackDecalWidth = 32.0f;
	unitDef.decalDef.trackDecalStretch = 1.0f;
	unitDef.decalDef.trackDecalTypeName = "bitmaps/tracks/StdTank.bmp";
	CUnit unit;
	unit.unitDef = &unitDef;
	unit.leaveTracks = true;
	unit.StoreLosStatus(0, CUnit::LOS_INLOS);
	unit.frontdir = float3(0.0f, 0.0f, 1.0f);
	unit.rightdir = float3(1.0f, 0.0f, 0.0f);
	unit.updir = float3(0.0f, 1.0f, 0.0f);

	handler->maxUniqueScars = 1;
	handler->AddExplosion({float3(600.0f, 0.0f, 600.0f), float3(), 1000.0f, 60.0f, 0.0f, nullptr});
	handler->decals.back().rot = 0.5f;
	// West of the scar, northwards.
	for (int frame = 1; frame <= 8; ++frame) {
		// The clock stops at frame 8 and isn't moved again, so the saved, empty and loaded
		// pictures are taken at the same age of the decals and can be compared exactly.
		gs->frameNum = frame;
		// The unit moves 30 units a frame along z, from 410 to 620 at x = 400, so its track passes
		// z = 500, where the picture is checked.
		unit.pos = float3(400.0f, 0.0f, 380.0f + 30.0f * float(frame));
		handler->UnitMoved(&unit);
	}
	ASSERT_EQ(handler->CountLive(GroundDecalKind::Explosion), 1u);
	ASSERT_GT(handler->CountLive(GroundDecalKind::Track), 0u);
	const STestImage saved = Render();
	const std::string package = handler->SaveDrawnPackage();

	// The old handler is destroyed before the new one is constructed, so the package is the only
	// way the decals can pass between them.
	handler.reset();
	handler = std::make_unique<CGroundDecalHandler>();
	handler->qmfDrawer = drawer.get();
	handler->maxUniqueScars = 1;
	// Drawing before the load proves that the new handler starts bare. It also means the loaded
	// decals must reach a handler that has already drawn once.
	const STestImage empty = Render();
	handler->LoadDrawnPackage(package);
	const STestImage loaded = Render();
	// When the variable is set, both pictures are written before the comparisons, so they are
	// there to look at even if those fail.
	if (const char* dir = std::getenv("TARNEL_KEEP_IMAGES")) {
		WritePAM(std::string(dir) + "/decals-saved.pam", saved);
		WritePAM(std::string(dir) + "/decals-loaded.pam", loaded);
	}
	gu->myTeam = viewer.myTeam;
	gu->myAllyTeam = viewer.myAllyTeam;
	gu->spectatingFullView = viewer.spectatingFullView;

	// Counts the pixels of a rectangle, edges included, whose three channels add up to more than
	// 30, so a faint trace of colour doesn't count as a decal.
	const auto lit = [](const STestImage& image, int x0, int x1, int y0, int y1) {
		int n = 0;
		for (int y = y0; y <= y1; ++y)
			for (int x = x0; x <= x1; ++x) {
				const std::array<int, 4> p = image.Pixel(x, y);
				n += (p[0] + p[1] + p[2] > 30) ? 1 : 0;
			}
		return n;
	};
	// The view spans 256 .. 768 in x and z over ImageSize pixels, north (low z) at the top.
	const auto px = [](float world) { return int((world - 256.0f) / 512.0f * float(ImageSize)); };
	// At 8 units a pixel, 600 becomes (600 - 256) / 8 = 43, 400 becomes 18, and 500 becomes 30.5,
	// cut to 30. The scar lies at x = z = 600, so scarX serves for both axes.
	const int scarX = px(600.0f), trackX = px(400.0f), trackY = px(500.0f);
	EXPECT_GT(lit(saved, scarX - 2, scarX + 2, scarX - 2, scarX + 2), 0) << "the scar before the save";
	EXPECT_GT(lit(saved, trackX - 2, trackX + 2, trackY - 2, trackY + 2), 0) << "the tracks before the save";
	EXPECT_EQ(lit(empty, 0, ImageSize - 1, 0, ImageSize - 1), 0) << "a new game's ground is bare";
	// A tolerance of 0 is possible because the scar's random rotation comes back from the package
	// and is not drawn anew.
	const SImageDifference diff = CompareImages(saved, loaded, 0);
	EXPECT_EQ(diff.differing, 0u) << "the loaded game's ground as the saved one's";
}
