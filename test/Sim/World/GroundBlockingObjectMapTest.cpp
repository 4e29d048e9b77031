/*
 * Checks the map that records which solid objects stand on each ground square, together with the
 * yard flags and path manager notices that go with adding and removing them. The fixture sets up a
 * 32 x 32 map, points the global pathManager at a recorder and keeps the test objects alive while
 * the map holds pointers to them. Most cases add or remove an object and then look at single
 * cells, the status flags or the recorded changes. The last two tests stand outside the fixture
 * and set the map size themselves.
 */
#include "Sim/World/GroundBlockingObjectMap.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "Sim/World/YardmapStatusEffectsMap.h"
#include "TestOracle.h"
#include "TestProcess.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <filesystem>
#include <random>
#include <string>

namespace {
// Only the address of an instance is used, to give an object a moveDef that is not null and so
// make it mobile. It has no members, so nothing may read through that pointer.
struct SMoveDefStandIn {};

// A solid object with an optional yardmap, row after row of footprint.x states.
class CBlockTestObject : public sim_world_test::CPlainSolidObject {
public:
	// Null means that the object has no yard and fills its whole footprint. The pointer is into
	// yard, so it does not survive a change of that vector's size.
	const uint8_t* GetBlockMap() const override { return yard.empty() ? nullptr : yard.data(); }
	std::vector<uint8_t> yard;
};

class CTerrainChangeRecorder : public IPathManager {
public:
	// The upper bounds are exclusive: an object on squares 9 and 10 is reported as 9 to 11.
	struct Change {
		unsigned x1, z1, x2, z2, type;
		bool operator==(const Change&) const = default;
	};
	void TerrainChange(unsigned x1, unsigned z1, unsigned x2, unsigned z2, unsigned type) override
	{
		changes.push_back({x1, z1, x2, z2, type});
	}
	std::vector<Change> changes;
};

class GroundBlockingObjectMapTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The map size must be set first, because the status flags are sized from it.
		sim_world_test::SetMapSize(32, 32);
		map.Init(32 * 32);
		yardmapStatusEffectsMap.InitNewYardmapStatusEffectsMap();
		pathManager = &recorder;
	}
	void TearDown() override
	{
		// The recorder is a member and dies with the fixture, so the global pointer must not be
		// left on it.
		pathManager = &nullPathManager;
		map.Kill();
	}

	// A building centred on square (sx, sz) with the given footprint and yardmap letters' states.
	CBlockTestObject* MakeObject(int sx, int sz, int xsize, int zsize, std::vector<uint8_t> yard = {},
	                             bool mobile = false)
	{
		// The map keeps raw pointers to these objects. A deque leaves existing elements in place
		// when it grows at the end, where a vector could move them.
		CBlockTestObject& o = objects.emplace_back();
		// This is the middle of square (sx, sz). An even size reaches one square further to the
		// low side: size 2 on square 10 covers 9 and 10, and size 3 covers 9 to 11.
		o.pos = float3(sx * 8.0f + 4.0f, 0.0f, sz * 8.0f + 4.0f);
		o.xsize = o.footprint.x = xsize;
		o.zsize = o.footprint.y = zsize;
		o.yard = std::move(yard);
		if (mobile)
			o.moveDef = reinterpret_cast<const MoveDef*>(&moveDefStandIn);
		return &o;
	}
	// The row length of 32 must match the map size given in SetUp.
	static unsigned Idx(int x, int z) { return x + z * 32; }

	CGroundBlockingObjectMap map;
	CTerrainChangeRecorder recorder;
	std::deque<CBlockTestObject> objects;
	SMoveDefStandIn moveDefStandIn;
};

