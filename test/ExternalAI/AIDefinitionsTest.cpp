// The definitions as a skirmish AI reads them: which ids are definitions, the
// lists and lookups, field getters answering their failure value for a bad id,
// yard maps turned by a facing, a unit's weapon reload in frames, and through the
// table the move data, custom parameters, limits and damages.
#include "ExternalAI/Interface/SSkirmishAICallback.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "ExternalAI/SkirmishAICallbackDefs.h"
#include "Sim/Models/3DModel.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Units/UnitTestUtil.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {
// The tank's distances, storages and other plain numbers differ from one another, so a getter that
// reads a neighbouring field gives a wrong value instead of passing by luck. The yard has no
// movement class, which makes it the building without move data, and no weapons.
constexpr const char* DefinitionTestDefs = R"(UnitDefs = {
	tank = {name = 'Tank', health = 300, speed = 30, canMove = true, movementClass = 'tank2', footprintX = 1, footprintZ = 1,
		objectName = 'm.q3o', buildCostMetal = 50, buildCostEnergy = 70, weapons = {'gun'}, radarDistance = 700,
		seismicDistance = 90, metalStorage = 100, energyStorage = 250, energyUpkeep = 3, windGenerator = 12,
		transportCapacity = 4, cruiseAltitude = 80, kamikazeDistance = 15, sightEmitHeight = 33, idleTime = 45,
		flankingBonusDir = {0, 0, -1}, customParams = {role = 'raider', tier = 2}},
	yard = {name = 'Yard', health = 1000, footprintX = 2, footprintZ = 2, yardMap = 'ysci', objectName = 'm.q3o',
		buildCostMetal = 20, maxThisUnit = 5, upright = true, reclaimable = false},
})";

constexpr int DefsAIId = 9;

// SetUp builds the world itself instead of calling the base SetUp, because the base would not use
// the definitions above. The height function returns 0 everywhere, so the ground is flat. The slot
// is bound to team 0 after the world exists and released before the world goes.
class AIDefinitionsTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		SetUpWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f),
		           DefinitionTestDefs);
		ASSERT_TRUE(skirmishAiCallback_BindSlot(DefsAIId, 0));
	}
	void TearDown() override
	{
		skirmishAiCallback_Release(DefsAIId);
		CUnitWorldTest::TearDown();
	}
};
} // namespace

TEST_F(AIDefinitionsTest, UnitDefinitionZeroIsNoneAndWeaponZeroIsOne)
{
	const int tank = Def("tank")->id;
	// Names are found regardless of case: the definition is called tank.
	EXPECT_EQ(skirmishAiCallback_getUnitDefByName(DefsAIId, "TANK"), tank);
	EXPECT_EQ(skirmishAiCallback_getUnitDefByName(DefsAIId, "boat"), -1);
	EXPECT_EQ(skirmishAiCallback_getUnitDefByName(DefsAIId, nullptr), -1);
	EXPECT_STREQ(skirmishAiCallback_UnitDef_getName(DefsAIId, tank), "tank");
	EXPECT_EQ(skirmishAiCallback_UnitDef_getHealth(DefsAIId, tank), 300.0f);
	EXPECT_EQ(skirmishAiCallback_UnitDef_getCost(DefsAIId, tank, 1), 70.0f);
	EXPECT_EQ(skirmishAiCallback_UnitDef_getCost(DefsAIId, tank, 2), 0.0f);
	// The size of the vector is the first id past its end, and the smallest int is the value that
	// overflows when a range check negates it or subtracts from it.
	for (const int bad :
	     {0, -1, static_cast<int>(unitDefHandler->GetUnitDefsVec().size()), std::numeric_limits<int>::min()}) {
		SCOPED_TRACE(bad);
		EXPECT_EQ(skirmishAiCallback_UnitDef_getName(DefsAIId, bad), nullptr);
		EXPECT_EQ(skirmishAiCallback_UnitDef_getHealth(DefsAIId, bad), 0.0f);
		EXPECT_FALSE(skirmishAiCallback_UnitDef_isAbleToMove(DefsAIId, bad));
		EXPECT_EQ(skirmishAiCallback_UnitDef_getYardMap(DefsAIId, bad, 0, nullptr, 0), 0);
	}

	const int gun = skirmishAiCallback_getWeaponDefByName(DefsAIId, "GUN");
	// Zero is a valid weapon id and -1 means not found, so the test is for at least 0. A check for
	// nonzero would reject the first weapon and accept a failed lookup.
	ASSERT_GE(gun, 0);
	EXPECT_EQ(skirmishAiCallback_WeaponDef_getRange(DefsAIId, gun), 300.0f);
	EXPECT_EQ(skirmishAiCallback_getWeaponDefs(DefsAIId),
	          static_cast<int>(weaponDefHandler->GetWeaponDefsVec().size()));
	EXPECT_NE(skirmishAiCallback_WeaponDef_getName(DefsAIId, 0), nullptr) << "weapon ids start at 0";
	// As weapon ids start at 0, their count is also the first id that is not valid.
	EXPECT_EQ(skirmishAiCallback_WeaponDef_getName(DefsAIId, skirmishAiCallback_getWeaponDefs(DefsAIId)), nullptr);
	EXPECT_EQ(skirmishAiCallback_FeatureDef_getName(DefsAIId, 0), nullptr) << "feature ids start at 1";
}

