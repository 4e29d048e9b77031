// Four armies of four move classes (plain tanks, hovercraft, push-resistant
// walkers and a heavy class that crushes) push through one gap in a wall of rocks
// from both sides, while blasts in the gap throw units into skids and one unit is
// driven by a player's keys: every frame's movement, collisions, crushes and
// deaths are the same on one, two and eight worker threads, and the same whether
// the local player draws paths or not.
#include "Game/Players/Player.h"
#include "LuaHosting/EventClient.h"
#include "Sim/DirectControlHooks.h"
#include "Sim/Features/FeatureTestUtil.h"
#include "Sim/MoveTypes/GroundMoveDebug.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveMath/MoveMath.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/World/GameHelper.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"
#include "TestGolden.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>

namespace {
// The digests of the runs (TestGolden.h): the same in every build.
constexpr uint64_t GoldenChoke = 0xA2559A86C95F6C55ull;
constexpr uint64_t GoldenShortChoke = 0x66308D496664C51Eull;

uint64_t Mix(uint64_t h, uint32_t v)
{
	return (h ^ v) * 0x100000001B3ull;
}

uint64_t Mix(uint64_t h, float v)
{
	return Mix(h, std::bit_cast<uint32_t>(v));
}

uint64_t Mix(uint64_t h, const float3& v)
{
	return Mix(Mix(Mix(h, v.x), v.y), v.z);
}

uint32_t Id(const CSolidObject* o)
{
	return (o != nullptr) ? static_cast<uint32_t>(o->id) : 0xFFFFFFFFu;
}

/// Every collision, crush, death and failed move in the order raised.
class CCollisionEventHasher : public CEventClient {
public:
	CCollisionEventHasher() : CEventClient("[CollisionEventHasher]", 100, true)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~CCollisionEventHasher() override { eventHandler.RemoveClient(this); }

	bool UnitUnitCollision(const CUnit* collider, const CUnit* collidee) override
	{
		Add(1, Id(collider), Id(collidee));
		++unitCollisions;
		return false;
	}
	bool UnitFeatureCollision(const CUnit* collider, const CFeature* collidee) override
	{
		Add(2, Id(collider), Id(collidee));
		++featureCollisions;
		return false;
	}
	void UnitDestroyed(const CUnit* unit, const CUnit* attacker, int weaponDefID) override
	{
		Add(3, Id(unit), Id(attacker), static_cast<uint32_t>(weaponDefID));
		++deaths;
	}
	void UnitMoveFailed(const CUnit* unit) override { Add(4, Id(unit)); }

	uint64_t hash = 0xCBF29CE484222325ull;
	int unitCollisions = 0;
	int featureCollisions = 0;
	int deaths = 0;

private:
	template <typename... T> void Add(uint32_t kind, T... words)
	{
		hash = Mix(hash, kind);
		((hash = Mix(hash, words)), ...);
	}
};

/// The keys of the driven unit's player: forward, then a left and a right turn, a
/// stretch backwards and one with both forward and back held, in turn.
SDirectControlInputs ScriptedKeys(const CUnit*)
{
	const int phase = (gs->frameNum / 60) % 5;
	SDirectControlInputs in;
	in.forward = phase != 3;
	in.left = phase == 1;
	in.right = phase == 2;
	in.back = phase >= 3;
	return in;
}

/// Four classes of ground unit, 16 world units wide or more, and a wall of rocks.
constexpr const char* ChokeDefs = R"(UnitDefs = {
	tank = {name = 'Tank', health = 300, mass = 200, speed = 30, canMove = true, movementClass = 'tank2',
		footprintX = 2, footprintZ = 2, objectName = 'm.q3o', buildCostMetal = 50, upright = true,
		turnRate = 800, minCollisionSpeed = 2},
	hover = {name = 'Hover', health = 200, mass = 120, speed = 40, canMove = true, movementClass = 'hover2',
		footprintX = 2, footprintZ = 2, objectName = 'm.q3o', buildCostMetal = 50, upright = true,
		turnRate = 600},
	walker = {name = 'Walker', health = 500, mass = 400, speed = 20, canMove = true, movementClass = 'tank2',
		footprintX = 2, footprintZ = 2, objectName = 'm.q3o', buildCostMetal = 80, upright = true,
		turnRate = 700, pushResistant = true},
	heavy = {name = 'Heavy', health = 900, mass = 2000, speed = 25, canMove = true, movementClass = 'heavy3',
		footprintX = 3, footprintZ = 3, objectName = 'm.q3o', buildCostMetal = 200, upright = true,
		turnRate = 500},
})";
constexpr const char* ChokeMoveDefs = "{{name = 'tank2', footprintX = 2, speedModClass = 0},"
                                      " {name = 'hover2', footprintX = 2, speedModClass = 2},"
                                      " {name = 'heavy3', footprintX = 3, speedModClass = 0, crushStrength = 500}}";

