/*
 * Checks where a structure may be built, how its position is snapped to the build grid, and how a
 * free site is searched for. Helpers in the fixture first snap a position with Pos2BuildPos and
 * then pass it to TestUnitBuildSquare, either for one overall verdict or for a per-square preview
 * map. The cases change the global height map, units, features and command queues before asking.
 * In the preview maps 3 stands for a free square and 0 for a blocked one, listed row by row with x
 * running fastest.
 */
#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Records/Command.h"
#include "Sim/Units/UnitTypes/UnitTypesTestUtil.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/YardmapStatusEffectsMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {
using Status = CGameHelper::BuildSquareStatus;

/// The first n offsets a search of radius r walks.
std::vector<std::pair<int, int>> FirstOffsets(std::size_t n, int r)
{
	std::vector<std::pair<int, int>> out;
	// The table is shared by all radii and InSearchSquare picks out the entries a given radius
	// covers, so the order of the table is kept. When the radius holds fewer than n squares the
	// result is shorter: n = 5 with r = 1 gives four.
	for (const CGameHelper::SearchOffset& so : CGameHelper::GetSearchOffsetTable()) {
		if (out.size() == n)
			break;
		if (CGameHelper::InSearchSquare(so, r))
			out.emplace_back(so.dx, so.dz);
	}
	return out;
}
} // namespace

class BuildPosTest : public CUnitTypesTest {
protected:
	/// The footprint test with a test map, as the build preview runs it (no queued builds).
	static std::vector<uint8_t> PreviewMap(const BuildInfo& bi, const std::vector<Command>& queued = {})
	{
		// Passing a map asks for the state of each footprint square besides the overall verdict,
		// which is dropped here along with any feature found. The call is unsynced and made for
		// ally team 0. The map stays empty when the position is not finite.
		std::vector<uint8_t> map;
		CFeature* feature = nullptr;
		CGameHelper::TestUnitBuildSquare(bi, feature, 0, false, &map, &queued);
		return map;
	}

	BuildInfo Site(const std::string& name, float x, float z, int facing = 0) const
	{
		BuildInfo bi(Def(name), float3(x, 0.0f, z), facing);
		// The tests need the snapped position, not the requested one: a 4 x 4 tower asked for at x
		// = 4 ends up at x = 0.
		bi.pos = CGameHelper::Pos2BuildPos(bi, true);
		return bi;
	}

	static Status Test(const BuildInfo& bi, bool synced = true)
	{
		CFeature* feature = nullptr;
		// Synced tests use ally team -1 and unsynced ones ally team 0.
		return CGameHelper::TestUnitBuildSquare(bi, feature, synced ? -1 : 0, synced);
	}
};

// A table that grew with the largest search so far made a small search walk a disc of the
// larger table: an unsynced preview or an earlier game then moved a synced build site.
TEST_F(BuildPosTest, SearchOrderIsTheSameWhateverSearchedBefore)
{
	using Offsets = std::vector<std::pair<int, int>>;
	// The square of radius r runs from -r up to but not including r on both axes, so radius 1 has
	// 2 x 2 offsets. At equal distance the lower dz comes first, which puts {0, -1} before {-1,
	// 0}.
	const Offsets square1{{0, 0}, {0, -1}, {-1, 0}, {-1, -1}};
	EXPECT_EQ(FirstOffsets(4, 1), square1) << "a radius-1 square, nearest first, then row by row";
	EXPECT_EQ(FirstOffsets(5, 1).size(), 4u) << "a radius-1 search walks its own four squares only";

	const float3 middle(304, 0, 304);
	// Radii count in whole 16-unit steps: 31 gives radius 1 and 32 gives radius 2. The result is
	// kept to be compared after the wider searches below.
	const float3 before = CGameHelper::ClosestBuildPos(0, Def("tower"), middle, 31.0f, 0, 0, true);
	EXPECT_EQ(before.x, 304.0f);
	CGameHelper::ClosestBuildPos(0, Def("tower"), middle, 1e30f, 0, 0, false);
	CGameHelper::ClosestBuildPos(0, Def("tower"), middle, 32.0f, 0, 0, true);
	EXPECT_EQ(FirstOffsets(4, 1), square1) << "larger searches, synced or not, change nothing";
	EXPECT_EQ(CGameHelper::ClosestBuildPos(0, Def("tower"), middle, 31.0f, 0, 0, true), before);

	// With radius 2 the offsets at +1 come into range, so all four neighbours at distance 1 follow
	// the centre, again sorted by dz and then dx.
	EXPECT_EQ(FirstOffsets(5, 2), (Offsets{{0, 0}, {0, -1}, {-1, 0}, {1, 0}, {0, 1}}));
	const auto& t = CGameHelper::GetSearchOffsetTable();
	// 256 is twice the largest radius of 128, since the square runs from -128 to 127 on each axis.
	EXPECT_EQ(t.size(), 256u * 256u) << "radii from 2064 on are cut to 128";
	for (std::size_t i = 1; i < t.size(); ++i)
		ASSERT_LE(t[i - 1].sqDist, t[i].sqDist) << i;
}

