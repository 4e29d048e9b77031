// Custom explosion generators: a definition table of "gamedata/explosions.lua"
// read into spawn entries whose member texts are compiled once, and the
// explosion that creates each entry's objects, writes their members and
// completes them, under the conditions of the explosion's surroundings.
#include "Sim/Projectiles/ExplosionGenerator.h"

#include "LuaHosting/LuaTable.h"
#include "Map/Ground.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/World/GameHelper.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace {
using CEG = CCustomExplosionGenerator;
using Properties = std::vector<std::pair<std::string, std::string>>;

// A definition may set several of these keys, and their bits add up: "water" and "air" together
// give 1 | 16 = 17.
constexpr std::array<std::pair<const char*, std::uint32_t>, 10> ConditionKeys = {{
    {"water", CEG::SpawnWater},
    {"ground", CEG::SpawnGround},
    {"voidwater", CEG::SpawnVoidWater},
    {"voidground", CEG::SpawnVoidGround},
    {"air", CEG::SpawnAir},
    {"underwater", CEG::SpawnUnderwater},
    {"unit", CEG::SpawnUnit},
    {"nounit", CEG::SpawnNoUnit},
    {"shield", CEG::SpawnShield},
    {"intercepted", CEG::SpawnIntercepted},
}};

/// "animparams" stands for each of the four sheet members the table does not set itself.
void ExpandAnimParams(Properties& properties)
{
	const auto shorthand =
	    std::find_if(properties.begin(), properties.end(), [](const auto& p) { return p.first == "animparams"; });
	if (shorthand == properties.end())
		return;
	// The text is copied out first because the erase below destroys the pair it lives in.
	const std::string text = shorthand->second;
	properties.erase(shorthand);
	for (const char* name : {"animparams1", "animparams2", "animparams3", "animparams4"}) {
		// A member the table sets itself wins over the shorthand: with animparams = A and
		// animparams2 = B, members 1, 3 and 4 get A and member 2 keeps B.
		const bool own =
		    std::any_of(properties.begin(), properties.end(), [&](const auto& p) { return p.first == name; });
		if (!own)
			properties.emplace_back(name, text);
	}
	// The members added above sit at the end. Sorting by name gives them their place, which
	// matters because LoadSpawnInfo compiles the members in this order and the program writes them
	// in it.
	std::stable_sort(properties.begin(), properties.end(),
	                 [](const auto& a, const auto& b) { return a.first < b.first; });
}

/// The bits an explosion's hit object adds to its surroundings.
std::uint32_t HitObjectFlags(const ExplosionHitObject& hit)
{
	// Exactly one of the two unit bits is set for every hit, so a shield hit yields 128 | 256 =
	// 384. A weapon hit with a null weapon adds nothing beyond the no-unit bit.
	std::uint32_t flags = (hit.kind == ExplosionHitObject::Unit) ? CEG::SpawnUnit : CEG::SpawnNoUnit;
	if (hit.kind == ExplosionHitObject::Weapon && hit.weapon != nullptr) {
		const bool shield = dynamic_cast<const CPlasmaRepulser*>(hit.weapon) != nullptr;
		flags |= shield ? CEG::SpawnShield : CEG::SpawnIntercepted;
	}
	return flags;
}
} // namespace

// A missing key counts as false. An entry that sets no condition key ends up without condition
// bits, and Explosion then never spawns it.
std::uint32_t CCustomExplosionGenerator::GetFlagsFromTable(const LuaTable& table)
{
	std::uint32_t flags = 0;
	for (const auto& [key, bit] : ConditionKeys)
		flags |= table.Get(key, false) ? bit : 0u;
	if (table.SubTable("properties").Get("alwaysvisible", false))
		flags |= SpawnAlwaysVisible;
	return flags;
}

// An entry contributes all its bits once one of them matches: for flags 2, entries of 130 and 16
// give 130, as the second shares no bit.
std::uint32_t CCustomExplosionGenerator::CommonVisibleFlags(std::uint32_t flags) const
{
	std::uint32_t common = 0;
	for (const ProjectileSpawnInfo& info : spawnInfos)
		common |= ((info.flags & flags) != 0) ? info.flags : 0u;
	return common;
}