TEST_F(AIDefinitionsTest, FieldGettersReadTheirOwnFieldsAndAnswerNothingForABadId)
{
	const int tank = Def("tank")->id;
	const int yard = Def("yard")->id;
	const int bad = static_cast<int>(unitDefHandler->GetUnitDefsVec().size());
	// The getters share one signature, so a table of function pointers can run them all through
	// the same check. A new row needs only the getter, the value from the tank's definition and a
	// label.
	struct IntCase {
		int (*get)(int, int);
		int tankValue;
		const char* why;
	} const ints[] = {
	    {skirmishAiCallback_UnitDef_getRadarRadius, 700, "radar"},
	    {skirmishAiCallback_UnitDef_getSeismicRadius, 90, "seismic"},
	    {skirmishAiCallback_UnitDef_getTransportCapacity, 4, "transport"},
	    {skirmishAiCallback_UnitDef_getIdleTime, 45, "idle time"},
	    {skirmishAiCallback_UnitDef_getWeaponMounts, 1, "one used mount"},
	    {skirmishAiCallback_UnitDef_getDecoyDef, -1, "no decoy"},
	};
	for (const IntCase& c : ints) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.get(DefsAIId, tank), c.tankValue);
	}
	EXPECT_EQ(skirmishAiCallback_UnitDef_getWeaponMounts(DefsAIId, yard), 0);
	EXPECT_EQ(skirmishAiCallback_UnitDef_getRadarRadius(DefsAIId, bad), 0);

	EXPECT_EQ(skirmishAiCallback_UnitDef_getWantedHeight(DefsAIId, tank), 80.0f);
	EXPECT_EQ(skirmishAiCallback_UnitDef_getKamikazeDist(DefsAIId, tank), 40.0f) << "the distance plus 25";
	EXPECT_EQ(skirmishAiCallback_UnitDef_getLosHeight(DefsAIId, tank), 33.0f);
	EXPECT_EQ(skirmishAiCallback_UnitDef_getWantedHeight(DefsAIId, bad), 0.0f);

	// Resource 0 is metal and 1 is energy. Indexes on either side of these, 2 and -1, must answer
	// 0 even for a valid definition, and so must a valid resource of a bad definition.
	struct ResourceCase {
		float (*get)(int, int, int);
		float metal, energy;
		const char* why;
	} const resources[] = {
	    {skirmishAiCallback_UnitDef_getStorage, 100.0f, 250.0f, "storage"},
	    {skirmishAiCallback_UnitDef_getUpkeep, 0.0f, 3.0f, "upkeep"},
	    {skirmishAiCallback_UnitDef_getWindResourceGenerator, 0.0f, 12.0f, "wind: energy only"},
	};
	for (const ResourceCase& c : resources) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.get(DefsAIId, tank, 0), c.metal);
		EXPECT_EQ(c.get(DefsAIId, tank, 1), c.energy);
		EXPECT_EQ(c.get(DefsAIId, tank, 2), 0.0f);
		EXPECT_EQ(c.get(DefsAIId, tank, -1), 0.0f);
		EXPECT_EQ(c.get(DefsAIId, bad, 1), 0.0f);
	}

	// The nines show whether the getter wrote. For a bad definition the array must keep them, and
	// a null array with a valid definition must simply be skipped.
	float dir[3] = {9.0f, 9.0f, 9.0f};
	skirmishAiCallback_UnitDef_FlankingBonus_getDir(DefsAIId, tank, dir);
	EXPECT_EQ(std::vector<float>(dir, dir + 3), (std::vector<float>{0.0f, 0.0f, -1.0f}));
	float untouched[3] = {9.0f, 9.0f, 9.0f};
	skirmishAiCallback_UnitDef_FlankingBonus_getDir(DefsAIId, bad, untouched);
	skirmishAiCallback_UnitDef_FlankingBonus_getDir(DefsAIId, tank, nullptr);
	EXPECT_EQ(untouched[0], 9.0f);

	// the tank's one mount holds the gun; mount 1 is not used
	const int gun = skirmishAiCallback_getWeaponDefByName(DefsAIId, "gun");
	EXPECT_EQ(skirmishAiCallback_UnitDef_WeaponMount_getWeaponDef(DefsAIId, tank, 0), gun);
	// An empty name and a null pointer mean different things: the first is a mount in use that has
	// no name, the second is no mount at all, as the loop below checks.
	EXPECT_STREQ(skirmishAiCallback_UnitDef_WeaponMount_getName(DefsAIId, tank, 0), "");
	for (const int mount : {1, -1, 32}) {
		SCOPED_TRACE(mount);
		EXPECT_EQ(skirmishAiCallback_UnitDef_WeaponMount_getWeaponDef(DefsAIId, tank, mount), -1);
		EXPECT_EQ(skirmishAiCallback_UnitDef_WeaponMount_getName(DefsAIId, tank, mount), nullptr);
	}
	float mainDir[3] = {};
	skirmishAiCallback_UnitDef_WeaponMount_getMainDir(DefsAIId, tank, 0, mainDir);
	const float3& expected = Def("tank")->weapons[0].mainDir;
	EXPECT_EQ(std::vector<float>(mainDir, mainDir + 3), (std::vector<float>{expected.x, expected.y, expected.z}));
	EXPECT_GT(mainDir[2], 0.99f) << "forwards";

	// the fixture's explosion: an area of 64 across, a damage radius of 32
	const int boom = skirmishAiCallback_getWeaponDefByName(DefsAIId, "boom");
	EXPECT_EQ(skirmishAiCallback_WeaponDef_getAreaOfEffect(DefsAIId, boom), 32.0f);
	EXPECT_EQ(skirmishAiCallback_WeaponDef_getEdgeEffectiveness(DefsAIId, boom), 1.0f);
	EXPECT_EQ(skirmishAiCallback_WeaponDef_getExplosionSpeed(DefsAIId, boom), 1000.0f);
	// As an int, -1 has all bits set and is a real category mask here. That is why a bad weapon id
	// answers 0 for this getter, unlike the lookups that use -1 for failure.
	EXPECT_EQ(skirmishAiCallback_WeaponDef_getOnlyTargetCategory(DefsAIId, boom), -1);
	EXPECT_FALSE(skirmishAiCallback_WeaponDef_isShield(DefsAIId, boom));
	const int noWeapon = skirmishAiCallback_getWeaponDefs(DefsAIId);
	EXPECT_EQ(skirmishAiCallback_WeaponDef_getAreaOfEffect(DefsAIId, noWeapon), 0.0f);
	EXPECT_EQ(skirmishAiCallback_WeaponDef_getOnlyTargetCategory(DefsAIId, noWeapon), 0);
	EXPECT_EQ(skirmishAiCallback_WeaponDef_getCost(DefsAIId, noWeapon, 1), 0.0f);
}

