/*
 * Checks how the info texture handler picks a mode, updates its textures and has the combiner turn
 * the chosen one into a picture. Tests load a small map and sight data first and then create the
 * handler, since creation compiles the shaders mounted with the map. The handler's first update
 * fills the separate textures and leaves the combiner alone, so a test that wants a combined
 * picture updates twice. Results are read back from the GL textures as floats. The handler, the
 * map dimensions and the GL state are shared globals, and some tests change them and put them
 * back.
 */
#include "InfoTextureTestEnv.h"

#include "Map/MetalMap.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/InfoTexture/InfoTexture.h"
#include "Rendering/Map/InfoTexture/Modern/Combiner.h"
#include "Rendering/Map/InfoTexture/Modern/InfoTextureHandler.h"
#include "Rendering/Map/InfoTexture/Modern/Metal.h"
#include "Rendering/Map/InfoTexture/Modern/Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
class InfoTextureHandlerTest : public CInfoTextureTest {
protected:
	// Created on first use, so LoadInfoMap and MakeSight must come before the first call. The cast
	// is unchecked and holds only for a handler made by Create, not for the one from CreateNull.
	CInfoTextureHandler& Handler()
	{
		if (infoTextureHandler == nullptr) {
			IInfoTextureHandler::Create();
		}
		return static_cast<CInfoTextureHandler&>(*infoTextureHandler);
	}
	CInfoTextureCombiner& Combiner() { return static_cast<CInfoTextureCombiner&>(*Handler().GetInfoTexture("info")); }
	/// The combiner's picture at texel (x, y).
	std::vector<float> CombinerTexel(int x, int y)
	{
		const int2 size = Combiner().GetTexSize();
		const std::vector<float> px = ReadRGBA(Combiner().GetTexture(), size.x, size.y);
		// Texels lie row by row with four floats each: (3, 3) in a texture 128 wide starts at (3 +
		// 3 * 128) * 4 = 1548.
		const size_t i = (size_t(x) + size_t(y) * size_t(size.x)) * 4;
		return {px[i], px[i + 1], px[i + 2], px[i + 3]};
	}
};

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, float tol, const char* what)
{
	// Stops before the loop can index past the shorter vector. It leaves only this helper, and the
	// calling test goes on.
	ASSERT_EQ(got.size(), want.size()) << what;
	for (size_t i = 0; i < got.size(); ++i)
		EXPECT_NEAR(got[i], want[i], tol) << what << " channel " << i;
}
} // namespace

TEST_F(InfoTextureHandlerTest, ModesFallBackToLineOfSightAndToggle)
{
	LoadInfoMap(128, 128);
	MakeSight(2);
	CInfoTextureHandler& h = Handler();
	EXPECT_NE(log.AllText().find("InfoTexture: shaders"), std::string::npos);

	// An unknown name gives a placeholder with no GL texture and no size, so callers get an object
	// they can query. The placeholder is not a registered mode, which is why HasMode denies it
	// below.
	CInfoTexture* unknown = h.GetInfoTexture("nosuchview");
	ASSERT_NE(unknown, nullptr);
	EXPECT_EQ(unknown->GetName(), "dummy");
	EXPECT_EQ(unknown->GetTexture(), 0u);
	EXPECT_EQ(unknown->GetTexSize(), int2(0, 0));
	EXPECT_EQ(h.GetInfoTextureConst("nosuchview")->GetName(), "dummy");

	EXPECT_TRUE(h.HasMode("info"));
	EXPECT_FALSE(h.HasMode("dummy"));
	const std::vector<std::string> modes = h.GetModes();
	EXPECT_EQ(modes, (std::vector<std::string>{"los", "airlos", "metal", "metalextraction", "radar", "height", "path",
	                                           "info"}))
	    << "registration order, the combiner last";

	// Going from line of sight to another view is remembered, so the first disable returns to
	// "los" and the second one ends in no mode at all.
	h.SetMode("los");
	h.SetMode("metal");
	EXPECT_TRUE(h.InMetalMode());
	EXPECT_TRUE(h.IsEnabled());
	h.DisableCurrentMode();
	EXPECT_EQ(h.GetMode(), "los");
	EXPECT_FALSE(h.InMetalMode());
	h.DisableCurrentMode();
	EXPECT_EQ(h.GetMode(), "");
	EXPECT_FALSE(h.ReturnsToLOS());
	EXPECT_FALSE(h.IsEnabled());

	h.ToggleMode("height");
	EXPECT_EQ(h.GetMode(), "height");
	h.ToggleMode("height");
	EXPECT_EQ(h.GetMode(), "") << "toggling the current mode disables it";
	h.ToggleMode("metal");
	h.ToggleMode("height");
	EXPECT_FALSE(h.InMetalMode()) << "only while the last mode set is metal";
}