TEST_F(BuildPosTest, PositionsSnapToTheBuildGridByFootprintSize)
{
	// A size with bit 1 clear rounds to the nearest multiple of 16: 7.9 goes to 0 and 8.1 to 16. A
	// size with bit 1 set goes to the middle of its 16-unit cell: 31.9 lies in the cell from 16 to
	// 32 and gives 24. In the last case facing 1 turns 4 x 2 into 2 x 4, so x = 20 gives 24 while
	// z = 20 gives 16.
	const struct {
		int xsize, zsize, facing;
		float3 pos;
		float x, z;
		const char* why;
	} cases[] = {
	    {4, 4, 0, {0, 0, 0}, 0, 0, "even sizes centre on a grid corner"},
	    {3, 3, 0, {0, 0, 0}, 8, 8, "odd halves centre on a square middle"},
	    {4, 4, 0, {7.9f, 0, 8.1f}, 0, 16, "to the nearest corner"},
	    {2, 2, 0, {31.9f, 0, 16.0f}, 24, 24, "sizes with bit 1 set take the middle of their 16-unit cell"},
	    {4, 2, 1, {20, 0, 20}, 24, 16, "odd facings swap the sizes"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		UnitDef ud;
		ud.xsize = c.xsize;
		ud.zsize = c.zsize;
		const float3 p = CGameHelper::Pos2BuildPos(BuildInfo(&ud, c.pos, c.facing), true);
		EXPECT_EQ(p.x, c.x);
		EXPECT_EQ(p.z, c.z);
		// The height passed in is replaced by that of the ground, so a caller that needs its own y
		// must set it again afterwards.
		EXPECT_EQ(p.y, GroundHeight);
	}
}

TEST_F(BuildPosTest, LevellingStructuresStayWithinTheirHeightDifferenceOfBothHeightMaps)
{
	// One raised vertex of the four around the site: a plain average would float above the
	// three others by more than the structure's height difference.
	const float3 at(300.0f, 0.0f, 300.0f);
	// (300 - 4) / 8 = 37, the corner at 296, so the site lies in the middle of the square between
	// corners 37 and 38.
	const int vx = static_cast<int>((at.x - 4.0f) / 8.0f);
	const int vz = static_cast<int>((at.z - 4.0f) / 8.0f);
	// The view's copy of the heights, taken before the change, as the local player would
	// still be shown them; without one the unsynced reads answer the synced heights.
	const float* synced = readMap->GetCornerHeightMapSynced();
	const std::vector<float> shown(synced, synced + mapDims.mapxp1 * mapDims.mapyp1);
	// There are two face normals for each map square but one centre normal, hence the different
	// lengths.
	const std::vector<float3> faceNormals(readMap->GetFaceNormals(true),
	                                      readMap->GetFaceNormals(true) + mapDims.mapx * mapDims.mapy * 2);
	const std::vector<float3> centerNormals(readMap->GetCenterNormals(true),
	                                        readMap->GetCenterNormals(true) + mapDims.mapx * mapDims.mapy);
	readMap->SetViewArrays({shown.data(), faceNormals.data(), centerNormals.data()});
	// The view arrays point into the local vectors above. This guard is declared after them, so it
	// is destroyed first and clears the pointers while the vectors still exist, also when a failed
	// ASSERT leaves the test early.
	struct SViewArraysCleared {
		~SViewArraysCleared() { readMap->SetViewArrays({}); }
	} cleared;
	// A row of corners has one entry more than a row of squares, so the index uses mapxp1 and not
	// mapx.
	readMap->SetCornerHeightSynced(vz * mapDims.mapxp1 + vx, GroundHeight + 100.0f);
	readMap->UpdateHeightBounds();
	const float maxDif = Def("tower")->maxHeightDif;
	ASSERT_GT(maxDif, 1.0f);

	// One corner raised by 100 lifts the average of the four by 25. The result is held just under
	// maxDif above the three low corners instead, 0.01 short of the limit.
	EXPECT_FLOAT_EQ(CGameHelper::GetBuildHeight(at, Def("tower"), true), GroundHeight + maxDif - 0.01f);
	EXPECT_FLOAT_EQ(CGameHelper::GetBuildHeight(at, Def("tower"), false), GroundHeight)
	    << "the preview reads the unsynced heights, which did not change";
	EXPECT_FLOAT_EQ(CGameHelper::GetBuildHeight(at, Def("tank"), true), CGround::GetHeightReal(at.x, at.z))
	    << "a mobile unit stands on the ground";
}

TEST_F(BuildPosTest, APastTheEdgeFootprintIsBlockedButItsPreviewOnlyOffTheMap)
{
	// After snapping to x = 0 the four columns are squares -2 to 1. The two left ones are off the
	// map, which gives 0, 0, 3, 3 in each row of the preview, while the verdict without a map is
	// blocked as a whole.
	const BuildInfo bi = Site("tower", 4.0f, 300.0f);
	ASSERT_EQ(bi.pos.x, 0.0f);
	EXPECT_EQ(Test(bi), CGameHelper::SQUARE_BLOCKED);
	const std::vector<uint8_t> expected = {0, 0, 3, 3, 0, 0, 3, 3, 0, 0, 3, 3, 0, 0, 3, 3};
	EXPECT_EQ(PreviewMap(bi), expected);
}

TEST_F(BuildPosTest, QueuedBuildsBlockThePreviewAndOtherQueuedOrdersDoNot)
{
	const BuildInfo bi = Site("tower", 304.0f, 304.0f);
	ASSERT_EQ(Test(bi), CGameHelper::SQUARE_OPEN);
	Command move(CMD_MOVE);
	// The move goes to the very centre of the site, so it would block the preview if its position
	// were taken for a footprint.
	move.PushPos(float3(304.0f, 0.0f, 304.0f));
	EXPECT_EQ(PreviewMap(bi, {move}), std::vector<uint8_t>(16, 3)) << "a move has no footprint";

	// A tower one grid step to the right covers the two right columns.
	const std::vector<uint8_t> expected = {3, 3, 0, 0, 3, 3, 0, 0, 3, 3, 0, 0, 3, 3, 0, 0};
	// The site covers columns 36 to 39 and the queued tower columns 38 to 41, so they share 38 and
	// 39.
	EXPECT_EQ(PreviewMap(bi, {move, BuildOrder("tower", 320.0f, 304.0f)}), expected);
	std::vector<uint8_t> map;
	CFeature* feature = nullptr;
	const std::vector<Command> queued = {BuildOrder("tower", 320.0f, 304.0f)};
	EXPECT_EQ(CGameHelper::TestUnitBuildSquare(bi, feature, 0, false, &map, &queued), CGameHelper::SQUARE_BLOCKED)
	    << "one covered square decides, though the ground is free";
}

TEST_F(BuildPosTest, WhatStandsOnTheSiteDecidesItsState)
{
	const float3 at(304.0f, 0.0f, 304.0f);
	const struct {
		const char* existing;
		bool feature;
		const char* built;
		Status expected;
		const char* why;
	} cases[] = {
	    {nullptr, false, "tower", CGameHelper::SQUARE_OPEN, "nothing there"},
	    {"tower", false, "tower", CGameHelper::SQUARE_BLOCKED, "a structure"},
	    {"pad", false, "tower", CGameHelper::SQUARE_OPEN, "\"b\" squares only keep building off in their own test"},
	    {"tank", false, "tower", CGameHelper::SQUARE_OCCUPIED, "a mobile unit can be asked to move"},
	    {"rock", true, "tower", CGameHelper::SQUARE_RECLAIMABLE, "a reclaimable feature"},
	    {"gate", false, "tower", CGameHelper::SQUARE_BLOCKED, "the no-building and exit-only squares of a yard"},
	};
	// Sites are 96 units, or 12 squares, apart, starting at 208. That keeps each centre on the
	// 16-unit grid and the footprints clear of each other.
	float x = 112.0f;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// each case on a site of its own
		x += 96.0f;
		CFeature* placed = nullptr;
		if (c.existing != nullptr && c.feature) {
			placed = Place(c.existing, x, at.z);
		} else if (c.existing != nullptr) {
			ASSERT_NE(Spawn(c.existing, x, at.z), nullptr);
		}
		CFeature* feature = nullptr;
		EXPECT_EQ(CGameHelper::TestUnitBuildSquare(Site(c.built, x, at.z), feature, -1, true), c.expected);
		// placed stays null unless the case puts a feature down, so this also checks that units
		// and free ground report no feature.
		EXPECT_EQ(feature, placed) << "the feature to reclaim first";
	}
}