// Under the copy rule a null array asks for the total, and an array is filled up to its capacity
// with the number written as the answer. Entries past the last definition keep their old value,
// which the two trailing -1 show.
TEST_F(AIDefinitionsTest, ListsHoldTheRealDefinitionsByTheCopyRule)
{
	const int count = static_cast<int>(unitDefHandler->NumUnitDefs());
	ASSERT_EQ(count, 2);
	std::vector<int> ids(4, -1);
	EXPECT_EQ(skirmishAiCallback_getUnitDefs(DefsAIId, nullptr, 0), count);
	EXPECT_EQ(skirmishAiCallback_getUnitDefs(DefsAIId, ids.data(), 4), count);
	EXPECT_EQ(ids, (std::vector<int>{1, 2, -1, -1}));
	// The answer is the smaller of the total and the capacity, without raising a negative capacity
	// to zero: the smaller of 2 and -3 is -3.
	EXPECT_EQ(skirmishAiCallback_getUnitDefs(DefsAIId, ids.data(), -3), -3);
	const int features = skirmishAiCallback_getFeatureDefs(DefsAIId, nullptr, 0);
	// Slot 0 of the vector is not a definition, so the total is one less than its size and the
	// first id handed out is 1. The weapon list has no such gap.
	EXPECT_EQ(features, static_cast<int>(featureDefHandler->GetFeatureDefsVec().size()) - 1);
	ids.assign(features + 1, -1);
	EXPECT_EQ(skirmishAiCallback_getFeatureDefs(DefsAIId, ids.data(), features + 1), features);
	EXPECT_EQ(ids.front(), 1);
}

