// The path view over a small unit world: the colours of the traversability and
// build views, what decides the key it shows, the three-second rule, the slices
// and their parallel rows, read back from a real GL texture; and rows computed
// between the frames of a moving world leave that world as it would have been.
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/InfoTexture/Modern/Path.h"
#include "Rendering/RenderingTestEnv.h"
#include "System/HashSet.h"
#include "System/SyncedHash.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/UnitTypes/UnitTypesTestUtil.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <set>
#include <vector>

namespace {
// Stands in for the selection, the armed command and the time. The members are static so that the
// captureless clock lambda in SetUp can read them without a fixture pointer. SetUp resets the
// selection, the armed flag and the clock, but not id and type, so a test that arms a command sets
// the id itself.
struct SArmed {
	static inline emilib::HashSet<int, tarnel::synced_hash<int>> selection;
	static inline bool armed = false;
	static inline int id = 0;
	static inline int type = 20;
	static inline tarnel_time clock;
};

// Drives one CPathTexture by hand: Show feeds the viewer, Step runs a frame's worth of work, and
// At reads the CPU buffer behind the texture.
class PathTextureTest : public CUnitTypesTest {
protected:
	void SetUp() override
	{
		// the map's GL half is linked here: the map loads with a context current
		config = std::make_unique<ScopedConfig>();
		context = std::make_unique<ScopedRealContext>(int2(64, 64));
		ASSERT_TRUE(context->ok);
		CUnitTypesTest::SetUp();
		SArmed::selection.clear();
		SArmed::armed = false;
		// The clock starts at a fixed 100 seconds and moves only when a test moves it, so time
		// limits are crossed exactly and without waiting.
		SArmed::clock = tarnel_time::FromSecs(100);
		CPathTexture::SetClock([] { return SArmed::clock; });
		path = std::make_unique<CPathTexture>(viewer);
	}
	void TearDown() override
	{
		// The texture object goes while the GL context is still current; the context itself is
		// released only after the map has been unloaded.
		path.reset();
		CPathTexture::ResetStatics();
		CPathTexture::SetClock(nullptr);
		if (losHandler == sight.get())
			losHandler = nullptr;
		sight.reset();
		// The pool is shared by the whole process, so a test that raised the count must not hand
		// it on to the next one.
		ThreadPool::SetThreadCount(1);
		CUnitTypesTest::TearDown();
		UnloadMap();
		context.reset();
		config.reset();
	}

	/// Ally team 0 sees squares [x0, x1) x [z0, z1) and nothing else.
	void SeeOnly(int x0, int z0, int x1, int z1)
	{
		sight = std::make_unique<CLosHandler>();
		ILosType& los = sight->los;
		los.size = int2(mapDims.mapx, mapDims.mapy);
		los.invMipDiv = 0.125f;
		// Two rasters, one for each ally team in these tests; ally team 1's stays all zero. Only
		// the line-of-sight type is sized, the other sight types stay as constructed.
		los.losMaps.resize(2);
		for (CLosMap& m : los.losMaps) {
			m.size = los.size;
			m.losmap.assign(size_t(los.size.x) * size_t(los.size.y), 0);
		}
		// The upper bounds are exclusive: SeeOnly(32, 32, 48, 48) marks 16 * 16 = 256 squares,
		// which are texels 16 to 23 on both axes.
		for (int z = z0; z < z1; ++z)
			for (int x = x0; x < x1; ++x)
				los.losMaps[0].losmap[size_t(x + z * los.size.x)] = 1;
		sight->radarErrorSizes.assign(2, 1.0f);
		losHandler = sight.get();
	}

	/// Hands the handler the selection and the armed command, as the view's update does.
	void Show()
	{
		SInfoTextureViewer v = viewer.GetViewer();
		// With several units selected, the hash set's own iteration order decides which one counts
		// as first; -1 stands for an empty selection.
		v.firstSelectedUnit = SArmed::selection.empty() ? -1 : *SArmed::selection.begin();
		v.armedCommand = SArmed::armed;
		v.armedCommandId = SArmed::id;
		v.armedCommandType = SArmed::type;
		viewer.Update(v);
	}
	/// Shows, decides and computes one slice, as the handler's update would.
	void Step()
	{
		Show();
		// Called for its side effect: it marks the view as shown at the current clock time. Once
		// three seconds pass without it, IsUpdateNeeded answers false and no slice would be
		// computed.
		path->GetTexture();
		if (path->IsUpdateNeeded())
			path->Update();
	}
	static SColor At(int x, int z)
	{
		// A texel covers 2 x 2 squares, so squares (40, 40) to (41, 41) are read with At(20, 20).
		// The buffer is row-major with hmapx texels to a row.
		const std::vector<SColor>& mem = CPathTexture::GetInfoTexMem();
		return mem[size_t(x) + size_t(z) * size_t(mapDims.hmapx)];
	}
	static std::vector<uint8_t> Bytes(SColor c) { return {c.r, c.g, c.b, c.a}; }

