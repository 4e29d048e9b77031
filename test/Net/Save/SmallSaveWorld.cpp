/*
 * Builds a small simulation world without a running game, fills it with units, a feature and a
 * shot, steps it frame by frame and writes it as a binary save. The world lives in the engine's
 * globals, so one exists at a time: Build tears down the previous one first, and Populate, Frames
 * and Save need a built one. The definitions parser, the map information and the model are made
 * once per program and shared by later worlds. Save writes the sections by hand to note where each
 * ends, then demands that the real handler produces the same bytes.
 */
#include "SmallSaveWorld.h"

#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Game/SyncedCode.h"
#include "LuaSynced/LuaGaia.h"
#include "LuaSynced/LuaHandleSynced.h"
#include "LuaHosting/LuaParser.h"
#include "LuaSynced/LuaRules.h"
#include "Map/MapDamage.h"
#include "Map/MapInfo.h"
#include "Map/MemoryReadMap.h"
#include "Map/MetalMap.h"
#include "Map/ReadMap.h"
#include "Map/SmoothHeightMesh.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Ecs/Registry.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/MoveTypes/MoveDefTestUtil.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Projectiles/InterceptHandler.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/WeaponProjectiles/ProjectileParams.h"
#include "Sim/Projectiles/WeaponProjectiles/WeaponProjectileFactory.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "World/SimWorld.h"
#include "Interface/Save/LoadSaveHandler.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Interface/WaitCommands.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/GlobalRNG.h"
#include "System/InstalledHooks.h"
#include "Interface/Save/CregLoadSaveHandler.h"
#include "Interface/Save/GameStateCollector.h"
#include "Net/Save/SaveFileFormat.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "System/creg/ISerializer.h"
#include "System/creg/Serializer.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace small_save_world {
namespace {
	constexpr int MapSquares = 32;
	constexpr float Ground = 10.0f;
	constexpr std::uint64_t Seed = 5417;

