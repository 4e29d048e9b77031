/*
 * Checks how the wind changes over time and who is told about it. LoadWind sets the limits and a
 * starting wind, and repeated calls of Update then turn the wind toward drawn targets and report
 * it to registered generators. The fixture provides a small simulation world, a fixed random seed
 * and the frame counter that the reports go by. Recording scripts stand in for real ones and keep
 * each WindChanged call for counting. The last test needs no world and checks only the angle that
 * a unit passes to its script.
 */
#include "Sim/Teams/EnvResourceHandler.h"

#include "Sim/Rules/ModInfo.h"
#include "World/SimWorld.h"
#include "Sim/Units/Scripts/RecordingUnitScript.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {
class EnvResourceHandlerTest : public testing::Test {
protected:
	EnvResourceHandlerTest()
	{
		SSimWorldSpec world;
		world.services = SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units});
		SimWorld::Build(world);
		// The fixed seed gives each test the same draws, and the frame number starts at 0 because
		// Run counts it up from there.
		gsRNG.SetSeed(1234, true);
		modInfo.ResetState();
		gs->frameNum = 0;
	}
	~EnvResourceHandlerTest() override
	{
		SimWorld::Kill();
		gs->frameNum = -1;
	}
	/// Runs the wind for `frames` frames, counting up the frame number.
	void Run(int frames)
	{
		// Update sees the frame number before it is raised: Run(1) at frame 7 updates with 7 and
		// leaves 8.
		for (int i = 0; i < frames; ++i, ++gs->frameNum)
			wind.Update();
	}

	/// A registered unit with that id whose script records its call-ins.
	CUnit* AddGenerator(int id)
	{
		CUnit* u = unitHandler->NewUnit(&plainDef);
		// The id is replaced before AddUnit, so the unit is registered under the number the test
		// chose.
		u->id = id;
		u->script = CRecordingUnitScript::Make(u);
		EXPECT_TRUE(unitHandler->AddUnit(u));
		return u;
	}

	EnvResourceHandler wind;
	UnitDef plainDef;
};

/// How often the unit's script heard of the wind.
int WindCalls(const CUnit& u)
{
	const std::vector<CRecordingUnitScript::Call>& calls = CRecordingUnitScript::CallsOf(&u);
	return static_cast<int>(std::count_if(calls.begin(), calls.end(),
	                                      [](const CRecordingUnitScript::Call& c) { return c.name == "WindChanged"; }));
}

float HorizontalLength(const float3& v)
{
	return std::sqrt(v.x * v.x + v.z * v.z);
}
} // namespace

TEST_F(EnvResourceHandlerTest, LoadWindSetsLimitsAndTheMeanStrength)
{
	// The limits are passed in the wrong order on purpose and must come out sorted. The starting
	// strength is their mean, (5 + 20) / 2 = 12.5.
	wind.LoadWind(20.0f, 5.0f);
	EXPECT_EQ(wind.minWindStrength, 5.0f);
	EXPECT_EQ(wind.maxWindStrength, 20.0f);
	EXPECT_NEAR(HorizontalLength(wind.curWindVec), 12.5f, 1e-4f);
	EXPECT_GE(wind.curWindDir.x, 0.0f);
	EXPECT_GE(wind.curWindDir.z, 0.0f);
	EXPECT_EQ(wind.curWindVec.y, 0.0f);
	// The old vector must match the current one bit for bit, so that the first turn starts from
	// the wind as loaded.
	EXPECT_TRUE(wind.oldWindVec.binarySame(wind.curWindVec));
	EXPECT_EQ(wind.windDirTimer, 0);
}

TEST_F(EnvResourceHandlerTest, StrengthStaysWithinTheLimitsAndTheTimerWrapsAfter451Updates)
{
	wind.LoadWind(5.0f, 20.0f);
	for (int i = 0; i < 451; ++i) {
		wind.Update();
		ASSERT_GE(wind.curWindStrength, 5.0f);
		ASSERT_LE(wind.curWindStrength, 20.0f);
		ASSERT_NEAR(HorizontalLength(wind.curWindDir), 1.0f, 1e-5f);
	}
	EXPECT_EQ(wind.windDirTimer, 0);
	// The target is copied now because the next Update replaces it; the last check needs the old
	// value.
	const float3 target = wind.newWindVec;
	EXPECT_NEAR(wind.curWindVec.x, target.x, 1e-3f) << "the turn ends on its target";
	EXPECT_NEAR(wind.curWindVec.z, target.z, 1e-3f);
	wind.Update();
	EXPECT_EQ(wind.windDirTimer, 1);
	EXPECT_FALSE(wind.newWindVec.binarySame(target)) << "a new target is drawn";
}

TEST_F(EnvResourceHandlerTest, EqualLimitsKeepTheStrengthWhileTheDirectionTurns)
{
	wind.LoadWind(8.0f, 8.0f);
	const float3 start = wind.curWindDir;
	// A turn takes 451 updates, so 900 reach well into a second one and the strength must hold
	// across the change of target.
	Run(900);
	EXPECT_FLOAT_EQ(wind.curWindStrength, 8.0f);
	EXPECT_FALSE(wind.curWindDir.binarySame(start));
}

