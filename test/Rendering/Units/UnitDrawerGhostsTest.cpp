// The enemy-building ghosts of the unit drawer data over the unit test world:
// which ally teams keep a ghost of a building that dies out of their sight,
// how the shared ghosts are released, the drawer's own memory of earlier
// sightings, the ghost pool, the saved form of the whole state, and what the
// ground decals hear of ghosts.
#include "Rendering/Env/Decals/GroundDecalHandlerData.h"
#include "Rendering/IconHandler.h"
#include "Rendering/Units/UnitDrawerFixture.h"
#include "System/Log/LogCapture.h"
#include "System/Matrix44f.h"
#include "System/creg/RuntimeTest.h"
#include "System/creg/Serializer.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
// The flags are static and so outlive a test: one that ends with both ally teams seeing would hand
// that sight to the next, which is why SetUp clears them.
struct SSight {
	/// Which ally teams see every place.
	static inline bool sees[2] = {false, false};
	// The place is ignored, so a team sees the whole map or nothing. An ally team outside 0 and 1
	// sees nothing, and the range test comes first so that it never indexes the array.
	static bool InLos(const float3&, int allyTeam) { return allyTeam >= 0 && allyTeam < 2 && sees[allyTeam]; }
};

std::string SavePackage(CUnitDrawerData::SavedData& saved)
{
	std::ostringstream out;
	creg::COutputStreamSerializer().SavePackage(&out, &saved, &CUnitDrawerData::SavedData::creg_class);
	return out.str();
}

// The caller owns the returned state and gives it back through the class's DeleteInstance. Ghosts
// read with it take slots in ghostMemPool, so a state that holds any goes through ReleaseSavedData
// first.
CUnitDrawerData::SavedData* LoadPackage(const std::string& bytes)
{
	std::istringstream in(bytes);
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	creg::CInputStreamSerializer().LoadPackage(&in, root, rootClass, &CUnitDrawerData::SavedData::creg_class);
	return static_cast<CUnitDrawerData::SavedData*>(root);
}

/// The decals as the ghosts tell them: which object's plate went to which ghost, and which ghosts went.
class CGhostDecalRecorder : public CGroundDecalHandlerData {
public:
	void GhostCreated(const CSolidObject* object, const GhostSolidObject* ghost) override
	{
		created.emplace_back(object, ghost);
	}
	// By the time a test looks, the ghost may be gone, so the recorded pointers serve for
	// comparing addresses and not for reading through.
	void GhostDestroyed(const GhostSolidObject* ghost) override { destroyed.push_back(ghost); }

	std::vector<std::pair<const CSolidObject*, const GhostSolidObject*>> created;
	std::vector<const GhostSolidObject*> destroyed;
};

class UnitDrawerGhostsTest : public UnitDrawerTest {
protected:
	void SetUp() override
	{
		UnitDrawerTest::SetUp();
		Data().ghostSight = SGhostSightHooks{&SSight::InLos};
		SSight::sees[0] = SSight::sees[1] = false;
		setup.ghostedBuildings = true;
	}
	/// A ghost-leaving building of team 2 (ally team 1) with the given sight entries of ally teams 0 and 1.
	CUnit* Building(float x, std::uint8_t los0, std::uint8_t los1)
	{
		// The tests that index the lists directly rely on this model: a post's ghosts and live
		// records are found under model type 2, as in deadGhostBuildings[0][2].
		CUnit* u = Spawn("post", x, 300.0f, 2);
		EXPECT_NE(u, nullptr);
		u->leavesGhost = true;
		SetLos(u, 0, los0);
		SetLos(u, 1, los1);
		return u;
	}
	/// Every dead ghost the ally team holds, over the model types.
	static std::vector<GhostSolidObject*> Ghosts(int allyTeam)
	{
		std::vector<GhostSolidObject*> all;
		for (const auto& list : Data().savedData.deadGhostBuildings.at(static_cast<std::size_t>(allyTeam)))
			all.insert(all.end(), list.begin(), list.end());
		return all;
	}
	static std::size_t LiveRecords(int allyTeam)
	{
		std::size_t n = 0;
		for (const auto& list : Data().savedData.liveGhostBuildings.at(static_cast<std::size_t>(allyTeam)))
			n += list.size();
		return n;
	}
};
} // namespace

