/*
 * Runs the projectile drawer on a real GL context and judges it in two ways: by pixels read back
 * from a small target and by the GL calls a recorder sees. A typical test adds shots, refreshes
 * the draw flags, calls one pass and then checks the result. The flags must be refreshed after the
 * shots or the frame change, and a recorder must be in place before the pass it counts. The drawer
 * works with global state such as the projectile handler, the shadow handler, the shield pool and
 * the configuration, so several tests put back what they changed before they end.
 */
#include "ProjectileDrawerTestEnv.h"

#include "../../GLRecorder.h"
#include "LuaHosting/EventHandler.h"
#include "Rendering/Env/Particles/Effects/TracerProjectile.h"
#include "Rendering/ShadowHandler.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "System/Config/ConfigHandler.h"
#include "System/GlobalRNG.h"

#include <algorithm>
#include <vector>

namespace {
/// RGBA bytes of level 0 of a 2D texture.
std::vector<std::uint8_t> TextureBytes(GLuint tex, int& outW, int& outH)
{
	// The size is asked from GL first, because glGetTexImage writes the whole level without
	// checking the buffer: w * h * 4 bytes are needed.
	glBindTexture(GL_TEXTURE_2D, tex);
	GLint w = 0, h = 0;
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
	glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
	std::vector<std::uint8_t> px(std::size_t(w) * std::size_t(h) * 4);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	// The unit is left with no texture bound, so a caller that still needs its own binding has to
	// bind again.
	glBindTexture(GL_TEXTURE_2D, 0);
	outW = w;
	outH = h;
	return px;
}
} // namespace

TEST(ProjectileDrawerSettings, SoftenSettingIsAClampedInteger)
{
	struct Case {
		const char* text;
		int expected;
	};
	// Numbers are clamped to 0 and 1, so 5 gives 1 and -3 gives 0. Text that is not a number as a
	// whole counts as 0, which is why 1x does not pass as 1.
	const Case cases[] = {{"5", 1}, {"1", 1}, {"0", 0}, {"-3", 0}, {"soft", 0}, {"", 0}, {"1x", 0}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		EXPECT_EQ(CProjectileDrawer::ParseSoftenSetting(c.text), c.expected);
	}
}

TEST_F(ProjectileDrawerGLTest, ClipPlaneKeepsTheAskedSideOfTheWater)
{
	struct Case {
		bool above;
		bool below;
		bool topDrawn;
		bool bottomDrawn;
		const char* why;
	};
	// The last row is the easy one to get wrong: asking for neither side does not hide everything,
	// it draws both halves just as asking for both does.
	const Case cases[] = {
	    {true, true, true, true, "both sides: nothing clipped"},
	    {false, true, false, true, "below only: everything above y = 0 clipped"},
	    {true, false, true, false, "above only"},
	    {false, false, true, true, "neither: the plane clips nothing"},
	};
	AddShot(float3(0, 0, -10), 5.0f, Rgba(200, 0, 0, 255));
	CGLTestTarget target(Size, Size);
	ASSERT_TRUE(target.IsComplete());
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		target.Clear(0, 0, 0, 0);
		UpdateFlags();
		drawer->DrawAlpha(c.above, c.below, false, false);
		const STestImage img = target.ReadBack();
		// rows count from the top: 16 is world y = +5 * 0.5, 48 is y = -2.5
		EXPECT_EQ(img.Pixel(32, 24)[0] > 150, c.topDrawn);
		// The two probes lie 8 rows either side of the middle row 32, clear of the clip edge. A
		// limit of 150 tells the shot's red of 200 from the cleared 0 without depending on exact
		// blending.
		EXPECT_EQ(img.Pixel(32, 40)[0] > 150, c.bottomDrawn);
		EXPECT_EQ(img.Pixel(4, 4)[0], 0) << "outside the quad";
	}
}

TEST_F(ProjectileDrawerGLTest, LaterSortedParticlesCoverEarlierOnes)
{
	// farther first: the near green shot covers the far red one where they overlap
	AddShot(float3(0, 0, -9), 3.0f, Rgba(0, 200, 0, 255));
	// Added after the nearer shot, so drawing in order of insertion would put it on top and fail.
	// Its size over distance is 6 / 12 = 0.5 against 3 / 9 = 0.33 for the green one, which leaves
	// a red rim to probe.
	AddShot(float3(0, 0, -12), 6.0f, Rgba(200, 0, 0, 255));
	CGLTestTarget target(Size, Size);
	target.Clear(0, 0, 0, 0);
	UpdateFlags();
	drawer->DrawAlpha(true, true, false, false);
	const STestImage img = target.ReadBack();
	EXPECT_GT(img.Pixel(32, 32)[1], 150) << "the near one is drawn last";
	// The green shot has full alpha, so nothing of the red beneath may remain.
	EXPECT_EQ(img.Pixel(32, 32)[0], 0);
	EXPECT_GT(img.Pixel(32, 18)[0], 150) << "the far one shows around it";
}