struct ChokeRecord {
	std::vector<uint32_t> checksums;
	std::vector<uint64_t> stateHashes;
	std::vector<uint64_t> eventHashes;
	int unitCollisions = 0;
	int featureCollisions = 0;
	int deaths = 0;
	int skids = 0;
	size_t crossed = 0;

	bool operator==(const ChokeRecord&) const = default;

	uint64_t Digest() const
	{
		CGoldenDigest d;
		d.AddAll(checksums);
		d.AddAll(stateHashes);
		d.AddAll(eventHashes);
		d.Add(unitCollisions);
		d.Add(featureCollisions);
		d.Add(deaths);
		d.Add(skids);
		d.Add(crossed);
		return d.Value();
	}
};

class GroundChokeTest : public CFeatureWorldTest {
protected:
	static constexpr int NumUnits = 400;
	static constexpr int NumFrames = 1500;
	// Small enough for the thread sanitizer's run, crowded enough that every phase shares work.
	static constexpr int ShortUnits = 100;
	static constexpr int ShortFrames = 300;
	static constexpr float WallX = 512.0f;
	static constexpr float GapLow = 448.0f;
	static constexpr float GapHigh = 576.0f;

	void SetUp() override
	{
		TarnelMath::Init();
		SetUpWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f),
		           ChokeDefs, "return {}", FeatureTestDefs, ChokeMoveDefs);
		for (const FeatureDef& fd : featureDefHandler->GetFeatureDefsVec()) {
			if (!fd.modelName.empty())
				fd.model = &model;
		}
		for (const char* name : {"tank", "hover", "walker", "heavy"})
			const_cast<UnitDef*>(Def(name))->rSpeed = 12.0f;
		FillSetup({0, 1, 2, 3}, 4, 10000);
		savedDebugHooks = InstalledHooks<SGroundMoveDebugHooks>();
		savedControlHooks = InstalledHooks<SDirectControlHooks>();
	}
	void TearDown() override
	{
		InstallHooks(savedDebugHooks);
		InstallHooks(savedControlHooks);
		pathManager = &nullPathManager;
		ThreadPool::SetThreadCount(1);
		CFeatureWorldTest::TearDown();
	}

	static uint64_t HashUnits()
	{
		uint64_t h = 0xCBF29CE484222325ull;
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			h = Mix(Mix(h, static_cast<uint32_t>(u->id)), static_cast<uint32_t>(static_cast<uint16_t>(u->heading)));
			h = Mix(Mix(Mix(h, float3(u->pos)), float3(u->speed)), float3(u->frontdir));
			h = Mix(Mix(h, static_cast<uint32_t>(u->physicalState)), u->health);
		}
		return h;
	}

	/// A blast in or before the gap, now on one side and now on the other, strong enough to
	/// throw the units it reaches into skids.
	void Blast(int n)
	{
		DamageArray damages(30.0f);
		damages.impulseBoost = 500.0f;
		const float x = WallX + ((n % 2 == 0) ? -60.0f : 60.0f) + static_cast<float>((n * 23) % 40) - 20.0f;
		const float z = GapLow + static_cast<float>((n * 41) % 128);
		helper->Explosion(CExplosionParams{float3(x, GroundHeight, z), float3(), damages, nullptr, nullptr,
		                                   ExplosionHitObject(), 0.0f, 80.0f, 0.5f, 0.0f, 1.0f, 0.0f, false, false,
		                                   false, -1});
	}

	ChokeRecord Run(int threads, bool drawPaths, int numUnits = NumUnits, int numFrames = NumFrames,
	                const std::function<void(int)>& afterFrame = {})
	{
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		gsRNG.SetSeed(4242, true);
		SimWorld::Rebuild(SimServices({ESimService::Teams, ESimService::QuadField, ESimService::CommandAIs,
		                               ESimService::UnitScripts, ESimService::Units, ESimService::Features,
		                               ESimService::Projectiles}));
		helper->Init();
		CStraightLinePathManager paths;
		pathManager = &paths;
		CCollisionEventHasher events;

		// A local player who may see every path and has every unit selected, or one who draws none.
		SGroundMoveDebugHooks debug;
		if (drawPaths) {
			debug.fullView = [] { return true; };
			debug.pathDrawerEnabled = [] { return true; };
			debug.selected = [](const CUnit*) { return true; };
		}
		InstallHooks(debug);
		SDirectControlHooks control;
		control.inputs = &ScriptedKeys;
		InstallHooks(control);

		// The wall: rocks 16 apart along x = 512, open between z = 448 and 576.
		for (float z = 8.0f; z < float3::maxzpos; z += 16.0f) {
			if (z > GapLow && z < GapHigh)
				continue;
			EXPECT_NE(Place("rock", WallX, z), nullptr);
		}

		static constexpr const char* classes[] = {"tank", "hover", "walker", "heavy"};
		for (int i = 0; i < numUnits; ++i) {
			const int team = i % 4;
			const bool west = team < 2;
			const int row = i / 4;
			const float x = west ? 80.0f + static_cast<float>(row % 8) * 36.0f
			                     : float3::maxxpos - 80.0f - static_cast<float>(row % 8) * 36.0f;
			const float z = 60.0f + static_cast<float>((row * 97 + team * 29) % 900);
			CUnit* u = Spawn(classes[(i / 2) % 4], x, z, team, west ? 1 : 3);
			EXPECT_NE(u, nullptr);
			if (u == nullptr)
				return {};
			// Light tanks may be crushed by the heavy class of the other side.
			u->crushable = std::string_view(u->unitDef->name) == "tank";
			// Through the gap to the far side; every tenth unit first backs off.
			const float gz = GapLow + 8.0f + static_cast<float>((i * 53) % 112);
			const float3 goal = (i % 10 == 5) ? float3(west ? x - 40.0f : x + 40.0f, 0.0f, z)
			                                  : float3(west ? WallX + 300.0f : WallX - 300.0f, 0.0f, gz);
			u->moveType->StartMoving(goal, 16.0f);
		}
		static CPlayer driver;
		CUnit* driven = unitHandler->GetActiveUnits().front();
		driven->fpsControlPlayer = &driver;

		ChokeRecord r;
		for (int frame = 1; frame <= numFrames; ++frame) {
			gs->frameNum = frame;
			CSyncChecker::NewFrame();
			helper->Update();
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			unitHandler->UpdatePostAnimation();
			featureHandler->UpdatePreFrame();
			featureHandler->Update();
			if (frame % 45 == 0)
				Blast(frame / 45);
			for (const CUnit* u : unitHandler->GetActiveUnits())
				r.skids += ((u->physicalState & CSolidObject::PHYS_SKIDDING) != 0) ? 1 : 0;
			r.checksums.push_back(CSyncChecker::g_checksum);
			r.stateHashes.push_back(HashUnits());
			r.eventHashes.push_back(events.hash);
			if (afterFrame)
				afterFrame(frame);
		}
		if (unitHandler->GetUnit(driven->id) == driven)
			driven->fpsControlPlayer = nullptr;
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			const bool west = u->team < 2;
			r.crossed += (west ? u->pos.x > WallX : u->pos.x < WallX) ? 1 : 0;
		}
		r.unitCollisions = events.unitCollisions;
		r.featureCollisions = events.featureCollisions;
		r.deaths = events.deaths;
		pathManager = &nullPathManager;
		return r;
	}

	static void ExpectSame(const ChokeRecord& a, const ChokeRecord& b, const char* what)
	{
		EXPECT_EQ(a.checksums, b.checksums) << what;
		EXPECT_EQ(a.stateHashes, b.stateHashes) << what;
		EXPECT_EQ(a.eventHashes, b.eventHashes) << what;
		EXPECT_EQ(a.skids, b.skids) << what;
		EXPECT_EQ(a.crossed, b.crossed) << what;
	}

	SGroundMoveDebugHooks savedDebugHooks;
	SDirectControlHooks savedControlHooks;
};