TEST_F(AIDefinitionsTest, YardMapsTurnWithTheFacing)
{
	const int yard = Def("yard")->id;
	// each letter of the definition covers 2 by 2 cells of the 4 by 4 map
	ASSERT_EQ(skirmishAiCallback_UnitDef_getXSize(DefsAIId, yard), 4);
	const auto blocks = [](short topLeft, short topRight, short bottomLeft, short bottomRight) {
		std::vector<short> cells;
		for (int z = 0; z < 4; ++z) {
			for (int x = 0; x < 4; ++x)
				cells.push_back((z < 2) ? ((x < 2) ? topLeft : topRight) : ((x < 2) ? bottomLeft : bottomRight));
		}
		return cells;
	};
	// the letters a, b, c, d, row by row
	const short a = 0x00, b = 0x01, c = 0x04, d = 0x08;
	// Facing 1 turns the map a quarter counterclockwise: the top right block b moves to the top
	// left, so the rows a b and c d become b d and a c. Facing 7 is not reduced modulo 4, which
	// would give the map of facing 3; it answers the unturned map.
	struct Case {
		int facing;
		std::vector<short> expected;
	} const cases[] = {
	    {0, blocks(a, b, c, d)}, {1, blocks(b, d, a, c)}, {2, blocks(d, c, b, a)},
	    {3, blocks(c, a, d, b)}, {7, blocks(a, b, c, d)},
	};
	for (const Case& cs : cases) {
		SCOPED_TRACE(cs.facing);
		// The filler -1 is none of the four cell values, so a cell that was never written cannot
		// pass for a correct one.
		std::vector<short> cells(16, -1);
		EXPECT_EQ(skirmishAiCallback_UnitDef_getYardMap(DefsAIId, yard, cs.facing, cells.data(), 16), 16);
		EXPECT_EQ(cells, cs.expected);
	}
	// The array has four entries but the call is told three. The first row for facing 2 is d d c
	// c, so the cut falls inside it: d, d, c are written and the fourth entry keeps its -1. The
	// limit thus applies to the turned map.
	std::vector<short> three(4, -1);
	EXPECT_EQ(skirmishAiCallback_UnitDef_getYardMap(DefsAIId, yard, 2, three.data(), 3), 3);
	EXPECT_EQ(three, (std::vector<short>{d, d, c, -1})) << "nothing at or beyond the capacity";
	EXPECT_EQ(skirmishAiCallback_UnitDef_getYardMap(DefsAIId, yard, 0, nullptr, 0), 16);
}

