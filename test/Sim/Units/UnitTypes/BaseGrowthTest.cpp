// A base growing on a generated map: a builder raises a factory on a plateau
// among hills and the factory sends its units out of the yard; then two teams
// of builders level, build, repair, reclaim and restore while factories produce
// and extractors claim metal, and every frame gives the same bits on one, two
// and eight worker threads.
#include "Map/Ground.h"
#include "Map/MetalMap.h"
#include "Map/ReadMap.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"
#include "TestGolden.h"
#include "UnitTypesTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {
/// A flat plateau of radius 30 squares in the middle of rolling hills, in integer steps
/// so that every machine makes the same heights.
uint16_t PlateauAmongHills(int x, int z)
{
	const int dx = x - 64;
	const int dz = z - 64;
	if (dx * dx + dz * dz < 30 * 30)
		return 4000;
	struct Hill {
		int x, z, r;
	};
	constexpr Hill hills[] = {{16, 20, 14}, {110, 24, 12}, {20, 108, 16}, {108, 110, 10}};
	int h = 4000 + ((x * 3 + z * 5) % 32) * 40;
	for (const Hill& c : hills) {
		const int d2 = (x - c.x) * (x - c.x) + (z - c.z) * (z - c.z);
		h += std::max(0, c.r * c.r - d2) * 30;
	}
	return static_cast<uint16_t>(std::min(h, 65535));
}

/// The metal squares (of 16 world units) of the four spots, two per side of the plateau.
constexpr int MetalSpots[4][2] = {{24, 30}, {24, 34}, {39, 30}, {39, 34}};
} // namespace

class BaseGrowthTest : public CUnitTypesTest {
protected:
	void SetUp() override
	{
		SQMFSpec spec = MakeMapSpec(MapSquares, MapSquares, PlateauAmongHills, 0.0f, 160.0f);
		spec.metalMap.assign((MapSquares / 2) * (MapSquares / 2), 0);
		for (const auto& s : MetalSpots)
			spec.metalMap[s[1] * (MapSquares / 2) + s[0]] = 250;
		SetUpTypesWorld(&spec, "return {extractorRadius = 24}");
	}

	void TearDown() override
	{
		pathManager = &nullPathManager;
		ThreadPool::SetThreadCount(1);
		CUnitTypesTest::TearDown();
	}

	/// A finished unit on the ground at (x, z).
	CUnit* SpawnOnGround(const std::string& name, float x, float z, int team = 0)
	{
		UnitLoadParams p;
		p.unitDef = Def(name);
		p.pos = float3(x, CGround::GetHeightReal(x, z), z);
		p.teamID = team;
		return CUnitLoader::GetInstance()->LoadUnit(p);
	}

	/// The simulation frame's unit, feature and delayed-damage steps, in the game's order.
	static void SimFrame()
	{
		++gs->frameNum;
		CSyncChecker::NewFrame();
		helper->Update();
		unitHandler->UpdatePreFrame();
		unitHandler->Update();
		unitHandler->UpdatePostAnimation();
		featureHandler->UpdatePreFrame();
		featureHandler->Update();
	}

	static bool Idle(const CBuilder* b)
	{
		return b->curBuild == nullptr && b->curReclaim == nullptr && b->curResurrect == nullptr &&
		       b->curCapture == nullptr && b->helpTerraform == nullptr && !b->terraforming;
	}
};