TEST_F(BuildPosTest, YardIndicesTurnAsTheBlockingMapTurnsTheYard)
{
	// The gate's yard is a no-building half and an exit-only half: the blocking map places
	// their flags by its own turning, the build test reads the yard by its index rule.
	for (int facing = 0; facing < 4; ++facing) {
		SCOPED_TRACE(facing);
		CUnit* gate = Spawn("gate", 304.0f, 304.0f, 0, facing);
		ASSERT_NE(gate, nullptr);
		// The corner is the centre square less half the size; x2 and z2 are one past the last
		// square, as GetYardMapIndex receives them.
		const int x1 = static_cast<int>(gate->pos.x / 8.0f) - gate->xsize / 2;
		const int z1 = static_cast<int>(gate->pos.z / 8.0f) - gate->zsize / 2;
		const int x2 = x1 + gate->xsize;
		const int z2 = z1 + gate->zsize;
		for (int z = z1; z < z2; ++z) {
			for (int x = x1; x < x2; ++x) {
				const int state = Def("gate")->yardmap[CGameHelper::GetYardMapIndex(facing, x, z, x1, x2, z1, z2)];
				const bool exitOnly =
				    (yardmapStatusEffectsMap.At(x, z) & YardmapStatusEffectsMap::STATUS_EXIT_ONLY) != 0;
				EXPECT_EQ(exitOnly, state == YARDMAP_EXITONLY) << x << "," << z;
			}
		}
		// The next facing spawns on the same spot, so this gate is killed and two frames are run
		// before the next round.
		gate->KillUnit(nullptr, false, true, -1);
		RunUnitFrames(2);
	}
}