TEST_F(InfoTextureHandlerTest, TheFirstUpdateDrawsEveryTextureButTheCombiner)
{
	LoadInfoMap(128, 128);
	MakeSight(2);
	CInfoTextureHandler& h = Handler();
	h.SetMode("metal");
	ExpectNear(CombinerTexel(3, 3), {0, 0, 0, 1}, 0.01f, "metal clears to black");
	h.Update({0, false});
	ExpectNear(CombinerTexel(3, 3), {0, 0, 0, 1}, 0.01f, "the first update leaves the combiner alone");
	// The height texture has one texel per height corner, hence 129 for 128 squares.
	const std::vector<float> heightPx = ReadRGBA(h.GetInfoTexture("height")->GetTexture(), 129, 129);
	EXPECT_GT(heightPx[3], 0.5f) << "the height view was drawn on the first update";
	h.Update({0, false});
	const std::vector<float> drawn = CombinerTexel(3, 3);
	EXPECT_GT(drawn[1], 0.3f) << "the second update draws the metal view";
	// The alpha of 1 is still the one from the clear to black.
	EXPECT_NEAR(drawn[3], 1.0f, 0.01f) << "no alpha is written";
}

TEST_F(InfoTextureHandlerTest, ACreationFailureLeavesNoHandlerAndPassesTheErrorOn)
{
	LoadInfoMap(128, 128, {{"shaders/GLSL/FullscreenTriangleVS.glsl", "#version 130\nvoid main() { broken }\n"}});
	MakeSight(1);
	// Starting from a non-null handler shows that a failed Create also clears the global and
	// doesn't leave the old handler in place.
	IInfoTextureHandler::CreateNull();
	try {
		IInfoTextureHandler::Create();
		FAIL() << "a program that does not compile must fail the creation";
	} catch (const opengl_error& e) {
		EXPECT_STREQ(e.what(), "");
	}
	EXPECT_EQ(infoTextureHandler, nullptr);
	EXPECT_NE(log.AllText().find("CLosTexture-shader compilation error: "), std::string::npos) << log.AllText();

	IInfoTextureHandler::CreateNull();
	ASSERT_NE(infoTextureHandler, nullptr);
	// The null handler accepts calls and ignores them: no mode sticks, and each lookup gives the
	// dummy.
	infoTextureHandler->SetMode("los");
	EXPECT_FALSE(infoTextureHandler->IsEnabled());
	EXPECT_EQ(infoTextureHandler->GetMode(), "");
	EXPECT_EQ(infoTextureHandler->GetInfoTexture("los")->GetName(), "dummy");
}

TEST_F(InfoTextureHandlerTest, TheCombinerShowingThePathViewKeepsItAlive)
{
	// Static, so that the lambda can read it without a capture.
	static tarnel_time now;
	now = tarnel_time::FromSecs(50);
	CPathTexture::SetClock([] { return now; });
	LoadInfoMap(128, 128);
	MakeSight(1);
	CInfoTextureHandler& h = Handler();
	auto* path = dynamic_cast<CPathTexture*>(h.GetInfoTexture("path"));
	ASSERT_NE(path, nullptr);
	h.SetMode("path");
	h.Update({0, false});
	// Asking for the texture is what renews its last use time. The combiner does so on each update
	// while it shows the path view, so the time follows the clock from 51 to 55 seconds.
	for (int i = 0; i < 5; ++i) {
		now = now + tarnel_time::FromSecs(1);
		h.Update({0, false});
		EXPECT_EQ(path->GetLastUseTime(), now) << "the combiner asked for the path texture at update " << i;
	}
	h.SetMode("");
	// The last use was at 55 seconds and the clock now reads 59, which is past the time an unused
	// path view is kept updated.
	now = now + tarnel_time::FromSecs(4);
	h.Update({0, false});
	EXPECT_FALSE(path->IsUpdateNeeded()) << "nobody shows it any more";
}