TEST_F(GroundBlockingObjectMapTest, NinthObjectOverflowsAndAnyRemovalRefillsTheInlineSlots)
{
	for (int removed = 0; removed < 9; ++removed) {
		SCOPED_TRACE(removed);
		// The map is emptied before the objects are destroyed, as its cells still point to them
		// from the round before.
		map.Kill();
		objects.clear();
		std::vector<CSolidObject*> nine;
		for (int i = 0; i < 9; ++i) {
			nine.push_back(MakeObject(5, 5, 1, 1, {}, true));
			map.AddGroundBlockingObject(nine.back());
		}
		const auto& cell = map.GetCell(Idx(5, 5));
		// A cell holds eight objects inline and the ninth goes to an overflow list. An index of 0
		// means that the cell has no such list.
		ASSERT_EQ(cell.numObjs, 8u);
		ASSERT_NE(cell.vecIndx, 0u);
		EXPECT_EQ(map.GetOverflowLists()[cell.vecIndx], std::vector<CSolidObject*>({nine[8]}));

		map.RemoveGroundBlockingObject(nine[removed]);
		// Removing one of the first eight moves the ninth into the inline slots, and removing the
		// ninth just empties the list. Either way eight remain inline and the list is given back.
		// The cell is a reference, so it shows the new state.
		EXPECT_EQ(cell.numObjs, 8u);
		EXPECT_EQ(cell.vecIndx, 0u);
		EXPECT_EQ(map.GetFreeOverflowIndices().size(), 1u) << "the list index is free for reuse";
		for (int i = 0; i < 9; ++i)
			EXPECT_EQ(map.CellHasObject(Idx(5, 5), nine[i]), i != removed);
		EXPECT_EQ(nine[removed]->physicalState & CSolidObject::PHYS_BLOCKING, 0u);
	}
}

TEST_F(GroundBlockingObjectMapTest, CellPrimitivesRefuseDuplicatesAndAbsentObjects)
{
	CBlockTestObject* a = MakeObject(1, 1, 1, 1);
	CBlockTestObject* b = MakeObject(1, 1, 1, 1);
	EXPECT_TRUE(map.CellInsertUnique(Idx(1, 1), a));
	EXPECT_FALSE(map.CellInsertUnique(Idx(1, 1), a));
	EXPECT_FALSE(map.CellErase(Idx(1, 1), b));
	// The form with a third argument answers whether anything other than that object is there; the
	// form without one returns the object itself.
	EXPECT_FALSE(map.GroundBlocked(1, 1, a)) << "the only object is ignored";
	EXPECT_TRUE(map.CellInsertUnique(Idx(1, 1), b));
	EXPECT_TRUE(map.GroundBlocked(1, 1, a));
	EXPECT_EQ(map.GroundBlocked(1, 1), a);
	EXPECT_EQ(map.GroundBlocked(float3(12, 0, 12)), a);
	// Coordinates must be checked before they become an index: (-1, 1) would give 31, the end of
	// row 0, and (32, 0) would give 32, the start of row 1. Both are real cells.
	EXPECT_EQ(map.GroundBlocked(-1, 1), nullptr);
	EXPECT_EQ(map.GroundBlocked(32, 0), nullptr);
	EXPECT_FALSE(map.GroundBlocked(0, 32, nullptr));
}