TEST_F(AIDefinitionsTest, AWeaponsReloadIsItsReloadTimeOverTheUnitsReloadSpeed)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f, 0);
	ASSERT_EQ(tank->weapons.size(), 1u);
	// Both values are set by hand so that the result does not depend on the gun's definition: 30
	// frames at a reload speed of 2 give 15.
	tank->weapons[0]->reloadTime = 30;
	tank->reloadSpeed = 2.0f;
	EXPECT_EQ(skirmishAiCallback_Unit_Weapon_getReloadTime(DefsAIId, tank->id, 0), 15);
	EXPECT_EQ(skirmishAiCallback_Unit_Weapon_getDef(DefsAIId, tank->id, 0), tank->weapons[0]->weaponDef->id);
	EXPECT_EQ(skirmishAiCallback_Unit_Weapon_getRange(DefsAIId, tank->id, 0), tank->weapons[0]->range);
	// The tank has a single weapon, so 1 is the first index past the end. All three getters answer
	// -1 here, because 0 would be a valid weapon definition id.
	for (const int index : {-1, 1}) {
		SCOPED_TRACE(index);
		EXPECT_EQ(skirmishAiCallback_Unit_Weapon_getReloadTime(DefsAIId, tank->id, index), -1);
		EXPECT_EQ(skirmishAiCallback_Unit_Weapon_getDef(DefsAIId, tank->id, index), -1);
		EXPECT_EQ(skirmishAiCallback_Unit_Weapon_getRange(DefsAIId, tank->id, index), -1.0f);
	}
	EXPECT_EQ(skirmishAiCallback_Unit_Weapon_getReloadTime(DefsAIId, tank->id + 1, 0), -1);
	// 30 divided by a speed of 0 is infinite in floating point, and converting that to an int is
	// undefined in C++, so the limit has to be applied before the conversion.
	tank->reloadSpeed = 0.0f;
	EXPECT_EQ(skirmishAiCallback_Unit_Weapon_getReloadTime(DefsAIId, tank->id, 0), std::numeric_limits<int>::max())
	    << "no reload speed: the quotient saturates instead of overflowing";
}