TEST_F(UnitDrawerGhostsTest, AllyTeamsThatSawTheBuildingDieOutOfSightKeepOneSharedGhost)
{
	constexpr std::uint8_t Seen = CUnit::LOS_PREVLOS;
	struct SCase {
		const char* why;
		std::uint8_t los0, los1;
		std::size_t ghosts0, ghosts1;
		std::int32_t refCount;
	};
	// A team gets a ghost if it saw the building before and neither sees nor tracks it at death;
	// refCount is the number of teams that got one. In the third row A's radar bit rules A out, so
	// B alone holds the ghost and the count is 1. Rows without a ghost have no count to check, so
	// their last number goes unread.
	const SCase cases[] = {
	    {"seen by A only", Seen, 0, 1, 0, 1},
	    {"seen by A and B", Seen, Seen, 1, 1, 2},
	    {"A tracks it on radar as it dies", Seen | CUnit::LOS_INRADAR, Seen, 0, 1, 1},
	    {"A has it on continuous radar", Seen | CUnit::LOS_CONTRADAR, 0, 0, 0, 0},
	    {"A sees it die", Seen | CUnit::LOS_INLOS, 0, 0, 0, 0},
	    {"nobody ever saw it", 0, 0, 0, 0, 0},
	};
	float x = 100.0f;
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		CUnit* u = Building(x += 60.0f, c.los0, c.los1);
		// Only the drawer is told of the death. The unit itself stays in the test world, so its
		// position and sight entries can still be read below.
		Data().RenderUnitDestroyed(u);
		const std::vector<GhostSolidObject*> a = Ghosts(0), b = Ghosts(1);
		ASSERT_EQ(a.size(), c.ghosts0);
		ASSERT_EQ(b.size(), c.ghosts1);
		GhostSolidObject* ghost = !a.empty() ? a[0] : (!b.empty() ? b[0] : nullptr);
		if (!a.empty() && !b.empty()) {
			EXPECT_EQ(a[0], b[0]) << "one object in both lists";
		}
		if (ghost != nullptr) {
			EXPECT_EQ(ghost->refCount, c.refCount);
			EXPECT_EQ(ghost->pos, float3(u->pos));
			EXPECT_EQ(int(ghost->team), 2);
		}
		// the synced record of the sighting is the simulation's: drawing never changes it
		EXPECT_EQ(u->losStatus[0], c.los0);
		EXPECT_EQ(u->losStatus[1], c.los1);
		// the next building starts from empty lists
		SSight::sees[0] = SSight::sees[1] = true;
		Data().UpdateGhostedBuildings();
		SSight::sees[0] = SSight::sees[1] = false;
		EXPECT_TRUE(Ghosts(0).empty() && Ghosts(1).empty());
	}
	// Empty lists alone would not show a ghost that was dropped without being freed; the pool's
	// count over all six cases does.
	EXPECT_EQ(ghostMemPool.NumLive(), 0u);
}

TEST_F(UnitDrawerGhostsTest, AGhostLastsUntilTheLastHolderSeesItsPlace)
{
	CUnit* u = Building(300.0f, CUnit::LOS_PREVLOS, CUnit::LOS_PREVLOS);
	Data().RenderUnitDestroyed(u);
	ASSERT_EQ(Ghosts(1).size(), 1u);
	Data().UpdateGhostedBuildings();
	EXPECT_EQ(Ghosts(0).size(), 1u) << "nobody looks: nothing goes";

	SSight::sees[0] = true;
	Data().UpdateGhostedBuildings();
	EXPECT_TRUE(Ghosts(0).empty());
	ASSERT_EQ(Ghosts(1).size(), 1u);
	// The first release takes the ghost out of A's list and lowers the count from 2 to 1, while
	// the object keeps its pool slot for B.
	EXPECT_EQ(Ghosts(1)[0]->refCount, 1);
	EXPECT_EQ(ghostMemPool.NumLive(), 1u);

	SSight::sees[1] = true;
	Data().UpdateGhostedBuildings();
	EXPECT_TRUE(Ghosts(1).empty());
	EXPECT_EQ(ghostMemPool.NumLive(), 0u);
}

