#include "LuaHosting/EventClient.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/Systems/GroundMoveSystem.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"
#include "TestGolden.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <utility>

namespace {
// The digests of the crossings (TestGolden.h): the same in every build.
constexpr uint64_t GoldenCrossing = 0xEC2A530AFE8931A6ull;
constexpr uint64_t GoldenShortCrossing = 0x8B14007F8362D8DAull;

uint64_t MixBits(uint64_t h, uint32_t v)
{
	return (h ^ v) * 0x100000001B3ull;
}

uint64_t MixFloat(uint64_t h, float v)
{
	return MixBits(h, std::bit_cast<uint32_t>(v));
}

/// Hashes every movement event in the order raised.
class CMoveEventHasher : public CEventClient {
public:
	CMoveEventHasher() : CEventClient("[MoveEventHasher]", 100, true)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~CMoveEventHasher() override { eventHandler.RemoveClient(this); }

	void UnitMoved(const CUnit* u) override { Add(1, u); }
	void UnitArrivedAtGoal(const CUnit* u) override { Add(2, u), ++arrivals; }
	void UnitMoveFailed(const CUnit* u) override { Add(3, u); }

	uint64_t hash = 0xCBF29CE484222325ull;
	int arrivals = 0;

private:
	void Add(uint32_t kind, const CUnit* u) { hash = MixBits(MixBits(hash, kind), static_cast<uint32_t>(u->id)); }
};

/// Feeds the checksum from every unit collision call-in, as a synced script would: its
/// writes must come after those of the frame's pre-collision steps.
class CCollisionFeeder : public CEventClient {
public:
	CCollisionFeeder() : CEventClient("[CollisionFeeder]", 101, true)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~CCollisionFeeder() override { eventHandler.RemoveClient(this); }

	bool UnitUnitCollision(const CUnit* collider, const CUnit* collidee) override
	{
		CSyncChecker::Sync(static_cast<uint32_t>(collider->id));
		CSyncChecker::Sync(static_cast<uint32_t>(collidee->id));
		return false;
	}
};

/// Hears every collision call-in and changes nothing: a frame must come out as without it.
class CCollisionListener : public CEventClient {
public:
	CCollisionListener() : CEventClient("[CollisionListener]", 102, true)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~CCollisionListener() override { eventHandler.RemoveClient(this); }

	bool UnitUnitCollision(const CUnit*, const CUnit*) override { return ++heard, false; }
	bool UnitFeatureCollision(const CUnit*, const CFeature*) override { return ++heard, false; }

	int heard = 0;
};

struct CrossingRecord {
	std::vector<uint32_t> checksums;
	std::vector<uint64_t> stateHashes;
	std::vector<uint64_t> eventHashes;
	/// Per frame: the units that skipped its passes (left out of the digest).
	std::vector<int> skipped;
	int arrivals = 0;

	bool operator==(const CrossingRecord&) const = default;

	uint64_t Digest() const
	{
		CGoldenDigest d;
		d.AddAll(checksums);
		d.AddAll(stateHashes);
		d.AddAll(eventHashes);
		d.Add(arrivals);
		return d.Value();
	}
};

class GroundMoveDeterminismTest : public CUnitWorldTest {
protected:
	static constexpr int NumUnits = 500;
	static constexpr int NumFrames = 2000;
	// Enough crowding for the thread sanitizer's stress run to see every phase share work.
	static constexpr int ShortUnits = 100;
	static constexpr int ShortFrames = 200;

	void SetUp() override
	{
		TarnelMath::Init();
		CUnitWorldTest::SetUp();
		auto* tank = const_cast<UnitDef*>(Def("tank"));
		tank->canMove = true;
		tank->upright = true;
		tank->turnRate = 800.0f;
		tank->rSpeed = 15.0f;
		tank->pathType = static_cast<int>(moveDefHandler.GetMoveDefByName("tank2")->pathType);
	}
	void TearDown() override
	{
		pathManager = &nullPathManager;
		GroundMoveSystem::SetLateFeeds(false);
		ThreadPool::SetThreadCount(1);
		CUnitWorldTest::TearDown();
	}