TEST_F(EnvResourceHandlerTest, TheSameSeedGivesTheSameWind)
{
	std::vector<float3> first;
	for (int round = 0; round < 2; ++round) {
		// Seeding comes before LoadWind, so that anything drawn there repeats too. The 1000
		// updates pass the timer's wrap twice, at 451 and 902.
		gsRNG.SetSeed(99, true);
		EnvResourceHandler w;
		w.LoadWind(0.0f, 25.0f);
		for (int i = 0; i < 1000; ++i) {
			w.Update();
			if (round == 0)
				first.push_back(w.curWindVec);
			else
				ASSERT_TRUE(w.curWindVec.binarySame(first[i])) << i;
		}
	}
}

TEST_F(EnvResourceHandlerTest, GeneratorsHearTheWindWhenNewAndEveryReportPeriod)
{
	modInfo.windChangeReportPeriod = 30;
	wind.LoadWind(5.0f, 20.0f);
	CUnit& a = *AddGenerator(3);
	CUnit& b = *AddGenerator(5);

	gs->frameNum = 7;
	EXPECT_TRUE(wind.AddGenerator(&a));
	Run(1);
	EXPECT_EQ(WindCalls(a), 1) << "told on the first update after registering";
	EXPECT_FLOAT_EQ(CRecordingUnitScript::CallsOf(&a).back().args[1], wind.curWindStrength);
	// These updates run at frames 8 to 29, none of them a multiple of 30. The next one runs at
	// frame 30 and brings the second call.
	Run(22);
	EXPECT_EQ(WindCalls(a), 1);
	Run(1);
	EXPECT_EQ(WindCalls(a), 2) << "frame 30";

	EXPECT_FALSE(wind.DelGenerator(&b)) << "never registered";
	wind.AddGenerator(&b);
	// No update has run since b was added, while a has been through several. Deleting must work in
	// both states and leave both lists empty.
	EXPECT_TRUE(wind.DelGenerator(&b));
	EXPECT_TRUE(wind.DelGenerator(&a));
	EXPECT_TRUE(wind.allGeneratorIDs.empty());
	EXPECT_TRUE(wind.newGeneratorIDs.empty());

	const CUnit c[3] = {};
	for (const int id : {1, 2, 4})
		wind.allGeneratorIDs.push_back(id);
	// DelGenerator goes by the id alone: this unit was never added itself, only its number 2 was
	// put into the list.
	CUnit middle;
	middle.id = 2;
	EXPECT_TRUE(wind.DelGenerator(&middle));
	EXPECT_EQ(wind.allGeneratorIDs, std::vector<int>({1, 4})) << "the last id fills the gap";
	(void)c;
}

TEST_F(EnvResourceHandlerTest, NoWindMeansNoUpdateAtAll)
{
	wind.LoadWind(0.0f, 0.0f);
	CUnit& a = *AddGenerator(1);
	wind.AddGenerator(&a);
	Run(100);
	EXPECT_EQ(WindCalls(a), 0);
	EXPECT_EQ(wind.windDirTimer, 0);
	// The generator is still waiting to be told, since an update without wind returns before it
	// handles new ones.
	EXPECT_EQ(wind.newGeneratorIDs.size(), 1u);
}

TEST(UnitWind, WindAngleRelativeToTheUnitsHeading)
{
	constexpr float Pi = 3.14159265f;
	struct Case {
		float x, z;
		short heading;
		float angle;
	};
	// The angle of (-x, -z), turned by the heading, wrapped into [-pi, pi).
	const Case cases[] = {
	    {1.0f, 0.0f, 0, -Pi / 2},   {-1.0f, 0.0f, 0, Pi / 2},  {0.0f, -1.0f, 0, 0.0f},
	    {0.0f, 1.0f, 0, -Pi},       {1.0f, 0.0f, 16384, -Pi},  {1.0f, 0.0f, -16384, 0.0f},
	    {-1.0f, 0.0f, 16384, 0.0f}, {0.6f, -0.6f, 0, -Pi / 4}, {-0.6f, 0.6f, 0, 3 * Pi / 4},
	};
	// The angle is atan2(-x, -z) less the heading, where 16384 is a quarter turn. For (1, 0) that
	// is -pi/2, and a heading of 16384 takes it to -pi.
	for (const Case& c : cases) {
		CUnit u;
		CRecordingUnitScript script(&u);
		u.script = &script;
		u.heading = c.heading;
		u.UpdateWind(c.x, c.z, 7.0f);
		ASSERT_EQ(script.calls.size(), 1u);
		const float heading = script.calls[0].args[0];
		EXPECT_NEAR(heading, c.angle, 0.01f) << c.x << " " << c.z << " " << c.heading;
		// The range includes -pi but not pi, so the slack for rounding is given at the lower end
		// only.
		EXPECT_GE(heading, -Pi - 1e-6f);
		EXPECT_LT(heading, Pi);
		EXPECT_EQ(script.calls[0].args[1], 7.0f);
	}
}