TEST_F(UnitDrawerGhostsTest, LiveRecordsFollowSightAndNeverOutliveTheirUnit)
{
	for (const bool ghosted : {true, false}) {
		SCOPED_TRACE(ghosted ? "ghosted buildings on" : "ghosted buildings off");
		setup.ghostedBuildings = ghosted;
		CUnit* u = Building(ghosted ? 300.0f : 400.0f, CUnit::LOS_PREVLOS, 0);
		Data().UnitLeftLos(u, 0);
		Data().UnitLeftLos(u, 0);
		EXPECT_EQ(LiveRecords(0), 1u) << "one record however often it leaves";
		Data().UnitEnteredLos(u, 0);
		EXPECT_EQ(LiveRecords(0), 0u);
		Data().UnitLeftLos(u, 0);
		Data().RenderUnitDestroyed(u);
		EXPECT_EQ(LiveRecords(0), 0u);
		EXPECT_EQ(Ghosts(0).size(), ghosted ? 1u : 0u) << "dead ghosts only with the option";
		// A's look clears the ghost of the first round. Without it the second round, with the
		// option off, would still find one ghost where it expects none.
		SSight::sees[0] = true;
		Data().UpdateGhostedBuildings();
		SSight::sees[0] = false;
	}
	// a unit that does not leave ghosts gets no record at all
	CUnit* plain = Spawn("tank", 500.0f, 300.0f, 2);
	Data().UnitLeftLos(plain, 0);
	EXPECT_EQ(LiveRecords(0), 0u);
}

TEST_F(UnitDrawerGhostsTest, ForgettingASightingLeavesTheSyncedStatusAlone)
{
	// A saw the building, which now leaves ghosts while A neither sees nor tracks it: A forgets.
	CUnit* u = Building(300.0f, CUnit::LOS_PREVLOS, CUnit::LOS_PREVLOS | CUnit::LOS_CONTRADAR);
	// The helper has already set the flag. Clearing the field directly makes the call below a real
	// change from false to true, which is the moment the drawer reviews what each ally team
	// remembers.
	u->leavesGhost = false;
	u->SetLeavesGhost(true, false);
	EXPECT_FALSE(Data().HasPrevLos(u, 0));
	EXPECT_TRUE(Data().HasPrevLos(u, 1)) << "B still tracks it";
	EXPECT_EQ(u->losStatus[0], CUnit::LOS_PREVLOS) << "target weights, radar error and Lua read this";
	// A's synced entry still says it saw the building, which in the first test was enough for a
	// ghost. None appears here, so the death follows the drawer's own memory and not losStatus
	// alone.
	Data().RenderUnitDestroyed(u);
	EXPECT_TRUE(Ghosts(0).empty());
	EXPECT_TRUE(Ghosts(1).empty()) << "B had it on radar";

	// seeing it again brings the memory back
	CUnit* v = Building(400.0f, CUnit::LOS_PREVLOS, 0);
	Data().ReviewPrevLos(v);
	EXPECT_FALSE(Data().HasPrevLos(v, 0));
	// The entry is set before the event, as the drawer is told of a sighting that already holds.
	// Sight is then taken away again, so that the last check shows the memory itself and not
	// present sight.
	SetLos(v, 0, CUnit::LOS_PREVLOS | CUnit::LOS_INLOS);
	Data().UnitEnteredLos(v, 0);
	SetLos(v, 0, CUnit::LOS_PREVLOS);
	EXPECT_TRUE(Data().HasPrevLos(v, 0));
}

TEST_F(UnitDrawerGhostsTest, StoppingToLeaveGhostsTurnsTheBuildingIntoADeadGhost)
{
	CUnit* u = Building(300.0f, CUnit::LOS_PREVLOS, 0);
	Data().UnitLeftLos(u, 0);
	// The second argument decides whether a dead ghost is left behind. The unit is still alive
	// here: no destroyed event is sent, and the ghost comes from this call alone.
	u->SetLeavesGhost(false, true);
	EXPECT_EQ(Ghosts(0).size(), 1u);
	EXPECT_EQ(LiveRecords(0), 0u);

	CUnit* v = Building(400.0f, CUnit::LOS_PREVLOS, 0);
	Data().UnitLeftLos(v, 0);
	v->SetLeavesGhost(false, false);
	// The one ghost counted here is still that of the first building.
	EXPECT_EQ(Ghosts(0).size(), 1u) << "without the dead-ghost flag only the record goes";
	EXPECT_EQ(LiveRecords(0), 0u);
}