/// The structure-only answers against the full bits they stand for, asked around every
/// unit of the crowd as its own move steps ask them.
struct StructureTally {
	int queries = 0;
	int structures = 0;
	int standingHolders = 0;
	int mismatches = 0;

	void Add(bool fast, bool full, const char* what, const CUnit* u)
	{
		++queries;
		structures += full ? 1 : 0;
		if (fast == full)
			return;
		// A handful of reports tell the story; thousands would bury it.
		if (++mismatches <= 5)
			ADD_FAILURE() << what << " of unit " << u->id << " at frame " << gs->frameNum << ": fast " << fast
			              << ", full " << full;
	}
};

void CompareStructureAnswers(StructureTally& t)
{
	constexpr int Structure = CMoveMath::BLOCKER_STRUCTURE;
	const int2 lineEnds[] = {{12, 0}, {-12, 0}, {0, 12}, {0, -12}, {9, 9}, {-9, 7}, {30, -4}};
	for (const CUnit* u : unitHandler->GetActiveUnits()) {
		if (u->moveDef == nullptr)
			continue;
		const MoveDef& md = *u->moveDef;
		const int2 s(static_cast<int>(u->pos.x / SQUARE_SIZE), static_cast<int>(u->pos.z / SQUARE_SIZE));
		// As another mover of its class would meet it (its own query passes it by).
		const MoveTypes::CheckCollisionQuery other(&md, u->pos);
		if (!CMoveMath::NeverStructure(u))
			t.standingHolders += (CMoveMath::ObjectBlockType(u, &other) & Structure) != 0 ? 1 : 0;

		for (int dz = -3; dz <= 3; ++dz) {
			for (int dx = -3; dx <= 3; ++dx) {
				MoveTypes::CheckCollisionQuery a(u);
				MoveTypes::CheckCollisionQuery b(u);
				const bool fast = CMoveMath::SquareHasStructure(s.x + dx, s.y + dz, &a);
				const bool full = (CMoveMath::SquareIsBlocked(md, s.x + dx, s.y + dz, &b) & Structure) != 0;
				t.Add(fast, full, "square", u);
			}
		}

		// Footprints around the unit, asked in one order under one temp number each, as a
		// move step asks them: with the query's elevation and without, as the step's own.
		for (const bool flat : {false, true}) {
			MoveTypes::CheckCollisionQuery q(u);
			if (flat)
				q.pos.y = std::numeric_limits<float>::infinity();
			std::vector<bool> fast;
			std::vector<bool> full;
			const unsigned fastNum = gs->NextMtTempNum(0);
			for (int dz = -2; dz <= 2; ++dz)
				for (int dx = -2; dx <= 2; ++dx)
					fast.push_back(CMoveMath::RangeHasStructureTempNum(s.x + dx - md.xsizeh, s.x + dx + md.xsizeh,
					                                                   s.y + dz - md.zsizeh, s.y + dz + md.zsizeh, &q,
					                                                   fastNum, 0));
			const unsigned fullNum = gs->NextMtTempNum(0);
			for (int dz = -2; dz <= 2; ++dz)
				for (int dx = -2; dx <= 2; ++dx)
					full.push_back(
					    (CMoveMath::RangeIsBlockedTempNum(s.x + dx - md.xsizeh, s.x + dx + md.xsizeh,
					                                      s.y + dz - md.zsizeh, s.y + dz + md.zsizeh, &q, fullNum, 0) &
					     Structure) != 0);
			for (size_t i = 0; i < fast.size(); ++i)
				t.Add(fast[i], full[i], flat ? "flat footprint" : "footprint", u);
		}

		// Straight lines out of the crowd: the answer and the square reached agree whether
		// or not the caller takes the bits.
		for (const int2 e : lineEnds) {
			const float3 end = u->pos + float3(e.x * SQUARE_SIZE, 0.0f, e.y * SQUARE_SIZE);
			int2 reachedFast(-1, -1);
			int2 reachedFull(-1, -1);
			int bits = 0;
			const bool fast =
			    md.DoRawSearch(u, &md, u->pos, end, 0.0f, true, true, false, nullptr, nullptr, &reachedFast, 0);
			const bool full =
			    md.DoRawSearch(u, &md, u->pos, end, 0.0f, true, true, false, nullptr, &bits, &reachedFull, 0);
			t.Add(fast, full, "line", u);
			t.Add(reachedFast.x == reachedFull.x && reachedFast.y == reachedFull.y, true, "line's end", u);
		}
	}
}