	// The entries refer to each other by name: worker and tank move by 'tank2', worker builds
	// 'post', tank carries 'shell' and post leaves 'rock'. Populate looks up units, weapon and
	// feature by these names too, so a rename has to be made there as well.
	constexpr const char* Defs = R"(return {
	WeaponDefs = {
		noweapon = {},
		shell = {weaponType = 'Cannon', range = 160, weaponVelocity = 200, reloadTime = 1, areaOfEffect = 24,
			damage = {default = 20}},
	},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {
		rock = {object = 'm.q3o', metal = 30, reclaimTime = 30, health = 100, footprintX = 2, footprintZ = 2},
	},
	UnitDefs = {
		worker = {builder = true, workerTime = 60, buildDistance = 96, speed = 30, turnRate = 1200, canMove = true,
			movementClass = 'tank2', health = 400, buildCostMetal = 30, objectName = 'm.q3o', buildOptions = {'post'}},
		post = {health = 800, buildCostMetal = 40, buildTime = 200, footprintX = 2, footprintZ = 2, yardMap = 'oooo',
			objectName = 'm.q3o', corpse = 'rock'},
		tank = {health = 300, speed = 40, turnRate = 1200, canMove = true, movementClass = 'tank2',
			objectName = 'm.q3o', buildCostMetal = 10, weapons = {'shell'}, fireState = 0},
	},
})";

	/// The game's own record is the game's business; a save of this world holds a frame
	/// counter of its own in that place, so that the item is written and read.
	std::int32_t gameRecord = 0;

	const std::string& Script()
	{
		// Nothing here parses this text into the setup: FillSetup enters teams and alliances by
		// hand, so a change to either must be made in both. The text itself goes into the save as
		// the start script.
		static const std::string script =
		    "[GAME]\n{\nMapName=small;\nGameType=Small Save Game;\n"
		    "[PLAYER0]\n{\nName=Ann;\nTeam=0;\n}\n[TEAM0]\n{\nTeamLeader=0;\nAllyTeam=0;\n}\n"
		    "[TEAM1]\n{\nTeamLeader=0;\nAllyTeam=1;\n}\n[ALLYTEAM0]\n{\n}\n[ALLYTEAM1]\n{\n}\n}\n";
		return script;
	}

	LuaParser& Parser()
	{
		// Runs the definitions once; every later Build reads the same result. No world can be made
		// without them, so a failure ends the program.
		static const std::unique_ptr<LuaParser> parser = [] {
			auto made = std::make_unique<LuaParser>(Defs, "", 0);
			if (!made->Execute())
				std::abort();
			return made;
		}();
		return *parser;
	}

	void FillSetup(CGameSetup& setup)
	{
		// The setup is a global that an earlier world may have filled, so it is cleared first.
		setup.ResetState();
		setup.setupText = Script();
		setup.mapName = "small";
		setup.maxUnitsPerTeam = 50;
		setup.useLuaGaia = false;
		setup.teamStartingData.assign(2, TeamBase());
		setup.allyStartingData.assign(2, AllyTeam());
		for (int t = 0; t < 2; ++t) {
			setup.teamStartingData[t].teamAllyteam = t;
			// Each ally team is allied with itself alone: team 0 gets {true, false}, team 1 gets
			// {false, true}.
			setup.allyStartingData[t].allies.assign(2, false);
			setup.allyStartingData[t].allies[t] = true;
		}
	}

	/// The map's information (its defaults: an empty configuration in a map archive of its own),
	/// made once per program: the simulation reads gravity and fluid densities from it.
	void MakeMapInfo()
	{
		static const std::unique_ptr<CMapInfo> info = [] {
			// mkdtemp writes the chosen name over the X's, so this has to be a writable array and
			// not a pointer to a literal.
			char dirTemplate[] = "/tmp/small_save_world_XXXXXX";
			if (mkdtemp(dirTemplate) == nullptr)
				std::abort();
			const std::string archives = std::string(dirTemplate) + "/archives/";
			std::filesystem::create_directories(archives + "smallmap.qdd");
			std::ofstream(archives + "smallmap.qdd/mapinfo.lua") << "return {}";
			// Static because the global archiveScanner keeps pointing at it after the lambda has
			// returned.
			static CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
			archiveScanner = &scanner;
			CArchiveScanner::ArchiveInfo& archive = scanner.GetAddArchiveInfo("smallmap.qdd");
			archive.path = archives;
			archive.origName = "smallmap.qdd";
			archive.archiveData.SetInfoItemValueString("name", "Small Map");
			archive.archiveData.SetInfoItemValueInteger("modtype", CArchiveScanner::ModTypeMap);
			CVFSHandler::FreeGlobalInstance();
			auto* vfs = new CVFSHandler();
			CVFSHandler::SetGlobalInstance(vfs);
			if (!vfs->AddArchive("Small Map", false))
				std::abort();
			auto made = std::make_unique<CMapInfo>("maps/small.qmf", "small");
			// The archive's files leave the disk here, so nothing made later may count on reading
			// from them.
			std::filesystem::remove_all(dirTemplate);
			return made;
		}();
		// Set on every call, while the lambda above runs only on the first.
		mapInfo = info.get();
	}

	S3DModel& Model()
	{
		static S3DModel model;
		model.radius = 10.0f;
		model.height = 16.0f;
		model.mins = float3(-6.0f, 0.0f, -6.0f);
		model.maxs = float3(6.0f, 16.0f, 6.0f);
		model.relMidPos = float3(0.0f, 8.0f, 0.0f);
		return model;
	}

	CUnit* Spawn(const char* def, float x, float z, int team, bool beingBuilt = false)
	{
		UnitLoadParams p;
		p.unitDef = unitDefHandler->GetUnitDefByName(def);
		// The height is fixed, so x and z should name a place where the ground is at Ground. Build
		// raises squares only where both indices exceed 24, with 8 units to a square.
		p.pos = float3(x, Ground, z);
		p.teamID = team;
		p.beingBuilt = beingBuilt;
		CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
		if (u == nullptr)
			std::abort();
		return u;
	}
} // namespace