TEST_F(UnitDrawerGhostsTest, TheGhostTransformTurnsByFacing)
{
	struct SCase {
		int facing;
		float3 x;
	};
	// Each row gives where the model's x axis points after the turn. The point (1, 0, 0) is turned
	// first and then moved, so facing 1 takes it to (10, 20, 29).
	const SCase cases[] = {{0, {1, 0, 0}}, {1, {0, 0, -1}}, {2, {-1, 0, 0}}, {3, {0, 0, 1}}};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.facing);
		const CMatrix44f m = MakeGhostWorldTransform(float3(10, 20, 30), c.facing);
		const float3 p = m * float3(1, 0, 0);
		EXPECT_NEAR(p.x, 10 + c.x.x, 1e-5f);
		EXPECT_NEAR(p.y, 20 + c.x.y, 1e-5f);
		EXPECT_NEAR(p.z, 30 + c.x.z, 1e-5f);
	}
}

TEST_F(UnitDrawerGhostsTest, ThePoolReusesTheLastFreedSlotAndAFullPoolSkipsTheGhostOnce)
{
	CUnit* a = Building(200.0f, CUnit::LOS_PREVLOS, 0);
	CUnit* b = Building(300.0f, CUnit::LOS_PREVLOS, 0);
	Data().RenderUnitDestroyed(a);
	Data().RenderUnitDestroyed(b);
	const std::vector<GhostSolidObject*> made = Ghosts(0);
	ASSERT_EQ(made.size(), 2u);
	// The first building's ghost leaves the list and its slot, which leaves the second building's
	// at index 0. The third building's ghost is then appended at index 1, where its address is
	// compared with the freed one.
	Data().RemoveDeadGhost(made[0], Data().savedData.deadGhostBuildings[0][2], 0);
	CUnit* c = Building(400.0f, CUnit::LOS_PREVLOS, 0);
	Data().RenderUnitDestroyed(c);
	ASSERT_EQ(Ghosts(0).size(), 2u);
	EXPECT_EQ(Ghosts(0)[1], made[0]) << "the freed slot comes back first";

	// fill every slot the pool may have
	ghostMemPool.SetPageLimit(ghostMemPool.NumPages());
	std::vector<void*> held;
	while (void* p = ghostMemPool.Alloc(sizeof(GhostSolidObject)))
		held.push_back(p);
	CLogCapture log;
	// Two buildings die while the pool is full. Neither gets a ghost, and the single warning shows
	// that the second failure stays quiet.
	for (float x : {500.0f, 600.0f})
		Data().RenderUnitDestroyed(Building(x, CUnit::LOS_PREVLOS, 0));
	EXPECT_EQ(Ghosts(0).size(), 2u);
	std::size_t warnings = 0;
	for (const SCapturedRecord& r : log.Records())
		warnings += (r.level == LOG_LEVEL_WARNING && r.text.find("building ghosts") != std::string::npos);
	EXPECT_EQ(warnings, 1u);
	// The slots were taken raw, with no ghost built in them, so they go back through Free. The
	// pool is global, so the slots and the page limit must be restored for the tests that follow.
	for (void* p : held)
		ghostMemPool.Free(p);
	ghostMemPool.SetPageLimit(GhostMemPool::MaxPages);
}

