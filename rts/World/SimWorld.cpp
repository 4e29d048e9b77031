/*
 * Builds and tears down the simulation's services in the order of one table indexed by
 * ESimService. Start, LoadMap, PreLoad and PostLoad each store their inputs in the shared world
 * record and build one stretch of the table, while Build takes a whole spec at once. Building
 * walks up the table and killing walks down it, so a service goes before those it was built upon.
 * The built bits limit killing to services that stand.
 */
#include "World/SimWorld.h"

#include "ExternalAI/EngineOutHandler.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/GameSetup.h"
#include "LuaHosting/LuaParser.h"
#include "Map/MapDamage.h"
#include "Map/ReadMap.h"
#include "Map/SmoothHeightMesh.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveTypeFactory.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/World/GameHelper.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/SkirmishAIHooks.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/ResourceHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/Weapons/WeaponLoader.h"
#include "Sim/World/BuildingMaskMap.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/World/QuadField.h"
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "System/TarnelAssert.h"

#include <array>
#include <string>

namespace {
// The spec stays after building, because Rebuild runs the init steps from it again. Its pointers
// are borrowed, so those a rebuilt step uses must still be valid then.
struct SWorldState {
	SimServiceSet built;
	SSimWorldSpec spec;
	/// Map loaded the read map itself, so it deletes it again.
	bool ownsReadMap = false;
};

SWorldState world;

// The simulation reaches the AI records through these; installed while the program starts,
// so every program that builds the world has them.
const bool skirmishAIHooksInstalled = [] {
	SSkirmishAIHooks hooks;
	hooks.teamHasAI = [](int teamNum) { return !skirmishAIHandler.GetSkirmishAIsInTeam(teamNum).empty(); };
	hooks.controllerNames = [](int teamNum) {
		// Each AI adds its own leading comma, so the text can follow other names directly: ", AI:
		// short 1.0 ('name')". A team without AIs gives an empty string.
		std::string names;
		for (const size_t id : skirmishAIHandler.GetSkirmishAIsInTeam(teamNum)) {
			const SkirmishAIData* ai = skirmishAIHandler.GetSkirmishAI(id);
			// Each name ends at its first NUL, as a C string would.
			names.append(", AI: ").append(ai->shortName.c_str()).append(" ").append(ai->version.c_str());
			names.append(" ('").append(ai->name.c_str()).append("')");
		}
		return names;
	};
	hooks.stopLocalAIs = [](int teamNum, int reason) { skirmishAIHandler.StopLocalAIs(teamNum, reason); };
	InstallHooks(hooks);
	return true;
}();

constexpr std::size_t Index(ESimService s)
{
	return static_cast<std::size_t>(s);
}

LuaParser& Defs()
{
	// PostLoad clears the parser when it finishes. A later rebuild of a definition service needs a
	// spec that carries one again.
	TARNEL_ASSERT_MSG(world.spec.defs != nullptr, "the definition services need the definitions parser");
	return *world.spec.defs;
}

void InitGlobals()
{
	gs->ResetState();
	envResHandler.ResetState();
	CResourceHandler::CreateInstance();
	CCategoryHandler::CreateInstance();
	Sim::ClearRegistry();
}

void KillGlobals()
{
	// The reverse of the creation order in InitGlobals.
	CCategoryHandler::RemoveInstance();
	CResourceHandler::FreeInstance();
	// last: the units and features of every service above gave their entities back
	Sim::ClearRegistry();
}

void InitTeams()
{
	const CGameSetup* setup = world.spec.setup;
	TARNEL_ASSERT_MSG(setup != nullptr, "teams need the game setup");
	gs->LoadFromSetup(setup);
}

void InitMap()
{
	// A read map that already exists is used as it is and left alone by KillMap. The flag is set
	// before loading: if LoadMap throws, KillMap then deletes a null pointer, which does nothing.
	world.ownsReadMap = (readMap == nullptr);
	if (world.ownsReadMap)
		readMap = CReadMap::LoadMap(world.spec.mapFile, world.spec.mapDrawing);
	buildingMaskMap.Init();
	groundBlockingObjectMap.Init(static_cast<unsigned>(mapDims.mapSquares));
	yardmapStatusEffectsMap.InitNewYardmapStatusEffectsMap();
}

void KillMap()
{
	yardmapStatusEffectsMap.Kill();
	groundBlockingObjectMap.Kill();
	buildingMaskMap.Kill();
	if (world.ownsReadMap) {
		delete readMap;
		readMap = nullptr;
	}
	// Cleared so that a later teardown cannot delete a map that was supplied from elsewhere.
	world.ownsReadMap = false;
}

void InitSight()
{
	CLosHandler::InitStatic();
}

void InitPathManager()
{
	IPathManager::GetInstance(modInfo.pathFinderSystem, world.spec.pathLoadTexts, world.spec.clientLink);
	moveDefHandler.PostSimInit();
}

void InitUnits()
{
	CUnit::ResetSeenCounts();
	CUnit::InitStatic();
	MoveTypeFactory::InitStatic();
	unitHandler->Init();
	// Takes the unit definitions, which an earlier row of the table sets up.
	CWeaponLoader::GetInstance()->InitStatic(unitDefHandler);
}

// One row of the table. Plain function pointers, so lambdas used here cannot capture; inputs come
// from `world` or the globals. A new service needs its row at the same position as its enumerator.
// With too few rows the array still compiles, and the last entries hold null pointers.
struct SServiceSteps {
	void (*init)();
	void (*kill)();
};

// Indexed by ESimService: the one written order of the world.
const std::array<SServiceSteps, Index(ESimService::Count)> steps = {{
    {InitGlobals, KillGlobals},
    {[] { CEngineOutHandler::Create(); }, CEngineOutHandler::Destroy},
    {InitTeams, [] { teamHandler.ResetState(); }},
    {InitMap, KillMap},
    {[] { smoothGround.Init(int2(mapDims.mapx, mapDims.mapy), modInfo.smoothMeshResDivider,
                            modInfo.smoothMeshSmoothRadius); },
     [] { smoothGround.Kill(); }},
    {[] { moveDefHandler.Init(&Defs()); }, [] { moveDefHandler.Kill(); }},
    {[] { quadField.Init(int2(mapDims.mapx, mapDims.mapy), modInfo.quadFieldQuadSizeInElmos,
                         teamHandler.AllyTeamCount()); },
     [] { quadField.Kill(); }},
    {[] { damageArrayHandler.Init(&Defs()); }, [] { damageArrayHandler.Kill(); }},
    {CommonDefHandler::InitStatic, CommonDefHandler::KillStatic},
    {[] { weaponDefHandler->Init(&Defs()); }, [] { weaponDefHandler->Kill(); }},
    {[] { unitDefHandler->Init(&Defs()); }, [] { unitDefHandler->Kill(); }},
    {[] { featureDefHandler->Init(&Defs()); }, [] { featureDefHandler->Kill(); }},
    {InitSight, [] { CLosHandler::KillStatic(false); }},
    {[] { mapDamage = IMapDamage::InitMapDamage(); }, [] { IMapDamage::FreeMapDamage(mapDamage); }},
    {InitPathManager, [] { IPathManager::FreeInstance(pathManager); }},
    {CCommandAI::InitCommandDescriptionCache, CCommandAI::KillCommandDescriptionCache},
    {[] {
         CUnitScriptEngine::InitStatic();
         CUnitScriptFactory::InitStatic();
     },
     [] {
         // The factory was started after the engine, so it goes first.
         CUnitScriptFactory::KillStatic();
         CUnitScriptEngine::KillStatic();
     }},
    {InitUnits,
     [] {
         // Units go before the weapon loader's static data, the reverse of InitUnits.
         unitHandler->Kill();
         CWeaponLoader::GetInstance()->KillStatic();
         CUnit::ResetSeenCounts();
     }},
    {[] { featureHandler->Init(); }, [] { featureHandler->Kill(); }},
    {[] {
         // Killed first so that Init starts from an emptied handler, whatever was left in it.
         projectileHandler.Kill();
         projectileHandler.Init();
     },
     [] { projectileHandler.Kill(); }},
    {[] { helper->Init(); }, [] { helper->Kill(); }},
}};

// Builds one service by its replacement if the spec has one, else by the table. A replacement
// takes over the building only: teardown is still the table's kill, so it must leave a state that
// kill can handle.
void BuildOne(ESimService service)
{
	const auto replacement = world.spec.replacements.find(service);
	try {
		if (replacement != world.spec.replacements.end())
			replacement->second();
		else
			steps[Index(service)].init();
	} catch (...) {
		// nothing stays half-built: the service's teardown copes with any partial state
		steps[Index(service)].kill();
		// The built bit is not set yet, so a later Kill will not tear this service down a second
		// time. Services built before it keep their bits and stay up.
		throw;
	}
	world.built.set(Index(service));
}

// Goes by ascending index and does not look at the built bits. A service that already stands would
// be initialised again, which is why Build and Rebuild kill first.
void BuildServices(SimServiceSet services)
{
	for (std::size_t i = 0; i < services.size(); ++i) {
		if (services.test(i))
			BuildOne(static_cast<ESimService>(i));
	}
}

void KillServices(SimServiceSet services)
{
	// Counts down without an unsigned index passing below zero: for three services it visits 2, 1,
	// 0.
	for (std::size_t i = services.size(); i-- > 0;) {
		if (!services.test(i) || !world.built.test(i))
			continue;
		// Cleared before the teardown runs, so IsBuilt already answers false during it and the
		// same kill is not repeated by a nested or later call.
		world.built.reset(i);
		steps[i].kill();
	}
}

// Both ends are included, so Globals to Teams also takes the engine-out handler's row between
// them. If first lies after last, the set is empty.
SimServiceSet Range(ESimService first, ESimService last)
{
	SimServiceSet set;
	for (std::size_t i = Index(first); i <= Index(last); ++i)
		set.set(i);
	return set;
}
} // namespace