TEST_F(AIDefinitionsTest, MoveDataLimitsAndCustomParamsThroughTheTable)
{
	const SSkirmishAICallback* table = skirmishAiCallback_GetInstance(DefsAIId, 0);
	ASSERT_NE(table, nullptr);
	const UnitDef* tank = Def("tank");
	const UnitDef* yard = Def("yard");

	ASSERT_TRUE(table->UnitDef_isMoveDataAvailable(DefsAIId, tank->id));
	// The path type is used as an index, and for a unit without move data it is -1, which the cast
	// would turn into a huge number. The ASSERT before this line must therefore stay ahead of it.
	const MoveDef& md = moveDefHandler.moveDefs[static_cast<size_t>(tank->pathType)];
	EXPECT_STREQ(table->UnitDef_MoveData_getName(DefsAIId, tank->id), md.name.c_str());
	EXPECT_EQ(table->UnitDef_MoveData_getPathType(DefsAIId, tank->id), tank->pathType);
	EXPECT_EQ(table->UnitDef_MoveData_getXSize(DefsAIId, tank->id), md.xsize);
	EXPECT_EQ(table->UnitDef_MoveData_getSpeedModClass(DefsAIId, tank->id), md.speedModClass);
	EXPECT_EQ(table->UnitDef_MoveData_getMaxSlope(DefsAIId, tank->id), md.maxSlope);
	EXPECT_EQ(table->UnitDef_MoveData_getDepthMod(DefsAIId, tank->id, -20.0f), md.GetDepthMod(-20.0f));
	EXPECT_FALSE(table->UnitDef_isAbleToHover(DefsAIId, tank->id));
	// a building has no move data: each getter answers its failure value
	EXPECT_FALSE(table->UnitDef_isMoveDataAvailable(DefsAIId, yard->id));
	// The failure value follows the return type: null for a name, -1 for a path type, where 0
	// could be a real one, and 0 for a depth factor.
	EXPECT_EQ(table->UnitDef_MoveData_getName(DefsAIId, yard->id), nullptr);
	EXPECT_EQ(table->UnitDef_MoveData_getPathType(DefsAIId, yard->id), -1);
	EXPECT_EQ(table->UnitDef_MoveData_getDepthMod(DefsAIId, yard->id, 0.0f), 0.0f);

	EXPECT_EQ(table->UnitDef_getMaxThisUnit(DefsAIId, yard->id), 5);
	EXPECT_TRUE(table->UnitDef_isUpright(DefsAIId, yard->id));
	EXPECT_FALSE(table->UnitDef_isReclaimable(DefsAIId, yard->id));
	// The tank's definition says nothing about reclaiming, so this also checks that the default is
	// true.
	EXPECT_TRUE(table->UnitDef_isReclaimable(DefsAIId, tank->id));
	const S3DModel* model = tank->LoadModel();
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(table->UnitDef_getHeight(DefsAIId, tank->id), model->height);
	EXPECT_EQ(table->UnitDef_getRadius(DefsAIId, tank->id), model->radius);
	EXPECT_EQ(table->UnitDef_getDeathExplosion(DefsAIId, tank->id),
	          (tank->deathExplosion != nullptr) ? tank->deathExplosion->id : -1);

	const char* keys[2] = {nullptr, nullptr};
	const char* values[2] = {nullptr, nullptr};
	// The first call, with two null arrays, only asks for the count. It is an ASSERT because the
	// calls below are given no capacity and the arrays hold exactly two entries; a third parameter
	// would be written past their end.
	ASSERT_EQ(table->UnitDef_getCustomParams(DefsAIId, tank->id, nullptr, nullptr), 2);
	EXPECT_EQ(table->UnitDef_getCustomParams(DefsAIId, tank->id, keys, nullptr), 2);
	EXPECT_EQ(keys[0], nullptr) << "one array alone writes nothing";
	EXPECT_EQ(table->UnitDef_getCustomParams(DefsAIId, tank->id, keys, values), 2);
	// The pairs are gathered in a map so that the order in which the table hands them out does not
	// matter. The tier is the number 2 in the definition and arrives as the text "2".
	std::map<std::string, std::string> pairs;
	for (int i = 0; i < 2; ++i)
		pairs[keys[i]] = values[i];
	EXPECT_EQ(pairs, (std::map<std::string, std::string>{{"role", "raider"}, {"tier", "2"}}));
	EXPECT_EQ(table->UnitDef_getCustomParams(DefsAIId, 0, keys, values), 0) << "definition 0 is none";

	const WeaponDef* gun = weaponDefHandler->GetWeaponDef("gun");
	ASSERT_NE(gun, nullptr);
	EXPECT_EQ(table->WeaponDef_getNumDamageTypes(DefsAIId), damageArrayHandler.GetNumTypes());
	std::vector<float> damages(8, -1.0f);
	const int types = table->WeaponDef_Damage_getTypes(DefsAIId, gun->id, nullptr, 0);
	EXPECT_EQ(types, static_cast<int>(gun->damages.damages.size()));
	ASSERT_GE(types, 1);
	// A capacity of 1 in an array of eight: only the first damage may be written, and the -1 after
	// it shows that the copy stopped there.
	EXPECT_EQ(table->WeaponDef_Damage_getTypes(DefsAIId, gun->id, damages.data(), 1), 1);
	EXPECT_EQ(damages[0], gun->damages.damages[0]);
	EXPECT_EQ(damages[1], -1.0f);
	EXPECT_EQ(table->WeaponDef_getCustomParams(DefsAIId, gun->id, nullptr, nullptr),
	          static_cast<int>(gun->customParams.size()));
}