TEST_F(UnitDrawerGhostsTest, TheSavedStateKeepsItsShapeAndSharedGhosts)
{
	// every byte of the saved classes is a member, saved or not
	std::vector<std::string> findings;
	// The callback keeps only lines of warning level and above. Comparing them with an empty list,
	// instead of asking for emptiness, prints the offending lines when the check fails.
	EXPECT_TRUE(creg::RuntimeTest({&GhostSolidObject::creg_class, &CUnitDrawerData::LiveGhostBuilding::creg_class,
	                               &CUnitDrawerData::TempDrawUnit::creg_class, &CUnitDrawerData::SavedData::creg_class},
	                              [&](int level, const std::string& line) {
		                              if (level >= LOG_LEVEL_WARNING)
			                              findings.push_back(line);
	                              }));
	EXPECT_EQ(findings, std::vector<std::string>{});
	EXPECT_STREQ(CUnitDrawerData::SavedData::creg_class.name, "CUnitDrawerData::SavedData");

	// an empty state: six empty lists of temporary units, three empty lists per ally team
	{
		CUnitDrawerData::SavedData* loaded = LoadPackage(SavePackage(Data().savedData));
		ASSERT_NE(loaded, nullptr);
		for (const auto& lists : {loaded->tempOpaqueUnits, loaded->tempAlphaUnits})
			for (const auto& list : lists)
				EXPECT_TRUE(list.empty());
		ASSERT_EQ(loaded->deadGhostBuildings.size(), 2u);
		ASSERT_EQ(loaded->liveGhostBuildings.size(), 2u);
		for (std::size_t a = 0; a < 2; ++a)
			for (std::size_t t = 0; t < 3; ++t)
				EXPECT_TRUE(loaded->deadGhostBuildings[a][t].empty() && loaded->liveGhostBuildings[a][t].empty());
		CUnitDrawerData::SavedData::creg_class.DeleteInstance(loaded);
	}

	// a live building goes by its unit's id, and finds the unit again when mended
	{
		CUnit* hidden = Building(250.0f, 0, CUnit::LOS_PREVLOS);
		// The colour must be set before the building leaves sight, since the live record takes it
		// at that moment.
		hidden->paletteIndex = 5;
		Data().UnitLeftLos(hidden, 1);
		ASSERT_EQ(Data().savedData.liveGhostBuildings[1][2].size(), 1u);
		// The package carries no unit pointer, so the ids must be written into the records before
		// saving. MendSavedData later looks the units up by them.
		NameSavedUnits(Data().savedData);
		CUnitDrawerData::SavedData* loaded = LoadPackage(SavePackage(Data().savedData));
		ASSERT_NE(loaded, nullptr);
		ASSERT_EQ(loaded->liveGhostBuildings[1][2].size(), 1u);
		const CUnitDrawerData::LiveGhostBuilding& g = loaded->liveGhostBuildings[1][2][0];
		EXPECT_EQ(g.unit, nullptr) << "no pointer into the game's package";
		EXPECT_EQ(g.paletteIndex, 5) << "the colours it left with";
		EXPECT_EQ(g.team, hidden->team);
		MendSavedData(*loaded, 2);
		ASSERT_EQ(loaded->liveGhostBuildings[1][2].size(), 1u);
		// The record is fetched anew because mending may rebuild the list, after which the
		// reference taken above could no longer be relied on.
		EXPECT_EQ(loaded->liveGhostBuildings[1][2][0].unit, hidden);
		CUnitDrawerData::SavedData::creg_class.DeleteInstance(loaded);
		// The record goes so that the package saved next holds the shared dead ghost without a
		// live building beside it.
		Data().savedData.liveGhostBuildings[1][2].clear();
	}

	// a ghost both ally teams hold is one object, and a float goes by its bit pattern
	Data().RenderUnitDestroyed(Building(300.0f, CUnit::LOS_PREVLOS, CUnit::LOS_PREVLOS));
	GhostSolidObject* ghost = Ghosts(0).at(0);
	ghost->radius = 1.0f;
	const std::string bytes = SavePackage(Data().savedData);
	// 1.0f has the bits 0x3F800000. Written seven bits at a time, lowest first, with the top bit
	// marking that more follow, that is 80 80 80 FC 03. No byte is zero, so a plain string literal
	// can be searched for.
	EXPECT_NE(bytes.find("\x80\x80\x80\xFC\x03"), std::string::npos);
	const std::size_t liveBefore = ghostMemPool.NumLive();
	CUnitDrawerData::SavedData* loaded = LoadPackage(bytes);
	ASSERT_NE(loaded, nullptr);
	GhostSolidObject* a = loaded->deadGhostBuildings[0][2].at(0);
	EXPECT_EQ(a, loaded->deadGhostBuildings[1][2].at(0));
	EXPECT_NE(a, ghost);
	EXPECT_EQ(a->refCount, 2);
	EXPECT_EQ(a->radius, 1.0f);
	EXPECT_EQ(a->pos, ghost->pos);
	EXPECT_EQ(a->modelName, ghost->modelName);
	EXPECT_EQ(a->currentIconIndex, icon::iconHandler.GetDefaultIconIdx()) << "not the first icon defined";
	EXPECT_NE(a->worldTransformAlloc.GetOffset(), ScopedTransformMemAlloc::InvalidPosition);
	// One more live slot, not two, confirms that both lists were given the same loaded object.
	EXPECT_EQ(ghostMemPool.NumLive(), liveBefore + 1);
	// The ghosts are let go while the lists that name them still exist; deleting the state comes
	// after.
	ReleaseSavedData(*loaded);
	CUnitDrawerData::SavedData::creg_class.DeleteInstance(loaded);
	EXPECT_EQ(ghostMemPool.NumLive(), liveBefore);
}

