/*
 * Checks how projectiles get from the simulation into the draw passes. A projectile is listed with
 * a record beside it, UpdateDrawFlags fills that record with flags, draw position and sort
 * distances for one view, and SProjectileAlphaLists::Build then picks and orders entries by those
 * flags. The fixture supplies a small world of three ally teams, a flat map and a LOS handler, all
 * reached through globals, so setup and teardown order matter. The sorting tests need no world and
 * compare entries directly, while the last test repeats the flag update with several thread counts
 * and expects equal results.
 */
#include "Rendering/Env/Particles/ProjectileRenderList.h"

#include "../../../Sim/Projectiles/PlainProjectiles.h"
#include "../../../Sim/Sight/LosTestMap.h"
#include "Map/ReadMap.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {
using namespace ProjectileDrawFlags;

/// A camera that sees everything on the inner side of one plane: z >= minZ.
SProjectileDrawCamera CameraFacingZ(float minZ)
{
	// A point is inside when z * 1 + w >= 0 with w = -minZ, so for minZ = 0 a projectile at z = 10
	// passes. Bit 0 of planeMask stands for planes[0], the one plane filled in. Because pos lies
	// on that plane and forward is +z, the depth of a point is its z minus minZ.
	SProjectileDrawCamera c;
	c.pos = float3(0.0f, 0.0f, minZ);
	c.forward = float3(0.0f, 0.0f, 1.0f);
	c.planes[0] = float4(0.0f, 0.0f, 1.0f, -minZ);
	c.planeMask = 1;
	return c;
}

// Puts the plane at z = 1e9, far beyond any position used in these tests, so nothing listed is in
// front of it.
SProjectileDrawCamera BlindCamera()
{
	SProjectileDrawCamera c = CameraFacingZ(1.0e9f);
	return c;
}

// Builds the globals that the visibility check reads and resets them after each test, because
// teamHandler, modInfo, gs, readMap and losHandler outlive a single test.
class ProjectileRenderListTest : public testing::Test {
protected:
	ProjectileRenderListTest()
	{
		modInfo.ResetState();
		teamHandler.ResetState();
		// ally teams 0 and 1 are allied both ways, 2 stands alone
		teamHandler.allyTeams.resize(3);
		// Alliance is stored per direction, so a pair counts as mutual only when both entries are
		// set. Each team starts allied with itself alone.
		for (int a = 0; a < 3; ++a) {
			teamHandler.allyTeams[a].allies.assign(3, false);
			teamHandler.allyTeams[a].allies[a] = true;
		}
		teamHandler.allyTeams[0].allies[1] = teamHandler.allyTeams[1].allies[0] = true;
		gs->ResetState();
		map = std::make_unique<CLosTestReadMap>(64, 64, [](int, int) { return 0.0f; });
		// The global pointer is set before the LOS handler is created, and teardown runs the other
		// way round.
		readMap = map.get();
		CLosHandler::InitStatic();
		view.allyTeam = 0;
		// All three cameras see z >= 0 by default, so a test switches a pass off through
		// hasReflection, hasShadow or a blind camera.
		view.cameras = {CameraFacingZ(0.0f), CameraFacingZ(0.0f), CameraFacingZ(0.0f)};
	}
	~ProjectileRenderListTest() override
	{
		// The map member is destroyed only after this body has run, so it still exists while the
		// LOS handler is shut down, and readMap is cleared before it would dangle.
		CLosHandler::KillStatic(false);
		readMap = nullptr;
		teamHandler.ResetState();
		modInfo.ResetState();
		gs->ResetState();
	}

	/// An enemy (ally team 2) projectile at pos, not yet listed.
	CPlainProjectile& Make(const float3& pos, float radius = 1.0f)
	{
		CPlainProjectile& p = projectiles.emplace_back(false);
		p.pos = pos;
		// With the previous position equal to the current one, interpolation gives pos for any
		// timeOffset. A test that wants movement overwrites this.
		p.preFrameTra.t = pos;
		p.drawRadius = radius;
		p.allyteamID = 2;
		return p;
	}
	/// The same, listed.
	CPlainProjectile& Add(const float3& pos, float radius = 1.0f)
	{
		CPlainProjectile& p = Make(pos, radius);
		list.Add(&p);
		return p;
	}
	// Marks the one LOS cell holding pos as seen, by writing the row-major array directly at x + y
	// * width. allyTeam is used as an index unchecked, so it must be a real ally team; the table
	// rows that ask for sight use viewer 0.
	static void Sees(int allyTeam, const float3& pos)
	{
		CLosMap& m = losHandler->los.losMaps[static_cast<std::size_t>(allyTeam)];
		const int2 c = losHandler->los.PosToCell(pos);
		m.losmap[static_cast<std::size_t>(c.x + c.y * m.size.x)] = 1;
	}
	std::uint8_t FlagsOf(const CProjectile& p) const { return list.RecordOf(&p).drawFlag; }

