// The world the effect fuzz programs run their spawnables in: a small flat map
// with no definitions, atlases holding every texture name the effect classes
// look up, and a loop of frames that draw and then update every live effect.
// Fuzzer start-up builds it once; each input starts with a fresh handler.
#pragma once

#include "../../Units/fuzz/FuzzUnitWorld.h"
#include "../TestEffectAtlas.h"
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"
#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Rendering/Env/Particles/ProjectileTextures.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

inline void BuildEffectFuzzWorld()
{
	static CProjectileTextures drawer;
	SFuzzUnitWorld spec;
	spec.defs = R"(return {
		WeaponDefs = {},
		MoveDefs = {{name = 'tank2', footprintX = 2}},
		FeatureDefs = {},
		UnitDefs = {},
	})";
	BuildFuzzUnitWorld(spec);
	auto atlas = std::make_unique<CTestEffectAtlas>("ExplosFXAtlas");
	auto ground = std::make_unique<CTestEffectAtlas>("GroundFXAtlas");
	int page = 1;
	for (const char* name : {"ismoke00", "ismoke01", "randdots", "heatcloud", "laserend", "wake", "sphereparttexture"})
		atlas->AddEntry(name, {0.0f, 0.0f, 0.5f, 0.5f, page++});
	for (const char* name : {"groundflash", "groundring", "seismic"})
		ground->AddEntry(name, {0.5f, 0.5f, 1.0f, 1.0f, page++});
	drawer.Install(std::move(atlas), std::move(ground));
	SimWorld::Rebuild(FuzzUnitObjects());
}

/// Only effects live between inputs: the handler alone starts afresh.
inline void ResetEffectFuzzWorld()
{
	projectileHandler.Kill();
	projectileHandler.Init();
	gs->frameNum = 0;
	SeedFuzzInput();
}

/// Each frame draws every effect between two updates, then runs the update.
inline void RunEffectFrames(int frames)
{
	for (int f = 0; f < frames; ++f) {
		CExpGenSpawnable::drawTimeOffset = 0.5f;
		// Half way from the previous frame, as a drawer would show them.
		for (CProjectile* p : projectileHandler.GetRegistry(false)) {
			SProjectileDrawRecord record;
			record.drawPos = p->preFrameTra.t + (float3(p->pos) - p->preFrameTra.t) * 0.5f;
			record.effectDraw = ProjectileDraw::FindEffectDraw(*p);
			ProjectileDraw::DrawProjectile(*p, record);
		}
		for (CGroundFlash* flash : projectileHandler.groundFlashes)
			ProjectileDraw::DrawGroundFlash(*flash);
		CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
		CExpGenSpawnable::drawTimeOffset = 0.0f;
		gs->frameNum = f;
		projectileHandler.Update();
	}
}

/// Calls f(member record, value text) for every line of the input that starts with
/// the name of one of the class's members (in any case); other lines are skipped.
template <typename F> void ForEachMemberLine(std::istream& in, const std::string& className, F&& f)
{
	std::string line;
	while (std::getline(in, line)) {
		const std::size_t space = line.find(' ');
		SExpGenSpawnableMemberInfo info;
		info.nameHash = SExpGenSpawnableMemberInfo::HashName(line.substr(0, space));
		if (CExpGenSpawnable::GetSpawnableMemberInfo(className, info))
			f(info, (space == std::string::npos) ? std::string() : line.substr(space + 1));
	}
}
