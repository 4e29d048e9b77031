// Runs arbitrary text as an effect definition: the first line names a class
// of the spawnable registry, every further line a member (in any case) and
// its value (numbers for float and integer members, the rest of the line for
// textures and colour maps), written where the class's member table says; then
// the effect is completed with Init and updated and drawn for 40 frames on a
// small flat map. Drawing nonsense is allowed; crashes and undefined behaviour
// are not. One-byte integer members are flags, so they get 0 or 1.
#include "../../Units/fuzz/FuzzUnitWorld.h"
#include "Rendering/Env/Particles/ProjectileDrawer.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

/// Writes the value text into the member the record describes.
void SetMember(CExpGenSpawnable* object, const SExpGenSpawnableMemberInfo& info, const std::string& text)
{
	char* base = reinterpret_cast<char*>(object);
	if (info.type == SExpGenSpawnableMemberInfo::TYPE_PTR) {
		void* ptr = info.parseFunc(text);
		std::memcpy(base + info.offset, &ptr, sizeof(ptr));
		return;
	}
	const char* at = text.c_str();
	for (std::size_t i = 0; i < info.length; ++i) {
		char* end = nullptr;
		if (info.type == SExpGenSpawnableMemberInfo::TYPE_FLOAT) {
			const float v = std::strtof(at, &end);
			std::memcpy(base + info.offset + i * 4, &v, sizeof(v));
		} else {
			long long v = std::strtoll(at, &end, 0);
			if (info.size == 1)
				v = (v != 0) ? 1 : 0;
			std::memcpy(base + info.offset + i * info.size, &v, info.size);
		}
		if (end == at)
			return;
		at = end;
	}
}

void DrawAll()
{
	for (CProjectile* p : projectileHandler.GetRegistry(false))
		p->Draw();
	for (CGroundFlash* f : projectileHandler.groundFlashes)
		f->Draw();
	CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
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
	// Only effects live between inputs: the handler alone starts afresh.
	projectileHandler.Kill();
	projectileHandler.Init();
	gs->frameNum = 0;

	std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
	std::string className;
	std::getline(in, className);
	const int id = CExpGenSpawnable::GetSpawnableID(className);
	CExpGenSpawnable* object = CExpGenSpawnable::CreateSpawnable(id);
	if (object == nullptr)
		return 0;

	std::string line;
	while (std::getline(in, line)) {
		const std::size_t space = line.find(' ');
		SExpGenSpawnableMemberInfo info;
		info.nameHash = SExpGenSpawnableMemberInfo::HashName(line.substr(0, space));
		if (!CExpGenSpawnable::GetSpawnableMemberInfo(className, info))
			continue;
		SetMember(object, info, (space == std::string::npos) ? std::string() : line.substr(space + 1));
	}
	object->Init(nullptr, float3(200.0f, 20.0f, 200.0f));
	for (int f = 0; f < 40; ++f) {
		CExpGenSpawnable::drawTimeOffset = 0.5f;
		DrawAll();
		CExpGenSpawnable::drawTimeOffset = 0.0f;
		gs->frameNum = f;
		projectileHandler.Update();
	}
	return 0;
}
