// Paths and node cost overlays from Lua, against a path manager that records
// what it is asked: requests by move index or name, waypoints until the end,
// a collected path deleted once, overlay slots that grow, refuse and free,
// the active array switched off before it is freed, and one list per kind of
// caller so that an unsynced reload leaves the synced array alone.
#include "LuaSynced/LuaPathFinder.h"
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/Path/IPathManager.h"
#include "System/Exceptions.h"
#include "System/creg/Serializer.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

/// A saved game's root holding the synced overlays, as the game's package does.
struct SOverlaySaveRoot {
	CR_DECLARE_STRUCT(SOverlaySaveRoot)
	void Serialize(creg::ISerializer* s) { LuaPathFinder::SerializeSyncedOverlays(s); }
};
CR_BIND(SOverlaySaveRoot)
CR_REG_METADATA(SOverlaySaveRoot, (CR_SERIALIZER(Serialize)))

namespace {
// Plays the path manager for the tests: it does no search, but keeps every request and deletion
// and answers with the goal it was given.
class CRecordingPathManager : public IPathManager {
public:
	unsigned int RequestPath(CSolidObject*, const MoveDef* md, float3, float3 goal, float radius, bool synced,
	                         bool immediate) override
	{
		requests.push_back({md, goal, radius, synced, immediate});
		paths[nextID] = goal;
		// Ids rise from 7, so the tests can name their paths: the first request is 7, the second
		// 8.
		return nextID++;
	}
	float3 NextWayPoint(const CSolidObject*, unsigned int id, unsigned int, float3, float, bool) override
	{
		const auto it = paths.find(id);
		// The first question about a path gets its goal, later ones the (-1, -1, -1) that ends the
		// walk. The unknown id is tested first, so asking about one leaves no entry in answered.
		if (it == paths.end() || answered[id]++ > 0)
			return {-1.0f, -1.0f, -1.0f};
		return it->second;
	}
	void GetPathWayPoints(unsigned int id, std::vector<float3>& points, std::vector<int>& starts) const override
	{
		if (paths.count(id) == 0)
			return;
		points = {{1.0f, 2.0f, 3.0f}, paths.at(id)};
		// Starts count from zero here; Lua must show them counted from one, so 0 and 1 become 1
		// and 2.
		starts = {0, 1, 1};
	}
	// Repeated ids are kept, so a path deleted twice would be counted twice.
	void DeletePath(unsigned int id, bool) override { deleted.push_back(id); }
	bool SetNodeExtraCosts(const float* costs, unsigned int sizeX, unsigned int sizeZ, bool synced) override
	{
		// Only the pointer is kept, not the costs. The owner therefore has to pass null before it
		// frees the array, which several tests check. The flag is the index: 0 for unsynced, 1 for
		// synced.
		active[synced] = costs;
		activeSizeX[synced] = sizeX;
		(void)sizeZ;
		return true;
	}
	const float* GetNodeExtraCosts(bool synced) const override { return active[synced]; }
	float GetNodeExtraCost(unsigned int x, unsigned int z, bool synced) const override
	{
		const float* a = active[synced];
		// Costs lie row by row: in a 4 by 4 array, node (3, 3) is 3 * 4 + 3 = 15. With no array in
		// force every node costs 0.
		return (a != nullptr) ? a[z * activeSizeX[synced] + x] : 0.0f;
	}

	struct SRequest {
		const MoveDef* md;
		float3 goal;
		float radius;
		bool synced;
		bool immediate;
	};
	std::vector<SRequest> requests;
	std::map<unsigned int, float3> paths;
	std::map<unsigned int, int> answered;
	std::vector<unsigned int> deleted;
	const float* active[2] = {nullptr, nullptr};
	unsigned int activeSizeX[2] = {0, 0};
	unsigned int nextID = 7;
};
} // namespace

class CLuaPathFinderTest : public CLuaUnitApiTest {
protected:
	void SetUp() override
	{
		CLuaUnitApiTest::SetUp();
		pathManager = &paths;
		// A fresh read table: the overlays of earlier tests are gone.
		NewHandle();
	}
	void TearDown() override
	{
		// Closing the state collects the paths it still holds, and those deletions must reach this
		// recorder. So the state goes first, and only then is the global turned away from a member
		// that is about to be destroyed.
		handle.reset();
		pathManager = &nullPathManager;
		CLuaUnitApiTest::TearDown();
	}

	CRecordingPathManager paths;
};