// Blocking queries skip a square whose occupancy bit is clear, so a bit cleared while the
// square still holds an object (an overflow list, a refilled inline slot, a neighbour in the
// same 64-bit word) would let units walk through it.
TEST_F(GroundBlockingObjectMapTest, OccupancyBitsFollowTheCellsThroughInsertsErasesAndKill)
{
	for (int i = 0; i < 12; ++i)
		MakeObject(0, 0, 1, 1);
	// Neighbouring cells in one word, the last cell of a word and the first of the next.
	const std::array<unsigned, 4> cells = {Idx(3, 0), Idx(4, 0), Idx(31, 1), Idx(0, 2)};
	const auto expectBitsMatchCells = [&](const char* when) {
		// All 1024 cells are compared and not just the four in use, so a bit changed in the wrong
		// place is noticed too.
		for (unsigned idx = 0; idx < 32 * 32; ++idx)
			ASSERT_EQ(map.CellOccupied(idx), map.GetCell(idx).numObjs != 0) << when << " cell " << idx;
	};
	// The fixed seed gives the same sequence on each run. With 12 objects over four cells a cell
	// can pass eight, which brings the overflow lists into play.
	std::mt19937 rng(3);
	for (int step = 0; step < 600; ++step) {
		const unsigned idx = cells[rng() % cells.size()];
		CSolidObject* o = &objects[rng() % objects.size()];
		if (rng() % 2 == 0)
			map.CellInsertUnique(idx, o);
		else
			map.CellErase(idx, o);
		expectBitsMatchCells("after a step");
	}
	// The cells can still hold objects at this point, so a second Init has to clear cells and bits
	// together.
	map.Init(32 * 32);
	expectBitsMatchCells("after a second Init");
	map.Kill();
	expectBitsMatchCells("after Kill");
	EXPECT_TRUE(map.CellInsertUnique(Idx(31, 1), &objects[0]));
	EXPECT_TRUE(map.CellOccupied(Idx(31, 1)));
}

TEST_F(GroundBlockingObjectMapTest, ExitAndNoBuildSquaresSetFlagsButStayOutOfCells)
{
	// One row of three squares: "e", "u", "o".
	CBlockTestObject* b = MakeObject(10, 10, 3, 1, {64, 16, 167});
	map.AddGroundBlockingObject(b);
	ASSERT_EQ(b->mapPos, int2(9, 10));
	// Only the third square enters a cell. The first two leave their mark in the status flags
	// alone, as 3 and 2.
	EXPECT_FALSE(map.CellHasObject(Idx(9, 10), b));
	EXPECT_FALSE(map.CellHasObject(Idx(10, 10), b));
	EXPECT_TRUE(map.CellHasObject(Idx(11, 10), b));
	EXPECT_EQ(yardmapStatusEffectsMap.At(9, 10), 3);
	EXPECT_EQ(yardmapStatusEffectsMap.At(10, 10), 2);
	EXPECT_EQ(yardmapStatusEffectsMap.At(11, 10), 0);
	EXPECT_TRUE(yardmapStatusEffectsMap.HasExitOnly());

	map.RemoveGroundBlockingObject(b);
	EXPECT_FALSE(map.CellHasObject(Idx(11, 10), b));
	EXPECT_EQ(yardmapStatusEffectsMap.At(9, 10), 0);
	EXPECT_EQ(yardmapStatusEffectsMap.At(10, 10), 0);
	EXPECT_FALSE(yardmapStatusEffectsMap.HasExitOnly()) << "path searches would keep testing footprints";

	// two yards over the same exit square set it once
	CBlockTestObject* c = MakeObject(10, 10, 3, 1, {64, 16, 167});
	CBlockTestObject* d = MakeObject(10, 10, 3, 1, {64, 16, 167});
	map.AddGroundBlockingObject(c);
	map.AddGroundBlockingObject(d);
	EXPECT_TRUE(yardmapStatusEffectsMap.HasExitOnly());
	map.RemoveGroundBlockingObject(c);
	map.RemoveGroundBlockingObject(d);
	EXPECT_FALSE(yardmapStatusEffectsMap.HasExitOnly());
}