	static uint64_t HashUnits()
	{
		uint64_t h = 0xCBF29CE484222325ull;
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			h = MixBits(h, static_cast<uint32_t>(u->id));
			h = MixBits(h, static_cast<uint16_t>(u->heading));
			for (const float3& v : {float3(u->pos), float3(u->speed), float3(u->frontdir)})
				h = MixFloat(MixFloat(MixFloat(h, v.x), v.y), v.z);
		}
		return h;
	}

	/// Frames of the last Run whose collision pass ran in the pre-collision step's pool pass.
	int framesCollisionsFollowed = 0;
	/// Frames of the last Run whose update step's part on the pool followed in that pool pass too.
	int framesUpdatesFollowed = 0;
	/// Of the frames whose collision pass followed: those whose pass did not find which quads
	/// are still (a settled frame's pass must), and those in which some units skipped.
	int framesFollowedWithoutStillQuads = 0;
	int framesFollowedBesideSkips = 0;
	/// The main headings of the last Run that ran on the pool beside their units' turns.
	uint64_t mainHeadingsRanApart = 0;
	/// With killFrame > 0 and `aiming`, Run has one in three of the aiming parked units whose
	/// scripts hear no turn die at once (reclaimed: no explosion) before that frame, which they
	/// spend dead among the units until their deletion; killFrameRanApart: whether that frame's
	/// main headings ran on the pool.
	int killFrame = 0;
	bool killFrameRanApart = false;
	/// With true, Run has a client hear the collision call-ins, which changes nothing
	/// (CCollisionListener); collisionsHeard: the call-ins it heard in the last Run.
	bool hearCollisions = false;
	int collisionsHeard = 0;