TEST_F(BaseGrowthTest, ABuilderRaisesAFactoryThatSendsItsUnitsOutOfTheYard)
{
	CStraightLinePathManager paths;
	pathManager = &paths;
	CBuilder* mason = static_cast<CBuilder*>(SpawnOnGround("mason", 440.0f, 512.0f));
	BuildInfo bi(Def("plant"), float3(512.0f, 0.0f, 512.0f), 0);
	CFeature* feature = nullptr;
	bool wait = false;
	bool limit = false;
	ASSERT_TRUE(mason->StartBuild(bi, feature, wait, limit));
	CUnit* plantUnit = mason->curBuild;
	ASSERT_TRUE(mason->terraforming);

	// The plateau is level: one terraform frame, no build power in it.
	CTeam* team = teamHandler.Team(0);
	SResourcePack before = team->res;
	SimFrame();
	EXPECT_FALSE(mason->terraforming);
	EXPECT_EQ(plantUnit->buildProgress, 0.0f);
	EXPECT_EQ(team->res, before);

	SResourcePack total;
	for (int i = 0; i < 40; ++i) {
		before = team->res;
		SimFrame();
		const SResourcePack paid = before - team->res;
		EXPECT_NEAR(paid.metal, 5.0f, 1e-3f);
		EXPECT_NEAR(paid.energy, 10.0f, 2e-3f);
		total += paid;
	}

	// An empty stock refuses the steps and pulls; income lets them go on.
	const SResourcePack stock = team->res;
	GiveResources(0, 0.0f, 0.0f);
	const float progress = plantUnit->buildProgress;
	const float pull = team->resPull.metal;
	for (int i = 0; i < 5; ++i)
		SimFrame();
	EXPECT_EQ(plantUnit->buildProgress, progress);
	EXPECT_GT(team->resPull.metal, pull);
	GiveResources(0, stock.metal, stock.energy);
	for (int i = 0; i < 100 && plantUnit->beingBuilt; ++i) {
		before = team->res;
		SimFrame();
		total += before - team->res;
	}
	ASSERT_FALSE(plantUnit->beingBuilt);
	EXPECT_NEAR(total.metal, 500.0f, 0.01f);
	EXPECT_NEAR(total.energy, 1000.0f, 0.02f);

	// Three orders: each tank is built at the build piece and walks out of the yard.
	CFactory* plant = static_cast<CFactory*>(plantUnit);
	for (int i = 0; i < 3; ++i)
		plant->commandAI->GiveCommand(FactoryOrder("tank"));
	std::vector<CUnit*> tanks;
	int lastStep = -1;
	int closedAt = -1;
	for (int frame = 0; frame < 3000 && closedAt < 0; ++frame) {
		SimFrame();
		if (plant->curBuild != nullptr && (tanks.empty() || tanks.back() != plant->curBuild)) {
			tanks.push_back(plant->curBuild);
			EXPECT_EQ(float3(tanks.back()->pos), plant->CalcBuildPos()) << "at the build piece";
		}
		if (plant->curBuild != nullptr)
			lastStep = gs->frameNum;
		if (tanks.size() == 3 && plant->curBuild == nullptr && !plant->yardOpen)
			closedAt = gs->frameNum;
	}
	ASSERT_EQ(tanks.size(), 3u);
	ASSERT_GT(closedAt, 0) << "the yard closes once the units are out";
	EXPECT_GE(closedAt, plant->lastBuildUpdateFrame + CFactory::YardCloseDelayFrames);
	EXPECT_GT(plant->lastBuildUpdateFrame, lastStep) << "the last step finished the third tank";
	EXPECT_TRUE(plant->commandAI->commandQue.empty());
	for (const CUnit* tank : tanks) {
		EXPECT_FALSE(tank->beingBuilt);
		const bool outside = std::max(math::fabs(tank->pos.x - 512.0f), math::fabs(tank->pos.z - 512.0f)) > 32.0f;
		EXPECT_TRUE(outside) << "tank " << tank->id << " at " << tank->pos.x << ", " << tank->pos.z;
	}

	// A wreck gives its metal back to the builder that reclaims it.
	CFeature* wreck = Place("wreck", 440.0f, 440.0f);
	const float metal = team->res.metal;
	mason->SetReclaimTarget(wreck);
	for (int i = 0; i < 300 && mason->curReclaim != nullptr; ++i)
		SimFrame();
	EXPECT_NEAR(team->res.metal - metal, 50.0f, 0.01f);
}

class BaseGrowthDeterminismTest : public BaseGrowthTest {
protected:
	static constexpr int NumFrames = 1200;

	struct RunRecord {
		std::vector<uint32_t> checksums;
		std::vector<uint64_t> hashes;
		int towers = 0;
		int tanks = 0;
		int reclaimed = 0;
		bool heightsChanged = false;
		float extracted = 0.0f;

		bool operator==(const RunRecord&) const = default;
	};

	struct SBase {
		std::vector<CBuilder*> masons;
		CFactory* plant = nullptr;
		std::vector<CExtractorBuilding*> mexes;
		std::vector<int> rocks;
	};