TEST_F(GroundChokeTest, StructureAnswersOfTheCrowdAgreeWithTheFullBits)
{
	StructureTally t;
	Run(1, false, NumUnits, 600, [&](int frame) {
		if (frame % 3 == 0)
			CompareStructureAnswers(t);
	});
	EXPECT_EQ(t.mismatches, 0) << t.queries << " queries";
	// The crowd asked what it is meant to: many queries, structures among the answers, and
	// units standing their ground, the one kind of mover that is a structure.
	EXPECT_GT(t.queries, 1000000);
	EXPECT_GT(t.structures, 1000);
	EXPECT_GT(t.standingHolders, 0);
}

TEST_F(GroundChokeTest, TheCrowdInTheGapGivesTheSameBitsOnAnyThreadCountAndWithPathsDrawn)
{
	const ChokeRecord one = Run(1, false);
	ASSERT_EQ(one.stateHashes.size(), size_t(NumFrames));
	// The run shows what it is meant to: crowds meeting each other and the wall, crushes
	// and blast deaths, skids, and units that made it through.
	EXPECT_GT(one.unitCollisions, 1000);
	EXPECT_GT(one.featureCollisions, 20);
	EXPECT_GT(one.deaths, 0);
	EXPECT_GT(one.skids, 100);
	EXPECT_GT(one.crossed, size_t(NumUnits / 10));
	EXPECT_GOLDEN(GoldenChoke, one.Digest());
	// Path drawing only collects lines beside the movement: a run drawing them matches one that does not.
	ExpectSame(one, Run(2, true), "2 workers, paths drawn");
	ExpectSame(one, Run(8, false), "8 workers");
}

TEST_F(GroundChokeTest, AShortCrowdInTheGapGivesTheSameBitsOnEightThreads)
{
	const ChokeRecord one = Run(1, false, ShortUnits, ShortFrames);
	ASSERT_EQ(one.stateHashes.size(), size_t(ShortFrames));
	EXPECT_GT(one.unitCollisions, 0);
	ExpectSame(one, Run(8, true, ShortUnits, ShortFrames), "8 workers, paths drawn");
	EXPECT_GOLDEN(GoldenShortChoke, one.Digest());
}
} // namespace
