// The sounds units make as they work, heard through a recording sound system: the
// switch sounds, a factory's and a builder's build sounds, each at its event and only
// while the local player's ally team has the unit in sight; and the radar sharpening
// of a targeting facility while it is switched on.
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/UnitSoundRecorder.h"
#include "Sim/Units/UnitTypes/UnitTypesTestUtil.h"

#include <string>
#include <vector>

namespace {
using Names = std::vector<std::string>;

class UnitSoundTest : public CUnitTypesTest {
protected:
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CUnitTypesTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::Sight});
	}
	void SetUp() override
	{
		CUnitTypesTest::SetUp();
		CUnitSoundRecorder::GiveSound(Def("mex"), &UnitDef::UnitDefSounds::activate, "mex on");
		CUnitSoundRecorder::GiveSound(Def("mex"), &UnitDef::UnitDefSounds::deactivate, "mex off");
		CUnitSoundRecorder::GiveSound(Def("plant"), &UnitDef::UnitDefSounds::build, "plant build");
		CUnitSoundRecorder::GiveSound(Def("mason"), &UnitDef::UnitDefSounds::build, "mason build");
	}

	/// Whether the local ally team (1, the enemy of team 0) sees the unit.
	static void SeenByEnemy(CUnit* u, bool seen) { u->StoreLosStatus(1, seen ? CUnit::LOS_INLOS : 0); }

	CUnitSoundRecorder sounds;
};

TEST_F(UnitSoundTest, SwitchingIsHeardOnceEachWayWhileInSight)
{
	sounds.Listen(2, 1);
	CUnit* mex = Spawn("mex", 300.0f, 300.0f);
	ASSERT_NE(mex, nullptr);
	mex->Deactivate();
	CUnitSoundRecorder::Take();

	SeenByEnemy(mex, true);
	mex->Activate();
	mex->Activate();
	mex->Deactivate();
	mex->Deactivate();
	EXPECT_EQ(CUnitSoundRecorder::Take(), (Names{"mex on", "mex off"})) << "a second switch the same way is silent";

	// Radar alone, or nothing, is not sight: the unit switches but is not heard.
	for (const uint8_t bits : {uint8_t(0), CUnit::LOS_INRADAR}) {
		mex->StoreLosStatus(1, bits);
		mex->Activate();
		mex->Deactivate();
		EXPECT_TRUE(CUnitSoundRecorder::Take().empty()) << int(bits);
	}
	EXPECT_FALSE(mex->activated);

	// No local player (a headless peer) hears nothing either.
	sounds.Listen(-1, -1);
	mex->Activate();
	EXPECT_TRUE(CUnitSoundRecorder::Take().empty());
}

TEST_F(UnitSoundTest, AFactoryIsHeardStartingAUnitAtTheBuildPosition)
{
	sounds.Listen(2, 1);
	for (const bool seen : {false, true}) {
		SCOPED_TRACE(seen);
		CFactory* f = SpawnAs<CFactory>("plant", seen ? 600.0f : 300.0f, 400.0f);
		f->commandAI->commandQue.push_back(FactoryOrder("tank"));
		ASSERT_EQ(OfferFrontOrder(f), CFactory::BuildOrderAccepted);
		SeenByEnemy(f, seen);
		CUnitSoundRecorder::Take();
		f->Update();
		ASSERT_NE(f->curBuild, nullptr);
		const std::vector<CUnitSoundRecorder::Heard> heard = CUnitSoundRecorder::heard;
		if (!seen) {
			EXPECT_TRUE(heard.empty());
			continue;
		}
		ASSERT_EQ(heard.size(), 1u);
		EXPECT_EQ(heard[0].kind, EUnitSound::FactoryBuild);
		EXPECT_EQ(heard[0].unitId, f->id);
		EXPECT_EQ(heard[0].pos, float3(f->curBuild->pos)) << "where the new unit stands";
		// Building on makes no further build sound.
		CUnitSoundRecorder::Take();
		f->Update();
		EXPECT_TRUE(CUnitSoundRecorder::Take().empty());
	}
}

TEST_F(UnitSoundTest, ABuilderIsHeardTurningToAJobUnlessSilentOutOfStance)
{
	sounds.Listen(2, 1);
	CBuilder* mason = SpawnAs<CBuilder>("mason", 300.0f, 300.0f);
	const float3 job(340.0f, GroundHeight, 300.0f);
	const struct {
		bool seen, silent, inStance, heard;
	} cases[] = {
	    {true, false, false, true}, {true, false, true, true},   {true, true, true, true},
	    {true, true, false, false}, {false, false, true, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << "seen " << c.seen << " silent " << c.silent << " stance " << c.inStance);
		SeenByEnemy(mason, c.seen);
		mason->inBuildStance = c.inStance;
		CUnitSoundRecorder::heard.clear();
		EXPECT_EQ(mason->ScriptStartBuilding(job, c.silent), c.inStance);
		ASSERT_EQ(CUnitSoundRecorder::heard.size(), c.heard ? 1u : 0u);
		if (c.heard) {
			EXPECT_EQ(CUnitSoundRecorder::heard[0].kind, EUnitSound::BuilderBuild);
			EXPECT_EQ(CUnitSoundRecorder::heard[0].name, "mason build");
			EXPECT_EQ(CUnitSoundRecorder::heard[0].pos, job) << "at the job, not the builder";
		}
	}
}

TEST_F(UnitSoundTest, ATargetingFacilitySharpensItsAllyTeamsRadarWhileOn)
{
	ASSERT_NE(losHandler, nullptr);
	const_cast<UnitDef*>(Def("mex"))->isTargetingUpgrade = true;
	CUnit* mex = Spawn("mex", 300.0f, 300.0f);
	mex->Deactivate();
	const float base = losHandler->radarErrorSizes[0];
	const float other = losHandler->radarErrorSizes[1];
	const float factor = losHandler->baseRadarErrorMult;

	mex->Activate();
	EXPECT_FLOAT_EQ(losHandler->radarErrorSizes[0], base / factor);
	mex->Activate();
	EXPECT_FLOAT_EQ(losHandler->radarErrorSizes[0], base / factor) << "only the switch counts";
	CUnit* second = Spawn("mex", 500.0f, 300.0f);
	second->Deactivate();
	second->Activate();
	EXPECT_FLOAT_EQ(losHandler->radarErrorSizes[0], base / (factor * factor)) << "two facilities stack";
	second->Deactivate();
	mex->Deactivate();
	EXPECT_FLOAT_EQ(losHandler->radarErrorSizes[0], base);
	EXPECT_FLOAT_EQ(losHandler->radarErrorSizes[1], other) << "the enemy's radar is untouched";
}
} // namespace