TEST_F(ProjectileDrawerGLTest, EmptyPassMakesNoGLCallAndOnePassOneDraw)
{
	CGLTestTarget target(Size, Size);
	UpdateFlags();
	CGLRecorder rec;
	GL_RECORD(rec, UseProgram);
	GL_RECORD(rec, DrawElementsBaseVertex);
	GL_RECORD(rec, BindTexture);
	// Both passes run with no projectile registered; a shader or texture bound before the check
	// for particles would show up in the record.
	drawer->DrawAlpha(true, true, false, false);
	drawer->DrawShadowTransparent();
	EXPECT_TRUE(rec.Calls().empty()) << "no shader, texture or draw work without particles";

	for (int i = 0; i < 5; ++i)
		AddShot(float3(float(i) - 2.0f, 0, -10), 0.5f, Rgba(100, 100, 100, 255));
	UpdateFlags();
	// Drops whatever was recorded while the shots were set up, so that the count covers the second
	// pass alone.
	rec.Clear();
	drawer->DrawAlpha(true, true, false, false);
	EXPECT_EQ(rec.CallsOf("glDrawElementsBaseVertex").size(), 1u) << "the particles go in one batch";
}

TEST_F(ProjectileDrawerGLTest, SoftParticleFadesWhereItMeetsTheDepthCopy)
{
	// Without softening support both rounds of the loop would draw hard particles, so the test
	// stops here instead of comparing them.
	ASSERT_TRUE(CProjectileDrawer::CheckSoftenExt());
	ASSERT_TRUE(drawer->CanSoften());
	// the scene's depth: a wall at eye distance 10.5 over the left half, nothing (far) on the right
	std::vector<float> depth(std::size_t(Size) * Size, 1.0f);
	// The wall fills every row of the left half, so the row order of the upload does not matter,
	// only the column.
	for (int y = 0; y < Size; ++y)
		for (int x = 0; x < Size / 2; ++x)
			depth[std::size_t(y) * Size + std::size_t(x)] = WindowDepth(10.5f);
	glBindTexture(GL_TEXTURE_2D, depthBufferCopy->GetDepthBufferTexture(false));
	glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Size, Size, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
	glBindTexture(GL_TEXTURE_2D, 0);

	AddShot(float3(0, 0, -10), 8.0f, Rgba(200, 200, 200, 255));
	CGLTestTarget target(Size, Size);
	for (const int soften : {0, 1}) {
		SCOPED_TRACE(soften);
		drawer->wantSoften = soften;
		target.Clear(0, 0, 0, 0);
		UpdateFlags();
		drawer->DrawAlpha(true, true, false, false);
		const STestImage img = target.ReadBack();
		// Column 20 lies over the wall and column 44 over the far depth, where the particle must
		// keep its full 200 in both modes.
		const int nearWall = img.Pixel(20, 32)[0];
		const int open = img.Pixel(44, 32)[0];
		EXPECT_NEAR(open, 200, 2);
		// With softening, 0.5 / 8 = 0.0625, and 0.0625 ^ 0.6 is about 0.19, so the 200 drops to
		// about 38 beside the wall.
		if (soften == 0) {
			EXPECT_NEAR(nearWall, 200, 2) << "hard particles ignore the depth copy";
		} else {
			// 0.5 units before the wall with a threshold of 8: (0.5 / 8) ^ 0.6 of the colour
			EXPECT_NEAR(nearWall, 200.0 * std::pow(0.5 / 8.0, 0.6), 6.0);
		}
	}
	drawer->wantSoften = 1;
	// The target still holds the last picture of the loop, which would hide that the reflection
	// pass draws nothing.
	target.Clear(0, 0, 0, 0);
	UpdateFlags();
	drawer->DrawAlpha(true, false, true, false);
	EXPECT_EQ(target.ReadBack().Pixel(20, 32)[0], 0) << "not in view of the reflection mask";
}

