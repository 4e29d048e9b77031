// The whole picture of the projectile drawer: real shots and explosion effects
// of the unit world, drawn by the drawer with atlases made here, looked at from
// above. Regenerate (then look at the image before committing it):
//   TARNEL_UPDATE_GOLDEN=1 build/test/Rendering/Env/Particles/test_projectile_drawer_golden
#include "../../../Sim/Projectiles/WeaponShotsTestUtil.h"
#include "../../GL/GLTestFixture.h"
#include "../../GLTestImage.h"
#include "../../Textures/TexturesTestEnv.h"
#include "Rendering/DepthBufferCopy.h"
#include "Rendering/Env/Particles/Effects/ExploSpikeProjectile.h"
#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Rendering/Env/Particles/ProjectileDrawer.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/WeaponProjectiles/ExplosiveProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LaserProjectile.h"
#include "System/GlobalRNG.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The weapon fixture's stand-in shot is registered by the program that uses the fixture
CR_BIND_DERIVED(CTestShot, CWeaponProjectile)
CR_REG_METADATA(CTestShot, )

namespace {
constexpr int Size = 256;
// With a 90 degree view the picture reaches as far to each side as the eye is above an object. At
// height 60 that is 90 units, x from 410 to 590, so the laser starting at x = 440 is inside.
const float3 Eye(500.0f, 150.0f, 500.0f);

std::string ReadShader(const std::string& name)
{
	// Opened as binary to keep the bytes as they are. A file that cannot be opened yields an empty
	// string here, not an error.
	std::ifstream in(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/GLSL/" + name,
	                 std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

/// Premultiplied RGBA pixels of w x h from the colour at (u, v) in [-1, 1]^2.
std::vector<std::uint8_t> Paint(int w, int h, const std::function<float4(float, float)>& at)
{
	std::vector<std::uint8_t> px;
	for (int y = 0; y < h; ++y) {
		for (int x = 0; x < w; ++x) {
			// Samples at pixel centres, so the picture is symmetric: with a width of 16, u runs
			// from -0.9375 to 0.9375 and never reaches the edge.
			const float u = (float(x) + 0.5f) / float(w) * 2.0f - 1.0f;
			const float v = (float(y) + 0.5f) / float(h) * 2.0f - 1.0f;
			const float4 c = at(u, v);
			// Colour is multiplied by alpha before rounding: 0.7 at alpha 0.9 is 0.63 and is
			// stored as 161. The clamp keeps values outside 0 to 1 from wrapping in the byte.
			for (float ch : {c.x * c.w, c.y * c.w, c.z * c.w, c.w})
				px.push_back(static_cast<std::uint8_t>(std::lround(std::clamp(ch, 0.0f, 1.0f) * 255.0f)));
		}
	}
	return px;
}

float Glow(float u, float v)
{
	// Falls in a straight line from 1 in the middle to 0 at radius 1; the corners lie farther out
	// and are held at 0.
	return std::max(0.0f, 1.0f - std::sqrt(u * u + v * v));
}

class ProjectileDrawerGoldenTest : public CWeaponShotsTest {
protected:
	void SetUp() override
	{
		// The weapon world comes up first and is taken down last, since the drawer's set-up and
		// the shots rest on it.
		CWeaponShotsTest::SetUp();
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		globalRendering->active = true;
		globalRendering->viewSizeX = Size;
		globalRendering->viewSizeY = Size;
		GLint maxSize = 0;
		glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
		globalRendering->maxTextureSize = maxSize;

		std::map<std::string, std::string> files;
		for (const char* name :
		     {"ProjFXVertProg.glsl", "ProjFXFragProg.glsl", "ProjFXVertShadowProg.glsl", "ProjFXFragShadowProg.glsl"})
			files[std::string("shaders/GLSL/") + name] = ReadShader(name);
		// The names given here must match the bitmaps added below, as the drawer's atlases are
		// made from these pictures.
		files["gamedata/resources.lua"] =
		    "return {graphics = {projectileTextures = {laserfalloff = 'band.png', laserend = 'glow.png', "
		    "plasmatexture = 'glow.png', heatcloud = 'cloud.png', explo = 'glow.png'}, smoke = {'smoke.png'}, "
		    "groundfx = {groundflash = 'glow.png', groundring = 'ring.png'}}}";
		files["bitmaps/glow.png"] = PNG(16, 16, [](float u, float v) { return float4(1, 1, 1, Glow(u, v)); });
		files["bitmaps/band.png"] = PNG(16, 16, [](float, float v) { return float4(1, 1, 1, 1.0f - std::abs(v)); });
		files["bitmaps/cloud.png"] =
		    PNG(16, 16, [](float u, float v) { return float4(1.0f, 0.7f, 0.3f, Glow(u, v) * 0.9f); });
		// The ripple stays between 0.6 and 1.0, so the puff has visible structure but no holes.
		files["bitmaps/smoke.png"] = PNG(16, 16, [](float u, float v) {
			const float ripple = 0.8f + 0.2f * std::sin(6.0f * u) * std::sin(5.0f * v);
			return float4(0.6f, 0.6f, 0.6f, Glow(u, v) * ripple);
		});
		// Brightest at radius 0.8 and gone 1/6 to either side, so the ring spans radii of about
		// 0.63 to 0.97 and stays inside the picture.
		files["bitmaps/ring.png"] = PNG(16, 16, [](float u, float v) {
			const float r = std::sqrt(u * u + v * v);
			return float4(1, 1, 1, std::max(0.0f, 1.0f - std::abs(r - 0.8f) * 6.0f));
		});
		// The archive has to be registered and mounted before the drawer starts, which needs its
		// shaders and textures.
		AddDirArchive({"fx.qdd", "FX Content", 1, {}}, files);
		CVFSHandler::GetGlobalInstance()->AddArchive("FX Content", false);

		RenderBuffer::InitStatic();
		DepthBufferCopy::Init();
		CProjectileDrawer::InitStatic();
		ASSERT_NE(projectileDrawer, nullptr);
		// Hard particles keep the picture independent of what the depth copy holds.
		projectileDrawer->wantSoften = 0;
		// Seeded after the drawer has started, so random numbers drawn during start-up do not
		// shift those of the effects.
		guRNG.SetSeed(17, true);
	}
	void TearDown() override
	{
		// Takes down in the reverse of the order in SetUp: the shared render buffer is emptied
		// first, and the buffers go only after the drawer that uses them.
		CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
		CProjectileDrawer::KillStatic(false);
		DepthBufferCopy::Kill();
		RenderBuffer::KillStatic();
		CShaderHandler::FreeInstance();
		CWeaponShotsTest::TearDown();
	}

	std::string PNG(int w, int h, const std::function<float4(float, float)>& at)
	{
		// The counter gives each picture its own file, so a later one never overwrites an earlier
		// one.
		const std::string path = dir.Path("image" + std::to_string(++written) + ".png");
		EXPECT_TRUE(WriteImageFile(path, IL_PNG, w, h, 4, IL_RGBA, Paint(w, h, at)));
		return ReadFileText(path);
	}

	/// Straight down from Eye, 90 degrees wide, with the map's z growing downwards in the picture.
	static void LoadView(SProjectileFrame& frame)
	{
		const float nearDist = 1.0f, farDist = 1000.0f;
		// These two terms map distance 1 to depth -1 and distance 1000 to 1: a is about -1.002 and
		// b about -2.002. The scale of 1 for x and y gives the 90 degrees.
		const float a = -(farDist + nearDist) / (farDist - nearDist);
		const float b = -2.0f * farDist * nearDist / (farDist - nearDist);
		const float proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, a, -1, 0, 0, b, 0};
		const float3 right(1, 0, 0), up(0, 0, -1), back(0, 1, 0);
		// Written column by column, as OpenGL reads it. The last column moves Eye to the origin:
		// -500, 500 and -150, so a point at height 0 below the eye ends up 150 in front of it.
		const float view[16] = {right.x, up.x, back.x, 0, right.y,         up.y,         back.y,         0,
		                        right.z, up.z, back.z, 0, -right.dot(Eye), -up.dot(Eye), -back.dot(Eye), 1};
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(proj);
		glMatrixMode(GL_MODELVIEW);
		glLoadMatrixf(view);
		CProjectileTextures::SetCamera(Eye, -back, right, up, 0);
		// Both cameras are made equal, so effects face the same way whichever of the two they
		// read.
		effectResources.playerCamera = effectResources.camera;
		for (SProjectileDrawCamera& c : frame.view.cameras) {
			c.pos = Eye;
			c.forward = -back;
		}
		frame.playerCamPos = Eye;
		frame.playerFarPlane = farDist;
	}

	// Members are built in this order before SetUp and destroyed in reverse after TearDown, so the
	// configuration outlives the context and the context outlives the texture pool.
	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context{int2(Size, Size)};
	ScopedGlobalRendering rendering;
	ScopedTexPool texPool;
	int written = 0;
};
} // namespace

TEST_F(ProjectileDrawerGoldenTest, LaserShellAndExplosionFromAbove)
{
	CProjectileTextures& t = projectileDrawer->textures;

	WeaponDef& laser = NewDef(128);
	laser.duration = 0.1f;
	laser.intensity = 1.0f;
	laser.visuals.thickness = 3.0f;
	laser.visuals.coreThickness = 0.4f;
	laser.visuals.lodDistance = 1000;
	laser.visuals.color = float3(1.0f, 0.1f, 0.1f);
	laser.visuals.color2 = float3(1.0f, 1.0f, 1.0f);
	// These point into the drawer's own textures, so they can be set only once it has started and
	// hold only until it is killed.
	laser.visuals.texturePtrs = {t.laserFallOffTex, t.laserEndTex, nullptr, nullptr};
	CLaserProjectile* l = Shoot<CLaserProjectile>(laser, float3(440, 60, 470), float3(12, 0, 2), 40);
	ASSERT_NE(l, nullptr);

	WeaponDef& cannon = NewDef(8);
	cannon.size = 5.0f;
	cannon.intensity = 0.9f;
	cannon.visuals.stages = 5;
	cannon.visuals.alphaDecay = 0.7f;
	cannon.visuals.sizeDecay = 0.1f;
	cannon.visuals.separation = 1.2f;
	cannon.visuals.color = float3(1.0f, 0.8f, 0.3f);
	cannon.visuals.texturePtrs = {t.plasmaTex, nullptr, nullptr, nullptr};
	CExplosiveProjectile* shell = Shoot<CExplosiveProjectile>(cannon, float3(560, 70, 440), float3(3, 0, 2), 100);
	ASSERT_NE(shell, nullptr);

	const float3 blast(500, GroundHeight, 545);
	NewProjectile<CHeatCloudProjectile>(nullptr, blast + float3(0, 20, 0), float3(0, 0.3f, 0), 8.0f, 22.0f);
	NewProjectile<CSmokeProjectile>(nullptr, blast + float3(-18, 34, 14), float3(0, 0.5f, 0), 60.0f, 14.0f, 0.2f, 0.5f);
	NewProjectile<CSmokeProjectile>(nullptr, blast + float3(20, 37, -10), float3(0, 0.5f, 0), 60.0f, 12.0f, 0.2f, 0.4f);
	for (int i = 0; i < 6; ++i) {
		// Steps of 1.047 are about 60 degrees, so six spikes go once round; the offset of 0.3
		// turns the star away from the picture's axes.
		const float a = float(i) * 1.047f + 0.3f;
		const float3 dir(std::cos(a), 0.15f, std::sin(a));
		CExploSpikeProjectile* spike = NewProjectile<CExploSpikeProjectile>(
		    nullptr, blast + float3(0, 22.0f + float(i), 0), dir * 4.0f, 20.0f, 2.0f, 1.0f, 0.05f);
		ASSERT_NE(spike, nullptr);
		// the unsynced generator's stream follows its address, which differs between builds:
		// the growth it chose is fixed here, as the middle of its range
		spike->lengthGrowth = dir.Length() * 4.0f * 0.7f;
		// The direction has length sqrt(1 + 0.15 * 0.15), about 1.011. The growth becomes about
		// 2.83, and the stored direction is 1 / 0.7, about 1.43 long, so it is not a unit vector.
		spike->dir = dir / (dir.Length() * 0.7f);
	}
	NewSpawnable<CStandardGroundFlash>(blast, 0.6f, 0.9f, 45.0f, 2.5f, 30.0f, float3(1.0f, 0.7f, 0.3f));

	// a few frames: the laser reaches its length, the effects grow
	for (int frame = 0; frame < 4; ++frame) {
		// Weapon shots and visual effects can sit in different registries, so both are stepped or
		// part of the scene would stand still.
		for (const bool synced : {true, false}) {
			for (CProjectile* p : Registry(synced)) {
				p->PreUpdate();
				p->Update();
			}
		}
		// Ground flashes are kept in a list of their own, which the loop over the registries does
		// not reach.
		for (CGroundFlash* gf : projectileHandler.groundFlashes)
			gf->Update();
	}

	CGLTestTarget target(Size, Size);
	ASSERT_TRUE(target.IsComplete());
	target.Clear(0.05f, 0.08f, 0.12f, 1.0f);
	SProjectileFrame frame;
	frame.view.fullView = true;
	LoadView(frame);
	// The frame must be complete before it is handed over, and handed over before the flags are
	// computed, since the passes below draw by those flags.
	projectileDrawer->SetFrame(frame);
	projectileDrawer->UpdateDrawFlags();
	// Drawn before the particles, so that smoke and spikes cover the glow on the ground.
	projectileDrawer->DrawGroundFlashes();
	projectileDrawer->DrawAlpha(true, true, false, false);
	EXPECT_TRUE(MatchesGolden(target.ReadBack(), "projectiles-laser-shell-explosion", {3, 0.002}));
}