// Here rather than beside the other globals: the setup's teams and AIs live above them,
// and only the world's root reaches the AI records.
void CGlobalSynced::LoadFromSetup(const CGameSetup* setup)
{
	noHelperAIs = setup->noHelperAIs;
	useLuaGaia = setup->useLuaGaia;
	// Each handler is emptied before it loads, so that a second setup replaces the first instead
	// of adding to it.
	teamHandler.ResetState();
	teamHandler.LoadFromSetup(setup);
	skirmishAIHandler.ResetState();
	skirmishAIHandler.LoadFromSetup(*setup);
}

SimServiceSet SimServices(std::initializer_list<ESimService> services)
{
	SimServiceSet set;
	for (const ESimService s : services)
		set.set(Index(s));
	return set;
}

SimServiceSet AllSimServices()
{
	return SimServiceSet().set();
}

namespace SimWorld {
void Start(const CGameSetup* setup)
{
	// Only the pointer is kept, and the Teams step reads through it, so a rebuild of Teams needs
	// the setup alive.
	world.spec.setup = setup;
	BuildServices(Range(ESimService::Globals, ESimService::Teams));
}

void LoadMap(const std::string& mapFile, IMapDrawing* mapDrawing)
{
	world.spec.mapFile = mapFile;
	world.spec.mapDrawing = mapDrawing;
	BuildServices(SimServices({ESimService::Map}));
}

void PreLoad(LuaParser* defs)
{
	world.spec.defs = defs;
	// The smooth mesh and quad field read mapDims and the quad field also the ally team count, so
	// Start and LoadMap come first.
	BuildServices(Range(ESimService::SmoothMesh, ESimService::DamageArrays));
}

void PostLoad(LuaParser* defs, bool (*pathLoadTexts)(const std::string& text, bool replaceLast),
              const SClientLink* clientLink)
{
	world.spec.defs = defs;
	world.spec.pathLoadTexts = pathLoadTexts;
	world.spec.clientLink = clientLink;
	// Builds the rest of the table, from the common definitions to the game helper.
	BuildServices(Range(ESimService::CommonDefs, ESimService::GameHelper));
	// the game's parser goes when loading ends
	world.spec.defs = nullptr;
}

void Build(const SSimWorldSpec& spec)
{
	// The old world goes while its own spec is still in place; only then is the spec replaced.
	// This also clears what an earlier failed build left standing.
	Kill();
	world.spec = spec;
	BuildServices(spec.services);
}

// Takes the whole set down before building any of it. Services outside the set are not touched.
// One in the set that was not standing is built as well, since only the killing half checks the
// built bits.
void Rebuild(SimServiceSet services)
{
	KillServices(services);
	BuildServices(services);
}

void Kill()
{
	// Calling this twice is harmless, as services that are not built are skipped.
	KillServices(AllSimServices());
}

void Kill(SimServiceSet services)
{
	KillServices(services);
}

bool IsBuilt(ESimService service)
{
	return world.built.test(Index(service));
}
} // namespace SimWorld