void CCustomExplosionGenerator::Clear()
{
	spawnInfos.clear();
	groundFlash = GroundFlashInfo();
	useDefaultExplosions = false;
}

bool CCustomExplosionGenerator::Load(CExplosionGeneratorHandler* handler, const char* tag)
{
	const LuaTable* root = handler->GetExplosionTableRoot();
	const LuaTable table = (root != nullptr) ? root->SubTable(tag) : LuaTable();
	if (!table.IsValid()) {
		LOG_L(L_WARNING, "[CCEG::%s] table for CEG \"%s\" invalid (parse errors?)", "Load", tag);
		return false;
	}
	// Clearing waits until the table is known to be valid, so a missing definition leaves the
	// generator untouched. The flash needs its reset here because LoadGroundFlash returns early
	// for a table without a positive ttl.
	spawnInfos.clear();
	groundFlash = GroundFlashInfo();

	std::vector<std::string> keys;
	table.GetKeys(keys);
	for (const std::string& key : keys) {
		// The flash is read separately below, and plain values such as useDefaultExplosions are no
		// spawn entries.
		if (key == "groundflash" || key == "filename" || table.GetType(key) != LuaTable::TABLE)
			continue;
		// The result is ignored on purpose: an unknown class costs only its own entry, and the
		// others still load.
		LoadSpawnInfo(table.SubTable(key), key, tag, handler->GetAliases());
	}
	LoadGroundFlash(table.SubTable("groundflash"));
	useDefaultExplosions = table.Get("useDefaultExplosions", false);
	return true;
}

bool CCustomExplosionGenerator::LoadSpawnInfo(const LuaTable& entry, const std::string& key, const char* tag,
                                              const ClassAliasList& aliases)
{
	// An entry without a "class" value uses its own key as the class name.
	const std::string className = aliases.ResolveAlias(entry.Get("class", key));
	ProjectileSpawnInfo info;
	info.spawnableID = CExpGenSpawnable::GetSpawnableID(className);
	if (info.spawnableID < 0) {
		LOG_L(L_WARNING, "[CCEG::%s] %s: unknown class \"%s\"", "Load", tag, className.c_str());
		return false;
	}
	info.flags = GetFlagsFromTable(entry);
	// The clamp comes before the cast, since a count of -1 would otherwise turn into 4294967295
	// objects.
	info.count = static_cast<std::uint32_t>(std::max(entry.Get("count", 1), 0));
	// Without the effect classes nothing is ever spawned: their members have no
	// table to be checked against, and no program to be compiled into.
	if (!CExpGenSpawnable::HasSpawnableClasses()) {
		spawnInfos.push_back(std::move(info));
		return true;
	}

	Properties properties;
	entry.SubTable("properties").GetPairs(properties);
	ExpandAnimParams(properties);
	// One buffer collects the code of every member, so an entry runs as a single program.
	std::string code;
	for (const auto& [name, text] : properties) {
		SExpGenSpawnableMemberInfo member;
		member.nameHash = SExpGenSpawnableMemberInfo::HashName(name);
		if (!CExpGenSpawnable::GetSpawnableMemberInfo(className, member)) {
			LOG_L(L_WARNING, "[CCEG::%s] unknown field %s::%s in spawn-table \"%s\" for CEG \"%s\"", "Load",
			      className.c_str(), name.c_str(), key.c_str(), tag);
			// An unknown member is dropped with a warning and the remaining ones are still
			// compiled.
			continue;
		}
		ParseExplosionCode(&info, text, member, code);
	}
	// The decoder reads up to this end mark, so an entry without properties needs it as well.
	code += static_cast<char>(OpEnd);
	info.code.assign(code.begin(), code.end());
	info.program = CompiledProgram(info.code);
	spawnInfos.push_back(std::move(info));
	return true;
}