// The order matters: globals are reset before they are filled, the map stands before the
// simulation is built on it, and models and seed are set once the definitions and services exist.
void Build(int pathFinder)
{
	// Also runs before the first world, so Kill has to cope with nothing being there.
	Kill();
	TarnelMath::Init();
	MakeMapInfo();
	gu->ResetState();
	gDummyGameSetup.ResetState();
	FillSetup(gLocalGameSetup);
	gameSetup = &gLocalGameSetup;
	CSplitLuaHandle::gameParams.clear();
	modInfo.ResetState();
	// Must follow ResetState, which would otherwise undo the choice.
	modInfo.pathFinderSystem = pathFinder;
	// Both checksums start from zero, so what an earlier world left behind does not enter this
	// one's.
	CSyncChecker::g_checksum = 0;
	CSyncChecker::g_prevChecksum = 0;
	gameRecord = 0;
	InstallHooks(SGameRecordHooks{[](creg::ISerializer* s) { s->SerializeInt(&gameRecord, sizeof(gameRecord)); }});

	// The map is flat but for the corner where both indices exceed 24, which rises by 0 to 4: at
	// (26, 26), 676 % 5 = 1 gives a height of 11.
	readMap = new CMemoryReadMap(
	    MapSquares, MapSquares, [](int x, int z) { return Ground + ((x > 24 && z > 24) ? float((x * z) % 5) : 0.0f); });
	mapDims.Derive();
	// a map file always holds its metal section: here it holds no metal
	metalMap.Init(nullptr, mapDims.hmapx, mapDims.hmapy, 1.0f);
	// 32 squares of 8 units, less one: 255.
	float3::maxxpos = float3::maxzpos = MapSquares * 8.0f - 1.0f;

	SSimWorldSpec world;
	world.setup = &gLocalGameSetup;
	world.defs = &Parser();
	// Replaces the builder's own step for move definitions. The old ones are dropped first, so a
	// second Build does not add to those of the first.
	world.replacements[ESimService::MoveDefs] = [] {
		moveDefHandler.Kill();
		LoadMoveClasses(Parser().GetRoot().SubTable("MoveDefs"));
	};
	SimWorld::Build(world);
	if (pathManager != nullptr)
		pathManager->Finalize();
	// Every definition gets the one static model before Populate creates any object from it.
	for (const UnitDef& ud : unitDefHandler->GetUnitDefsVec())
		ud.model = &Model();
	for (const FeatureDef& fd : featureDefHandler->GetFeatureDefsVec())
		fd.model = &Model();
	gs->frameNum = 0;
	// Seeding comes last, so random numbers drawn while the world was being built do not shift the
	// play that follows.
	gsRNG.SetSeed(Seed, true);
}

void Kill()
{
	// The simulation goes before the map, because its objects may still refer to the map while
	// they are torn down.
	SimWorld::Kill();
	delete readMap;
	// Cleared so that a second Kill, such as the one that opens Build, deletes a null pointer and
	// not the old map again.
	readMap = nullptr;
	metalMap.Kill();
	// Empty hooks take the place of the one that serialises gameRecord.
	InstallHooks(SGameRecordHooks{});
	gameSetup = &gLocalGameSetup;
}

SPlayed Populate()
{
	SPlayed played;
	CUnit* builder = Spawn("worker", 60.0f, 60.0f, 0);
	CUnit* mover = Spawn("tank", 100.0f, 40.0f, 0);
	CUnit* waiter = Spawn("tank", 40.0f, 120.0f, 0);
	CUnit* target = Spawn("tank", 200.0f, 200.0f, 1);
	// Ids are handed out, not pointers: a caller can look the same unit up again after a load,
	// when the old objects may be gone.
	played.builder = builder->id;
	played.mover = mover->id;
	played.waiter = waiter->id;
	played.target = target->id;

	FeatureLoadParams f;
	f.featureDef = featureDefHandler->GetFeatureDef("rock");
	f.pos = float3(150.0f, Ground, 60.0f);
	// Unlike a unit, a feature that fails to load does not end the program; played.feature then
	// keeps its initial value.
	if (CFeature* rock = featureHandler->LoadFeature(f); rock != nullptr)
		played.feature = rock->id;

	const UnitDef* post = unitDefHandler->GetUnitDefByName("post");
	// A build order is the negated id of the unit definition, with the site as its parameter.
	builder->commandAI->GiveCommand(Command(-post->id, 0, float3(88.0f, Ground, 88.0f)));
	mover->commandAI->GiveCommand(Command(CMD_MOVE, 0, float3(220.0f, Ground, 40.0f)));
	waiter->commandAI->GiveCommand(Command(CMD_MOVE, 0, float3(40.0f, Ground, 200.0f)));
	waiter->commandAI->GiveCommand(Command(CMD_WAIT, 0));

	ProjectileParams shot;
	shot.weaponDef = weaponDefHandler->GetWeaponDef("shell");
	shot.owner = mover;
	shot.pos = mover->pos + float3(0.0f, 10.0f, 0.0f);
	shot.end = target->pos;
	// The direction comes from the two units' positions, not from the raised starting point. It is
	// normalised first, so the speed is 4 whatever the distance, here about 189 from (100, 40) to
	// (200, 200).
	shot.speed = (target->pos - mover->pos).SafeNormalized() * 4.0f;
	shot.ttl = 200;
	shot.target = target;
	WeaponProjectileFactory::LoadProjectile(shot);
	return played;
}