	/// Units, health, progress, positions, builder jobs, every synced height and the stocks.
	static uint64_t HashWorld()
	{
		CGoldenDigest d;
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			for (const float v : {u->health, u->buildProgress, u->pos.x, u->pos.y, u->pos.z, u->terraformLeft,
			                      u->metalExtract})
				d.Add(v);
			d.Add(u->id);
			d.Add(u->team);
			if (const CBuilder* b = dynamic_cast<const CBuilder*>(u); b != nullptr) {
				d.Add((b->curBuild != nullptr) ? b->curBuild->id : -1);
				d.Add(b->myTerraformLeft);
				d.Add(b->terraforming);
			}
		}
		const float* heights = readMap->GetCornerHeightMapSynced();
		for (int i = 0; i < mapDims.mapxp1 * (mapDims.mapy + 1); ++i)
			d.Add(heights[i]);
		for (int t = 0; t < teamHandler.TeamCount(); ++t) {
			d.Add(teamHandler.Team(t)->res.metal);
			d.Add(teamHandler.Team(t)->res.energy);
		}
		return d.Value();
	}

	static void RestoreLoadedHeights()
	{
		const float* loaded = readMap->GetOriginalHeightMapSynced();
		for (int i = 0; i < mapDims.mapxp1 * (mapDims.mapy + 1); ++i)
			readMap->SetCornerHeightSynced(i, loaded[i]);
	}

	/// A base on one side of the plateau: side -1 west, +1 east.
	SBase PlaceBase(int team, float side)
	{
		SBase base;
		const float cx = 512.0f + side * 120.0f;
		base.plant = static_cast<CFactory*>(SpawnOnGround("plant", cx, 512.0f, team));
		const float spots[5][2] = {{-60, -110}, {60, -110}, {-60, 110}, {60, 110}, {side * 150, 0}};
		for (const auto& s : spots)
			base.masons.push_back(static_cast<CBuilder*>(SpawnOnGround("mason", cx + s[0], 512.0f + s[1], team)));
		for (int i = 0; i < 2; ++i) {
			const auto& spot = MetalSpots[(side < 0 ? 0 : 2) + i];
			const float x = (static_cast<float>(spot[0]) + 0.5f) * 16.0f;
			const float z = (static_cast<float>(spot[1]) + 0.5f) * 16.0f;
			base.mexes.push_back(static_cast<CExtractorBuilding*>(SpawnOnGround("mex", x, z, team)));
		}
		for (int i = 0; i < 4; ++i) {
			const CFeature* rock = Place("rock", cx + side * (180.0f + 40.0f * i), 420.0f + 60.0f * i);
			base.rocks.push_back(rock->id);
		}
		return base;
	}

	/// The next job of an idle builder, by turns: build a tower nearby (reclaiming what is in
	/// the way), reclaim a rock, repair a damaged teammate or assist a levelling one, restore.
	void GiveJob(CBuilder* b, std::size_t index, SBase& base, RunRecord& r)
	{
		switch ((static_cast<std::size_t>(gs->frameNum / 30) + index) % 4) {
		case 0: {
			// beside the builder: a site under it would only be occupied
			const float3 near = float3(b->pos) + float3((index % 2 == 0) ? 56.0f : -56.0f, 0.0f, 0.0f);
			const float3 site = CGameHelper::ClosestBuildPos(b->team, Def("tower"), near, 64.0f, 1, 0, true);
			if (site.x < 0.0f)
				return;
			BuildInfo bi(Def("tower"), site, 0);
			CFeature* feature = nullptr;
			bool wait = false;
			bool limit = false;
			if (b->StartBuild(bi, feature, wait, limit))
				++r.towers;
			else if (feature != nullptr)
				b->SetReclaimTarget(feature);
			return;
		}
		case 1:
			for (const int id : base.rocks) {
				CFeature* rock = featureHandler->GetFeature(id);
				if (rock != nullptr && !rock->deleteMe && (float3(rock->pos) - float3(b->pos)).SqLength2D() < 160.0f * 160.0f) {
					b->SetReclaimTarget(rock);
					++r.reclaimed;
					return;
				}
			}
			return;
		case 2:
			for (CBuilder* other : base.masons) {
				if (other != b && other->terraforming) {
					b->HelpTerraform(other);
					return;
				}
			}
			for (CUnit* u : unitHandler->GetUnitsByTeamAndDef(b->team, Def("tower")->id)) {
				if (b->CanRepairUnit(u) && (float3(u->pos) - float3(b->pos)).SqLength2D() < 100.0f * 100.0f) {
					b->SetRepairTarget(u);
					return;
				}
			}
			return;
		default:
			b->StartRestore(float3(b->pos) + float3(40.0f, 0.0f, 0.0f), 24.0f);
			return;
		}
	}

	RunRecord Run(int threads)
	{
		ThreadPool::SetThreadCount(threads);
		RestoreLoadedHeights();
		// before the units: their id pool is shuffled with the synced generator
		gsRNG.SetSeed(4242, true);
		FillSetup({0, 1}, 2, 10000);
		SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::CommandAIs, ESimService::UnitScripts,
		                               ESimService::Units, ESimService::Features, ESimService::Projectiles}));
		for (int t = 0; t < teamHandler.TeamCount(); ++t)
			GiveResources(t, 20000.0f, 40000.0f);
		gs->frameNum = 0;
		helper->Init();
		CStraightLinePathManager paths;
		pathManager = &paths;

		SBase bases[2] = {PlaceBase(0, -1.0f), PlaceBase(1, 1.0f)};
		RunRecord r;
		for (int frame = 1; frame <= NumFrames; ++frame) {
			for (SBase& base : bases) {
				for (std::size_t i = 0; i < base.masons.size(); ++i) {
					CBuilder* b = base.masons[i];
					if ((gs->frameNum + static_cast<int>(i)) % 10 == 0 && Idle(b))
						GiveJob(b, i, base, r);
				}
				const CCommandQueue& orders = base.plant->commandAI->commandQue;
				if (orders.empty() && unitHandler->GetUnitsByTeamAndDef(base.plant->team, Def("tank")->id).size() < 4)
					base.plant->commandAI->GiveCommand(FactoryOrder("tank"));
				if (frame == 400)
					base.mexes[0]->Deactivate();
				if (frame == 800)
					base.mexes[0]->Activate();
				// Wear the towers down now and then, so that there is repair work.
				if (frame % 150 == 0) {
					for (CUnit* u : unitHandler->GetUnitsByTeamAndDef(base.plant->team, Def("tower")->id))
						u->health = std::max(1.0f, u->health * 0.6f);
				}
			}
			SimFrame();
			r.checksums.push_back(CSyncChecker::g_checksum);
			r.hashes.push_back(HashWorld());
			for (const SBase& base : bases) {
				for (const CExtractorBuilding* m : base.mexes)
					r.extracted += m->metalExtract;
			}
		}
		for (int t = 0; t < 2; ++t)
			r.tanks += static_cast<int>(unitHandler->GetUnitsByTeamAndDef(t, Def("tank")->id).size());
		const float* heights = readMap->GetCornerHeightMapSynced();
		const float* loaded = readMap->GetOriginalHeightMapSynced();
		r.heightsChanged = !std::equal(heights, heights + mapDims.mapxp1 * (mapDims.mapy + 1), loaded);
		pathManager = &nullPathManager;
		return r;
	}
};

TEST_F(BaseGrowthDeterminismTest, BuildersFactoriesAndExtractorsMatchOnOneTwoAndEightThreads)
{
	const RunRecord one = Run(1);
	ASSERT_EQ(one.hashes.size(), static_cast<std::size_t>(NumFrames));
	EXPECT_GT(one.towers, 4) << "towers were started";
	EXPECT_GT(one.tanks, 2) << "the factories produced";
	EXPECT_GT(one.reclaimed, 0) << "rocks were reclaimed";
	EXPECT_TRUE(one.heightsChanged) << "ground was levelled and restored";
	EXPECT_GT(one.extracted, 0.0f) << "the extractors claimed metal";
	for (const int workers : {2, 8}) {
		const RunRecord other = Run(workers);
		EXPECT_EQ(one.checksums, other.checksums) << workers << " workers";
		EXPECT_EQ(one.hashes, other.hashes) << workers << " workers";
		EXPECT_EQ(one, other) << workers << " workers";
	}
}