void CCustomExplosionGenerator::LoadGroundFlash(const LuaTable& table)
{
	const int ttl = table.Get("ttl", 0);
	if (ttl <= 0)
		return;
	groundFlash.circleAlpha = table.Get("circleAlpha", 0.0f);
	groundFlash.flashSize = table.Get("flashSize", 0.0f);
	groundFlash.flashAlpha = table.Get("flashAlpha", 0.0f);
	groundFlash.circleGrowth = table.Get("circleGrowth", 0.0f);
	groundFlash.color = table.GetFloat3("color", float3(1.0f, 1.0f, 0.8f));
	groundFlash.ttl = ttl;
	groundFlash.flags = GetFlagsFromTable(table) | SpawnGround;
}

bool CCustomExplosionGenerator::Reload(CExplosionGeneratorHandler* handler, const char* tag)
{
	// Load empties the entries before it compiles the new ones and may throw halfway, so the old
	// state has to be copied beforehand.
	std::vector<ProjectileSpawnInfo> oldInfos = spawnInfos;
	const GroundFlashInfo oldFlash = groundFlash;
	const bool oldDefault = useDefaultExplosions;
	bool loaded = false;
	try {
		loaded = Load(handler, tag);
	} catch (const content_error& e) {
		// A reload happens in a running game: the old definition stays in force.
		LOG_L(L_ERROR, "[CCEG::%s] CEG \"%s\" kept as it was: %s", "Reload", tag, e.what());
	}
	if (!loaded) {
		spawnInfos = std::move(oldInfos);
		groundFlash = oldFlash;
		useDefaultExplosions = oldDefault;
	}
	return loaded;
}

bool CCustomExplosionGenerator::SpawnEntry(const ProjectileSpawnInfo& info, const float3& pos, const float3& dir,
                                           float damage, const CUnit* owner) const
{
	for (std::uint32_t i = 0; i < info.count; ++i) {
		// Null for a full pool or a class without objects yet: nothing to write into.
		CExpGenSpawnable* object = CExpGenSpawnable::CreateSpawnable(info.spawnableID);
		if (object == nullptr)
			return false;
		// The program runs before Init, so Init finds the members already written. The loop
		// counter is the spawn index: a count of 3 runs it with 0, 1 and 2.
		info.program.Execute(damage, reinterpret_cast<char*>(object), static_cast<int>(i), dir);
		object->Init(owner, pos);
	}
	return true;
}

bool CCustomExplosionGenerator::Explosion(const float3& pos, const float3& dir, float damage, float radius,
                                          float gfxMod, CUnit* owner, const ExplosionHitObject& hitObject,
                                          bool withMutex)
{
	const std::uint32_t heightFlags = GetFlagsFromHeight(pos.y, CGround::GetHeightReal(pos.x, pos.z, true));
	// The mask joins where the explosion is with what it hit, for example ground without a unit: 2
	// | 128 = 130.
	const std::uint32_t mask = heightFlags | HitObjectFlags(hitObject);

	// Once taken, the lock is held until the function returns, so it also covers the flash and the
	// standard explosion.
	std::unique_lock<std::mutex> lock(CProjectile::mut, std::defer_lock);
	if (withMutex)
		lock.lock();
	bool saturated = false;
	for (const ProjectileSpawnInfo& info : spawnInfos) {
		// One shared bit is enough: an entry with "ground" and "unit" (66) also spawns for a mask
		// of 130.
		if ((info.flags & mask) == 0 || saturated)
			continue;
		// Saturation is measured again before each matching entry, because earlier entries add
		// particles. Once it exceeds 1 the remaining entries are skipped, but the flash and the
		// standard explosion still follow.
		saturated = projectileHandler.GetParticleSaturation(true) > 1.0f;
		if (!saturated)
			SpawnEntry(info, pos, dir, damage, owner);
	}
	if ((heightFlags & SpawnGround) != 0 && groundFlash.ttl > 0 && groundFlash.flashSize > 1.0f) {
		NewSpawnable<CStandardGroundFlash>(pos, groundFlash.circleAlpha, groundFlash.flashAlpha, groundFlash.flashSize,
		                                   groundFlash.circleGrowth, static_cast<float>(groundFlash.ttl),
		                                   groundFlash.color);
	}
	if (useDefaultExplosions)
		return explGenHandler.RunExplosion(0, pos, dir, damage, radius, gfxMod, owner, hitObject, false);
	return true;
}