	std::unique_ptr<CLosTestReadMap> map;
	// A deque keeps references to its elements valid when more are appended, which the list's raw
	// pointers and the references returned by Make rely on. It is declared before the list, so the
	// list is destroyed first.
	std::deque<CPlainProjectile> projectiles;
	CProjectileRenderList list;
	SProjectileViewState view;
};
} // namespace

TEST_F(ProjectileRenderListTest, VisibilityFollowsAlliesSightAndAlwaysVisible)
{
	const float3 at(100.0f, 10.0f, 100.0f);
	struct Case {
		int owner;
		int viewer;
		bool fullView;
		bool alwaysVisible;
		bool seen;
		bool seenAhead;
		bool expected;
		const char* why;
	};
	// There are three ally teams, so owners -1 and 3 fall just outside the valid range 0 to 2 on
	// either side.
	const Case cases[] = {
	    {2, 0, false, false, false, false, false, "an enemy outside the viewer's sight"},
	    {2, 0, false, true, false, false, true, "an enemy that is always visible"},
	    {2, 0, true, false, false, false, true, "a spectator with full view"},
	    {1, 0, false, false, false, false, true, "an allied projectile"},
	    {2, 0, false, false, true, false, true, "an enemy in the viewer's sight"},
	    {2, 0, false, false, false, true, true, "an enemy whose next position is in sight"},
	    {-1, 0, false, false, false, false, false, "an owner ally team of -1 is no ally"},
	    {3, 0, false, false, false, false, false, "an owner one past the last ally team is no ally"},
	    {1, -1, false, false, false, false, false, "a viewer of -1 has neither allies nor sight"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// A fresh handler for each row drops the cells marked by earlier rows. Otherwise the cell
		// marked for the row in sight would also make the rows after it visible.
		CLosHandler::KillStatic(false);
		CLosHandler::InitStatic();
		CPlainProjectile p(false);
		p.pos = at;
		// One step of this speed leads from x = 100 to x = 164, the position whose cell the
		// seenAhead row marks while the current one stays unmarked.
		p.speed = float4(64.0f, 0.0f, 0.0f, 64.0f);
		p.alwaysVisible = c.alwaysVisible;
		if (c.seen)
			Sees(c.viewer, at);
		if (c.seenAhead)
			Sees(c.viewer, at + float3(64.0f, 0.0f, 0.0f));
		EXPECT_EQ(CProjectileRenderList::CanDrawProjectile(&p, c.owner, c.viewer, c.fullView), c.expected);
	}
	// The last table row marked no cell, so global sight alone can make this enemy projectile
	// visible.
	losHandler->SetGlobalLOS(0, true);
	CPlainProjectile p(false);
	p.pos = at;
	EXPECT_TRUE(CProjectileRenderList::CanDrawProjectile(&p, 2, 0, false)) << "global sight";
}

TEST_F(ProjectileRenderListTest, DrawFlagsByCameraModelPieceAndWaterLine)
{
	// Only its address is used, to make the model pointer non-null. Being static, it outlives the
	// projectiles that point to it.
	static S3DModel model;
	struct Case {
		float3 pos;
		float radius;
		bool hasModel;
		bool piece;
		bool playerSees;
		bool reflection;
		bool castShadow;
		std::uint8_t expected;
		const char* why;
	};
	// The water rows sit on either side of the limit: 5 - 10 = -5 is below zero and adds
	// Refraction, while 5 - 5 = 0 does not. The last row shows that Icon depends on visibility to
	// the viewer and not on the player camera, since it is set although that camera is blind.
	const Case cases[] = {
	    {{10, 20, 10}, 1, false, false, true, false, false, Icon | Alpha, "a particle in view"},
	    {{10, 20, 10}, 1, true, false, true, false, false, Icon | Opaque, "a model projectile in view"},
	    {{10, 20, 10}, 1, true, true, true, false, false, Icon | Opaque | Alpha, "a model piece in view"},
	    {{10, 5, 10}, 10, false, false, true, false, false, Icon | Alpha | Refraction, "reaching below the water"},
	    {{10, 5, 10}, 5, false, false, true, false, false, Icon | Alpha, "touching the water is not below it"},
	    {{10, 20, 10}, 1, false, false, false, true, false, Icon | Reflection, "seen by the reflection only"},
	    {{10, 20, 10}, 1, false, false, true, false, true, Icon | Alpha | ShadowAlpha, "a shadow-casting particle"},
	    {{10, 20, 10}, 1, true, false, true, false, true, Icon | Opaque | ShadowOpaque, "a shadow-casting model"},
	    {{10, 20, 10}, 1, true, true, false, false, true, Icon | ShadowOpaque | ShadowAlpha, "a piece's shadow"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The list is emptied before the projectiles are destroyed, so it holds no pointers to
		// dead objects.
		list.Clear();
		projectiles.clear();
		// Make is used here instead of Add because castShadow is copied into the record when the
		// projectile is listed, so it has to be set before that.
		CPlainProjectile& p = Make(c.pos, c.radius);
		p.alwaysVisible = true;
		p.model = c.hasModel ? &model : nullptr;
		p.piece = c.piece;
		p.castShadow = c.castShadow;
		list.Add(&p);
		view.cameras[0] = c.playerSees ? CameraFacingZ(0.0f) : BlindCamera();
		view.hasReflection = c.reflection;
		view.hasShadow = true;
		list.UpdateDrawFlags(view);
		// Casting to int makes a failure print the flags as numbers, since uint8_t is a character
		// type to gtest.
		EXPECT_EQ(int(FlagsOf(p)), int(c.expected));
	}
}

TEST_F(ProjectileRenderListTest, UnseenProjectileHasNoFlagsAndInterpolatesItsDrawPosition)
{
	CPlainProjectile& p = Add(float3(10, 10, 10));
	// A quarter of the way from x = 0 to x = 10 is 2.5. The draw position is computed even for a
	// projectile that gets no flags.
	p.preFrameTra.t = float3(0, 10, 10);
	view.timeOffset = 0.25f;
	list.UpdateDrawFlags(view);
	EXPECT_EQ(FlagsOf(p), 0) << "drawn nowhere, not even on the minimap";
	EXPECT_FLOAT_EQ(list.RecordOf(&p).drawPos.x, 2.5f);

	// This takes effect although the projectile is already listed, because visibility is read from
	// the projectile on each update and not from the hints copied by Add.
	p.alwaysVisible = true;
	list.UpdateDrawFlags(view);
	EXPECT_EQ(int(list.RecordOf(&p).previousDrawFlag), 0);
	EXPECT_EQ(int(FlagsOf(p)), Icon | Alpha);
	// the depth along the player camera (which looks along +z from z = 0), with the offset
	p.sortDistOffset = 3.0f;
	list.UpdateDrawFlags(view);
	// Depth 10 along +z plus the offset 3 gives 13. Index 0 is the player camera.
	EXPECT_FLOAT_EQ(list.RecordOf(&p).sortDist[0], 13.0f);
	EXPECT_EQ(int(list.RecordOf(&p).previousDrawFlag), Icon | Alpha);
}

TEST_F(ProjectileRenderListTest, SwapRemovalKeepsIndicesAndIgnoresStrangers)
{
	CPlainProjectile& a = Add(float3(1, 0, 0));
	CPlainProjectile& b = Add(float3(2, 0, 0));
	CPlainProjectile& c = Add(float3(3, 0, 0));
	// The marker 30 differs from the projectile's own x of 3, so finding it later proves that the
	// record was moved and not built anew.
	list.Record(2).drawPos = float3(30, 0, 0);
	// Removing index 0 from a, b, c moves the last entry into the gap and leaves c, b. List order
	// is therefore not kept across removals.
	EXPECT_TRUE(list.Remove(&a));
	ASSERT_EQ(list.Size(), 2u);
	EXPECT_EQ(list.Projectiles()[0], &c);
	EXPECT_FLOAT_EQ(list.RecordOf(&c).drawPos.x, 30.0f) << "the record moves with its projectile";

	// the last one moves onto itself
	EXPECT_TRUE(list.Remove(&b));
	ASSERT_EQ(list.Size(), 1u);
	EXPECT_EQ(list.Projectiles()[0], &c);

	CPlainProjectile stranger(false);
	EXPECT_FALSE(list.Remove(&stranger));
	EXPECT_FALSE(list.Remove(&a)) << "a projectile removed once is a stranger";
	list.Add(&c);
	EXPECT_EQ(list.Size(), 1u) << "a listed projectile is not listed twice";
	EXPECT_TRUE(list.Remove(&c));
	EXPECT_EQ(list.Size(), 0u);
}

TEST_F(ProjectileRenderListTest, RecordTakesTheHintsAtAnnouncementAndLuaDrawingAskedEarlier)
{
	CPlainProjectile& early = Make(float3(1, 0, 0));
	early.castShadow = true;
	early.drawSorted = false;
	early.drawOrder = -3;
	// a rules call-in sees a new projectile before the drawer hears of it
	list.SetLuaDraw(&early, true);
	list.Add(&early);
	const SProjectileDrawRecord& r = list.RecordOf(&early);
	EXPECT_TRUE(r.castShadow);
	EXPECT_FALSE(r.drawSorted);
	EXPECT_EQ(r.drawOrder, -3);
	EXPECT_TRUE(r.luaDraw);

	CPlainProjectile& later = Add(float3(2, 0, 0));
	EXPECT_FALSE(list.RecordOf(&later).luaDraw);
	list.SetLuaDraw(&later, true);
	list.SetLuaDraw(&early, false);
	EXPECT_TRUE(list.RecordOf(&later).luaDraw);
	EXPECT_FALSE(list.RecordOf(&early).luaDraw);

	// a wish for a projectile that leaves unannounced does not outlive it
	CPlainProjectile& gone = Make(float3(3, 0, 0));
	list.SetLuaDraw(&gone, true);
	// Remove reports false because the projectile was not listed, yet it still discards the
	// pending wish, so the Add that follows starts with luaDraw off.
	EXPECT_FALSE(list.Remove(&gone));
	list.Add(&gone);
	EXPECT_FALSE(list.RecordOf(&gone).luaDraw);
}

TEST_F(ProjectileRenderListTest, AlphaListsOrderByDistanceDrawOrderAndSortFlag)
{
	// z is the distance along the player camera
	CPlainProjectile& near0 = Make(float3(0, 10, 10));
	CPlainProjectile& far0 = Make(float3(0, 10, 50));
	CPlainProjectile& unsortedMid = Make(float3(0, 10, 30));
	CPlainProjectile& nearOrder1 = Make(float3(0, 10, 5));
	unsortedMid.drawSorted = false;
	nearOrder1.drawOrder = 1;
	for (CPlainProjectile* p : {&near0, &far0, &unsortedMid, &nearOrder1}) {
		p->alwaysVisible = true;
		list.Add(p);
	}
	list.UpdateDrawFlags(view);

	// Joins both parts, sorted first, into one sequence of pointers to compare.
	const auto order = [this](const SProjectileAlphaLists& l) {
		std::vector<const CProjectile*> out;
		for (const auto* part : {&l.sorted, &l.unsorted}) {
			for (const SProjectileSortEntry& e : *part) {
				out.push_back(e.projectile);
				// the pass reads the record at the entry's place, not through a look-up
				EXPECT_EQ(list.Projectiles()[e.index], e.projectile);
			}
		}
		return out;
	};
	// The same object is reused for every Build below, so entries left over from an earlier call
	// would show up in the comparisons.
	SProjectileAlphaLists lists;
	lists.Build(list, Alpha, 0, true, true);
	EXPECT_EQ(order(lists), (std::vector<const CProjectile*>{&far0, &near0, &nearOrder1, &unsortedMid}))
	    << "draw order 1 after every 0, however near; the unsorted one after every sorted one";

	// The sequence stays the same here, as the depths 50, 10 and 5 alone already put nearOrder1
	// last among the sorted ones.
	lists.Build(list, Alpha, 0, true, false);
	EXPECT_EQ(order(lists), (std::vector<const CProjectile*>{&far0, &near0, &nearOrder1, &unsortedMid}));

	// Without distance sorting, drawSorted no longer moves unsortedMid behind the others.
	lists.Build(list, Alpha, 0, false, true);
	EXPECT_EQ(order(lists), (std::vector<const CProjectile*>{&near0, &far0, &unsortedMid, &nearOrder1}))
	    << "without distance sorting the list order stays";

	lists.Build(list, Reflection, 0, true, true);
	EXPECT_TRUE(lists.sorted.empty() && lists.unsorted.empty()) << "only what passes the mask";
}

TEST(ProjectileSortingPredicate, FartherFirstTiesByDescendingAddressAndNaNAsFarthest)
{
	// One array makes addresses rise with the index, which the tie rows depend on: entry 2 beats
	// entry 0 at equal distance, and entry 0 loses to entry 1.
	CPlainProjectile ps[6];
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const auto make = [&](int i, float d, int order = 0) { return SProjectileSortEntry::Make(&ps[i], d, order); };
	struct Case {
		SProjectileSortEntry a;
		SProjectileSortEntry b;
		bool aFirst;
		bool aFirstByOrder;
		const char* why;
	};
	const Case cases[] = {
	    {make(0, 7.0f), make(1, 5.0f), true, true, "farther first"},
	    {make(0, -3.0f), make(1, 2.0f), false, false, "a negative distance is nearer"},
	    {make(0, -3.0f), make(1, -8.0f), true, true, "two negative distances"},
	    {make(0, nan), make(1, 1.0e30f), true, true, "NaN counts as +infinity"},
	    {make(0, nan), make(1, inf), false, false, "NaN ties with +infinity: the higher address first"},
	    {make(2, 5.0f), make(0, 5.0f), true, true, "a tie: the higher address first"},
	    {make(0, 0.0f), make(1, -0.0f), false, false, "-0 and +0 tie"},
	    {make(0, 1.0f, 1), make(1, 50.0f, 0), false, false, "draw order 1 after 0 however near"},
	    {make(0, 1.0f, -2), make(1, 50.0f, 0), false, true, "a negative draw order comes first"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(CProjectileDrawOrderSortingPredicate()(c.a, c.b), c.aFirstByOrder);
		// The swapped pair must give the opposite answer. This holds for ties too, because the
		// address decides between two different projectiles.
		EXPECT_EQ(CProjectileDrawOrderSortingPredicate()(c.b, c.a), !c.aFirstByOrder);
		// The distance-only predicate is checked just for rows whose text lacks the words "draw
		// order", so rewording a row can change what is tested.
		if (std::string(c.why).find("draw order") == std::string::npos) {
			EXPECT_EQ(CProjectileSortingPredicate()(c.a, c.b), c.aFirst);
			EXPECT_EQ(CProjectileSortingPredicate()(c.b, c.a), !c.aFirst);
		}
	}
	// std::sort needs a strict ordering in which no element precedes itself, and NaN keys must not
	// break that.
	const SProjectileSortEntry n = make(0, nan);
	EXPECT_FALSE(CProjectileSortingPredicate()(n, n)) << "irreflexive even for NaN";
}

TEST(ProjectileEntrySort, GivesTheComparisonSortsOrderForEveryKindOfKey)
{
	// distinct objects whose addresses do not follow the order they are handed out in
	constexpr std::size_t Most = 3000;
	const std::unique_ptr<CPlainProjectile[]> objects(new CPlainProjectile[Most]);
	std::vector<const CProjectile*> addresses;
	for (std::size_t i = 0; i < Most; ++i)
		addresses.push_back(&objects[i]);
	std::mt19937 rng(20270102u);
	// Ties go by descending address, so handing the objects out in array order would give tied
	// entries a regular pattern. The fixed seed makes runs repeatable with a given standard
	// library.
	std::shuffle(addresses.begin(), addresses.end(), rng);

	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case {
		const char* what;
		std::size_t count;
		// the distance and draw order of the i-th entry
		std::function<std::pair<float, std::int32_t>(std::size_t, std::mt19937&)> make;
	};
	const auto spread = [](std::size_t, std::mt19937& r) {
		return std::pair{std::uniform_real_distribution<float>(-500.0f, 5000.0f)(r), std::int32_t(0)};
	};
	// The counts 63 and 64 stand on either side of the switch to the radix sort. With 8 distinct
	// distances among 3000 entries, each value is shared by about 375, and with a single distance
	// the address alone decides the order.
	const Case cases[] = {
	    {"none", 0, spread},
	    {"one", 1, spread},
	    {"just below the radix sort", 63, spread},
	    {"just at the radix sort", 64, spread},
	    {"spread distances", Most, spread},
	    {"few distinct distances: long runs of ties",
	     Most,
	     [](std::size_t, std::mt19937& r) {
		     return std::pair{static_cast<float>(std::uniform_int_distribution<int>(0, 7)(r)), std::int32_t(0)};
	     }},
	    {"every distance equal", Most, [](std::size_t, std::mt19937&) { return std::pair{42.0f, std::int32_t(0)}; }},
	    {"NaN, infinities, both zeros, negatives and tiny values",
	     Most,
	     [&](std::size_t i, std::mt19937& r) {
		     // These are the keys whose bit patterns do not simply follow their order: NaN must
		     // rank as +infinity, both zeros must tie, and subnormal values such as 1e-40 must
		     // stay apart from zero.
		     const float odd[] = {nan, inf, -inf, 0.0f, -0.0f, -1.0f, 1.0e-40f, -1.0e-40f, 3.0e38f};
		     const float d = (i % 3 == 0) ? odd[std::uniform_int_distribution<std::size_t>(0, 8)(r)]
		                                  : std::uniform_real_distribution<float>(-10.0f, 10.0f)(r);
		     return std::pair{d, std::int32_t(0)};
	     }},
	    {"draw orders, negative ones and the extremes among them",
	     Most,
	     [](std::size_t, std::mt19937& r) {
		     // The smallest and largest int32 would overflow if orders were compared by
		     // subtraction, and negative ones would come out last if read as unsigned.
		     const std::int32_t orders[] = {0, 1, -1, 7, -300, std::numeric_limits<std::int32_t>::min(),
		                                    std::numeric_limits<std::int32_t>::max()};
		     return std::pair{std::uniform_real_distribution<float>(0.0f, 100.0f)(r),
		                      orders[std::uniform_int_distribution<std::size_t>(0, 6)(r)]};
	     }},
	};
	for (const Case& c : cases) {
		for (const bool byDrawOrder : {true, false}) {
			SCOPED_TRACE(std::string(c.what) + (byDrawOrder ? ", by draw order" : ", by distance"));
			std::vector<SProjectileSortEntry> entries;
			for (std::size_t i = 0; i < c.count; ++i) {
				const auto [distance, order] = c.make(i, rng);
				entries.push_back(SProjectileSortEntry::Make(addresses[i], distance, order));
				// Remembers the place before sorting, so the check below can tell that whole
				// entries move and not just their keys.
				entries.back().index = static_cast<std::uint32_t>(i);
			}
			// std::sort is not stable, but every entry has its own projectile and the address
			// settles ties, so there is exactly one correct order and an exact comparison is
			// valid.
			std::vector<SProjectileSortEntry> expected = entries;
			if (byDrawOrder)
				std::sort(expected.begin(), expected.end(), CProjectileDrawOrderSortingPredicate());
			else
				std::sort(expected.begin(), expected.end(), CProjectileSortingPredicate());
			std::vector<SProjectileSortEntry> scratch;
			SortProjectileEntries(entries, scratch, byDrawOrder);
			ASSERT_EQ(entries.size(), expected.size());
			for (std::size_t i = 0; i < entries.size(); ++i) {
				// ASSERT ends the test at the first difference instead of reporting thousands that
				// follow from it.
				ASSERT_EQ(entries[i].projectile, expected[i].projectile) << "at " << i;
				ASSERT_EQ(entries[i].index, expected[i].index) << "the entry's place moves with it, at " << i;
			}
		}
	}
}

TEST_F(ProjectileRenderListTest, ParallelUpdateWritesTheSameRecordsAsOneThread)
{
	for (int i = 0; i < 3000; ++i) {
		// The spread reaches every branch: z runs from -100 to 390, so a fifth of the projectiles
		// lie behind the cameras' plane, y from -3 to 3 with radii 0 to 4 straddles the water, and
		// every third one is invisible to the viewer.
		CPlainProjectile& p =
		    Make(float3(float(i % 64) * 8.0f, float(i % 7) - 3.0f, float(i % 50) * 10.0f - 100.0f), float(i % 5));
		p.alwaysVisible = (i % 3) != 0;
		p.castShadow = (i % 2) == 0;
		list.Add(&p);
	}
	view.hasShadow = true;
	view.timeOffset = 0.5f;
	std::vector<std::pair<int, float>> reference;
	ThreadPool::SetMaxThreadsOverride(8);
	for (int threads : {1, 2, 8}) {
		SCOPED_TRACE(threads);
		ThreadPool::SetThreadCount(threads);
		list.UpdateDrawFlags(view);
		// The previous flags are left out, because they are expected to differ between the first
		// update and later ones on the same list.
		std::vector<std::pair<int, float>> got;
		for (std::size_t i = 0; i < list.Size(); ++i)
			got.emplace_back(list.Record(i).drawFlag, list.Record(i).sortDist[0]);
		// The single-threaded pass runs first and becomes the reference for the passes with 2 and
		// 8 threads.
		if (reference.empty())
			reference = got;
		EXPECT_EQ(got, reference);
	}
	// The pool is shared by the whole process, so its settings are put back for the tests that run
	// afterwards.
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
}