TEST(InfoTextureCombinerHash, BuiltInModeHashes)
{
	// The values follow from starting at 5381 and taking h * 33 + c for each character in 32 bits.
	// For "los" that runs 177681, 5863584, 193498387; the longer names wrap around.
	EXPECT_EQ(CInfoTextureCombiner::HashMode("los"), 193498387u);
	EXPECT_EQ(CInfoTextureCombiner::HashMode("metal"), 267176888u);
	EXPECT_EQ(CInfoTextureCombiner::HashMode("height"), 30836958u);
	EXPECT_EQ(CInfoTextureCombiner::HashMode("path"), 2090608114u);
}

TEST_F(InfoTextureHandlerTest, CombinerModesClearLoadOrFail)
{
	const std::string heightDef = ContentShader("GLSL/infoHeight.lua");
	// The height view's definition is mounted under the bare name "radar", so that this texture
	// name also names a file. "airlos" has no such file and ends in no mode below.
	LoadInfoMap(128, 128, {{"radar", heightDef}});
	MakeSight(1);
	CInfoTextureHandler& h = Handler();
	ExpectNear(CombinerTexel(0, 0), {0.5f, 0.5f, 0.5f, 1}, 0.01f, "construction clears to grey");

	h.SetMode("metal");
	h.Update({0, false});
	h.Update({0, false});
	const std::vector<float> metalPicture = CombinerTexel(5, 5);
	h.SetMode("height");
	// Unlike metal, which clears to black when set, height leaves the old picture until the next
	// combiner update.
	ExpectNear(CombinerTexel(5, 5), metalPicture, 0.01f, "height keeps the previous picture");
	h.SetMode("");
	EXPECT_FALSE(h.IsEnabled());
	ExpectNear(CombinerTexel(5, 5), {0.5f, 0.5f, 0.5f, 1}, 0.01f, "the empty mode clears to grey");

	h.SetMode("shaders/none.lua");
	EXPECT_EQ(h.GetMode(), "") << "a name that names no file gives no mode";
	EXPECT_FALSE(h.IsEnabled());
	h.SetMode("radar");
	EXPECT_EQ(h.GetMode(), "radar") << "a texture's name is looked up as a file";
	EXPECT_TRUE(h.IsEnabled());
	h.SetMode("airlos");
	EXPECT_EQ(h.GetMode(), "");
}

TEST_F(InfoTextureHandlerTest, CombinerUpdateRestoresBlendingAndTheColourMask)
{
	LoadInfoMap(128, 128);
	MakeSight(1);
	CInfoTextureHandler& h = Handler();
	h.SetMode("los");
	// Uses up the first update, which skips the combiner; the updates in the loop are the ones
	// that draw.
	h.Update({0, false});
	// Both blend states are tried, since code that simply forced one of them afterwards would pass
	// for that one alone. The mask with green off likewise tells restoring from resetting to all
	// channels.
	for (const bool blend : {false, true}) {
		blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
		glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
		h.Update({0, false});
		EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, blend);
		GLboolean mask[4] = {};
		glGetBooleanv(GL_COLOR_WRITEMASK, mask);
		EXPECT_EQ(mask[0], GL_TRUE);
		EXPECT_EQ(mask[1], GL_FALSE);
		EXPECT_EQ(mask[3], GL_TRUE);
		glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	}
	glDisable(GL_BLEND);
}

TEST_F(InfoTextureHandlerTest, ThePowerOfTwoTextureAndTheMapsQuad)
{
	LoadInfoMap(256, 128);
	MakeSight(1);
	EXPECT_EQ(Combiner().GetTexSize(), int2(256, 128));
	// a 1024 x 768 map: the texture is 1024 square and the map's part of the quad ends at 0.5
	const MapDimensions saved = mapDims;
	// 768 rounds up to 1024, so the map covers 768 / 1024 = 0.75 of the texture's height. In clip
	// space that edge lies at 2 * 0.75 - 1 = 0.5, while the full width ends at 1.
	mapDims.mapx = 1024;
	mapDims.mapy = 768;
	mapDims.Derive();
	const float2 corner = CInfoTextureCombiner::QuadCorner();
	int2 bigSize;
	{
		// The scope destroys this combiner while the enlarged dimensions it was built with are
		// still in force.
		CInfoTextureCombiner big;
		bigSize = big.GetTexSize();
	}
	mapDims = saved;
	EXPECT_EQ(bigSize, int2(1024, 1024));
	EXPECT_FLOAT_EQ(corner.x, 1.0f);
	EXPECT_FLOAT_EQ(corner.y, 0.5f);
}
