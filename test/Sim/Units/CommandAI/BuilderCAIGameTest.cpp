// Builders under orders on a generated map, end to end: a builder told to build
// a factory walks into reach, pays as it builds and finishes; the factory's
// units leave its yard; a unit killed nearby leaves a wreck that an area
// reclaim turns back into the team's metal; two patrolling builders repair the
// damaged base. Every frame gives the same bits on one, two and eight threads.
#include "BuilderCAITestUtil.h"

#include "Sim/Units/UnitTypes/Factory.h"
#include "TestGolden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {
/// A shallow bowl, flat in its middle where the base stands, in integer steps so that
/// every machine makes the same heights.
uint16_t Bowl(int x, int z)
{
	const int d = std::max(std::abs(x - 64), std::abs(z - 64));
	if (d < 20)
		return 3000;
	return static_cast<uint16_t>(3000 + (d - 20) * 60 + ((x * 7 + z * 3) % 5) * 10);
}

constexpr float SiteX = 512.0f;
constexpr float SiteZ = 512.0f;

class BuilderCAIGameTest : public CBuilderCAITest {
protected:
	void SetUp() override
	{
		const SQMFSpec bowl = MakeMapSpec(MapSquares, MapSquares, Bowl, 0.0f, 120.0f);
		SetUpBuilderWorld(&bowl);
	}

	/// What a run did, frame by frame and in its milestones.
	struct SRunRecord {
		std::vector<uint32_t> checksums;
		std::vector<uint64_t> hashes;
		int builtAt = -1;           // the factory finished
		float reachAtStart = -1.0f; // the builder's distance to the site when building began
		float spentAtHalf = -1.0f;  // metal paid when the factory was half built
		float spentInAll = -1.0f;
		int tanksOutAt = -1;
		float reclaimedMetal = -1.0f;
		int repairedAt = -1;

		bool operator==(const SRunRecord&) const = default;
	};

	/// The state of every unit (with its queue), feature and stock.
	static uint64_t HashWorld()
	{
		CGoldenDigest d;
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			d.Add(u->id);
			d.Add(u->team);
			for (const float v : {u->pos.x, u->pos.y, u->pos.z, u->health, u->buildProgress})
				d.Add(v);
			for (const Command& c : u->commandAI->commandQue) {
				d.Add(c.GetID());
				d.Add(c.GetTag());
				for (unsigned i = 0; i < c.GetNumParams(); ++i)
					d.Add(c.GetParam(i));
			}
		}
		for (const CFeature* f : featureHandler->GetFeatures()) {
			if (f == nullptr)
				continue;
			d.Add(f->id);
			d.Add(f->reclaimLeft);
			d.Add(f->pos.x);
			d.Add(f->pos.z);
		}
		for (int t = 0; t < teamHandler.TeamCount(); ++t) {
			d.Add(teamHandler.Team(t)->res.metal);
			d.Add(teamHandler.Team(t)->res.energy);
		}
		return d.Value();
	}

	static CUnit* OnlyUnit(const std::string& def, int team)
	{
		const std::vector<CUnit*>& units = unitHandler->GetUnitsByTeamAndDef(team, unitDefHandler->GetUnitDefByName(def)->id);
		return units.empty() ? nullptr : units.front();
	}
	static bool OutsideYard(const CUnit* u)
	{
		return std::max(std::abs(u->pos.x - SiteX), std::abs(u->pos.z - SiteZ)) > 40.0f;
	}

	SRunRecord Run(int threads);
};

