// A whole game's definitions loaded the way a game load reads them: the fixture
// game (test/data/games/deftest.qdd) and a map written here are found by the
// archive scanner in a data directory, mounted in the VFS, and the game's
// "gamedata/defs.lua" is run by the game-data parser, and the world's root
// loads the map and the move, armour, weapon, unit and feature definitions from
// it in the game's loading order.
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "Map/MapInfo.h"
#include "Map/MapTestUtil.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "World/SimWorld.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {
class GameDefsLoadTest : public testing::Test {
protected:
	void SetUp() override
	{
		LuaMemPool::KillStatic();
		LuaMemPool::InitStatic(true);

		std::filesystem::create_directories(tmp.Path("data/games"));
		std::filesystem::copy(std::string(TARNEL_TEST_DATA_DIR) + "/games/deftest.qdd",
		                      tmp.Path("data/games/deftest.qdd"), std::filesystem::copy_options::recursive);
		SQMFSpec map;
		map.featureTypes = {"TreeType2", "GeoVent", "Rock1"};
		tmp.Write("data/maps/flat.qdd/maps/flat.qmf", WriteQMF(map).bytes);
		tmp.Write("data/maps/flat.qdd/mapinfo.lua", "return {name = 'Flat', version = '2'}");

		savedScanner = archiveScanner;
		archiveScanner = &scanner;
		scanner.ScanDirs({tmp.Path("data/maps"), tmp.Path("data/games")});
	}

	void TearDown() override
	{
		SimWorld::Kill();
		mapInfo = nullptr;
		info.reset();
		CVFSHandler::FreeGlobalInstance();
		archiveScanner = savedScanner;
		LuaMemPool::KillStatic();
	}

	/// Mounts both archives by the names the scanner gave them and reads the map's information.
	void MountGameAndMap()
	{
		const std::string gameName = scanner.GetArchiveDataByArchive("deftest.qdd").GetNameVersioned();
		const std::string mapName = scanner.GetArchiveDataByArchive("flat.qdd").GetNameVersioned();
		ASSERT_EQ(gameName, "Definition Test 1.0");
		ASSERT_EQ(mapName, "Flat 2");

		auto* vfs = new CVFSHandler();
		CVFSHandler::SetGlobalInstance(vfs);
		ASSERT_TRUE(vfs->AddArchive(gameName, false));
		ASSERT_TRUE(vfs->AddArchive(mapName, false));

		info = std::make_unique<CMapInfo>("maps/flat.qmf", mapName);
		mapInfo = info.get();
	}

	/// The map and the definition handlers in the order of a game load.
	void LoadDefinitions()
	{
		LuaParser defs("gamedata/defs.lua", "Mb", "Mb");
		ASSERT_TRUE(defs.Execute()) << defs.GetErrorLog();
		SSimWorldSpec world;
		world.services = SimServices({ESimService::Globals, ESimService::Map, ESimService::MoveDefs,
		                              ESimService::DamageArrays, ESimService::CommonDefs, ESimService::WeaponDefs,
		                              ESimService::UnitDefs, ESimService::FeatureDefs});
		world.mapFile = "maps/flat.qmf";
		world.defs = &defs;
		SimWorld::Build(world);
		featureDefHandler->LoadFeatureDefsFromMap();
		unitDefHandler->SanitizeUnitDefs();
	}

	CTempDir tmp;
	CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
	CArchiveScanner* savedScanner = nullptr;
	std::unique_ptr<CMapInfo> info;
};
} // namespace

TEST_F(GameDefsLoadTest, FixtureGameLoadsIntoEveryHandler)
{
	MountGameAndMap();
	CLogCapture capture;
	LoadDefinitions();

	EXPECT_EQ(weaponDefHandler->GetWeaponDefsVec().size(), 3u);
	EXPECT_EQ(moveDefHandler.GetNumMoveDefs(), 3u);
	EXPECT_NE(moveDefHandler.GetCheckSum(), 0u);
	EXPECT_EQ(unitDefHandler->NumUnitDefs(), 3u);
	// entry 0, four of the game's, the map's tree type and the plain vent type
	EXPECT_EQ(featureDefHandler->GetFeatureDefsVec().size(), 7u);

	const MoveDef* tankClass = moveDefHandler.GetMoveDefByName("tank2");
	ASSERT_NE(tankClass, nullptr);
	EXPECT_EQ(tankClass->xsize, 3);

	const UnitDef* tank = unitDefHandler->GetUnitDefByName("TANK");
	ASSERT_NE(tank, nullptr);
	EXPECT_EQ(tank->humanName, "Light Tank");
	EXPECT_EQ(tank->health, 600.0f);
	EXPECT_EQ(tank->metal, 120.0f);
	EXPECT_EQ(tank->pathType, tankClass->pathType);
	EXPECT_EQ(tank->xsize, 4);
	ASSERT_NE(tank->weapons[0].def, nullptr);
	EXPECT_EQ(tank->weapons[0].def->name, "cannon");
	ASSERT_NE(tank->weapons[1].def, nullptr);
	EXPECT_EQ(tank->weapons[1].def->name, "laser");
	EXPECT_EQ(tank->wreckName, "tank_dead") << "the wreck names a feature definition, so it stays";

	const UnitDef* factory = unitDefHandler->GetUnitDefByName("factory");
	ASSERT_NE(factory, nullptr);
	EXPECT_EQ(factory->pathType, -1);
	EXPECT_EQ(factory->buildOptions.size(), 2u) << "the unknown build option is removed";

	const FeatureDef* wreck = featureDefHandler->GetFeatureDef("tank_dead");
	const FeatureDef* heap = featureDefHandler->GetFeatureDef("tank_heap");
	ASSERT_TRUE(wreck != nullptr && heap != nullptr);
	EXPECT_EQ(wreck->deathFeatureID, heap->id);
	EXPECT_EQ(wreck->health, 400.0f);
	EXPECT_EQ(wreck->drawType, 0);
	EXPECT_EQ(wreck->xsize, 4);
	EXPECT_FLOAT_EQ(featureDefHandler->GetFeatureDef("rock1")->reclaimTime, 60.0f);
	EXPECT_TRUE(featureDefHandler->GetFeatureDef("vent")->collisionVolume.IgnoreHits());

	const FeatureDef* tree = featureDefHandler->GetFeatureDef("treetype2");
	ASSERT_NE(tree, nullptr) << "the map's tree type gets a built-in definition";
	EXPECT_EQ(tree->drawType, 3);
	EXPECT_TRUE(featureDefHandler->GetFeatureDef("geovent")->geoThermal);
	EXPECT_EQ(featureDefHandler->GetFeatureDef("rock1")->metal, 10.0f) << "the game's definition of a map type stays";

	EXPECT_EQ(capture.AllText().find("could not find"), std::string::npos) << capture.AllText();
}