TEST_F(CLuaPathFinderTest, PathsAreRequestedWalkedAndDeletedOnce)
{
	// The cases share one state and build on each other: p is a global made by the first and used
	// by the next ones. An unknown move name returns nothing, whereas an index out of range raises
	// an error. Writing a field on the path object has no effect, and its methods stay reachable.
	const std::pair<const char*, const char*> cases[] = {
	    {"p = Tarnel.RequestPath(0, 1, 2, 3, 40, 5, 60) return type(p)", "userdata"},
	    {"return p:Next(1, 2, 3)", "40\t5\t60"},
	    {"return p:Next()", ""},
	    {"local pts, starts = p:GetPathWayPoints() return #pts, pts[2][3], starts[1], starts[3]", "2\t60\t1\t2"},
	    {"p.foo = 1 return p.foo, p.Next ~= nil", "nil\ttrue"},
	    {"return Tarnel.RequestPath('tank2', 1, 2, 3, 4, 5, 6, 30) ~= nil", "true"},
	    {"return Tarnel.RequestPath('nothing', 1, 2, 3, 4, 5, 6)", ""},
	    {"return Tarnel.RequestPath(1, 1, 2, 3, 4, 5, 6)", "error: Invalid moveID passed to RequestPath"},
	    {"return Tarnel.RequestPath(-1, 1, 2, 3, 4, 5, 6)", "error: Invalid moveID passed to RequestPath"},
	    {"return Tarnel.RequestPath(0, 1, 2, 3, 4, 5, 6, 0/0)",
	     "error: bad argument #8 to 'RequestPath' (number expected, got +-NaN (check your code for div0))"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	// Only the two good calls got through; the refused ones never reached the manager.
	ASSERT_EQ(paths.requests.size(), 2u);
	// The first request gave no radius, and 8 is what is used then.
	EXPECT_EQ(paths.requests[0].radius, 8.0f);
	EXPECT_TRUE(paths.requests[0].synced && paths.requests[0].immediate);
	EXPECT_EQ(paths.requests[1].radius, 30.0f);

	// The second collection gives a repeated deletion its chance to show.
	Run("p = nil collectgarbage() collectgarbage()");
	EXPECT_EQ(std::count(paths.deleted.begin(), paths.deleted.end(), 7u), 1) << "collected once, deleted once";
	handle.reset();
	EXPECT_EQ(std::count(paths.deleted.begin(), paths.deleted.end(), 7u), 1);
	EXPECT_EQ(std::count(paths.deleted.begin(), paths.deleted.end(), 8u), 1) << "closing the state collects the rest";
}

TEST_F(CLuaPathFinderTest, OverlaySlotsGrowRefuseAndFree)
{
	// Slots count from 0, and asking for slot 9 lengthens the list. Each side of an array must be
	// positive, since -4 times -4 would pass as 16, and 65536 by 65536 is 2^32, which no longer
	// fits in 32 bits. Node indices also count from 0, so 15 is the last of 16, although Lua sees
	// it as c[16]. Slot 3 lies inside the list but holds no array, so it cannot be switched on.
	const std::pair<const char*, const char*> cases[] = {
	    {"return Tarnel.InitPathNodeCostsArray(0, 4, 4)", "true"},
	    {"return Tarnel.InitPathNodeCostsArray(0, 4, 4)", "false"},
	    {"return Tarnel.InitPathNodeCostsArray(9, 4, 4)", "true"},
	    {"return Tarnel.InitPathNodeCostsArray(1, 0, 4)", "false"},
	    {"return Tarnel.InitPathNodeCostsArray(1, -4, -4)", "false"},
	    {"return Tarnel.InitPathNodeCostsArray(1, 65536, 65536)", "false"},
	    {"return Tarnel.InitPathNodeCostsArray(1024, 4, 4)", "false"},
	    {"return Tarnel.InitPathNodeCostsArray(-1, 4, 4)", "false"},
	    {"local c = Tarnel.GetPathNodeCosts(0) return #c, c[16]", "16\t0"},
	    {"return Tarnel.SetPathNodeCost(0, 16, 1), Tarnel.SetPathNodeCost(0, 15, 1), Tarnel.SetPathNodeCost(0, -1, 1)",
	     "false\ttrue\tfalse"},
	    {"return Tarnel.SetPathNodeCosts(3), Tarnel.GetPathNodeCosts(3)", "false\tfalse"},
	    {"return Tarnel.GetPathNodeCost(3, 3)", "0"},
	    {"return Tarnel.SetPathNodeCosts(0), Tarnel.GetPathNodeCost(3, 3)", "true\t1"},
	    {"return Tarnel.FreePathNodeCostsArray(5), Tarnel.FreePathNodeCostsArray(0), Tarnel.GetPathNodeCost(3, 3)",
	     "false\ttrue\t0"},
	    {"return Tarnel.GetPathNodeCosts(0), Tarnel.InitPathNodeCostsArray(0, 2, 2)", "false\ttrue"},
	};
	// The order matters: the cost of 1 set at index 15 shows at node (3, 3) only once slot 0 is in
	// force, and reads 0 again after the slot is freed. The freed slot then takes an array of
	// another size.
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	EXPECT_EQ(paths.active[1], nullptr) << "the freed array was switched off before it was freed";
}

TEST_F(CLuaPathFinderTest, AReloadEmptiesOnlyItsOwnKindOfList)
{
	ASSERT_EQ(Run("return Tarnel.InitPathNodeCostsArray(0, 4, 4), Tarnel.SetPathNodeCosts(0)"), "true\ttrue");
	const float* synced = paths.active[1];
	ASSERT_NE(synced, nullptr);

	// An unsynced environment installing its read table.
	lua_State* L = handle->State();
	// The flag in the context decides whose list PushEntries empties, so the same state can play
	// both kinds of caller.
	handle->Context().synced = false;
	lua_newtable(L);
	LuaPathFinder::PushEntries(L);
	lua_pop(L, 1);
	EXPECT_EQ(paths.active[1], synced) << "the synced array stays in force";
	// Back to synced before the next script, which would otherwise look in the unsynced list.
	handle->Context().synced = true;
	EXPECT_EQ(Run("return #Tarnel.GetPathNodeCosts(0)"), "16");

	lua_newtable(L);
	LuaPathFinder::PushEntries(L);
	lua_pop(L, 1);
	EXPECT_EQ(paths.active[1], nullptr) << "a synced reload switches the array off before freeing it";
	EXPECT_EQ(Run("return Tarnel.GetPathNodeCosts(0)"), "false");
}

TEST_F(CLuaPathFinderTest, ASavedGameKeepsTheSyncedArraysAndTheOneInForce)
{
	// Slot 6 is 3 wide, so index 4 is node (1, 1), as 1 * 3 + 1 = 4. Slots 1 to 5 stay empty, and
	// the loaded list must keep that gap.
	ASSERT_EQ(Run("return Tarnel.InitPathNodeCostsArray(0, 4, 4), Tarnel.InitPathNodeCostsArray(6, 3, 2),"
	              " Tarnel.SetPathNodeCost(6, 4, 2.5), Tarnel.SetPathNodeCosts(6)"),
	          "true\ttrue\ttrue\ttrue");
	std::stringstream saved;
	SOverlaySaveRoot root;
	creg::COutputStreamSerializer().SavePackage(&saved, &root, &SOverlaySaveRoot::creg_class);

	const auto load = [](const std::string& bytes) {
		std::stringstream stream(bytes);
		void* loaded = nullptr;
		creg::Class* loadedClass = nullptr;
		creg::CInputStreamSerializer().LoadPackage(&stream, loaded, loadedClass, &SOverlaySaveRoot::creg_class);
		// The loaded root can go at once, because the arrays were read into the path finder's list
		// and not into the root.
		loadedClass->DeleteInstance(loaded);
	};
	// The loading game's rules start with an empty list, as a new environment does.
	lua_State* L = handle->State();
	lua_newtable(L);
	LuaPathFinder::PushEntries(L);
	lua_pop(L, 1);
	// With the array known to be off, whatever is in force after loading must come from the saved
	// game.
	ASSERT_EQ(paths.active[1], nullptr);
	load(saved.str());
	EXPECT_NE(paths.active[1], nullptr) << "the array in force is in force again";
	// A width of 3 shows that slot 6 is in force and not slot 0, which is 4 wide.
	EXPECT_EQ(paths.activeSizeX[1], 3u);
	EXPECT_EQ(Run("return Tarnel.GetPathNodeCost(1, 1), #Tarnel.GetPathNodeCosts(0), #Tarnel.GetPathNodeCosts(6),"
	              " Tarnel.GetPathNodeCosts(1)"),
	          "2.5\t16\t6\tfalse");
	EXPECT_EQ(Run("return Tarnel.FreePathNodeCostsArray(6)"), "true");
	EXPECT_EQ(paths.active[1], nullptr) << "the loaded array is the list's own: freeing it switches it off";
}

TEST_F(CLuaPathFinderTest, AGroundUnitsEstimatedPath)
{
	CUnit* worker = Spawn("worker", 300.0f, 300.0f, 0);
	CUnit* post = Spawn("post", 400.0f, 300.0f, 0);
	Name("W", worker);
	Name("B", post);
	auto* mt = dynamic_cast<CGroundMoveType*>(worker->moveType);
	ASSERT_NE(mt, nullptr);
	const unsigned saved = mt->pathID;
	// The path is planted in the recorder directly, without a request. Its second point is this
	// goal, so pts[2][1] is 7.
	paths.paths[99] = float3(7.0f, 8.0f, 9.0f);
	mt->pathID = 99;
	EXPECT_EQ(Run("local pts, starts = Tarnel.GetUnitEstimatedPath(W) return #pts, pts[2][1], #starts"), "2\t7\t3");
	// Id 0 means the unit has no path at present, and the call then returns nothing.
	mt->pathID = 0;
	EXPECT_EQ(Run("return Tarnel.GetUnitEstimatedPath(W)"), "");
	EXPECT_EQ(Run("return Tarnel.GetUnitEstimatedPath(B)"), "") << "no ground move type, no path";
	// The unit gets its own id back, so the planted one is gone before the fixture is torn down.
	mt->pathID = saved;
}
