// The rules handle's hot paths against plain baselines in the same run: the
// watch gate of projectile and explosion events nobody watches, a unit call-in
// into an empty function, and reading a big synced table through SYNCED.
#include "Game/Players/PlayerHandler.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaSynced/LuaRules.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaUnsynced/LuaUnsyncedHandle.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectile.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/Archives/VirtualArchive.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int EventsPerFrame = 10000;
constexpr int Handles = 4;

struct SConfig {
	SConfig()
	{
		const auto file = std::filesystem::temp_directory_path() / "tarnel-bench-luarules.cfg";
		ConfigHandler::InstantiateWithLocations({file.string()}, false);
		LuaMemPool::InitStatic(true);
		eventHandler.ResetState();
	}
	~SConfig()
	{
		eventHandler.ResetState();
		LuaMemPool::KillStatic();
		ConfigHandler::Deallocate();
	}
};

// A full-read handle whose script defines the call-ins it is given.
class BenchHandle : public CLuaHandle {
public:
	explicit BenchHandle(const char* code) : CLuaHandle("bench", 2000, false, true)
	{
		D.fullRead = true;
		D.readAllyTeam = AllAccessTeam;
		lua_pushcfunction(L, luaopen_base);
		lua_pushstring(L, "");
		lua_call(L, 1, 0);
		LoadCode(L, code, "bench.lua");
		eventHandler.AddClient(this);
	}
	~BenchHandle() override { KillLua(false); }
	lua_State* State() const { return L; }
	/// Watches projectiles and explosions of weapon definition 1 only.
	void WatchOtherWeapon()
	{
		watchProjectileDefs = {false, true, false};
		watchExplosionDefs = {false, true};
		UpdateWatchedCallIns();
	}
};

// Four handles define the projectile and explosion call-ins but watch nothing
// (argument 0: the bus does not ask them), or watch another weapon (argument
// 1: each is asked and answers from its watch bit).
void BM_UnwatchedProjectileAndExplosionEvents(benchmark::State& state)
{
	const SConfig config;
	std::vector<std::unique_ptr<BenchHandle>> handles;
	for (int i = 0; i < Handles; ++i) {
		handles.push_back(std::make_unique<BenchHandle>("function ProjectileCreated() end function Explosion() end"));
		if (state.range(0) == 1)
			handles.back()->WatchOtherWeapon();
	}
	WeaponDef gun;
	gun.id = 0;
	// the weapon projectile is abstract; the event needs only its definition
	struct CBenchProjectile : CWeaponProjectile {
		int GetProjectilesCount() const override { return 1; }
	} projectile;
	projectile.weaponDef = &gun;
	const DamageArray damages(0.0f);
	const CExplosionParams params{float3(), float3(), damages, nullptr, nullptr, ExplosionHitObject(), 0.0f, 0.0f, 0.0f,
	                              0.0f, 0.0f, 0.0f, false, false, false, -1};
	for (auto _ : state) {
		for (int i = 0; i < EventsPerFrame; ++i) {
			eventHandler.ProjectileCreated(&projectile);
			benchmark::DoNotOptimize(eventHandler.Explosion(0, &gun, params));
		}
	}
	state.SetItemsProcessed(state.iterations() * EventsPerFrame * 2);
}
BENCHMARK(BM_UnwatchedProjectileAndExplosionEvents)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The floor of the same dispatch: one empty virtual call per event and handle.
class CEmptyClient {
public:
	virtual ~CEmptyClient() = default;
	virtual bool Event(const void* object);
};
bool CEmptyClient::Event(const void* object)
{
	benchmark::DoNotOptimize(object);
	return false;
}

void BM_PlainVirtualCallBaseline(benchmark::State& state)
{
	std::vector<std::unique_ptr<CEmptyClient>> clients;
	for (int i = 0; i < Handles; ++i)
		clients.push_back(std::make_unique<CEmptyClient>());
	std::vector<CEmptyClient*> list;
	for (const auto& c : clients)
		list.push_back(c.get());
	benchmark::DoNotOptimize(list.data());
	const int object = 0;
	for (auto _ : state) {
		for (int i = 0; i < EventsPerFrame * 2; ++i) {
			for (CEmptyClient* c : list)
				benchmark::DoNotOptimize(c->Event(&object));
		}
	}
	state.SetItemsProcessed(state.iterations() * EventsPerFrame * 2);
}
BENCHMARK(BM_PlainVirtualCallBaseline)->Unit(benchmark::kMicrosecond);