TEST_F(GroundBlockingObjectMapTest, StatusFlagsOfAMapNeverSetUpAreNoneAndTakeNoWrites)
{
	const struct {
		int mapSquares;
		const char* why;
	} cases[] = {{0, "never set up"}, {16, "set up for a smaller map"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		sim_world_test::SetMapSize(c.mapSquares, c.mapSquares);
		yardmapStatusEffectsMap.InitNewYardmapStatusEffectsMap();
		// The flags keep the size they were set up with while the map grows to 32. The object then
		// covers squares 29 to 31 of row 30, outside the flags in both cases, so writes must be
		// dropped and reads give 0.
		sim_world_test::SetMapSize(32, 32);
		CBlockTestObject* b = MakeObject(30, 30, 3, 1, {64, 16, 167});
		map.AddGroundBlockingObject(b);
		EXPECT_EQ(yardmapStatusEffectsMap.At(29, 30), 0);
		EXPECT_FALSE(yardmapStatusEffectsMap.AreAllFlagsSet(30, 30, YardmapStatusEffectsMap::STATUS_BUILD_BLOCKED));
		map.RemoveGroundBlockingObject(b);
	}
}

TEST_F(GroundBlockingObjectMapTest, OpeningAndClosingAYardSwapsItsSquares)
{
	// "c" then "o".
	CBlockTestObject* b = MakeObject(10, 10, 2, 1, {4, 167});
	map.AddGroundBlockingObject(b);
	const int x0 = b->mapPos.x;
	EXPECT_TRUE(map.CellHasObject(Idx(x0, 10), b));
	EXPECT_TRUE(map.CellHasObject(Idx(x0 + 1, 10), b));

	// The first square blocks only while the yard is closed, so opening takes it out of its cell;
	// the second blocks in both states.
	map.OpenBlockingYard(b);
	EXPECT_TRUE(b->yardOpen);
	EXPECT_FALSE(map.CellHasObject(Idx(x0, 10), b));
	EXPECT_TRUE(map.CellHasObject(Idx(x0 + 1, 10), b));

	CBlockTestObject* visitor = MakeObject(10, 10, 1, 1, {}, true);
	// The visitor is put straight into the cell, so it occupies square x0 = 9 although its own
	// position is on square 10.
	map.CellInsertUnique(Idx(x0, 10), visitor);
	// The open mask looks at the second square, which holds only the yard's owner. The closed mask
	// includes the first, where the visitor is in the way.
	EXPECT_TRUE(map.CheckYard(b, CGroundBlockingObjectMap::MaskYardOpen)) << "only the c square is occupied";
	EXPECT_FALSE(map.CheckYard(b, CGroundBlockingObjectMap::MaskYardClosed));
	map.CellErase(Idx(x0, 10), visitor);

	map.CloseBlockingYard(b);
	EXPECT_FALSE(b->yardOpen);
	EXPECT_TRUE(map.CellHasObject(Idx(x0, 10), b));
	EXPECT_TRUE(map.CellHasObject(Idx(x0 + 1, 10), b));
}

TEST_F(GroundBlockingObjectMapTest, ImmobileChangesReachThePathManager)
{
	using C = CTerrainChangeRecorder::Change;
	CBlockTestObject* unit = MakeObject(3, 3, 2, 2, {}, true);
	map.AddGroundBlockingObject(unit);
	map.RemoveGroundBlockingObject(unit);
	EXPECT_TRUE(recorder.changes.empty()) << "mobile objects send nothing";

	CBlockTestObject* plain = MakeObject(10, 10, 2, 2);
	map.AddGroundBlockingObject(plain);
	CBlockTestObject* yard = MakeObject(20, 20, 2, 2, {167, 167, 167, 167});
	map.AddGroundBlockingObject(yard);
	map.RemoveGroundBlockingObject(plain);
	// The last number tells the kind of change: 3 for adding an object without a yard, 4 for
	// adding one with a yard, 5 for removing the plain one. The mobile unit adds no entry.
	EXPECT_EQ(recorder.changes, std::vector<C>({{9, 9, 11, 11, 3}, {19, 19, 21, 21, 4}, {9, 9, 11, 11, 5}}));
}

TEST_F(GroundBlockingObjectMapTest, FootprintWiderThanTheMapIsClipped)
{
	CBlockTestObject* wide = MakeObject(16, 4, 40, 2);
	map.AddGroundBlockingObject(wide);
	EXPECT_EQ(wide->mapPos, int2(0, 3));
	for (int x = 0; x < 32; ++x)
		EXPECT_TRUE(map.CellHasObject(Idx(x, 3), wide)) << x;
	// The object covers rows 3 and 4. Without clipping, columns 32 to 39 of row 4 would land in
	// cells 0 to 7 of row 5.
	EXPECT_FALSE(map.CellHasObject(Idx(0, 5), wide)) << "nothing spills into the next rows";
	EXPECT_EQ(recorder.changes.back().x2, 32u);
	map.RemoveGroundBlockingObject(wide);
	// 666 is the checksum of an empty map, so removal has cleared everything that was added.
	EXPECT_EQ(map.CalcChecksum(), 666u);
}

TEST_F(GroundBlockingObjectMapTest, ChecksumMatchesTheHashLibrary)
{
	EXPECT_EQ(map.CalcChecksum(), 666u) << "empty map";
	TARNEL_REQUIRE_ORACLES("python3");

	map.AddGroundBlockingObject(MakeObject(0, 0, 1, 1));
	// Size 2 on square 7 covers 6 and 7, which in row 3 are cells 3 * 32 + 6 = 102 and 103. The
	// checksum hashes each occupied cell's index with the previous result as the seed, so the
	// order of the cells matters.
	map.AddGroundBlockingObject(MakeObject(7, 3, 2, 1));
	map.AddGroundBlockingObject(MakeObject(31, 31, 1, 1));
	// Cells 0, 3*32+6, 3*32+7 and 1023, ascending.
	const std::string script = "import xxhash\nc = 666\n"
	                           "for j in (0, 102, 103, 1023):\n"
	                           "    c = xxhash.xxh3_64_intdigest(j.to_bytes(4, 'little'), seed=c) & 0xffffffff\n"
	                           "print(c)\n";
	// Debian's python3 carries the xxhash module; one first on PATH may not.
	const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
	const SProcessResult r = RunProgram({python, "-c", script});
	ASSERT_TRUE(r.exited && r.exitCode == 0) << r.output;
	// The script's print ends its output with a newline, so one is added here.
	EXPECT_EQ(std::to_string(map.CalcChecksum()) + "\n", r.output);
}

TEST(GroundBlockingObjectMapUnsized, AnswersNothingBlocks)
{
	sim_world_test::SetMapSize(32, 32);
	// The coordinates are inside the map, but without Init there are no cells to look at, so
	// queries must answer without touching any.
	const CGroundBlockingObjectMap unsized;
	EXPECT_EQ(unsized.GroundBlocked(3, 3), nullptr);
	EXPECT_FALSE(unsized.GroundBlocked(3, 3, nullptr));
}

TEST(SolidObjectStandIn, YardmapLookupFollowsTheBuildFacing)
{
	sim_world_test::SetMapSize(64, 64);
	CBlockTestObject b;
	// footprint is the size before turning, which is how the yard rows are laid out; facing 1
	// swaps it into xsize 2 and zsize 4. Offset (0, 3) from mapPos is then the first yard entry,
	// 10, and offset (1, 0) the last, 17.
	b.footprint = {4, 2};
	b.yard = {10, 11, 12, 13, 14, 15, 16, 17};
	b.buildFacing = 1;
	b.xsize = 2;
	b.zsize = 4;
	b.mapPos = {10, 20};
	EXPECT_EQ(b.GetGroundBlockingMaskAtPos(float3(10 * 8, 0, 23 * 8)), 10);
	EXPECT_EQ(b.GetGroundBlockingMaskAtPos(float3(11 * 8, 0, 20 * 8)), 17);
	EXPECT_EQ(b.GetGroundBlockingMaskAtPos(float3(12 * 8, 0, 20 * 8)), 0) << "outside the footprint";
	// The corner is clamped so that the footprint stays on the map: x would be negative and
	// becomes 0, while z can be at most 64 - 4 = 60.
	EXPECT_EQ(CSolidObject::GetMapPosStatic(float3(4, 0, 508), 4, 4), int2(0, 60));
}
} // namespace
