#include "Interface/Save/GameStateCollector.h"

#include "ExternalAI/EngineOutHandler.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Interface/Groups/GroupHandler.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaSynced/LuaHandleSynced.h"
#include "LuaSynced/LuaPathFinder.h"
#include "LuaSynced/SerializeLuaState.h"
#include "Map/GrassMap.h"
#include "Map/MapDamage.h"
#include "Map/ReadMap.h"
#include "Map/SmoothHeightMesh.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Projectiles/InterceptHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Interface/WaitCommands.h"
#include "Sim/Units/Scripts/CobEngine.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/BuildingMaskMap.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileSystem.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"
#include "System/Sync/SyncChecker.h"
#include "System/creg/Serializer.h"

#include "lib/lua/include/lua.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

CR_BIND(CUnitDrawerStateCollector)
CR_REG_METADATA(CUnitDrawerStateCollector, (CR_SERIALIZER(Serialize)))

CR_BIND(CGameStateCollector)
CR_REG_METADATA(CGameStateCollector, (CR_IGNORED(syncChecksum), CR_IGNORED(prevSyncChecksum), CR_IGNORED_ADDED(serverLockStep),
                                       CR_SERIALIZER(Serialize)))

CGameStateCollector::CGameStateCollector() = default;
CGameStateCollector::~CGameStateCollector() = default;

namespace {
/// One global object in place, as its registered class; writing and reading
/// must both find it, or the package would be read into the wrong objects.
template <typename T> void InPlace(creg::ISerializer* s, T* object, const char* name)
{
	if (object == nullptr)
		throw content_error(std::string("the running game has no ") + name + " to " +
		                    (s->IsWriting() ? "save" : "restore"));
	creg::Class* c = &T::creg_class;
	if constexpr (requires { object->GetClass(); })
		c = object->GetClass();
	s->SerializeObjectInstance(object, c);
}

/// Ground movement's per-frame records hold nothing between frames, and the entity
/// snapshot leaves them out; yet the order of their storages is the order in which the
/// serial passes serve the units (and feed the checksum). Reading makes the records in
/// that order before the move types, connecting again, fill them.
template <typename T> void SerializeRecordOrder(creg::ISerializer* s)
{
	std::vector<std::uint32_t> order;
	if (s->IsWriting()) {
		if (const ecs::Storage<T>* storage = Sim::registry.FindStorage<T>())
			order.assign(storage->Packed().begin(), storage->Packed().end());
	}
	const std::unique_ptr<creg::IType> type = creg::DeduceType<std::vector<std::uint32_t>>::Get();
	type->Serialize(s, &order);
	if (s->IsWriting())
		return;
	for (const ecs::Entity e : order) {
		if (!Sim::registry.Valid(e) || Sim::registry.Has<T>(e))
			throw content_error("a movement record names an entity that is gone or has one already");
		Sim::registry.Emplace<T>(e);
	}
}

template <typename... T> void SerializeRecordOrders(creg::ISerializer* s)
{
	(SerializeRecordOrder<T>(s), ...);
}

void SerializeGameParams(creg::ISerializer* s)
{
	const std::unique_ptr<creg::IType> type = creg::DeduceType<CSplitLuaHandle::GameParams>::Get();
	type->Serialize(s, &CSplitLuaHandle::gameParams);
}
} // namespace