TEST_F(ProjectileDrawerGLTest, GroundFlashesBreakTheirBatchOnlyForOtherDepthSettings)
{
	struct Case {
		std::vector<std::pair<bool, bool>> settings;
		int soften;
		std::size_t draws;
		const char* why;
	};
	// Each pair is depth test and depth mask. A draw ends where the pair differs from the one
	// before, so on, off, on makes three runs although only two settings occur. With softening the
	// last row differs in the test alone and still makes one.
	const Case cases[] = {
	    {{{true, false}, {true, false}, {true, false}}, 0, 1, "equal settings: one draw"},
	    {{{true, false}, {false, false}, {false, false}}, 0, 2, "one change: two runs"},
	    {{{true, false}, {true, true}, {true, false}}, 0, 3, "a change back breaks again"},
	    {{{true, false}, {false, false}, {true, false}}, 1, 1, "softened: the test is off for all"},
	};
	CGLTestTarget target(Size, Size);
	UpdateFlags();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The list holds plain pointers to flashes made with new below, so they are deleted before
		// it is cleared.
		for (CGroundFlash* gf : projectileHandler.groundFlashes)
			delete gf;
		projectileHandler.groundFlashes.clear();
		float x = -4.0f;
		for (const auto& [test, mask] : c.settings) {
			projectileHandler.groundFlashes.push_back(new CSquareFlash(float3(x, 0, -10), 1.0f, test, mask));
			x += 3.0f;
		}
		drawer->wantSoften = c.soften;
		// A new recorder for each case starts its count at zero.
		CGLRecorder rec;
		GL_RECORD(rec, DrawElementsBaseVertex);
		drawer->DrawGroundFlashes();
		EXPECT_EQ(rec.CallsOf("glDrawElementsBaseVertex").size(), c.draws);
	}
}

TEST_F(ProjectileDrawerGLTest, TransparentShadowPassMultipliesTheColourMap)
{
	CSpriteShot& s = AddShot(float3(0, 0, -10), 5.0f, Rgba(128, 0, 0, 255), true);
	SProjectileFrame f;
	// The frame has to announce a shadow before the flags are computed; the assertion below makes
	// sure that the shot really is in the shadow pass, which would otherwise have nothing to draw.
	f.view.hasShadow = true;
	drawer->SetFrame(f);
	drawer->UpdateDrawFlags();
	ASSERT_NE(drawer->renderList.RecordOf(&s).drawFlag & ProjectileDrawFlags::ShadowAlpha, 0);

	CGLTestTarget target(Size, Size);
	// The blend multiplies what is already there, so the map starts white: red becomes 255 * 128 /
	// 255 = 128 and green 255 * 0 = 0. On a black map every result would be 0.
	target.Clear(1, 1, 1, 1);
	// colour mode: the map takes the particle's colour, not only its opacity
	shadowHandler.colorMode = 1;
	CGLRecorder rec;
	GL_RECORD(rec, BlendFunc);
	GL_RECORD(rec, ColorMask);
	drawer->DrawShadowTransparent();
	const std::vector<std::string> blends = rec.Texts("glBlendFunc");
	ASSERT_FALSE(blends.empty());
	EXPECT_EQ(blends.front(), "glBlendFunc(0x0, 0x300)") << "(GL_ZERO, GL_SRC_COLOR)";
	EXPECT_EQ(rec.Texts("glColorMask").front(), "glColorMask(1, 1, 1, 0)");
	// The colour mask also limits later clears and draws, so all four channels are opened again.
	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	shadowHandler.colorMode = 0;
	const STestImage img = target.ReadBack();
	EXPECT_NEAR(img.Pixel(32, 32)[1], 0, 2) << "green taken out of the white map";
	EXPECT_GT(img.Pixel(32, 32)[0], 100);
	EXPECT_EQ(img.Pixel(2, 2)[1], 255) << "untouched outside the particle";
}

TEST_F(ProjectileDrawerGLTest, NoiseTexturesAreMostlyZeroAndNeverFull)
{
	// A fixed seed makes the counts below repeatable from run to run.
	guRNG.SetSeed(4242, true);
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	// Only storage is made here; the texels are undefined until the generator fills all 16 by 16
	// of them.
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	CProjectileDrawer::GenerateNoiseTex(tex);
	int w = 0, h = 0;
	const std::vector<std::uint8_t> px = TextureBytes(tex, w, h);
	glDeleteTextures(1, &tex);
	ASSERT_EQ(px.size(), 256u * 4u);
	int zeros = 0;
	int highest = 0;
	for (std::size_t i = 0; i < px.size(); i += 4) {
		EXPECT_TRUE(px[i] == px[i + 1] && px[i] == px[i + 2] && px[i] == px[i + 3]) << "grey in every channel";
		zeros += (px[i] == 0) ? 1 : 0;
		highest = std::max<int>(highest, px[i]);
	}
	// 300 / 555 of the draws are not above zero: 138 of 256 expected
	EXPECT_GT(zeros, 110);
	// The limits leave 28 either side of the expected 138, about 3.5 standard deviations for 256
	// independent draws.
	EXPECT_LT(zeros, 166);
	EXPECT_LE(highest, 254);
	EXPECT_GT(highest, 200);
}

