// The fixture of the projectile drawer's GL tests: a real context on Mesa's
// software renderer, a VFS with the engine's particle shaders and a game whose
// resource file names a few images made here, the render buffers and the depth
// copy, the drawer built the way the world drawer builds it, a perspective view
// down -z from the origin, and a sprite projectile that draws one quad. Test
// thread only.
#pragma once

#include "../../../Map/MapTestUtil.h"
#include "../../GL/GLTestFixture.h"
#include "../../GLTestImage.h"
#include "../../Textures/TexturesTestEnv.h"
#include "Rendering/DepthBufferCopy.h"
#include "Rendering/Env/Particles/ProjectileDrawer.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

/// A sprite of half size `half` facing +z, drawn with the drawer's "flare" entry.
class CSpriteShot : public CProjectile {
public:
	CSpriteShot(const float3& at, float halfSize, SColor c) : half(halfSize), color(c)
	{
		synced = false;
		pos = at;
		preFrameTra.t = at;
		drawRadius = halfSize;
		alwaysVisible = true;
	}
	int GetProjectilesCount() const override { return 1; }
	void Draw(const float3& p) const
	{
		effects::AddQuad(*projectileDrawer->textures.flareTex, p + float3(-half, -half, 0), p + float3(half, -half, 0),
		                 p + float3(half, half, 0), p + float3(-half, half, 0), color);
	}

	float half;
	SColor color;
};

/// A flat square flash of half size `half` in the plane z = at.z, with its depth settings:
/// a seismic mark that never fades, in the drawer's "groundflash" entry.
class CSquareFlash : public CSeismicGroundFlash {
public:
	CSquareFlash(const float3& at, float halfSize, bool test, bool mask)
	{
		pos = at;
		size = halfSize;
		depthTest = test;
		depthMask = mask;
		alwaysVisible = true;
		side1 = float3(1.0f, 0.0f, 0.0f);
		side2 = float3(0.0f, 1.0f, 0.0f);
		texture = projectileDrawer->textures.groundFlashTex;
		ttl = 1;
		fade = 0;
	}
};

inline SColor Rgba(int r, int g, int b, int a)
{
	return effects::Rgba(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
	                     static_cast<std::uint8_t>(a));
}

class ProjectileDrawerGLTest : public CMapContentTest {
protected:
	static constexpr int Size = 64;
	static constexpr float Near = 1.0f;
	static constexpr float Far = 100.0f;

	void SetUp() override
	{
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		globalRendering->active = true;
		globalRendering->viewSizeX = Size;
		globalRendering->viewSizeY = Size;
		GLint maxSize = 0;
		glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
		globalRendering->maxTextureSize = maxSize;

		std::map<std::string, std::string> shaders;
		for (const char* name :
		     {"ProjFXVertProg.glsl", "ProjFXFragProg.glsl", "ProjFXVertShadowProg.glsl", "ProjFXFragShadowProg.glsl"})
			shaders[std::string("shaders/GLSL/") + name] = ReadShader(name);
		SetBaseFiles(shaders);
		Mount({{"unrelated.txt", "x"}}, GameFiles());

		RenderBuffer::InitStatic();
		DepthBufferCopy::Init();
		CProjectileDrawer::InitStatic();
		ASSERT_NE(projectileDrawer, nullptr);
		drawer = projectileDrawer;
		drawer->renderList.SetEffectDraw(SProjectileEffectDraw::Of<CSpriteShot>());
		// the depth copy holds nothing here: only the softening test fills and uses it
		drawer->wantSoften = 0;
		LoadView();
	}
	void TearDown() override
	{
		for (CGroundFlash* gf : projectileHandler.groundFlashes)
			delete gf;
		projectileHandler.groundFlashes.clear();
		CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
		CProjectileDrawer::KillStatic(false);
		DepthBufferCopy::Kill();
		RenderBuffer::KillStatic();
		CShaderHandler::FreeInstance();
		if (CVFSHandler::GetGlobalInstance() != nullptr)
			CVFSHandler::FreeGlobalInstance();
	}

	virtual std::map<std::string, std::string> GameFiles()
	{
		return {{"gamedata/resources.lua",
		         "return {graphics = {projectileTextures = {flare = 'white.png'}, smoke = {'white.png'}, "
		         "groundfx = {groundflash = 'white.png'}}}"},
		        {"bitmaps/white.png", SolidPNG(4, 4, {255, 255, 255, 255})}};
	}

	/// A w x h PNG of one colour.
	std::string SolidPNG(int w, int h, std::array<std::uint8_t, 4> c)
	{
		std::vector<std::uint8_t> px;
		for (int i = 0; i < w * h; ++i)
			px.insert(px.end(), c.begin(), c.end());
		return EncodePNG(w, h, px);
	}
	std::string EncodePNG(int w, int h, const std::vector<std::uint8_t>& px)
	{
		const std::string path = dir.Path("image" + std::to_string(++written) + ".png");
		EXPECT_TRUE(WriteImageFile(path, IL_PNG, w, h, 4, IL_RGBA, px));
		return ReadFileText(path);
	}

	/// Perspective down -z from the origin, 90 degrees wide.
	static void LoadView()
	{
		const float a = -(Far + Near) / (Far - Near);
		const float b = -2.0f * Far * Near / (Far - Near);
		const float proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, a, -1, 0, 0, b, 0};
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(proj);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
	}
	/// The window depth of a point at eye distance e in that view.
	static float WindowDepth(float e)
	{
		const float ndc = (Far + Near) / (Far - Near) - 2.0f * Far * Near / ((Far - Near) * e);
		return ndc * 0.5f + 0.5f;
	}

	/// A shot announced to the drawer, with the shadow hint it was made with.
	CSpriteShot& AddShot(const float3& at, float half, SColor c, bool castShadow = false)
	{
		CSpriteShot& s = shots.emplace_back(at, half, c);
		s.castShadow = castShadow;
		drawer->RenderProjectileCreated(&s);
		return s;
	}
	/// Every camera sees everything; the viewer is ally team 0.
	void UpdateFlags()
	{
		SProjectileFrame f;
		f.playerFarPlane = Far;
		for (SProjectileDrawCamera& c : f.view.cameras)
			c.forward = float3(0.0f, 0.0f, -1.0f);
		drawer->SetFrame(f);
		drawer->UpdateDrawFlags();
	}

	static std::string ReadShader(const std::string& name)
	{
		std::ifstream in(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/GLSL/" + name,
		                 std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context{int2(Size, Size)};
	ScopedGlobalRendering rendering;
	ScopedTexPool texPool;
	CProjectileDrawer* drawer = nullptr;
	std::deque<CSpriteShot> shots;
	int written = 0;
};