void CGameStateCollector::Serialize(creg::ISerializer* s)
{
	// Resting units keep some values as counts of skipped update turns, which saves do not hold.
	if (s->IsWriting())
		unitHandler->ApplySkippedUnitUpdates();
	// The order is the file format: each object reads exactly what it wrote.
	InPlace(s, gs, "synced globals");
	InPlace(s, gu, "unsynced globals");
	InPlace(s, const_cast<CGameSetup*>(gameSetup), "game setup");
	if (InstalledHooks<SGameRecordHooks>().serializeGame == nullptr)
		throw content_error(std::string("the running game has no game to ") + (s->IsWriting() ? "save" : "restore"));
	InstalledHooks<SGameRecordHooks>().serializeGame(s);
	InPlace(s, readMap, "map");
	InPlace(s, &quadField, "quad field");
	InPlace(s, unitHandler, "unit handler");
	InPlace(s, &globalUnitParams, "unit parameters");
	InPlace(s, cobEngine, "script engine");
	InPlace(s, unitScriptEngine, "unit script engine");
	InPlace(s, &CNullUnitScript::value, "null unit script");
	InPlace(s, featureHandler, "feature handler");
	InPlace(s, losHandler, "sight handler");
	InPlace(s, &interceptHandler, "intercept handler");
	InPlace(s, CCategoryHandler::Instance(), "category handler");
	InPlace(s, &groundBlockingObjectMap, "ground blocking map");
	InPlace(s, &yardmapStatusEffectsMap, "yardmap states");
	InPlace(s, &buildingMaskMap, "building masks");
	// The synced projectiles alone: the effects in flight, the shields' drawn bubbles and
	// the effects' colour maps are the drawer's, and a loaded game starts without them.
	InPlace(s, &projectileHandler, "projectile handler");
	if (!s->ReadsOlderLayout())
		helper->SerializeWaitingDamages(s);
	InPlace(s, &waitCommandsAI, "wait commands");
	InPlace(s, &envResHandler, "environmental resources");
	InPlace(s, &moveDefHandler, "move definitions");
	InPlace(s, &teamHandler, "team handler");
	SerializeGroupHandlers(s);
	InPlace(s, &commandDescriptionCache, "command descriptions");
	skirmishAIHandler.SerializeSkirmishAIHandler(s);
	InPlace(s, CEngineOutHandler::GetInstance(), "AI event handler");
	SerializeGameParams(s);
	// The ground decals are the decal drawer's, which builds its plates again from the
	// loaded objects' render events; a save holds none. Nor the drawn lines: their strips
	// are effects, and a loaded game starts with none. Grass changes with craters.
	InPlace(s, &grassMap, "grass map");
	smoothGround.Serialize(s);
	std::uint8_t digging = (mapDamage != nullptr && !mapDamage->Disabled()) ? 1 : 0;
	const std::uint8_t ourDigging = digging;
	s->SerializeInt(&digging, sizeof(digging));
	if (digging != ourDigging)
		throw content_error(std::string("the save was taken with map damage ") + (digging ? "on" : "off") +
		                    ", this game has it " + (ourDigging ? "on" : "off"));
	if (digging != 0)
		mapDamage->Serialize(s);
	// What each ally team perceives, and the sensors that keep it: cast afresh, a unit's
	// sight would cover what the saving game's did not yet (or no longer) cover.
	if (losHandler == nullptr)
		throw content_error(std::string("the running game has no sight handler to ") +
		                    (s->IsWriting() ? "save" : "restore"));
	losHandler->SerializeSensors(s);
	// The synced generator goes on with the draw the match would have made next.
	s->SerializeInt(&gsRNG.pcg.state, sizeof(gsRNG.pcg.state));
	s->SerializeInt(&gsRNG.pcg.inc, sizeof(gsRNG.pcg.inc));
	std::uint64_t lastSeed = gsRNG.GetLastSeed();
	std::uint64_t initSeed = gsRNG.GetInitSeed();
	s->SerializeInt(&lastSeed, sizeof(lastSeed));
	s->SerializeInt(&initSeed, sizeof(initSeed));
	gsRNG.RestoreSeeds(lastSeed, initSeed);
	// Read before any object's post-load work: the move types connect to these records then.
	SerializeRecordOrders<MoveTypes::FeatureCollisionEvents, MoveTypes::UnitCollisionEvents,
	                      MoveTypes::FeatureCrushEvents, MoveTypes::UnitCrushEvents, MoveTypes::FeatureMoveEvents,
	                      MoveTypes::UnitMovedEvent, MoveTypes::ChangeHeadingEvent, MoveTypes::ChangeMainHeadingEvent>(
	    s);
	// The finder's paths and costs: a loaded unit follows the path it had, and new
	// searches meet the caches and costs the saving game had.
	std::int32_t finderType = (pathManager != nullptr) ? pathManager->GetPathFinderType() : IPathManager::NoPathFinder;
	const std::int32_t ourFinder = finderType;
	s->SerializeInt(&finderType, sizeof(finderType));
	if (finderType != ourFinder)
		throw content_error("the save was taken with path finder type " + std::to_string(finderType) +
		                    ", this game uses type " + std::to_string(ourFinder));
	if (pathManager != nullptr)
		pathManager->SerializeSyncedState(s);
	// The rules' own cost arrays, and the one the finder reads.
	LuaPathFinder::SerializeSyncedOverlays(s);
	// The running checksum spans frames: the loaded game's lines go on from it.
	if (s->IsWriting()) {
		syncChecksum = CSyncChecker::g_checksum;
		prevSyncChecksum = CSyncChecker::g_prevChecksum;
	}
	s->SerializeInt(&syncChecksum, sizeof(syncChecksum));
	s->SerializeInt(&prevSyncChecksum, sizeof(prevSyncChecksum));
	if (!s->ReadsOlderLayout())
		s->SerializeInt(&serverLockStep, sizeof(serverLockStep));
}