BuilderCAIGameTest::SRunRecord BuilderCAIGameTest::Run(int threads)
{
	Restart(threads);
	SRunRecord r;
	CTeam* team = teamHandler.Team(0);
	float stock = team->res.metal;
	CBuilder* mason = PutBuilder("engineer", 300.0f, 500.0f);
	CBuilder* patrols[2] = {PutBuilder("worker", 620.0f, 420.0f), PutBuilder("mender", 620.0f, 620.0f)};
	AI(mason)->GiveCommand(BuildOrder("plant", SiteX, SiteZ));
	AI(patrols[0])->GiveCommand(BuildOrder("pylon", 600.0f, 460.0f));

	CFactory* plant = nullptr;
	CUnit* pylon = nullptr;
	int wreckID = -1;
	float metalBeforeReclaim = 0.0f;
	for (int frame = 1; frame <= 2400 && r.repairedAt < 0; ++frame) {
		Step();
		r.checksums.push_back(CSyncChecker::g_checksum);
		r.hashes.push_back(HashWorld());

		if (plant == nullptr) {
			plant = static_cast<CFactory*>(OnlyUnit("plant", 0));
			// what the nanoframe costs from here on
			stock = team->res.metal;
		}
		if (plant == nullptr)
			continue;
		if (r.reachAtStart < 0.0f && mason->curBuild == plant)
			r.reachAtStart = math::sqrt((float3(mason->pos) - float3(plant->pos)).SqLength2D());
		if (r.spentAtHalf < 0.0f && plant->buildProgress >= 0.5f)
			r.spentAtHalf = stock - team->res.metal;
		if (r.builtAt < 0 && !plant->beingBuilt) {
			r.builtAt = frame;
			r.spentInAll = stock - team->res.metal;
			plant->commandAI->GiveCommand(Command(BuildID("tank")));
			plant->commandAI->GiveCommand(Command(BuildID("tank")));
		}
		const std::vector<CUnit*>& tanks = unitHandler->GetUnitsByTeamAndDef(0, Def("tank")->id);
		if (r.tanksOutAt < 0 && tanks.size() == 2 && !tanks[0]->beingBuilt && !tanks[1]->beingBuilt &&
		    OutsideYard(tanks[0]) && OutsideYard(tanks[1])) {
			r.tanksOutAt = frame;
			// a stranger dies beside the base
			CUnit* victim = Put("tank", 380.0f, 640.0f, 2);
			victim->KillUnit(nullptr, false, false, -1);
			victim->DeathScriptFinished(1);
		}
		if (r.tanksOutAt > 0 && wreckID < 0) {
			for (const CFeature* f : featureHandler->GetFeatures()) {
				if (f == nullptr || f->def->name != "tank_dead")
					continue;
				wreckID = f->id;
				metalBeforeReclaim = team->res.metal;
				AI(mason)->GiveCommand(AreaOrder(CMD_RECLAIM, f->pos.x, f->pos.z, 120.0f));
			}
		}
		if (wreckID >= 0 && r.reclaimedMetal < 0.0f && AI(mason)->commandQue.empty()) {
			r.reclaimedMetal = team->res.metal - metalBeforeReclaim;
			// the base is damaged; the other two builders patrol around it
			pylon = OnlyUnit("pylon", 0);
			plant->health = plant->maxHealth * 0.3f;
			if (pylon != nullptr)
				pylon->health = pylon->maxHealth * 0.4f;
			for (CBuilder* b : patrols) {
				AI(b)->GiveCommand(Command(CMD_PATROL, 0, float3(SiteX - 150.0f, 0.0f, b->pos.z)));
				AI(b)->GiveCommand(Command(CMD_PATROL, SHIFT_KEY, float3(SiteX + 150.0f, 0.0f, b->pos.z)));
			}
		}
		if (r.reclaimedMetal >= 0.0f && plant->health >= plant->maxHealth &&
		    (pylon == nullptr || pylon->health >= pylon->maxHealth))
			r.repairedAt = frame;
	}
	pathManager = &nullPathManager;
	return r;
}
} // namespace

TEST_F(BuilderCAIGameTest, BuildersBuildReclaimAndRepairAlikeOnOneTwoAndEightThreads)
{
	const SRunRecord one = Run(1);
	ASSERT_GT(one.builtAt, 0) << "the factory was built";
	EXPECT_GT(one.reachAtStart, 100.0f) << "the builder walked from 212 away into reach";
	EXPECT_LE(one.reachAtStart, 128.0f + Def("plant")->GetModelRadius() + 1.0f);
	EXPECT_NEAR(one.spentAtHalf, 150.0f, 15.0f) << "paid as it builds";
	EXPECT_NEAR(one.spentInAll, 300.0f, 0.1f) << "the factory's cost";
	EXPECT_GT(one.tanksOutAt, one.builtAt) << "the ordered units left the yard";
	EXPECT_NEAR(one.reclaimedMetal, 50.0f, 0.01f) << "the wreck's metal";
	EXPECT_GT(one.repairedAt, 0) << "the patrols repaired the base";
	for (const int workers : {2, 8}) {
		const SRunRecord other = Run(workers);
		EXPECT_EQ(one.checksums, other.checksums) << workers << " workers";
		EXPECT_EQ(one.hashes, other.hashes) << workers << " workers";
		EXPECT_EQ(one, other) << workers << " workers";
	}
}