TEST_F(BuildPosTest, TerrainConstraintsFollowTheMovementClassOrTheDefinition)
{
	// The same depth field works in opposite directions: a ship needs water at least that deep,
	// while a hovercraft may not cross water deeper than it. With 10 for the ship, ground at -15
	// passes and 5 fails; with 20 for the hovercraft, -5 passes and -25 fails.
	MoveDef ship;
	ship.speedModClass = MoveDef::Ship;
	ship.depth = 10.0f;
	MoveDef hover;
	hover.speedModClass = MoveDef::Hover;
	hover.depth = 20.0f;
	hover.maxSlope = 0.1f;
	MoveDef tank;
	tank.maxSlope = 0.1f;
	UnitDef mobile;
	mobile.speed = 30.0f;
	UnitDef structure;
	// A structure is judged by the distance between wanted and ground height: 10 against 6 is 4
	// and passes, 10 against 4 is 6 and fails. The huge water limits below keep depth from
	// deciding these cases.
	structure.maxHeightDif = 5.0f;
	structure.maxWaterDepth = 1e6f;
	structure.minWaterDepth = -1e6f;
	UnitDef flyer;
	flyer.canFly = true;

	const struct {
		const UnitDef* def;
		const MoveDef* md;
		float wanted, ground, slope;
		bool ok;
		const char* why;
	} cases[] = {
	    {&mobile, &ship, 0.0f, 5.0f, 0.0f, false, "a ship over land"},
	    {&mobile, &ship, 0.0f, -15.0f, 0.0f, true, "a ship in deep water"},
	    {&mobile, &hover, 0.0f, -5.0f, 0.9f, true, "a hovercraft over water, whatever the slope"},
	    {&mobile, &hover, 0.0f, -25.0f, 0.0f, false, "a hovercraft over water deeper than its depth"},
	    {&mobile, &tank, 0.0f, 5.0f, 0.2f, false, "a tank on a slope too steep"},
	    {&mobile, &tank, 0.0f, 5.0f, 0.05f, true, "a tank on a gentle slope"},
	    {&structure, nullptr, 10.0f, 6.0f, 0.9f, true, "a structure within its height difference"},
	    {&structure, nullptr, 10.0f, 4.0f, 0.0f, false, "a structure beyond it"},
	    {&flyer, nullptr, 0.0f, -5.0f, 0.0f, false, "an aircraft that may not submerge, over water"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(CGameHelper::CheckTerrainConstraints(c.def, c.md, c.wanted, c.ground, c.slope), c.ok);
	}
	// The clamped height is written even though the check itself fails for these values: ground at
	// 5 is brought down to -10, the highest ground the ship can use.
	float clamped = 0.0f;
	CGameHelper::CheckTerrainConstraints(&mobile, &ship, 0.0f, 5.0f, 0.0f, &clamped);
	EXPECT_EQ(clamped, -10.0f) << "the ground height within the ship's range";
}

TEST_F(BuildPosTest, TheSearchKeepsItsSpacingAndSaysWhenNothingFits)
{
	ASSERT_NE(Spawn("tower", 304.0f, 304.0f), nullptr);
	const auto gapTo = [](const float3& site) {
		// squares between the two 4 x 4 footprints along the larger axis
		const float d = std::max(std::fabs(site.x - 304.0f), std::fabs(site.z - 304.0f));
		// The centres of two touching 4 x 4 footprints are four squares apart, so four is taken
		// off. A distance of 32 leaves a gap of 0, and 56 leaves 3.
		return static_cast<int>(d / 8.0f) - 4;
	};
	const float3 near = CGameHelper::ClosestBuildPos(0, Def("tower"), float3(304, 0, 304), 200.0f, 0, 0, true);
	const float3 spaced = CGameHelper::ClosestBuildPos(0, Def("tower"), float3(304, 0, 304), 200.0f, 3, 0, true);
	// An x of -1 means that no site was found, so it must be ruled out before the coordinates are
	// used.
	ASSERT_NE(near.x, -1.0f);
	ASSERT_NE(spaced.x, -1.0f);
	EXPECT_EQ(Test(Site("tower", near.x, near.z)), CGameHelper::SQUARE_OPEN);
	EXPECT_GE(gapTo(near), 0);
	EXPECT_GE(gapTo(spaced), 3) << "three squares between them";

	const float3 none = CGameHelper::ClosestBuildPos(0, Def("tower"), float3(-5000, 0, -5000), 20.0f, 0, 0, true);
	EXPECT_EQ(none.x, -1.0f);
	// signbit also recognises a negative zero, which a comparison with 0.0f would not tell from a
	// positive one.
	EXPECT_TRUE(std::signbit(none.z));
	EXPECT_EQ(CGameHelper::ClosestBuildPos(0, nullptr, float3(304, 0, 304), 200.0f, 0, 0, true).x, -1.0f);
}

TEST_F(BuildPosTest, PositionsThatAreNoPlaceAreBlockedAndNeverFound)
{
	constexpr float Inf = std::numeric_limits<float>::infinity();
	constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
	// Besides NaN and infinities the list has finite values beyond the range of a 32-bit int, such
	// as 3e9, whose conversion to int is undefined in C++.
	const float3 bad[] = {{NaN, 0, 300},    {300, 0, Inf},   {-Inf, 0, 300}, {1e30f, 0, 300},
	                      {300, 0, -1e30f}, {3e9f, 0, 3e9f}, {300, NaN, 300}};
	for (const float3& p : bad) {
		SCOPED_TRACE(::testing::Message() << p.x << " " << p.y << " " << p.z);
		BuildInfo bi(Def("tower"), p, 0);
		bi.pos = CGameHelper::Pos2BuildPos(bi, true);
		// Snapping overwrites y with the ground height, so the original is put back; otherwise the
		// case with NaN in y would test an ordinary position.
		bi.pos.y = p.y;
		EXPECT_EQ(Test(bi), CGameHelper::SQUARE_BLOCKED);
		// The sum is finite here just when all three coordinates are, so finite positions expect
		// 16 blocked squares and the others an empty map.
		EXPECT_EQ(PreviewMap(bi), std::vector<uint8_t>(std::isfinite(bi.pos.x + bi.pos.y + bi.pos.z) ? 16 : 0, 0));
		EXPECT_EQ(CGameHelper::ClosestBuildPos(0, Def("tower"), p, 64.0f, 0, 0, true).x, -1.0f);
		// As a radius, even 1e30 or 3e9 finds the start position, which is free; NaN and both
		// infinities find nothing.
		EXPECT_EQ(CGameHelper::ClosestBuildPos(0, Def("tower"), float3(304, 0, 304), p.x, 0, 0, true).x,
		          std::isfinite(p.x) ? 304.0f : -1.0f)
		    << "as a radius";
	}
}

TEST_F(BuildPosTest, ARayFindsTheTeamsQueuedBuildUnderIt)
{
	constexpr int Team = 1;
	CUnit* mason = Spawn("mason", 200.0f, 200.0f, Team);
	CUnit* other = Spawn("mason", 200.0f, 200.0f, 0);
	ASSERT_NE(mason, nullptr);
	ASSERT_NE(other, nullptr);
	const Command build = BuildOrder("tower", 304.0f, 304.0f);
	// The wanted order is second in the queue, so a lookup that stopped at the first build order
	// would miss it.
	mason->commandAI->commandQue.push_back(BuildOrder("tower", 500.0f, 500.0f));
	mason->commandAI->commandQue.push_back(build);
	other->commandAI->commandQue.push_back(BuildOrder("tower", 600.0f, 600.0f));

	const float3 down(0.0f, -1.0f, 0.0f);
	// The tower reaches 16 units from its centre at 304. The ray comes down at 310, 6 units off,
	// and hits; the next one at 330 is 26 units off and misses, which is reported as CMD_STOP.
	const Command hit = CGameHelper::GetBuildCommand(Team, float3(310.0f, 500.0f, 300.0f), down);
	EXPECT_EQ(hit.GetID(), build.GetID());
	EXPECT_EQ(hit.GetPos(0), build.GetPos(0));
	EXPECT_EQ(CGameHelper::GetBuildCommand(Team, float3(330.0f, 500.0f, 300.0f), down).GetID(), CMD_STOP)
	    << "past the footprint's half size";
	EXPECT_EQ(CGameHelper::GetBuildCommand(Team, float3(600.0f, 500.0f, 600.0f), down).GetID(), CMD_STOP)
	    << "another team's order";
}