// Loads in the handler's order of start information, game, then AI data, and plays on only if all
// three went through.
void LoadAndPlay(ILoadSaveHandler& handler, const std::function<void()>& readStartInfo, int frames)
{
	try {
		readStartInfo();
		handler.LoadGame();
		handler.LoadAIData();
	} catch (const content_error&) {
		// A refused save is an accepted outcome, but the world may be half loaded by then, so no
		// frame is played. Exceptions of other types reach the caller.
		return;
	}
	Frames(frames);
}

void Frames(int n)
{
	const ScopedSyncedCode synced;
	for (int i = 0; i < n; ++i) {
		// Raised before any update, so the whole step sees the new frame number.
		++gs->frameNum;
		CSyncChecker::NewGameFrame();
		// The order of these updates is part of the result: two runs can only be compared frame by
		// frame if both keep it.
		waitCommandsAI.Update();
		unitHandler->UpdatePreFrame();
		featureHandler->UpdatePreFrame();
		helper->Update();
		readMap->Update();
		smoothGround.UpdateSmoothMesh();
		if (mapDamage != nullptr)
			mapDamage->Update();
		unitHandler->Update();
		pathManager->Update();
		projectileHandler.Update();
		featureHandler->Update();
		unitScriptEngine->Tick(33);
		unitHandler->UpdatePostAnimation();
		envResHandler.Update();
		losHandler->Update();
		interceptHandler.Update(false);
		teamHandler.GameFrame(gs->frameNum);
		// Counts played frames in step with gs->frameNum: both are 10 after Build and Frames(10).
		// A load that lost the game record would show up here as a difference.
		++gameRecord;
	}
}

const std::string& StartScript()
{
	return Script();
}

SSave Save(const SDrawnStateSave& drawn)
{
	SSave save;
	std::stringstream stream;
	// Called after a section is written, so the offset is that section's end and the next one's
	// start. A section that writes nothing, like the AI one here, gets the same offset as the
	// section before it.
	const auto mark = [&](const char* name) {
		save.sections.push_back({name, static_cast<std::size_t>(stream.tellp())});
	};
	SaveFileFormat::WriteString(stream, SaveFileFormat::FormatMarker);
	mark("save format");
	SaveFileFormat::WriteString(stream, TarnelVersion::GetSync());
	mark("engine version");
	SaveFileFormat::WriteString(stream, gameSetup->setupText);
	mark("start script");
	SaveFileFormat::WriteString(stream, "small");
	mark("second map name");
	SaveFileFormat::WriteString(stream, "small");
	mark("map name");
	Sim::SaveComponents(stream);
	mark("component snapshot");
	// One serializer writes both Lua packages and the game package, one after the other.
	creg::COutputStreamSerializer s;
	GameStateCollector::SaveLuaState(luaGaia, s, stream);
	mark("Lua package of the gaia handle");
	GameStateCollector::SaveLuaState(luaRules, s, stream);
	mark("Lua package of the rules handle");
	CGameStateCollector collector;
	s.SavePackage(&stream, &collector, &CGameStateCollector::creg_class);
	mark("game package");
	// no AI runs in this world: its AI section is empty
	mark("AI blocks");
	SaveFileFormat::WriteBlock(stream, GameStateCollector::SaveUnitDrawerState(drawn));
	mark("unit drawer block");
	SaveFileFormat::WriteBlock(stream, GameStateCollector::SaveGroundDecalState(drawn));
	mark("ground decal block");
	save.stream = std::move(stream).str();

	// The offsets are worth something only if the hand-written layout equals the handler's. A
	// section added to or moved in the handler's writer has to be changed above too, or the
	// program ends here.
	CCregLoadSaveHandler handler(drawn);
	handler.mapName = "small";
	handler.mapNameCopy = "small";
	if (handler.WriteSaveStream() != save.stream)
		std::abort();
	return save;
}

// Leaves the world standing, so a caller can play on or compare; the next Build clears it away.
SSave PlayAndSave(int pathFinder, int frames)
{
	Build(pathFinder);
	Populate();
	Frames(frames);
	return Save();
}
} // namespace small_save_world