TEST_F(ProjectileDrawerGLTest, PerlinBlendRollsOverOnceAndKeepsItsFraction)
{
	ASSERT_TRUE(drawer->drawPerlinTex);
	struct Case {
		float start;
		float timeMs;
		float expected;
		bool swapped;
		const char* why;
	};
	// The first blend moves by time * 0.003, so 100 ms adds 0.3. With 850 ms the step is 2.55: two
	// whole numbers are passed, yet 0.55 remains and the textures swap once. Swapping the same
	// pair twice would put the first one back and fail the check.
	const Case cases[] = {
	    {0.9f, 100.0f, 0.2f, true, "0.9 + 0.3 rolls over to 0.2"},
	    {0.0f, 100.0f, 0.3f, false, "no roll-over below 1"},
	    {0.0f, 0.0f, 0.0f, false, "a speed factor of 0 stands still"},
	    {0.0f, 850.0f, 0.55f, true, "a step above 1 keeps its fraction"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// All four blends are reset, since the second is checked too: it moves at 0.6 of the rate
		// from 0, so 100 ms gives 0.18 and 850 ms gives 1.53, kept as 0.53.
		drawer->perlinBlend = {c.start, 0.0f, 0.0f, 0.0f};
		const std::uint32_t first = drawer->perlinTextures[0];
		SProjectileFrame f;
		f.noiseTimeMs = c.timeMs;
		drawer->SetFrame(f);
		drawer->UpdatePerlin();
		EXPECT_NEAR(drawer->perlinBlend[0], c.expected, 1e-4f);
		EXPECT_EQ(drawer->perlinTextures[0] != first, c.swapped);
		EXPECT_NEAR(drawer->perlinBlend[1], std::fmod(c.timeMs * 0.003f * 0.6f, 1.0f), 1e-4f);
	}
}

TEST_F(ProjectileDrawerGLTest, NoiseIsDrawnIntoTheAtlasOnlyWhileShieldsUseIt)
{
	const AtlasedTexture* p = drawer->textures.perlinTex;
	// The whole noise area: the noise comes from the unsynced generator, and a single texel
	// may come out as the bytes it overwrites.
	const auto perlinArea = [&] {
		int w = 0, h = 0;
		const std::vector<std::uint8_t> px = TextureBytes(drawer->textures.textureAtlas->GetTexID(), w, h);
		// The atlas position is a fraction of the page, so it is scaled by the page size to get
		// the first texel.
		const int x0 = static_cast<int>(p->x * float(w));
		const int y0 = static_cast<int>(p->y * float(h));
		// Held as int so that it compares directly with the expected vector and a failure prints
		// numbers, not characters.
		std::vector<int> area;
		for (int y = y0; y < y0 + CProjectileTextures::PerlinTexSize; ++y)
			for (int x = x0; x < x0 + CProjectileTextures::PerlinTexSize; ++x)
				area.insert(area.end(), px.begin() + (std::ptrdiff_t(y) * w + x) * 4,
				            px.begin() + (std::ptrdiff_t(y) * w + x) * 4 + 4);
		return area;
	};
	// Just one texture is read back, so the noise area must not lie on a second page.
	ASSERT_EQ(drawer->textures.textureAtlas->GetNumPages(), 1u);
	const std::vector<int> untouched(
	    std::size_t(CProjectileTextures::PerlinTexSize) * std::size_t(CProjectileTextures::PerlinTexSize) * 4, 70);
	SProjectileFrame f;
	// Time passes in this frame, so an unchanged area comes from the lack of users and not from
	// noise that stands still.
	f.noiseTimeMs = 100.0f;
	drawer->SetFrame(f);
	drawer->UpdateTextures();
	EXPECT_EQ(perlinArea(), untouched) << "no users: the area keeps its bytes";

	// a bubble of another texture uses none; one shown on the noise does
	ShieldSegmentCollection& other = sscPool.sscs.emplace_back();
	other.shieldTexture = drawer->textures.flareTex;
	drawer->UpdateTextures();
	EXPECT_EQ(perlinArea(), untouched) << "no bubble on the noise: the area keeps its bytes";
	ShieldSegmentCollection& user = sscPool.sscs.emplace_back();
	user.shieldTexture = p;
	drawer->UpdateTextures();
	EXPECT_NE(perlinArea(), untouched) << "a user: the noise is drawn";
	// The pool is global and its entries point into this drawer's atlas, so they must not outlive
	// the test.
	sscPool.sscs.clear();
}

TEST_F(ProjectileDrawerGLTest, ReloadKeepsTheDrawerAndItsSwitches)
{
	// Both switches are turned off to tell them apart: draw order sorting must stay off through
	// the reload, while distance sorting must come back on.
	drawer->drawOrderSorting = false;
	drawer->distanceSorting = false;
	CProjectileDrawer::KillStatic(true);
	// Fatal on purpose, because the checks after it read through the fixture's pointer, which is
	// valid only if the object was kept.
	ASSERT_EQ(projectileDrawer, drawer) << "a reload keeps the object";
	EXPECT_EQ(drawer->fxShader, nullptr);
	EXPECT_EQ(drawer->textures.flareTex, nullptr) << "the handles are nulled with their atlas";
	EXPECT_TRUE(drawer->distanceSorting) << "Kill puts distance sorting back";
	CProjectileDrawer::InitStatic();
	EXPECT_EQ(projectileDrawer, drawer);
	EXPECT_FALSE(drawer->drawOrderSorting);
	EXPECT_NE(drawer->fxShader, nullptr);
	// the second Init subscribed again: a render event reaches it
	CSpriteShot s(float3(0, 0, -10), 1.0f, Rgba(1, 1, 1, 1));
	// Sent through the event handler and not to the drawer itself, otherwise a lost subscription
	// would go unnoticed.
	eventHandler.RenderProjectileCreated(&s);
	EXPECT_EQ(drawer->renderList.Size(), 1u);
	// The shot lives on the stack, so it has to leave the render list before the test returns.
	eventHandler.RenderProjectileDestroyed(&s);
	EXPECT_EQ(drawer->renderList.Size(), 0u);
}

TEST_F(ProjectileDrawerGLTest, SettingIsWrittenBackOnlyWhenTheSwitchChangedIt)
{
	// The setting parses to 1, so a needless write of the drawer's state would replace the 7 and
	// be seen.
	configHandler->SetString("SoftParticles", "7", false);
	CProjectileDrawer::KillStatic(true);
	EXPECT_EQ(configHandler->GetString("SoftParticles"), "7") << "an unchanged state leaves the setting alone";
	CProjectileDrawer::InitStatic();
	ASSERT_EQ(drawer->wantSoften, 1);
	EXPECT_FALSE(drawer->SwitchSoften(0));
	CProjectileDrawer::KillStatic(true);
	EXPECT_EQ(configHandler->GetString("SoftParticles"), "0");
	// Started again so that the fixture's teardown finds a drawer in its usual state.
	CProjectileDrawer::InitStatic();
}

TEST_F(ProjectileDrawerGLTest, TracersOfAPassGoInOneLineDraw)
{
	// A deque keeps its elements in place when it grows at the end, which matters because the
	// drawer is handed a pointer to each tracer.
	std::deque<CTracerProjectile> tracers;
	for (int i = 0; i < 3; ++i) {
		// made as a saved game makes it: no registration with the handler
		CTracerProjectile& t = tracers.emplace_back();
		t.pos = float3(float(i) - 1.0f, 0, -10);
		t.speed = float4(1, 0, 0, 1);
		t.dir = float3(1, 0, 0);
		t.speedf = 1.0f;
		t.length = 50.0f;
		t.alwaysVisible = true;
		// Tracers built by hand have no earlier frame, so the previous position is set to the
		// current one before the first update.
		t.preFrameTra.t = t.pos;
		t.Update();
		drawer->RenderProjectileCreated(&t);
	}
	UpdateFlags();
	CGLTestTarget target(Size, Size);
	target.Clear(0, 0, 0, 0);
	CGLRecorder rec;
	GL_RECORD(rec, DrawArrays);
	GL_RECORD(rec, DrawElementsBaseVertex);
	drawer->DrawAlpha(true, true, false, false);
	// Three tracers and one call: the lines are gathered over the pass and not drawn one by one.
	EXPECT_EQ(rec.CallsOf("glDrawArrays").size(), 1u);
	EXPECT_TRUE(rec.CallsOf("glDrawElementsBaseVertex").empty()) << "no particles: no particle draw";
	for (CTracerProjectile& t : tracers)
		drawer->RenderProjectileDestroyed(&t);
}