// "UnitDamaged" with an attacker: ten values into an empty function.
void BM_UnitDamagedCallIn(benchmark::State& state)
{
	const SConfig config;
	BenchHandle handle("function UnitDamaged() end");
	UnitDef def;
	def.id = 3;
	CUnit unit;
	CUnit attacker;
	unit.unitDef = &def;
	attacker.unitDef = &def;
	for (auto _ : state)
		handle.UnitDamaged(&unit, &attacker, 10.0f, 1, 2, false);
}
BENCHMARK(BM_UnitDamagedCallIn);

// The floor: the same ten values pushed and called through a bare lua_pcall.
void BM_BarePcallTenValues(benchmark::State& state)
{
	const SConfig config;
	BenchHandle handle("function UnitDamaged() end");
	lua_State* L = handle.State();
	for (auto _ : state) {
		lua_getglobal(L, "UnitDamaged");
		for (int i = 0; i < 10; ++i)
			lua_pushnumber(L, static_cast<lua_Number>(i));
		lua_pcall(L, 10, 0, 0);
	}
}
BENCHMARK(BM_BarePcallTenValues);

// A rules handle from a virtual game archive, its synced half holding a 1,000-entry table.
class CRulesFixture {
public:
	CRulesFixture()
	{
		log_filter_global_setMinLevel(LOG_LEVEL_WARNING);
		static const bool archiveMade = [] {
			// The VFS maps virtual archives by their entries' names as given: lower case.
			CVirtualArchive* game = virtualArchiveFactory->AddArchive("benchgame");
			const auto add = [game](const std::string& name, const std::string& text) {
				const uint32_t id = game->AddFile(name);
				game->GetFilePtr(id)->buffer.assign(text.begin(), text.end());
			};
			add("luarules/main.lua", "big = {} for i = 1, 1000 do big['key' .. i] = i end");
			add("luarules/draw.lua", "function ReadBig() return SYNCED.big end");
			return true;
		}();
		benchmark::DoNotOptimize(archiveMade);
		CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo("benchgame.qva");
		info.origName = "benchgame.qva";
		info.archiveData.SetInfoItemValueString("name", "Bench Game");
		info.archiveData.SetInfoItemValueInteger("modtype", CArchiveScanner::ModTypePrimary);
		archiveScanner = &scanner;
		CVFSHandler::SetGlobalInstance(new CVFSHandler());
		CVFSHandler::GetGlobalInstance()->AddArchive("Bench Game", false);
		CLuaRules::LoadFreeHandler(false, LuaUnsyncedHalf::Make);
	}
	~CRulesFixture()
	{
		CLuaRules::FreeHandler();
		CVFSHandler::FreeGlobalInstance();
		archiveScanner = nullptr;
	}

private:
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
};

void BM_SyncedTableRead(benchmark::State& state)
{
	const SConfig config;
	const CRulesFixture rules;
	if (luaRules == nullptr) {
		state.SkipWithError("the rules did not load");
		return;
	}
	lua_State* L = luaRules->GetUnsyncedHandle()->GetLuaState();
	for (auto _ : state) {
		lua_getglobal(L, "ReadBig");
		lua_pcall(L, 0, 1, 0);
		lua_pop(L, 1);
	}
}
BENCHMARK(BM_SyncedTableRead);

// The floor: CopyData of the same table from the synced state to the unsynced one.
void BM_CopyDataBaseline(benchmark::State& state)
{
	const SConfig config;
	const CRulesFixture rules;
	if (luaRules == nullptr) {
		state.SkipWithError("the rules did not load");
		return;
	}
	lua_State* synced = luaRules->GetSyncedHandle().GetLuaState();
	lua_State* unsynced = luaRules->GetUnsyncedHandle()->GetLuaState();
	for (auto _ : state) {
		lua_getglobal(synced, "big");
		LuaUtils::CopyData(unsynced, synced, 1);
		lua_pop(unsynced, 1);
		lua_pop(synced, 1);
	}
}
BENCHMARK(BM_CopyDataBaseline);
} // namespace