	/// Two columns of units drive through each other to the opposite side, some
	/// reversing to goals behind them; a few structures stand in the way.
	/// With `hearMoves` false no client hears the moved events; every other unit's script
	/// hears its turns from `minScriptTurn` heading units a frame on; with `feedCollisions`,
	/// the unit collision call-ins feed the checksum; with `reversing` false, every unit
	/// crosses (none has a goal behind it, which it would soon reach and stop at); `columnGap`
	/// apart, the columns' units start side by side; with `straight`, each drives along its own
	/// line, meeting only the other side's units; with `parked`, the west column's units stand
	/// without orders close ahead of the east column, which drives into them, one in six of
	/// them stunned and one in six still being built; with `aiming` too, the other parked units
	/// keep their weapons pointing at the east side, turning to it, and every other one of
	/// those has its script hear its turns from `minScriptTurn` heading units on instead.
	CrossingRecord Run(int threads, int numUnits = NumUnits, int numFrames = NumFrames, bool hearMoves = true,
	                   short minScriptTurn = 32767, bool feedCollisions = false, bool reversing = true,
	                   float columnGap = 12.0f, bool straight = false, bool parked = false, bool aiming = false)
	{
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		gsRNG.SetSeed(99, true);
		SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
		CStraightLinePathManager paths;
		pathManager = &paths;
		CMoveEventHasher events;
		if (!hearMoves)
			eventHandler.RemoveEvent(&events, "UnitMoved");
		std::optional<CCollisionFeeder> feeder;
		if (feedCollisions)
			feeder.emplace();
		std::optional<CCollisionListener> listener;
		if (hearCollisions)
			listener.emplace();

		std::vector<CUnit*> dying;
		for (int i = 0; i < numUnits; ++i) {
			const bool west = (i % 2) == 0;
			const float z = 40.0f + static_cast<float>((i * 37) % 940);
			// Standing units stand on a grid, apart from each other.
			const int row = i / 10;
			const float westX = parked ? 640.0f + static_cast<float>((i / 2) % 5) * 30.0f
			                           : 60.0f + static_cast<float>(i % 7) * columnGap;
			const float westZ = parked ? 40.0f + static_cast<float>(row) * 30.0f : z;
			const float x = west ? westX : 960.0f - static_cast<float>(i % 7) * columnGap;
			CUnit* u = Spawn("tank", x, west ? westZ : z, i % 3, west ? 1 : 3);
			EXPECT_NE(u, nullptr);
			if (u == nullptr)
				return {};
			const float gz = straight ? z : 40.0f + static_cast<float>((i * 53) % 940);
			const float3 goal = (reversing && i % 10 == 0) ? float3(west ? x - 30.0f : x + 30.0f, 0.0f, z)
			                                               : float3(west ? 940.0f : 80.0f, 0.0f, gz);
			if (!(parked && west))
				u->moveType->StartMoving(goal, 8.0f);
			else if (i % 6 == 2)
				u->SetStunned(true);
			else if (i % 6 == 4)
				u->beingBuilt = true;
			else if (aiming) {
				u->moveType->KeepPointingTo(float3(960.0f, 0.0f, westZ + static_cast<float>(i % 5) * 90.0f - 180.0f),
				                            0.0f, true);
				if (i % 4 == 0)
					static_cast<CGroundMoveType*>(u->moveType)->minScriptChangeHeading = minScriptTurn;
				else if (i % 12 == 6 && killFrame > 0)
					dying.push_back(u);
			}
			if (i % 2 == 1 && !aiming)
				static_cast<CGroundMoveType*>(u->moveType)->minScriptChangeHeading = minScriptTurn;
		}

		CrossingRecord r;
		framesCollisionsFollowed = 0;
		framesUpdatesFollowed = 0;
		framesFollowedWithoutStillQuads = 0;
		framesFollowedBesideSkips = 0;
		const uint64_t mainHeadingsApart = GroundMoveSystem::MainHeadingsRanApart();
		killFrameRanApart = false;
		for (int frame = 1; frame <= numFrames; ++frame) {
			gs->frameNum = frame;
			CSyncChecker::NewFrame();
			const uint64_t stillPasses = GroundMoveSystem::PassesWithStillQuads();
			if (frame == killFrame) {
				for (CUnit* u : dying)
					u->ForcedKillUnit(nullptr, false, true, -1);
			}
			const uint64_t apartBefore = GroundMoveSystem::MainHeadingsRanApart();
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			if (frame == killFrame)
				killFrameRanApart = GroundMoveSystem::MainHeadingsRanApart() != apartBefore;
			unitHandler->UpdatePostAnimation();
			if (GroundMoveSystem::CollisionsFollowedPreCollisions()) {
				framesFollowedWithoutStillQuads += GroundMoveSystem::PassesWithStillQuads() == stillPasses + 1 ? 0 : 1;
				framesFollowedBesideSkips += GroundMoveSystem::SkippedUnits() > 0 ? 1 : 0;
			}
			r.skipped.push_back(GroundMoveSystem::SkippedUnits());
			framesCollisionsFollowed += GroundMoveSystem::CollisionsFollowedPreCollisions() ? 1 : 0;
			framesUpdatesFollowed += GroundMoveSystem::UpdatesFollowedCollisions() ? 1 : 0;
			r.checksums.push_back(CSyncChecker::g_checksum);
			r.stateHashes.push_back(HashUnits());
			r.eventHashes.push_back(events.hash);
		}
		r.arrivals = events.arrivals;
		collisionsHeard = listener ? listener->heard : 0;
		mainHeadingsRanApart = GroundMoveSystem::MainHeadingsRanApart() - mainHeadingsApart;
		pathManager = &nullPathManager;
		return r;
	}
};

TEST_F(GroundMoveDeterminismTest, CrossingUnitsGiveTheSameBitsOnOneTwoAndEightThreads)
{
	const CrossingRecord one = Run(1);
	ASSERT_EQ(one.stateHashes.size(), size_t(NumFrames));
	EXPECT_GT(one.arrivals, NumUnits / 4) << "many units reached their goals";
	EXPECT_NE(one.stateHashes.front(), one.stateHashes.back());
	EXPECT_GOLDEN(GoldenCrossing, one.Digest());
	for (const int workers : {2, 8}) {
		const CrossingRecord other = Run(workers);
		EXPECT_EQ(one.checksums, other.checksums) << workers << " workers";
		EXPECT_EQ(one.stateHashes, other.stateHashes) << workers << " workers";
		EXPECT_EQ(one.eventHashes, other.eventHashes) << workers << " workers";
		EXPECT_EQ(one.arrivals, other.arrivals) << workers << " workers";
	}
}