TEST_F(UnitDrawerGhostsTest, ALoadedStateIsMendedToTheGame)
{
	CUnitDrawerData::SavedData saved;
	auto* shared = ghostMemPool.New<GhostSolidObject>();
	auto* stray = ghostMemPool.New<GhostSolidObject>();
	ASSERT_TRUE(shared != nullptr && stray != nullptr);
	// The count is wrong on purpose, as only two lists hold this ghost. Mending must count the
	// holders afresh: the third ally team is cut off, which leaves one.
	shared->refCount = 7;
	stray->refCount = 1;
	saved.deadGhostBuildings.resize(3);
	saved.liveGhostBuildings.resize(3);
	saved.deadGhostBuildings[0][1] = {shared, nullptr};
	saved.deadGhostBuildings[2][0] = {shared, stray};
	saved.liveGhostBuildings[1][0] = {CUnitDrawerData::LiveGhostBuilding{}};
	// the drawer's package names units by id: the live ones are found again
	const CUnit* kept = Building(300.0f, CUnit::LOS_PREVLOS, 0);
	// Only the first id names a unit. The next two lie just outside the valid range on either
	// side, and the last is in range but belongs to no unit, as only one was spawned.
	for (const int id : {kept->id, -1, unitHandler->MaxUnits(), kept->id + 1}) {
		CUnitDrawerData::LiveGhostBuilding byId;
		byId.unitId = id;
		saved.liveGhostBuildings[0][2].push_back(byId);
	}
	const std::size_t live = ghostMemPool.NumLive();

	MendSavedData(saved, 2);
	ASSERT_EQ(saved.deadGhostBuildings.size(), 2u);
	EXPECT_EQ(saved.deadGhostBuildings[0][1], std::vector<GhostSolidObject*>{shared});
	EXPECT_EQ(shared->refCount, 1) << "the holders that are left";
	// The count was taken with both ghosts alive: the stray goes with the third ally team here,
	// and the shared one follows on release, which makes the final count two lower.
	EXPECT_EQ(ghostMemPool.NumLive(), live - 1) << "held only by an ally team the game lacks";
	EXPECT_TRUE(saved.liveGhostBuildings[1][0].empty()) << "a record without its unit";
	ASSERT_EQ(saved.liveGhostBuildings[0][2].size(), 1u) << "ids out of range or of no unit go";
	EXPECT_EQ(saved.liveGhostBuildings[0][2][0].unit, kept);
	ReleaseSavedData(saved);
	EXPECT_EQ(ghostMemPool.NumLive(), live - 2);
}

TEST_F(UnitDrawerGhostsTest, TheDecalsHearOfEachGhostOnceWhenMadeAndWhenItsLastHolderLetsGo)
{
	auto recorder = std::make_unique<CGhostDecalRecorder>();
	// The plain pointer is taken before ownership moves into groundDecals, and it stays valid only
	// until the former drawer is put back at the end, which destroys the recorder.
	CGhostDecalRecorder* decals = recorder.get();
	std::unique_ptr<IGroundDecalDrawer> saved = std::exchange(groundDecals, std::move(recorder));

	// both ally teams hold the one ghost: the plate goes to it once
	CUnit* shared = Building(200.0f, CUnit::LOS_PREVLOS, CUnit::LOS_PREVLOS);
	Data().RenderUnitDestroyed(shared);
	ASSERT_EQ(Ghosts(0).size(), 1u);
	GhostSolidObject* ghost = Ghosts(0)[0];
	ASSERT_EQ(decals->created.size(), 1u);
	EXPECT_EQ(decals->created[0].first, shared);
	EXPECT_EQ(decals->created[0].second, ghost);

	// a building nobody saw leaves no ghost and tells the decals nothing
	Data().RenderUnitDestroyed(Building(400.0f, 0, 0));
	EXPECT_EQ(decals->created.size(), 1u);

	SSight::sees[0] = true;
	Data().UpdateGhostedBuildings();
	EXPECT_TRUE(decals->destroyed.empty()) << "ally team 1 still holds it";
	SSight::sees[1] = true;
	Data().UpdateGhostedBuildings();
	ASSERT_EQ(decals->destroyed.size(), 1u);
	EXPECT_EQ(decals->destroyed[0], ghost);

	groundDecals = std::move(saved);
}