	CNullInfoTextureHandler viewer;
	std::unique_ptr<ScopedConfig> config;
	std::unique_ptr<ScopedRealContext> context;
	std::unique_ptr<CPathTexture> path;
	std::unique_ptr<CLosHandler> sight;
};
} // namespace

// Factors outside 0 to 1 are clamped: 1.7 is as green as 1, and -0.25 is the same magenta as 0. In
// between, red and green add up to 255, as 127 and 128 do for 0.5. A blocked build site has red
// 254, which keeps it distinct from the 255 of the cleared texture.
TEST(PathTextureColours, TraversabilityAndBuildColours)
{
	struct SCase {
		float factor;
		std::vector<uint8_t> rgba;
	};
	for (const SCase& c :
	     {SCase{1.0f, {0, 255, 0, 255}}, SCase{0.5f, {127, 128, 0, 255}}, SCase{0.0f, {255, 0, 255, 255}},
	      SCase{-0.25f, {255, 0, 255, 255}}, SCase{1.7f, {0, 255, 0, 255}}}) {
		const SColor col = CPathTexture::TraversabilityColor(c.factor);
		EXPECT_EQ((std::vector<uint8_t>{col.r, col.g, col.b, col.a}), c.rgba) << c.factor;
	}
	const std::vector<std::vector<uint8_t>> build = {
	    {0, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {254, 0, 0, 255}};
	for (int i = 0; i < 4; ++i) {
		const SColor col = CPathTexture::BuildColor(i);
		EXPECT_EQ((std::vector<uint8_t>{col.r, col.g, col.b, col.a}), build[size_t(i)]) << i;
	}
	struct SRows {
		int width;
		int threads;
		int rows;
	};
	// The budget is 16384 texels per update, but at least one row for each thread. A width of 1024
	// gives 16 rows; 4096 gives only 4, raised to 8 for 8 threads; 8192 gives 2, raised to 15.
	for (const SRows r :
	     {SRows{64, 1, 256}, SRows{1024, 1, 16}, SRows{1024, 8, 16}, SRows{4096, 8, 8}, SRows{8192, 15, 15}})
		EXPECT_EQ(CPathTexture::RowsPerUpdate(r.width, r.threads), r.rows) << r.width << " on " << r.threads;
}

// One integer tells what is shown. 0 means nothing, a move definition gives its path type plus 1,
// so path type 0 still differs from nothing, and a build gives the complement of its unit
// definition id, which is negative: id 5 would give -6.
TEST_F(PathTextureTest, KeysFollowTheSelectionTheArmedBuildAndThePins)
{
	CUnit* tank = Spawn("tank", 300.0f, 300.0f);
	CUnit* tower = Spawn("tower", 600.0f, 600.0f);
	ASSERT_NE(tank, nullptr);
	ASSERT_NE(tower, nullptr);
	Step();
	EXPECT_EQ(path->GetSelectionKey(), 0);
	EXPECT_TRUE(path->IsCleared());

	const int tankKey = tank->moveDef->pathType + 1;
	SArmed::selection = {tank->id, tower->id};
	// the tower has no move definition: only a selection whose first unit in the set's own
	// order is the tank shows it
	Show();
	EXPECT_EQ(path->GetSelectedMoveDef(), (*SArmed::selection.begin() == tank->id) ? tank->moveDef : nullptr);
	SArmed::selection = {tank->id};
	Step();
	EXPECT_EQ(path->GetSelectionKey(), tankKey);

	SArmed::armed = true;
	// A build command carries the negated id of the unit definition it builds.
	SArmed::id = -Def("tower")->id;
	Step();
	EXPECT_EQ(path->GetSelectionKey(), ~Def("tower")->id) << "arming a build re-keys at once";
	SArmed::type = 5;
	Step();
	EXPECT_EQ(path->GetSelectionKey(), tankKey) << "a command that builds nothing";
	SArmed::type = 20;
	SArmed::id = 7;
	Step();
	EXPECT_EQ(path->GetSelectionKey(), tankKey) << "a positive id is no build";
	SArmed::armed = false;

	// Unit definition ids run from 1 to the count inclusive, so the last one is accepted, while 0
	// and one past the end both drop the pin.
	const int lastDef = int(unitDefHandler->NumUnitDefs());
	path->ShowUnitDef(lastDef);
	ASSERT_NE(path->GetCurrentBuildCmdUnitDef(), nullptr) << "the last unit definition is accepted";
	EXPECT_EQ(path->GetCurrentBuildCmdUnitDef()->id, lastDef);
	path->ShowUnitDef(lastDef + 1);
	EXPECT_EQ(path->GetCurrentBuildCmdUnitDef(), nullptr);
	path->ShowUnitDef(0);
	EXPECT_EQ(path->GetCurrentBuildCmdUnitDef(), nullptr);

	// Without this the selected tank would still be there to decide the key, and the pin could not
	// be seen.
	SArmed::selection.clear();
	path->ShowMoveDef(0);
	Step();
	EXPECT_EQ(path->GetSelectionKey(), 1) << "a pinned move definition without a selection";
	SArmed::clock = SArmed::clock + tarnel_time::FromSecs(3);
	EXPECT_FALSE(path->IsUpdateNeeded()) << "three seconds unshown";
	EXPECT_EQ(path->GetSelectedMoveDef(), nullptr) << "and the pin is forgotten";
	path->GetTexture();
	EXPECT_TRUE(path->IsUpdateNeeded()) << "shown again it keeps clearing while a key remains";
}

TEST_F(PathTextureTest, NothingSelectedClearsToRed)
{
	Step();
	std::vector<uint8_t> px(size_t(mapDims.hmapx) * size_t(mapDims.hmapy) * 4);
	glBindTexture(GL_TEXTURE_2D, path->GetTexture());
	// Each texel takes four bytes, so every row is a multiple of 4 and GL's default pack alignment
	// adds no padding. The first and last four bytes are therefore opposite corners of the
	// texture.
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	EXPECT_EQ((std::vector<uint8_t>(px.begin(), px.begin() + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
	EXPECT_EQ((std::vector<uint8_t>(px.end() - 4, px.end())), (std::vector<uint8_t>{255, 0, 0, 255}));
	EXPECT_TRUE(path->IsCleared());
}

TEST_F(PathTextureTest, StructuresCountOnlyWhereTheAllyTeamSees)
{
	CUnit* tank = Spawn("tank", 100.0f, 100.0f);
	// a tower of ally team 1 (team 2) on squares (40..41, 40..41): texel (20, 20); another at texel (40, 40)
	Spawn("tower", 328.0f, 328.0f, 2);
	Spawn("tower", 648.0f, 648.0f, 2);
	// Covers the tower on squares 40 to 41 but not the one on squares 80 to 81, so the same kind
	// of structure is tested once seen and once in fog.
	SeeOnly(32, 32, 48, 48);
	SArmed::selection = {tank->id};
	Step();
	EXPECT_EQ(Bytes(At(5, 5)), (std::vector<uint8_t>{0, 255, 0, 255})) << "open ground";
	EXPECT_EQ(Bytes(At(20, 20)), (std::vector<uint8_t>{255, 0, 255, 255})) << "a seen structure";
	EXPECT_EQ(Bytes(At(40, 40)), (std::vector<uint8_t>{0, 255, 0, 255})) << "a structure in fog: terrain only";

	// the texture holds what the buffer holds
	std::vector<uint8_t> px(size_t(mapDims.hmapx) * size_t(mapDims.hmapy) * 4);
	glBindTexture(GL_TEXTURE_2D, path->GetTexture());
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	// Byte offset of texel (20, 20): with 64 texels to a row it is (20 + 20 * 64) * 4 = 5200.
	const size_t i = (20u + 20u * size_t(mapDims.hmapx)) * 4;
	EXPECT_EQ((std::vector<uint8_t>(px.begin() + long(i), px.begin() + long(i) + 4)), Bytes(At(20, 20)));
}

// Both obstacles are in full view here, so the colours depend on what occupies the site and not on
// sight. World position 328 falls in texel 328 / 16 = 20 and 648 in texel 40.
TEST_F(PathTextureTest, TheBuildViewColoursOpenFeatureAndBlockedSites)
{
	Spawn("tower", 328.0f, 328.0f);
	Place("rock", 648.0f, 648.0f);
	SeeOnly(0, 0, 128, 128);
	SArmed::armed = true;
	SArmed::id = -Def("tower")->id;
	// One step is enough for the whole map: at 64 texels wide a slice may hold 256 rows.
	Step();
	EXPECT_EQ(Bytes(At(5, 5)), (std::vector<uint8_t>{0, 255, 0, 255})) << "placeable";
	EXPECT_EQ(Bytes(At(20, 20)), (std::vector<uint8_t>{254, 0, 0, 255})) << "a building stands there";
	EXPECT_EQ(Bytes(At(40, 40)), (std::vector<uint8_t>{0, 0, 255, 255})) << "a feature in the way";
}

TEST_F(PathTextureTest, ParallelRowsEqualSerialRows)
{
	CUnit* tank = Spawn("tank", 100.0f, 100.0f);
	Spawn("tower", 328.0f, 328.0f, 2);
	Place("rock", 648.0f, 648.0f);
	// Sight ends at square 96, so each row crosses from seen to fogged ground and the threads meet
	// both cases.
	SeeOnly(0, 0, 96, 128);
	const int width = mapDims.hmapx;
	const int height = mapDims.hmapy;
	for (const bool build : {false, true}) {
		std::vector<std::vector<uint8_t>> results;
		for (const int threads : {1, 2, 8}) {
			// Clamped to what the pool can offer; on a small machine the runs with 2 and 8 threads
			// may end up using the same count.
			ThreadPool::SetThreadCount(std::min(threads, ThreadPool::GetMaxThreads()));
			std::vector<SColor> mem(size_t(width) * size_t(height));
			// Writes into the caller's buffer instead of the view's own, so runs can be compared
			// without a sweep's state carrying over.
			CPathTexture::ComputeRows(tank->moveDef, build ? Def("tower") : nullptr, 0, 0, false, 0, height, width,
			                          mem.data());
			std::vector<uint8_t> bytes;
			for (const SColor c : mem)
				bytes.insert(bytes.end(), {c.r, c.g, c.b, c.a});
			results.push_back(bytes);
		}
		EXPECT_EQ(results[0], results[1]) << "2 threads, build " << build;
		EXPECT_EQ(results[0], results[2]) << "8 threads, build " << build;
	}
}

TEST_F(PathTextureTest, SlicesSweepTheMapAndRestartOnANewKey)
{
	CUnit* tank = Spawn("tank", 100.0f, 100.0f);
	SArmed::selection = {tank->id};
	ThreadPool::SetThreadCount(1);
	Step();
	// 64 texels wide: 16384 / 64 = 256 rows, the whole map in one slice
	EXPECT_EQ(path->GetRowCursor(), mapDims.hmapy);
	Step();
	EXPECT_EQ(path->GetRowCursor(), mapDims.hmapy) << "the next sweep starts again at row 0";
	EXPECT_FALSE(path->IsCleared());
}

namespace {
/// The path view's rows read the world between its frames, as the windowed game computes
/// them while the simulation waits for its next frame.
class PathViewBetweenFramesTest : public PathTextureTest {
protected:
	void SetUp() override
	{
		// Set up before the base fixture and released after it, so the directories outlive
		// everything the world loads from them.
		dataDirs = std::make_unique<CScopedDataDirs>(1);
		PathTextureTest::SetUp();
	}
	void TearDown() override
	{
		PathTextureTest::TearDown();
		dataDirs.reset();
	}
	void ShapeWorld(SSimWorldSpec& world) override
	{
		PathTextureTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::PathManager});
	}

	// Multiplying after each xor makes the result depend on the order of the values as well as on
	// the values. The float overload hashes the bit pattern, so even a last-bit difference, or 0.0
	// against -0.0, counts.
	static uint64_t Mix(uint64_t h, uint32_t v) { return (h ^ v) * 0x100000001B3ull; }
	static uint64_t Mix(uint64_t h, float f) { return Mix(h, std::bit_cast<uint32_t>(f)); }

	/// 40 tanks driving through a gap between towers and rocks for 240 frames, with both
	/// views' rows computed over the whole map after every frame or never; each frame's
	/// hash of the tanks' positions, speeds and queues and the sync checksum.
	std::vector<uint64_t> Play(int threads, bool showView)
	{
		ThreadPool::SetThreadCount(std::min(threads, ThreadPool::GetMaxThreads()));
		// Frame number, random seed and world are all put back before each run; anything left over
		// would make two runs differ for reasons unrelated to the view.
		gs->frameNum = 0;
		gsRNG.SetSeed(31, true);
		// everything the last run left: its units, its rock, what the quad field and the path finder held
		SimWorld::Rebuild(SimServices({ESimService::QuadField, ESimService::PathManager, ESimService::CommandAIs,
		                               ESimService::UnitScripts, ESimService::Units, ESimService::Features}));
		// Needed again for each run, because the rebuild has just renewed the path manager, and
		// done before any unit is spawned or asks for a path.
		pathManager->Finalize();
		std::vector<CUnit*> tanks;
		// Eight tanks to a row, five rows: the last one, i = 39, starts at x = 120 + 40 * 7 = 400
		// and z = 120 + 40 * 4 = 280.
		for (int i = 0; i < 40; ++i)
			tanks.push_back(Spawn("tank", 120.0f + 40.0f * float(i % 8), 120.0f + 40.0f * float(i / 8)));
		for (int i = 0; i < 6; ++i)
			Spawn("tower", 520.0f + 32.0f * float(i), (i < 3) ? 520.0f : 680.0f, 2);
		Place("rock", 600.0f, 600.0f);
		for (size_t i = 0; i < tanks.size(); ++i)
			tanks[i]->commandAI->GiveCommand(
			    Command(CMD_MOVE, 0, float3(900.0f + 8.0f * float(i % 5), GroundHeight, 900.0f - 8.0f * float(i / 5))));
		const int width = mapDims.hmapx;
		const int height = mapDims.hmapy;
		// The colours are never looked at; only what computing them might do to the world matters.
		std::vector<SColor> mem(size_t(width) * size_t(height));
		std::vector<uint64_t> hashes;
		for (int frame = 1; frame <= 240; ++frame) {
			CSyncChecker::NewFrame();
			++gs->frameNum;
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			unitHandler->UpdatePostAnimation();
			featureHandler->Update();
			pathManager->Update();
			// Runs after the frame's simulation and before its hash, so a change to the hashed
			// state shows in this very frame, and a hidden one has the remaining frames to
			// surface. Both the move and the build branch are exercised, the latter with its third
			// argument cycling through 0 to 3.
			if (showView) {
				CPathTexture::ComputeRows(tanks.front()->moveDef, nullptr, 0, 0, false, 0, height, width, mem.data());
				CPathTexture::ComputeRows(nullptr, Def("tower"), frame % 4, 0, false, 0, height, width, mem.data());
			}
			uint64_t h = 0xCBF29CE484222325ull;
			// The towers are included, and the units are hashed in the handler's order, so a
			// changed order shows up as well.
			for (const CUnit* u : unitHandler->GetActiveUnits()) {
				h = Mix(Mix(Mix(Mix(h, uint32_t(u->id)), u->pos.x), u->pos.y), u->pos.z);
				h = Mix(h, u->moveType->GetMaxWantedSpeed());
				h = Mix(h, uint32_t(u->commandAI->commandQue.size()));
			}
			hashes.push_back(Mix(h, CSyncChecker::g_checksum));
		}
		return hashes;
	}

	std::unique_ptr<CScopedDataDirs> dataDirs;
};
} // namespace

// The serial run without the view is the reference. Every later run must reproduce all its hashes.
TEST_F(PathViewBetweenFramesTest, RowsBetweenFramesChangeNothingOnAnyThreadCount)
{
	const std::vector<uint64_t> unseen = Play(1, false);
	ASSERT_EQ(unseen.size(), 240u);
	// If nothing moved, equal hashes would prove nothing.
	EXPECT_NE(unseen.front(), unseen.back()) << "the tanks never moved";
	for (const int threads : {1, 2, 8}) {
		const std::vector<uint64_t> shown = Play(threads, true);
		// Finds the first frame that differs; frames count from 1, so index 0 is reported as frame
		// 1.
		const auto diff = std::mismatch(unseen.begin(), unseen.end(), shown.begin());
		EXPECT_EQ(diff.first, unseen.end()) << threads << " threads: frame " << (diff.first - unseen.begin()) + 1;
	}
}