// The collector's copies to and from a handle live with the saved game, which
// sits above the split handles; the collector's registration stays with the
// Lua state's mirror records.
void CLuaStateCollector::Read(CSplitLuaHandle* handle)
{
	*this = CLuaStateCollector{};
	if (handle == nullptr)
		return;
	const CLuaHandle& h = handle->GetSyncedHandle();
	if (h.L == nullptr)
		return;
	valid = true;
	L = h.L;
	L_GC = h.L_GC;
	watchUnitDefs = h.watchUnitDefs;
	watchFeatureDefs = h.watchFeatureDefs;
	watchProjectileDefs = h.watchProjectileDefs;
	watchExplosionDefs = h.watchExplosionDefs;
	watchAllowTargetDefs = h.watchAllowTargetDefs;
	for (const auto& [frame, calls] : h.delayedCallsByFrame) {
		auto& saved = delayedCallsByFrame[frame];
		for (const CLuaHandle::SDelayedCall& call : calls)
			saved.emplace_back(call.funcRef, call.argRefs);
	}
	lua_gc((L_GC != nullptr) ? L_GC : L, LUA_GCCOLLECT, 0);
}

void CLuaStateCollector::Write(CSplitLuaHandle* handle)
{
	if (handle == nullptr || !valid || handle->GetSyncedHandle().GetLuaState() == nullptr)
		return;
	const bool subscribed = handle->SwapSyncedHandle(L, L_GC);
	CLuaHandle& h = handle->GetSyncedHandle();
	// Refused (a state of another handle's context): it stays the caller's to close.
	if (h.L != L)
		return;
	h.watchUnitDefs = watchUnitDefs;
	h.watchFeatureDefs = watchFeatureDefs;
	h.watchProjectileDefs = watchProjectileDefs;
	h.watchExplosionDefs = watchExplosionDefs;
	h.watchAllowTargetDefs = watchAllowTargetDefs;
	h.delayedCallsByFrame.clear();
	for (const auto& [frame, calls] : delayedCallsByFrame) {
		auto& restored = h.delayedCallsByFrame[frame];
		for (const auto& [funcRef, argRefs] : calls)
			restored.push_back({funcRef, argRefs});
	}
	if (subscribed)
		h.UpdateWatchedCallIns();
	// The handle owns the state now.
	L = nullptr;
	L_GC = nullptr;
}

namespace {
template <typename T> void CheckOwners(const char* what)
{
	const ecs::Storage<T>* storage = Sim::registry.FindStorage<T>();
	if (storage == nullptr)
		return;
	for (uint32_t pos = 0; pos < storage->Size(); ++pos) {
		const ecs::Entity e = storage->Packed()[pos];
		const int id = storage->Get(pos)->value;
		const CUnit* u = unitHandler->GetUnit(id);
		if (u == nullptr || u->entityReference != e)
			throw content_error("the entity snapshot puts unit " + std::to_string(id) + "'s " + what +
			                    " on an entity that is not the unit's");
	}
}
} // namespace

