// Fixture of the effect tests: the projectile world with a projectile drawer
// whose two atlases hold every entry the effects draw with, each at its own
// rectangle and page, a camera looking along +z with right +x and up +y, the
// drawing time at 0, the maker of the effects the simulation announces, and
// helpers to read the quads the effects wrote. Main test thread only.
#pragma once

#include "ProjectileTestUtil.h"
#include "TestEffectAtlas.h"

#include "Rendering/Env/Particles/Effects/EffectsMaker.h"
#include "Rendering/Env/Particles/ProjectileTextures.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "System/creg/Serializer.h"

#include <array>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

/// (r, g, b, a) of a vertex colour, comparable in one expectation.
inline std::array<int, 4> Bytes(SColor c)
{
	return {c.r, c.g, c.b, c.a};
}

/// The saved package of one effect object.
inline std::string SaveEffect(CExpGenSpawnable* object)
{
	std::ostringstream out(std::ios::binary);
	creg::COutputStreamSerializer writer;
	writer.SavePackage(&out, object, object->GetClass());
	return out.str();
}

/// The object a saved package holds, made in the projectile pool.
inline CExpGenSpawnable* LoadEffect(const std::string& bytes)
{
	std::istringstream in(bytes, std::ios::binary);
	creg::CInputStreamSerializer reader;
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	reader.LoadPackage(&in, root, rootClass);
	return static_cast<CExpGenSpawnable*>(root);
}

class CEffectWorldTest : public CProjectileWorldTest {
protected:
	static constexpr int SmokeTextures = 3;

	void SetUp() override
	{
		CProjectileWorldTest::SetUp();
		auto atlas = std::make_unique<CTestEffectAtlas>("ExplosFXAtlas");
		auto ground = std::make_unique<CTestEffectAtlas>("GroundFXAtlas");
		int page = 1;
		for (const char* name : {"bubbletexture", "laserend", "randdots", "heatcloud", "muzzleflametexture", "wake",
		                         "sphereparttexture", "wrecktexture", "ismoke00", "ismoke01", "ismoke02", "smoketrail",
		                         "geosquaretexture", "repulsetexture", "repulsegfxtexture"}) {
			atlas->AddEntry(name, {0.25f, 0.5f, 0.5f, 0.75f, page});
			++page;
		}
		for (const char* name : {"groundflash", "groundring", "seismic", "burn"}) {
			ground->AddEntry(name, {0.0f, 0.25f, 0.5f, 1.0f, page});
			++page;
		}
		drawer.Install(std::move(atlas), std::move(ground));
		CProjectileTextures::SetCamera(float3(), float3(0.0f, 0.0f, 1.0f), float3(1.0f, 0.0f, 0.0f),
		                               float3(0.0f, 1.0f, 0.0f), 0);
		CExpGenSpawnable::drawTimeOffset = 0.0f;
		Buffer().Clear();
		effects.emplace();
	}

	void TearDown() override
	{
		effects.reset();
		Buffer().Clear();
		CExpGenSpawnable::drawTimeOffset = 0.0f;
		drawer.Kill(nullptr);
		CProjectileWorldTest::TearDown();
	}

	static CpuRenderBuffer<VA_TYPE_PROJ>& Buffer() { return CExpGenSpawnable::GetPrimaryRenderBuffer(); }
	static std::size_t Quads() { return Buffer().NumVertices() / 4; }
	/// Corner k of quad q.
	static const VA_TYPE_PROJ& Corner(std::size_t q, std::size_t k) { return Buffer().vertices[q * 4 + k]; }
	/// The page the named entry of the projectile (or ground) atlas sits on.
	static float PageOf(const std::string& name, bool ground = false)
	{
		return static_cast<float>(
		    (ground ? effectResources.groundFXAtlas : effectResources.textureAtlas)->GetTexture(name)->pageNum);
	}

	CProjectileTextures drawer;
	std::optional<CEffectsMaker> effects;
};