TEST_F(GroundMoveDeterminismTest, AShortCrowdedCrossingGivesTheSameBitsOnEightThreads)
{
	const CrossingRecord one = Run(1, ShortUnits, ShortFrames);
	const CrossingRecord eight = Run(8, ShortUnits, ShortFrames);
	ASSERT_EQ(one.stateHashes.size(), size_t(ShortFrames));
	EXPECT_NE(one.stateHashes.front(), one.stateHashes.back());
	EXPECT_EQ(one.checksums, eight.checksums);
	EXPECT_EQ(one.stateHashes, eight.stateHashes);
	EXPECT_EQ(one.eventHashes, eight.eventHashes);
	EXPECT_GOLDEN(GoldenShortCrossing, one.Digest());
}
// The ground move system hands a step's per-unit work to the pool only while nothing
// outside the move code could see the order it ran in: with the moved events heard by no
// client, with scripts told of turns, and both, a crowd large enough for every step to
// share its work gives the same bits on 1 and 8 threads; so do collision call-ins that
// feed the checksum, whose writes come after those the pre-collision steps kept on the pool.
// Where no turn calls out, the collision pass runs in the pre-collision step's pool pass in
// some frames, while the main thread feeds the turns' and the steps' writes; where the units
// keep apart, no collision step lists an event and the updates follow in that pool pass too.
TEST_F(GroundMoveDeterminismTest, AShortCrossingWithUnheardMovesOrScriptedTurnsGivesTheSameBitsOnEightThreads)
{
	constexpr int Units = 300;
	constexpr int Frames = 150;
	const struct {
		const char* name;
		bool hearMoves;
		short minScriptTurn;
		bool feedCollisions;
		bool collisionsFollow;
		bool reversing;
		float columnGap;
		bool straight;
		bool updatesFollow;
	} cases[] = {
	    {"moves unheard", false, 32767, false, false, true, 12.0f, false, false},
	    {"scripts hear turns", true, 150, false, false, true, 12.0f, false, false},
	    {"moves unheard, scripts hear turns", false, 150, false, false, true, 12.0f, false, false},
	    {"moves unheard, collisions feed the checksum", false, 32767, true, false, true, 12.0f, false, false},
	    {"moves unheard, every unit crossing", false, 32767, false, true, false, 12.0f, false, false},
	    {"moves unheard, every unit crossing, collisions feed the checksum", false, 32767, true, true, false, 12.0f, false, false},
	    {"moves unheard, every unit driving straight from columns apart", false, 32767, false, true, false, 40.0f, true,
	     true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const CrossingRecord one =
		    Run(1, Units, Frames, c.hearMoves, c.minScriptTurn, c.feedCollisions, c.reversing, c.columnGap, c.straight);
		const CrossingRecord eight =
		    Run(8, Units, Frames, c.hearMoves, c.minScriptTurn, c.feedCollisions, c.reversing, c.columnGap, c.straight);
		if (c.collisionsFollow) {
			EXPECT_GT(framesCollisionsFollowed, 0);
		}
		if (c.updatesFollow) {
			EXPECT_GT(framesUpdatesFollowed, 0);
		}
		ASSERT_EQ(one.stateHashes.size(), size_t(Frames));
		EXPECT_NE(one.stateHashes.front(), one.stateHashes.back());
		EXPECT_EQ(one.checksums, eight.checksums);
		EXPECT_EQ(one.stateHashes, eight.stateHashes);
		EXPECT_EQ(one.eventHashes, eight.eventHashes);
		EXPECT_EQ(one.skipped, eight.skipped);
		EXPECT_EQ(framesFollowedWithoutStillQuads, 0);
	}
}

// Units that set no main heading while they stand (stunned, or still being built) beside
// units at rest, which skip their passes, let the pre-collision and collision passes run in
// one pool pass while a column drives into them and wakes them: the same bits, and the same
// units skipping each frame, on 1, 2 and 8 threads, also when the main thread feeds the
// skipping units' directions only after the pool's collision steps woke some of them; and the
// collision pass that follows the pre-collision step finds which quads are still, as one of
// its own would.
TEST_F(GroundMoveDeterminismTest, AShortCrossingIntoStandingUnitsGivesTheSameBitsAndSkipsOnOneTwoAndEightThreads)
{
	constexpr int Units = 300;
	constexpr int Frames = 150;
	const CrossingRecord one = Run(1, Units, Frames, false, 32767, false, false, 12.0f, false, true);
	ASSERT_EQ(one.stateHashes.size(), size_t(Frames));
	EXPECT_NE(one.stateHashes.front(), one.stateHashes.back());
	EXPECT_GT(*std::max_element(one.skipped.begin(), one.skipped.end()), Units / 4) << "the standing units rest";
	for (const auto& [workers, late] : {std::pair{2, false}, std::pair{8, false}, std::pair{2, true}, std::pair{8, true}}) {
		SCOPED_TRACE(testing::Message() << workers << " workers" << (late ? ", fed late" : ""));
		GroundMoveSystem::SetLateFeeds(late);
		const CrossingRecord other = Run(workers, Units, Frames, false, 32767, false, false, 12.0f, false, true);
		EXPECT_GT(framesCollisionsFollowed, 0);
		EXPECT_GT(framesFollowedBesideSkips, 0);
		EXPECT_EQ(framesFollowedWithoutStillQuads, 0);
		EXPECT_EQ(one.skipped, other.skipped);
		EXPECT_EQ(one.checksums, other.checksums);
		EXPECT_EQ(one.stateHashes, other.stateHashes);
		EXPECT_EQ(one.eventHashes, other.eventHashes);
	}
}
// Parked units that keep their weapons pointing at a spot turn to it by their main headings,
// with no path, while a column drives into them: such a main heading runs on the pool beside
// the unit's turn while neither calls the unit's script, and the step stays serial in the
// frames where one would. The same bits, skipping units and events on 1, 2 and 8 threads,
// also when the main thread feeds only after the pool's collision steps, and when some of the
// aiming units die: a dead unit's move type is still planned, and its main heading, which the
// serial step finds no live unit for, is left as that step leaves it.
TEST_F(GroundMoveDeterminismTest, AShortCrossingIntoParkedUnitsTurningToAimGivesTheSameBitsOnOneTwoAndEightThreads)
{
	constexpr int Units = 300;
	constexpr int Frames = 150;
	const struct {
		const char* name;
		short minScriptTurn;
		int killFrame;
	} cases[] = {
	    {"no script hears a turn", 32767, 0},
	    {"some aiming units' scripts hear their turns", 150, 0},
	    {"some aiming units die as they stand", 32767, 100},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		killFrame = c.killFrame;
		const CrossingRecord one = Run(1, Units, Frames, false, c.minScriptTurn, false, false, 12.0f, false, true, true);
		ASSERT_EQ(one.stateHashes.size(), size_t(Frames));
		EXPECT_EQ(mainHeadingsRanApart, 0u) << "one thread runs every step serially";
		for (const auto& [workers, late] : {std::pair{2, false}, std::pair{8, false}, std::pair{8, true}}) {
			SCOPED_TRACE(testing::Message() << workers << " workers" << (late ? ", fed late" : ""));
			GroundMoveSystem::SetLateFeeds(late);
			const CrossingRecord other =
			    Run(workers, Units, Frames, false, c.minScriptTurn, false, false, 12.0f, false, true, true);
			EXPECT_GT(mainHeadingsRanApart, 0u);
			if (c.killFrame > 0) {
				EXPECT_TRUE(killFrameRanApart) << "the dead units' frame ran its main headings on the pool";
			}
			EXPECT_EQ(one.skipped, other.skipped);
			EXPECT_EQ(one.checksums, other.checksums);
			EXPECT_EQ(one.stateHashes, other.stateHashes);
			EXPECT_EQ(one.eventHashes, other.eventHashes);
		}
	}
}
// A collision call-in that no client hears is dropped without reading the units it names: the
// crowded crossing gives the same bits, events and skipping units whether or not a client hears
// its collisions, and one that does hears them all, on one thread and on eight.
TEST_F(GroundMoveDeterminismTest, AShortCrowdedCrossingGivesTheSameBitsWhetherOrNotItsCollisionsAreHeard)
{
	for (const int workers : {1, 8}) {
		SCOPED_TRACE(testing::Message() << workers << " workers");
		hearCollisions = false;
		const CrossingRecord unheard = Run(workers, ShortUnits, ShortFrames);
		hearCollisions = true;
		const CrossingRecord heard = Run(workers, ShortUnits, ShortFrames);
		hearCollisions = false;
		EXPECT_GT(collisionsHeard, 100);
		EXPECT_EQ(unheard, heard);
	}
}
} // namespace
