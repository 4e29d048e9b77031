// A unit's sight entries as its per-frame update computes them, with what does not
// depend on the ally team taken once per unit, against the line-of-sight handler's
// own answers for each ally team (CalcLosStatus), over random rasters, unit states
// and rules; and a call-in that changes the unit in the middle of an update.
#include "Sim/Features/FeatureTestUtil.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {
class UnitLosTest : public CFeatureWorldTest {
protected:
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CFeatureWorldTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::Sight});
	}

	uint32_t Next()
	{
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		return x;
	}
	bool Chance(uint32_t percent) { return Next() % 100 < percent; }
	float Between(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next() % 10000) / 10000.0f; }

	/// Every raster of every sensor type: each cell seen with the given chance.
	void FillRasters(uint32_t percent)
	{
		for (ILosType* t : losHandler->losTypes) {
			for (CLosMap& m : t->losMaps) {
				for (uint16_t& c : m.losmap)
					c = Chance(percent) ? 1 : 0;
			}
		}
	}

	uint32_t x = 0x2545F491u;
};

// The fast path must give every entry the handler's per-ally-team answer gives,
// whichever test decides: rules, cloak and always-visible, global sight, air sight,
// water and sonar, stealth, jamming, the cell ahead, positions off the map, mask bits,
// and ally teams the handler does not hold.
TEST_F(UnitLosTest, EntriesAreTheHandlersAnswersForEveryAllyTeam)
{
	CUnit* u = Spawn("tank", 400.0f, 400.0f, 0);
	// Beyond the game's ally teams the handler answers "not seen".
	constexpr int NumAllyTeams = 4;
	ASSERT_LT(teamHandler.AllyTeamCount(), NumAllyTeams);
	int changedRounds = 0;
	for (int round = 0; round < 3000; ++round) {
		SCOPED_TRACE(round);
		FillRasters(round % 3 == 0 ? 10 : 50);
		modInfo.alwaysVisibleOverridesCloaked = Chance(50);
		modInfo.requireSonarUnderWater = Chance(50);
		modInfo.separateJammers = Chance(50);
		for (int a = 0; a < teamHandler.AllyTeamCount(); ++a)
			losHandler->globalLOS[a] = Chance(10);
		u->isCloaked = Chance(30);
		u->alwaysVisible = Chance(15);
		u->useAirLos = Chance(25);
		u->stealth = Chance(25);
		u->sonarStealth = Chance(25);
		u->beingBuilt = Chance(30);
		u->physicalState = (Chance(40) ? CSolidObject::PHYS_IN_WATER : 0u) |
		                   (Chance(30) ? CSolidObject::PHYS_UNDER_WATER : CSolidObject::PHYS_ON_GROUND);
		u->pos = float3(Between(-80.0f, 1104.0f), GroundHeight, Between(-80.0f, 1104.0f));
		// A unit standing still looks ahead into its own cell.
		u->speed = Chance(30) ? float4() : float4(Between(-40.0f, 40.0f), 0.0f, Between(-40.0f, 40.0f), 0.0f);

		std::array<uint8_t, NumAllyTeams> expected = {};
		bool changes = false;
		for (int a = 0; a < NumAllyTeams; ++a) {
			const uint8_t entry = static_cast<uint8_t>(Chance(10) ? 0xF0 | Next() : Next());
			u->StoreLosStatus(a, entry);
			expected[a] = (entry >= CUnit::LOS_ALL_MASK_BITS) ? entry : static_cast<uint8_t>(u->CalcLosStatus(a));
			changes |= (expected[a] != entry);
		}
		changedRounds += changes ? 1 : 0;
		ASSERT_EQ(changes, u->LosStatusesChange(NumAllyTeams));
		u->UpdateLosStatuses(NumAllyTeams);
		for (int a = 0; a < NumAllyTeams; ++a)
			ASSERT_EQ(expected[a], u->losStatus[a]) << "ally team " << a;
	}
	EXPECT_GT(changedRounds, 100) << "the rounds should change entries, not only keep them";
}

/// Cloaks the unit as its own ally team sees it enter sight.
class CloakOnSight : public CEventClient {
public:
	CloakOnSight() : CEventClient("cloak on sight", 3, true)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~CloakOnSight() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "UnitEnteredLos"; }
	void UnitEnteredLos(const CUnit* u, int a) override
	{
		events.push_back(a);
		const_cast<CUnit*>(u)->isCloaked = true;
	}
	std::vector<int> events;
};

// What a call-in does to the unit counts for the ally teams after it in the same update,
// as it does when each ally team asks the handler afresh.
TEST_F(UnitLosTest, ACallInThatCloaksTheUnitHidesItFromTheLaterAllyTeams)
{
	CUnit* u = Spawn("tank", 400.0f, 400.0f, 0);
	FillRasters(100);
	u->StoreLosStatus(0, 0);
	u->StoreLosStatus(1, 0);
	CloakOnSight client;
	u->UpdateLosStatuses(2);
	EXPECT_EQ(client.events, std::vector<int>{0});
	EXPECT_EQ(u->losStatus[0], CUnit::LOS_INLOS | CUnit::LOS_PREVLOS | CUnit::LOS_CONTRADAR | CUnit::LOS_INRADAR);
	EXPECT_EQ(u->losStatus[1], 0) << "cloaked, and its radar echo jammed, the unit shows nothing";
}
} // namespace
