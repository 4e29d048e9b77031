// Fixture of the explosion-generator tests: the effect world (flat ground at
// height 10, camera at the origin looking along +z) with a game archive whose
// "gamedata/explosions.lua" and "gamedata/explosion_alias.lua" each test
// writes, the generator handler made from them, void water and void ground as
// the test sets them, and helpers that list the effects an explosion made.
// Main test thread only.
#pragma once

#include "EffectTestUtil.h"

#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/World/GameHelper.h"
#include "System/FileSystem/VFSHandler.h"

#include <map>
#include <string>
#include <vector>

class CExplosionWorldTest : public CEffectWorldTest {
protected:
	static constexpr const char* NoAliases = "return {projectiles = {}}";
	static constexpr float Ground = GroundHeight;

	void TearDown() override
	{
		explGenHandler.Kill();
		ResetExplosionGeneratorHooks();
		CEffectWorldTest::TearDown();
	}

	/// The world built again on the map of spec with the unit definitions of defs.
	void RebuildWorld(const SQMFSpec& spec, const std::string& defs)
	{
		SimWorld::Kill();
		UnloadMap();
		support.reset();
		SetUpWorld(spec, defs);
	}

	/// Writes the two definition files (a Lua chunk each) of the game archive.
	void WriteDefinitions(const std::string& explosions, const std::string& aliases = NoAliases)
	{
		const std::map<std::string, std::string> files = {{"gamedata/explosions.lua", explosions},
		                                                  {"gamedata/explosion_alias.lua", aliases}};
		if (!mounted) {
			AddDirArchive({"cegs.qdd", "Effect Game", 1, {}}, files);
			CVFSHandler::GetGlobalInstance()->AddArchive("Effect Game", false);
			mounted = true;
			return;
		}
		for (const auto& [name, text] : files)
			dir.Write("archives/cegs.qdd/" + name, text);
	}
	/// The definitions written, then the generators made anew from them.
	void LoadDefinitions(const std::string& explosions, const std::string& aliases = NoAliases)
	{
		WriteDefinitions(explosions, aliases);
		explGenHandler.Init();
	}

	/// Runs the generator of id at pos as the effects side does for a simulated explosion.
	static bool Explode(std::uint32_t id, const float3& pos, float damage = 100.0f, float radius = 50.0f,
	                    float gfxMod = 1.0f, const float3& dir = float3(0.0f, 1.0f, 0.0f),
	                    const ExplosionHitObject& hit = ExplosionHitObject())
	{
		return explGenHandler.RunExplosion(id, pos, dir, damage, radius, gfxMod, nullptr, hit, false);
	}

	/// The class names of the live unsynced projectiles, in registry order.
	static std::vector<std::string> EffectClasses()
	{
		std::vector<std::string> names;
		for (const CProjectile* p : Registry(false))
			names.emplace_back(p->GetClass()->name);
		return names;
	}
	/// How many live unsynced projectiles are of that class.
	static int CountOf(const std::string& className)
	{
		int n = 0;
		for (const std::string& name : EffectClasses())
			n += (name == className) ? 1 : 0;
		return n;
	}

	/// Void water and void ground as the map's drawing would report them.
	static void SetVoid(bool water, bool ground)
	{
		voidWater = water;
		voidGround = ground;
		InstallExplosionGeneratorHooks({[] { return voidWater; }, [] { return voidGround; }});
	}

	static inline bool voidWater = false;
	static inline bool voidGround = false;

private:
	bool mounted = false;
};