namespace GameStateCollector {
void CheckMovementOwners()
{
	CheckOwners<MoveTypes::GroundMoveType>("ground movement");
	CheckOwners<MoveTypes::GeneralMoveType>("movement");
}

void SaveLuaState(CSplitLuaHandle* handle, creg::COutputStreamSerializer& s, std::ostream& out)
{
	CLuaStateCollector collector;
	collector.Read(handle);
	s.SavePackage(&out, &collector, &CLuaStateCollector::creg_class);
}

void LoadLuaState(CSplitLuaHandle* handle, creg::CInputStreamSerializer& /*s*/, std::istream& in)
{
	lua_State* context = (handle != nullptr) ? handle->GetSyncedHandle().GetLuaState() : nullptr;
	const std::unique_ptr<CLuaStateCollector> collector = creg::LoadLuaStateCollector(&in, context);
	collector->Write(handle);
	// Not taken by the handle (it has no state to replace): closed here.
	if (collector->L != nullptr)
		lua_close(collector->L);
}
} // namespace GameStateCollector

namespace {
/// The serializers of the unit drawer's package, which carry the drawn state the root asks.
class CDrawnStateWriter : public creg::COutputStreamSerializer {
public:
	explicit CDrawnStateWriter(const SDrawnStateSave& drawn) : drawn(drawn) {}
	const SDrawnStateSave& drawn;
};
class CDrawnStateReader : public creg::CInputStreamSerializer {
public:
	explicit CDrawnStateReader(const SDrawnStateSave& drawn) : drawn(drawn) {}
	const SDrawnStateSave& drawn;
};
} // namespace

void CUnitDrawerStateCollector::Serialize(creg::ISerializer* s)
{
	const SDrawnStateSave* drawn = nullptr;
	if (const auto* writer = dynamic_cast<const CDrawnStateWriter*>(s); writer != nullptr)
		drawn = &writer->drawn;
	else if (const auto* reader = dynamic_cast<const CDrawnStateReader*>(s); reader != nullptr)
		drawn = &reader->drawn;
	if (drawn == nullptr || !drawn->Drawing() || drawn->serialize == nullptr)
		throw content_error("this program draws no units");
	drawn->serialize(s);
}

std::string GameStateCollector::SaveUnitDrawerState(const SDrawnStateSave& drawn)
{
	std::string bytes;
	if (!drawn.Drawing())
		return bytes;
	CDrawnStateWriter s(drawn);
	CUnitDrawerStateCollector root;
	s.SavePackage(bytes, &root, &CUnitDrawerStateCollector::creg_class);
	return bytes;
}

void GameStateCollector::LoadUnitDrawerState(const SDrawnStateSave& drawn, const std::string& package,
                                             const std::string& file)
{
	if (package.empty())
		return;
	if (!drawn.Drawing()) {
		LOG_L(L_WARNING,
		      "[LoadSave] save file \"%s\": the unit drawer's ghosts and temporary models are skipped, as this "
		      "program (%s) draws no units",
		      file.c_str(), FileSystem::GetFilename(Platform::GetProcessExecutableFile()).c_str());
		return;
	}
	std::istringstream in(package);
	CDrawnStateReader s(drawn);
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	s.LoadPackage(&in, root, rootClass, &CUnitDrawerStateCollector::creg_class);
	if (root != nullptr)
		rootClass->DeleteInstance(root);
}

std::string GameStateCollector::SaveGroundDecalState(const SDrawnStateSave& drawn)
{
	return (!drawn.Drawing() || drawn.saveGroundDecals == nullptr) ? std::string() : drawn.saveGroundDecals();
}

void GameStateCollector::LoadGroundDecalState(const SDrawnStateSave& drawn, const std::string& package,
                                              const std::string& file)
{
	if (package.empty())
		return;
	if (!drawn.Drawing() || drawn.loadGroundDecals == nullptr || !drawn.loadGroundDecals(package))
		LOG_L(L_WARNING, "[LoadSave] save file \"%s\": the ground decals are skipped, as this program (%s) draws none",
		      file.c_str(), FileSystem::GetFilename(Platform::GetProcessExecutableFile()).c_str());
}
