// Runs arbitrary text through the explosion code language: the first line names
// a class of the spawnable registry, every further line a member (in any case)
// and its text, compiled against the class's member table as a generator
// definition would be (content errors end the input); the program then fills
// three objects of the class, which are completed with Init and updated and
// drawn for 30 frames on a small flat map. Crashes and undefined behaviour are
// not allowed.
#include "../../Units/fuzz/FuzzUnitWorld.h"
#include "Rendering/Env/Particles/ProjectileDrawer.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace {
constexpr const char* Defs = R"(return {
	WeaponDefs = {},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {},
	UnitDefs = {},
})";

CProjectileDrawer drawer;

void DrawAll()
{
	for (CProjectile* p : projectileHandler.GetRegistry(false))
		p->Draw();
	for (CGroundFlash* f : projectileHandler.groundFlashes)
		f->Draw();
	CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
}

/// The program of every known member line; false on a content error.
bool Compile(std::istringstream& in, const std::string& className, std::string& code)
{
	std::string line;
	while (std::getline(in, line)) {
		const std::size_t space = line.find(' ');
		SExpGenSpawnableMemberInfo info;
		info.nameHash = SExpGenSpawnableMemberInfo::HashName(line.substr(0, space));
		if (!CExpGenSpawnable::GetSpawnableMemberInfo(className, info))
			continue;
		try {
			CCustomExplosionGenerator::ParseExplosionCode(nullptr, (space == std::string::npos) ? std::string() : line.substr(space + 1), info, code);
		} catch (const content_error&) {
			return false;
		}
	}
	code += static_cast<char>(CCustomExplosionGenerator::OpEnd);
	return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SFuzzUnitWorld spec;
	spec.defs = Defs;
	BuildFuzzUnitWorld(spec);
	auto atlas = std::make_unique<CTextureAtlas>("ExplosFXAtlas");
	auto ground = std::make_unique<CTextureAtlas>("GroundFXAtlas");
	std::uint32_t page = 1;
	for (const char* name : {"ismoke00", "ismoke01", "randdots", "heatcloud", "laserend", "wake", "sphereparttexture"})
		atlas->AddEntry(name, {0.0f, 0.0f, 0.5f, 0.5f, page++});
	for (const char* name : {"groundflash", "groundring", "seismic"})
		ground->AddEntry(name, {0.5f, 0.5f, 1.0f, 1.0f, page++});
	drawer.Init(std::move(atlas), std::move(ground));
	SimWorld::Rebuild(FuzzUnitObjects());
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 4096)
		return 0;
	projectileHandler.Kill();
	projectileHandler.Init();
	gs->frameNum = 0;

	std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
	std::string className;
	std::getline(in, className);
	const int id = CExpGenSpawnable::GetSpawnableID(className);
	std::string code;
	if (id < 0 || !Compile(in, className, code))
		return 0;

	for (int index = 0; index < 3; ++index) {
		CExpGenSpawnable* object = CExpGenSpawnable::CreateSpawnable(id);
		if (object == nullptr)
			return 0;
		CCustomExplosionGenerator::ExecuteExplosionCode(code.data(), 60.0f, reinterpret_cast<char*>(object), index,
		                                                float3(0.0f, 1.0f, 0.0f));
		object->Init(nullptr, float3(200.0f, 20.0f, 200.0f));
	}
	for (int f = 0; f < 30; ++f) {
		CExpGenSpawnable::drawTimeOffset = 0.5f;
		DrawAll();
		CExpGenSpawnable::drawTimeOffset = 0.0f;
		gs->frameNum = f;
		projectileHandler.Update();
	}
	return 0;
}
