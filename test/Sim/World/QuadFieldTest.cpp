#include "Sim/World/QuadField.h"
#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/PlainProjectiles.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/SimWorldTestUtil.h"
#include "System/TarnelAssert.h"
#include "System/Threading/ThreadPool.h"
#include "TestGolden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <limits>
#include <random>
#include <set>

namespace {
using sim_world_test::ResetGlobals;
using sim_world_test::SetMapSize;

// A map of 64 x 64 squares (512 world units): 4 x 4 quads of 128.
class QuadFieldTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		SetMapSize(64, 64);
		ResetGlobals();
		qf.Init({64, 64}, 128, 3);
	}
	void TearDown() override
	{
		// A unit leaves the global quad field when destroyed; take these out of this one first.
		for (CUnit& u : units)
			qf.RemoveUnit(&u);
		qf.Kill();
	}

	CUnit* MakeUnit(int id, float x, float z, float radius, int allyteam = 0)
	{
		CUnit& u = units.emplace_back();
		u.id = id;
		u.pos = float3(x, 0.0f, z);
		u.radius = radius;
		u.allyteam = allyteam;
		return &u;
	}
	static std::vector<int> Ids(const std::vector<CUnit*>& v)
	{
		std::vector<int> ids;
		for (const CUnit* u : v)
			ids.push_back(u->id);
		return ids;
	}

	CQuadField qf;
	std::deque<CUnit> units;
};

TEST_F(QuadFieldTest, GridSizeFollowsMapAndQuadSize)
{
	struct Case {
		int2 mapSize;
		int quadSize;
		int nx, nz;
		const char* why;
	};
	const Case cases[] = {
	    {{1024, 1024}, 128, 64, 64, "default quads on a large map"},
	    {{100, 60}, 128, 6, 3, "remainder strips are covered through clamping"},
	    {{8, 4}, 128, 1, 1, "a map narrower than one quad still has one quad per axis"},
	    {{64, 64}, 8, 64, 64, "the smallest quads are one square each"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CQuadField f;
		f.Init(c.mapSize, c.quadSize, 1);
		EXPECT_EQ(f.GetNumQuadsX(), c.nx);
		EXPECT_EQ(f.GetNumQuadsZ(), c.nz);
		EXPECT_EQ(f.baseQuads.size(), static_cast<std::size_t>(c.nx * c.nz));
	}
}

TEST(QuadFieldUnsized, QueriesBeforeInitFindNothing)
{
	CQuadField unsized;
	QuadFieldQuery q;
	unsized.GetUnitsExact(q, {100, 0, 100}, 50);
	EXPECT_TRUE(q.units->empty());
	QuadFieldQuery r;
	unsized.GetQuadsOnRay(r, {0, 0, 0}, {1, 0, 1}, 500);
	EXPECT_TRUE(r.quads->empty());
}

TEST_F(QuadFieldTest, PositionsFarOffTheMapClampToTheGrid)
{
	const float far = 3.0e38f;
	EXPECT_EQ(qf.WorldPosToQuadField({far, 0, far}), int2(3, 3));
	EXPECT_EQ(qf.WorldPosToQuadField({-far, 0, -far}), int2(0, 0));
	EXPECT_EQ(qf.WorldPosToQuadField({std::numeric_limits<float>::quiet_NaN(), 0, 200.0f}), int2(0, 1));
	EXPECT_EQ(qf.WorldPosToQuadFieldIdx({300.0f, 0, 130.0f}), 1 * 4 + 2);

	// A circle query centred far away is clamped onto the map first.
	QuadFieldQuery q;
	qf.GetQuads(q, {far, 0, -far}, 10.0f);
	EXPECT_EQ(*q.quads, std::vector<int>({3}));
}

TEST_F(QuadFieldTest, ScriptedMembershipGivesGoldenListOrders)
{
	CUnit* a = MakeUnit(1, 10, 10, 5, 0);
	CUnit* b = MakeUnit(2, 20, 20, 5, 1);
	CUnit* c = MakeUnit(3, 30, 30, 5, 0);
	CUnit* d = MakeUnit(4, 40, 40, 5, 1);
	for (CUnit* u : {a, b, c, d})
		qf.MovedUnit(u);
	EXPECT_EQ(Ids(qf.GetQuad(0).units), std::vector<int>({1, 2, 3, 4}));

	// a leaves quad 0: the last entry fills its place.
	a->pos = float3(300, 0, 10);
	qf.MovedUnit(a);
	EXPECT_EQ(Ids(qf.GetQuad(0).units), std::vector<int>({4, 2, 3}));
	EXPECT_EQ(Ids(qf.GetQuad(2).units), std::vector<int>({1}));
	EXPECT_EQ(Ids(qf.GetQuad(0).teamUnits[0]), std::vector<int>({3}));
	EXPECT_EQ(Ids(qf.GetQuad(0).teamUnits[1]), std::vector<int>({4, 2})) << "the ally team's part of the list";

	// b grows over the quad border: it is appended to quads 0, 1, 4 and 5 in cover order.
	b->pos = float3(126, 0, 126);
	b->radius = 20;
	qf.MovedUnit(b);
	EXPECT_EQ(b->quads, std::vector<int>({0, 1, 4, 5}));
	EXPECT_EQ(Ids(qf.GetQuad(0).units), std::vector<int>({4, 3, 2}));
	EXPECT_EQ(Ids(qf.GetQuad(5).units), std::vector<int>({2}));

	// c moving inside the same quad changes no list (no remove and re-add).
	c->pos = float3(60, 0, 60);
	qf.MovedUnit(c);
	EXPECT_EQ(Ids(qf.GetQuad(0).units), std::vector<int>({4, 3, 2}));

	qf.RemoveUnit(d);
	EXPECT_TRUE(d->quads.empty());
	EXPECT_EQ(Ids(qf.GetQuad(0).units), std::vector<int>({2, 3}));
	EXPECT_EQ(Ids(qf.GetQuad(0).teamUnits[1]), std::vector<int>({2}));

	// Removing again changes nothing.
	qf.RemoveUnit(d);
	EXPECT_EQ(Ids(qf.GetQuad(0).units), std::vector<int>({2, 3}));
}

TEST_F(QuadFieldTest, UnitInFourQuadsIsReportedOnce)
{
	CUnit* u = MakeUnit(1, 128, 128, 30);
	qf.MovedUnit(u);
	ASSERT_EQ(u->quads.size(), 4u);
	QuadFieldQuery q;
	qf.GetUnits(q, {128, 0, 128}, 100);
	EXPECT_EQ(Ids(*q.units), std::vector<int>({1}));
}

// A record naming no thread slot is a caller's bug: reported once per query and
// answered empty, touching no thread's counter and no object's marks.
TEST_F(QuadFieldTest, QueriesOfARecordWithoutAThreadSlotFindNothingAndMarkNothing)
{
	CUnit* u = MakeUnit(1, 128, 128, 30);
	qf.MovedUnit(u);
	static int failures = 0;
	failures = 0;
	const Assert::Handler previous = Assert::SetHandler([](const char*, const char*, int, const char*) { ++failures; });
	const unsigned counter = gs->mtTempNum[0].value;
	for (const int thread : {-1, ThreadPool::MaxThreadSlots, 1000}) {
		SCOPED_TRACE(thread);
		QuadFieldQuery units(thread), exact(thread), solids(thread), quads(thread);
		qf.GetUnits(units, {128, 0, 128}, 100);
		qf.GetUnitsExact(exact, {0, 0, 0}, {512, 0, 512});
		qf.GetSolidsExact(solids, {128, 0, 128}, 100, ~0u, ~0u);
		qf.GetQuads(quads, {128, 0, 128}, 100);
		EXPECT_TRUE(units.units->empty());
		EXPECT_TRUE(exact.units->empty());
		EXPECT_TRUE(solids.solids->empty());
		EXPECT_TRUE(quads.quads->empty());
	}
	Assert::SetHandler(previous);
	EXPECT_EQ(failures, 12);
	EXPECT_EQ(gs->mtTempNum[0].value, counter);
	EXPECT_TRUE(std::all_of(u->mtTempNum.begin(), u->mtTempNum.end(), [](unsigned m) { return m == 0; }));
	QuadFieldQuery valid;
	qf.GetUnits(valid, {128, 0, 128}, 100);
	EXPECT_EQ(Ids(*valid.units), std::vector<int>({1})) << "a valid record still gets its answer";
}

// Visit tags wrap around after 2^32 queries; an object never visited (mark 0) must
// still be found right after the wrap.
TEST_F(QuadFieldTest, VisitTagsWrapAroundWithoutSkippingObjects)
{
	CUnit* old = MakeUnit(1, 100, 100, 10);
	qf.MovedUnit(old);
	for (const int thread : {0, 5}) {
		SCOPED_TRACE(thread);
		gs->mtTempNum[thread].value = 0xFFFFFFFFu;
		QuadFieldQuery last(thread);
		qf.GetUnitsExact(last, {100, 0, 100}, 50);
		EXPECT_EQ(Ids(*last.units), std::vector<int>({1}));

		CUnit* fresh = MakeUnit(2 + thread, 110, 110, 10);
		qf.MovedUnit(fresh);
		QuadFieldQuery wrapped(thread);
		qf.GetUnitsExact(wrapped, {100, 0, 100}, 50);
		std::vector<int> ids = Ids(*wrapped.units);
		std::sort(ids.begin(), ids.end());
		EXPECT_EQ(ids, std::vector<int>({1, 2 + thread}));
		qf.RemoveUnit(fresh);
	}
}

TEST_F(QuadFieldTest, FlatQueriesIgnoreHeightSphericalOnesDoNot)
{
	CUnit* u = MakeUnit(1, 100, 100, 5);
	u->pos.y = 500;
	qf.MovedUnit(u);
	QuadFieldQuery flat;
	qf.GetUnitsExact(flat, {100, 0, 100}, 10, false);
	EXPECT_EQ(flat.units->size(), 1u);
	QuadFieldQuery sphere;
	qf.GetUnitsExact(sphere, {100, 0, 100}, 10, true);
	EXPECT_TRUE(sphere.units->empty());
}

TEST_F(QuadFieldTest, InsertUnitIfAndRemoveUnitIfRestoreTheLists)
{
	CUnit* u = MakeUnit(1, 60, 60, 5);
	qf.MovedUnit(u);
	const std::vector<int> before = u->quads;

	EXPECT_FALSE(qf.InsertUnitIf(u, {70, 0, 70})) << "own quad";
	EXPECT_EQ(u->quads, before);

	ASSERT_TRUE(qf.InsertUnitIf(u, {400, 0, 400}));
	EXPECT_EQ(Ids(qf.GetQuad(15).units), std::vector<int>({1}));
	EXPECT_FALSE(qf.InsertUnitIf(u, {410, 0, 410})) << "already listed";

	EXPECT_TRUE(qf.RemoveUnitIf(u, {400, 0, 400}));
	EXPECT_EQ(u->quads, before);
	EXPECT_TRUE(qf.GetQuad(15).units.empty());
	EXPECT_TRUE(qf.GetQuad(15).teamUnits[0].empty());
	EXPECT_FALSE(qf.RemoveUnitIf(u, {400, 0, 400}));
	EXPECT_FALSE(qf.RemoveUnitIf(nullptr, {400, 0, 400}));
}

TEST_F(QuadFieldTest, TheCoverTestAnswersAsTheCoverItself)
{
	// The unit update's pass asks whether a unit's list is its cover without making one: it
	// must say yes for exactly the cover's list, in its order.
	struct Case {
		const char* name;
		float3 pos;
		float radius;
	};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const Case cases[] = {
	    {"inside one quad", {60, 0, 60}, 5},
	    {"across four quads", {128, 0, 128}, 20},
	    {"corner quads skipped", {200, 0, 200}, 150},
	    {"the whole map", {256, 0, 256}, 1000},
	    {"no radius on a quad edge", {256, 0, 100}, 0},
	    {"far off the map", {-3.0e38f, 0, 3.0e38f}, 10},
	    {"not a number", {nan, 0, 200}, 10},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		QuadFieldQuery q;
		qf.GetQuads(q, c.pos, c.radius);
		const std::vector<int> cover = *q.quads;
		EXPECT_TRUE(qf.CoverIs(c.pos, c.radius, cover));
		std::vector<int> longer = cover;
		longer.push_back(cover.empty() ? 0 : cover.back());
		EXPECT_FALSE(qf.CoverIs(c.pos, c.radius, longer));
		if (cover.empty())
			continue;
		EXPECT_FALSE(qf.CoverIs(c.pos, c.radius, std::vector<int>(cover.begin(), cover.end() - 1)));
		if (cover.size() > 1) {
			EXPECT_FALSE(qf.CoverIs(c.pos, c.radius, std::vector<int>(cover.rbegin(), cover.rend())));
		}
		std::vector<int> other = cover;
		other.back() = (other.back() + 1) % 16;
		EXPECT_FALSE(qf.CoverIs(c.pos, c.radius, other));
	}
	// Before Init nothing is listed: the cover is empty.
	CQuadField unsized;
	EXPECT_TRUE(unsized.CoverIs({60, 0, 60}, 5, {}));
	EXPECT_FALSE(unsized.CoverIs({60, 0, 60}, 5, {0}));
}

TEST_F(QuadFieldTest, AUnitsListStampIsNewWithEveryChangeOfItsListOnly)
{
	CUnit* u = MakeUnit(1, 60, 60, 5);
	CUnit* other = MakeUnit(2, 300, 300, 5);
	EXPECT_EQ(qf.UnitCoverStamp(u), 0u) << "never listed";
	qf.MovedUnit(other);
	const uint64_t otherStamp = qf.UnitCoverStamp(other);
	EXPECT_GT(otherStamp, 0u);
	struct Step {
		const char* name;
		std::function<void()> change;
		bool listChanges;
	};
	const Step steps[] = {
	    {"first filed", [&] { qf.MovedUnit(u); }, true},
	    {"moved within its quad", [&] { u->pos.x += 10; qf.MovedUnit(u); }, false},
	    {"moved into two quads", [&] { u->pos.x = 126; qf.MovedUnit(u); }, true},
	    {"listed in one more quad", [&] { EXPECT_TRUE(qf.InsertUnitIf(u, {400, 0, 400})); }, true},
	    {"refused a quad it is in", [&] { EXPECT_FALSE(qf.InsertUnitIf(u, {400, 0, 400})); }, false},
	    {"out of that quad again", [&] { EXPECT_TRUE(qf.RemoveUnitIf(u, {400, 0, 400})); }, true},
	    {"refused a removal", [&] { EXPECT_FALSE(qf.RemoveUnitIf(u, {400, 0, 400})); }, false},
	    {"taken out", [&] { qf.RemoveUnit(u); }, true},
	};
	uint64_t last = qf.UnitCoverStamp(u);
	for (const Step& s : steps) {
		SCOPED_TRACE(s.name);
		const std::vector<int> before = u->quads;
		s.change();
		const uint64_t now = qf.UnitCoverStamp(u);
		if (s.listChanges) {
			EXPECT_GT(now, last);
			EXPECT_EQ(qf.UnitCoversStamp(), now) << "the newest stamp";
		} else {
			EXPECT_EQ(now, last);
			EXPECT_EQ(u->quads, before);
		}
		EXPECT_EQ(qf.UnitCoverStamp(other), otherStamp) << "another unit's list did not change";
		last = now;
	}
}

TEST_F(QuadFieldTest, RayCoversAreOrderedAndReachOffMapParts)
{
	struct Case {
		float3 start, dir;
		float length;
		std::vector<int> expected;
		const char* why;
	};
	const Case cases[] = {
	    {{10, 0, 10}, {1, 0, 1}, 50, {0}, "start and end in one quad"},
	    {{500, 0, 200}, {-1, 0, 0}, 480, {4, 5, 6, 7}, "along a row toward -x, ascending"},
	    {{300, 0, -200}, {0, 0, 1}, 250, {2}, "starting below z = 0 within one column"},
	    {{-100, 0, -100}, {1, 0, 1}, 200, {0}, "starting off the map, ending in quad 0"},
	    {{10, 0, 500}, {1, 0, -1}, 400, {2, 3, 5, 6, 8, 9, 12}, "toward -z, rows still ascending"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		QuadFieldQuery q;
		qf.GetQuadsOnRay(q, c.start, c.dir, c.length);
		EXPECT_EQ(*q.quads, c.expected);
	}
}

TEST_F(QuadFieldTest, FeaturesAndProjectilesFollowTheirRules)
{
	CFeature f;
	f.pos = float3(128, 0, 60);
	f.radius = 10;
	qf.AddFeature(&f);
	EXPECT_EQ(qf.GetQuad(0).features.size(), 1u);
	EXPECT_EQ(qf.GetQuad(1).features.size(), 1u);
	qf.RemoveFeature(&f);
	EXPECT_TRUE(qf.GetQuad(0).features.empty());
	EXPECT_TRUE(qf.GetQuad(1).features.empty());

	CPlainProjectile p1, p2;
	p1.pos = float3(10, 0, 10);
	p2.pos = float3(20, 0, 20);
	qf.AddProjectile(&p1);
	qf.AddProjectile(&p2);
	p1.pos = float3(30, 0, 30);
	qf.MovedProjectile(&p1);
	EXPECT_EQ(qf.GetQuad(0).projectiles, std::vector<CProjectile*>({&p1, &p2})) << "moved within its quad";
	p1.pos = float3(200, 0, 30);
	qf.MovedProjectile(&p1);
	EXPECT_EQ(qf.GetQuad(0).projectiles, std::vector<CProjectile*>({&p2}));
	EXPECT_EQ(p1.quads, std::vector<int>({1}));

	CPlainProjectile beam;
	beam.hitscan = true;
	beam.pos = float3(10, 0, 60);
	beam.dir = float3(1, 0, 0);
	beam.speed = float4(float3(300, 0, 0), 300);
	qf.AddProjectile(&beam);
	EXPECT_EQ(beam.quads, std::vector<int>({0, 1, 2}));
	beam.pos = float3(400, 0, 400);
	qf.MovedProjectile(&beam);
	EXPECT_EQ(beam.quads, std::vector<int>({0, 1, 2})) << "a hitscan projectile never moves";

	QuadFieldQuery q;
	qf.GetProjectilesExact(q, {200, 0, 40}, 20);
	EXPECT_EQ(*q.projectiles, std::vector<CProjectile*>({&p1}));
	// Synced projectiles leave the global quad field when destroyed: they leave this one first.
	for (CProjectile* p : {&p1, &p2, &beam})
		qf.RemoveProjectile(p);

	CPlasmaRepulser shield;
	shield.weaponMuzzlePos = float3(250, 0, 250);
	shield.radius = 10;
	qf.MovedRepulser(&shield);
	EXPECT_EQ(shield.quads, std::vector<int>({5, 6, 9, 10}));
	qf.RemoveRepulser(&shield);
	EXPECT_TRUE(qf.GetQuad(5).repulsers.empty());
}

TEST_F(QuadFieldTest, SolidQueriesFilterByStateBits)
{
	CUnit* flying = MakeUnit(1, 100, 100, 5);
	flying->physicalState = CSolidObject::PHYS_IN_AIR;
	CUnit* ghost = MakeUnit(2, 100, 100, 5);
	ghost->collidableState = 0;
	CUnit* ground = MakeUnit(3, 105, 100, 5);
	for (CUnit* u : {flying, ghost, ground})
		qf.MovedUnit(u);
	CFeature rock;
	rock.pos = float3(95, 0, 100);
	rock.radius = 5;
	qf.AddFeature(&rock);

	QuadFieldQuery q;
	qf.GetSolidsExact(q, {100, 0, 100}, 10, CSolidObject::PHYS_ON_GROUND, CSolidObject::COLL_SOLID_OBJECTS);
	EXPECT_EQ(*q.solids, std::vector<CSolidObject*>({ground, &rock})) << "units first, then features";

	EXPECT_FALSE(qf.NoSolidsExact({100, 0, 100}, 10, CSolidObject::PHYS_IN_AIR, ~0u));
	EXPECT_TRUE(qf.NoSolidsExact({100, 0, 100}, 10, CSolidObject::PHYS_IN_WATER, ~0u));
	EXPECT_TRUE(qf.NoSolidsExact({400, 0, 400}, 10, ~0u, ~0u));
}

TEST_F(QuadFieldTest, RestoredListsRebuildPerTeamListsInOrder)
{
	std::mt19937 rng(7);
	std::uniform_real_distribution<float> coord(0.0f, 511.0f);
	for (int i = 0; i < 200; ++i) {
		const float x = coord(rng);
		const float z = coord(rng);
		qf.MovedUnit(MakeUnit(i, x, z, 20.0f, i % 3));
	}
	for (int i = 0; i < 50; ++i)
		qf.RemoveUnit(&units[i * 3]);

	// A loaded game restores the saved lists; the per-team lists are not saved.
	CQuadField loaded;
	loaded.Init({64, 64}, 128, 3);
	for (std::size_t i = 0; i < qf.baseQuads.size(); ++i)
		loaded.baseQuads[i].units = qf.baseQuads[i].units;
	loaded.PostLoad();
	for (std::size_t i = 0; i < qf.baseQuads.size(); ++i) {
		SCOPED_TRACE(i);
		const auto& live = qf.baseQuads[i];
		const auto& restored = loaded.baseQuads[i];
		ASSERT_EQ(restored.teamUnits.size(), 3u);
		for (int a = 0; a < 3; ++a) {
			std::vector<CUnit*> expected;
			std::copy_if(live.units.begin(), live.units.end(), std::back_inserter(expected),
			             [a](const CUnit* u) { return u->allyteam == a; });
			EXPECT_EQ(restored.teamUnits[a], expected) << "ally team " << a << ": the units in list order";
			std::vector<CUnit*> liveSet = live.teamUnits[a];
			std::sort(liveSet.begin(), liveSet.end());
			std::sort(expected.begin(), expected.end());
			EXPECT_EQ(liveSet, expected);
			EXPECT_EQ(live.HasAllyTeam(a), !live.teamUnits[a].empty()) << "ally team " << a << " marked while present";
			EXPECT_EQ(restored.HasAllyTeam(a), !restored.teamUnits[a].empty()) << "ally team " << a << " after loading";
		}
	}
}

// The digest of the serial answers to the pool test's queries (TestGolden.h): the same in every build.
constexpr uint64_t GoldenQuadQueries = 0x4F80932C6A006B06ull;

// Random objects and queries against a brute-force scan of every object.
class QuadFieldRandomTest : public QuadFieldTest {
protected:
	void SetUp() override
	{
		SetMapSize(256, 256);
		ResetGlobals();
		qf.Init({256, 256}, 128, 2);
		std::mt19937 rng(1234);
		std::uniform_real_distribution<float> coord(0.0f, 2047.0f);
		std::uniform_real_distribution<float> rad(1.0f, 60.0f);
		for (int i = 0; i < 2000; ++i) {
			const float x = coord(rng);
			const float z = coord(rng);
			const float r = rad(rng);
			CUnit* u = MakeUnit(i, x, z, r, i & 1);
			u->pos.y = coord(rng) * 0.05f;
			qf.MovedUnit(u);
		}
	}

	struct Query {
		int kind; // 0 circle, 1 flat circle, 2 rectangle
		float3 a, b;
		float r;
	};
	std::vector<Query> MakeQueries(int n, unsigned seed) const
	{
		std::mt19937 rng(seed);
		std::uniform_real_distribution<float> coord(-100.0f, 2150.0f);
		std::uniform_real_distribution<float> rad(0.0f, 300.0f);
		std::vector<Query> qs;
		for (int i = 0; i < n; ++i) {
			Query q{i % 3, {}, {}, 0.0f};
			q.a.x = coord(rng);
			q.a.y = coord(rng) * 0.05f;
			q.a.z = coord(rng);
			q.r = rad(rng);
			q.b = q.a;
			q.b.x += rad(rng);
			q.b.z += rad(rng);
			qs.push_back(q);
		}
		return qs;
	}
	std::vector<int> Run(const Query& q, int thread)
	{
		QuadFieldQuery r(thread);
		if (q.kind == 2)
			qf.GetUnitsExact(r, q.a, q.b);
		else
			qf.GetUnitsExact(r, q.a, q.r, q.kind == 0);
		return Ids(*r.units);
	}
	std::vector<int> Brute(const Query& q) const
	{
		std::vector<int> ids;
		for (const CUnit& u : units) {
			const float dx = q.a.x - u.pos.x, dy = q.a.y - u.pos.y, dz = q.a.z - u.pos.z;
			const float rr = (q.r + u.radius) * (q.r + u.radius);
			bool hit = false;
			if (q.kind == 0)
				hit = (dy * dy + dx * dx) + dz * dz < rr;
			else if (q.kind == 1)
				hit = dx * dx + dz * dz < rr;
			else
				hit = u.pos.x >= q.a.x && u.pos.x <= q.b.x && u.pos.z >= q.a.z && u.pos.z <= q.b.z;
			if (hit)
				ids.push_back(u.id);
		}
		return ids;
	}
};

TEST_F(QuadFieldRandomTest, ExactQueriesAgreeWithBruteForce)
{
	for (const Query& q : MakeQueries(10000, 99)) {
		std::vector<int> got = Run(q, 0);
		std::sort(got.begin(), got.end());
		ASSERT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end()) << "reported twice";
		ASSERT_EQ(got, Brute(q)) << "kind " << q.kind << " at " << q.a.x << "," << q.a.z << " r " << q.r;
	}
}

// Does the segment (x-z plane) pass through the quad's interior, shrunk a little
// so that grazing a corner in float does not count?
bool SegmentCrossesQuad(float3 s, float3 e, float x0, float z0, float size)
{
	const float eps = 0.01f;
	float t0 = 0.0f, t1 = 1.0f;
	const float d[2] = {e.x - s.x, e.z - s.z};
	const float p[2] = {s.x, s.z};
	const float lo[2] = {x0 + eps, z0 + eps};
	const float hi[2] = {x0 + size - eps, z0 + size - eps};
	for (int i = 0; i < 2; ++i) {
		if (d[i] == 0.0f) {
			if (p[i] < lo[i] || p[i] > hi[i])
				return false;
			continue;
		}
		float a = (lo[i] - p[i]) / d[i], b = (hi[i] - p[i]) / d[i];
		if (a > b)
			std::swap(a, b);
		t0 = std::max(t0, a);
		t1 = std::min(t1, b);
		if (t0 > t1)
			return false;
	}
	return true;
}

TEST_F(QuadFieldRandomTest, RayCoversHoldEveryCrossedQuad)
{
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> coord(0.0f, 2047.0f);
	std::uniform_real_distribution<float> len(1.0f, 900.0f);
	std::uniform_real_distribution<float> ang(0.0f, 6.2831853f);
	for (int i = 0; i < 10000; ++i) {
		float3 s;
		s.x = coord(rng);
		s.z = coord(rng);
		const float a = ang(rng);
		const float3 dir(std::cos(a), 0, std::sin(a));
		const float length = len(rng);
		QuadFieldQuery q;
		qf.GetQuadsOnRay(q, s, dir, length);
		const std::set<int> cover(q.quads->begin(), q.quads->end());
		ASSERT_EQ(cover.size(), q.quads->size()) << "a quad listed twice";
		float3 e = s + dir * length;
		e.x = std::clamp(e.x, -1.0e4f, 1.0e4f);
		for (int z = 0; z < qf.GetNumQuadsZ(); ++z) {
			for (int x = 0; x < qf.GetNumQuadsX(); ++x) {
				if (!SegmentCrossesQuad(s, e, x * 128.0f, z * 128.0f, 128.0f))
					continue;
				ASSERT_TRUE(cover.count(z * qf.GetNumQuadsX() + x)) << "ray " << i << " misses quad " << x << "," << z;
			}
		}
	}
}

TEST_F(QuadFieldRandomTest, PoolThreadsAgreeWithTheSerialRun)
{
	const std::vector<Query> queries = MakeQueries(3000, 4242);
	std::vector<std::vector<int>> serial(queries.size());
	CGoldenDigest digest;
	for (std::size_t i = 0; i < queries.size(); ++i) {
		serial[i] = Run(queries[i], 0);
		digest.AddAll(serial[i]);
	}
	EXPECT_GOLDEN(GoldenQuadQueries, digest.Value());

	ThreadPool::SetMaxThreadsOverride(8);
	for (int threads : {1, 2, 8}) {
		SCOPED_TRACE(threads);
		ThreadPool::SetThreadCount(threads);
		std::vector<std::vector<int>> parallel(queries.size());
		for_mt(0, static_cast<int>(queries.size()),
		       [&](int i) { parallel[i] = Run(queries[i], ThreadPool::GetThreadNum()); });
		EXPECT_EQ(parallel, serial);
	}
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
}

// A battle's crowd on top of the spread units: 3,000 units of collision-step sizes in a
// square of 600 world units that straddles quad borders, a few hundred to a quad, with
// circle queries around every crowd unit at a neighbour search's reach and at random
// places and radii. Units sitting exactly on quad borders and radii reaching over them
// are what makes a unit listed in several quads.
class QuadFieldCrowdTest : public QuadFieldRandomTest {
protected:
	void SetUp() override
	{
		QuadFieldRandomTest::SetUp();
		std::mt19937 rng(77);
		std::uniform_real_distribution<float> coord(700.0f, 1300.0f);
		std::uniform_real_distribution<float> rad(4.0f, 48.0f);
		for (int i = 0; i < 3000; ++i) {
			const float x = coord(rng);
			const float z = coord(rng);
			const float r = rad(rng);
			// Every tenth on a quad border.
			CUnit* u = MakeUnit(10000 + i, (i % 10 == 0) ? 1024.0f : x, z, r, i & 1);
			u->pos.y = coord(rng) * 0.01f;
			qf.MovedUnit(u);
			crowd.push_back(u);
		}
	}
	std::vector<Query> CrowdQueries() const
	{
		std::vector<Query> qs = MakeQueries(3000, 31);
		for (std::size_t i = 0; i < crowd.size(); ++i)
			qs.push_back({static_cast<int>(i & 1), crowd[i]->pos, crowd[i]->pos, 40.0f + crowd[i]->radius});
		return qs;
	}
	/// Moves random units up to 150 in x and z, 4,000 times, then takes out 500 picks:
	/// the quads' lists are reordered by swaps and units come to lie in several quads.
	void Scatter(unsigned seed)
	{
		std::mt19937 rng(seed);
		std::uniform_int_distribution<std::size_t> pick(0, units.size() - 1);
		std::uniform_real_distribution<float> step(-150.0f, 150.0f);
		for (int k = 0; k < 4000; ++k) {
			CUnit& u = units[pick(rng)];
			u.pos.x = std::clamp(u.pos.x + step(rng), 0.0f, 2047.0f);
			u.pos.z = std::clamp(u.pos.z + step(rng), 0.0f, 2047.0f);
			// What the position setters do: the queries test the listed places.
			qf.StoreRayPlace(&u);
			qf.MovedUnit(&u);
		}
		for (int k = 0; k < 500; ++k)
			qf.RemoveUnit(&units[pick(rng)]);
	}
	std::vector<CUnit*> crowd;
};

TEST_F(QuadFieldCrowdTest, PackedCopyAnswersTheSameListsInTheSameOrder)
{
	// Filled ahead, or quad by quad by the queries that first read them; the second round
	// after units moved and lists changed, so that quads filled in the first copy must not
	// pass for filled in the next.
	bool scattered = false;
	for (const bool onUse : {false, true}) {
		SCOPED_TRACE(onUse ? "filled on use" : "filled ahead");
		for (int round = 0; round < 2; ++round) {
			SCOPED_TRACE(round);
			if (round == 1) {
				Scatter(5 + (onUse ? 1u : 0u));
				scattered = true;
			}
			const std::vector<Query> queries = CrowdQueries();
			std::vector<std::vector<int>> unpacked;
			for (const Query& q : queries)
				unpacked.push_back(Run(q, 0));
			const Query rect{2, float3(900.0f, 0.0f, 900.0f), float3(1100.0f, 0.0f, 1100.0f), 0.0f};
			const std::vector<int> rectUnpacked = Run(rect, 0);

			const CQuadField::PackedUnitsScope scope(qf, nullptr, onUse);
			ASSERT_TRUE(qf.HasPackedUnits());
			std::size_t found = 0;
			for (std::size_t i = 0; i < queries.size(); ++i) {
				ASSERT_EQ(Run(queries[i], 0), unpacked[i]) << "query " << i << " kind " << queries[i].kind;
				found += unpacked[i].size();
			}
			// The crowd's queries meet tens of neighbours each: the comparison is not of empty lists.
			EXPECT_GT(found, 20 * crowd.size());
			// Rectangle queries do not read the copy but must not be disturbed by it either.
			std::vector<int> inRect = Run(rect, 0);
			EXPECT_EQ(inRect, rectUnpacked);
			std::sort(inRect.begin(), inRect.end());
			// Brute counts the units taken out too.
			if (!scattered) {
				EXPECT_EQ(inRect, Brute(rect));
			}
		}
	}
}

TEST_F(QuadFieldCrowdTest, FlyerQueriesAnswerTheFlyingPartOfTheFullQueryInItsOrder)
{
	// Every third unit flies. Taking them out and putting them back, moving units across
	// quads and removing some reorders the quads' lists by swaps: the flying units'
	// lists must follow, through a reload too.
	UnitDef flying;
	flying.canFly = true;
	UnitDef ground;
	for (std::size_t i = 0; i < units.size(); ++i) {
		CUnit& u = units[i];
		if (i % 3 == 0) {
			qf.RemoveUnit(&u);
			u.unitDef = &flying;
			qf.MovedUnit(&u);
		} else {
			u.unitDef = &ground;
		}
	}
	Scatter(5);

	const auto check = [this](CQuadField& field, const char* when) {
		std::size_t found = 0;
		for (const Query& q : CrowdQueries()) {
			QuadFieldQuery all(0);
			field.GetUnitsExact(all, q.a, q.r);
			std::vector<int> expected;
			for (const CUnit* u : *all.units) {
				if (u->unitDef->canFly)
					expected.push_back(u->id);
			}
			QuadFieldQuery flyers(0);
			field.GetFlyersExact(flyers, q.a, q.r);
			ASSERT_EQ(Ids(*flyers.units), expected) << when;
			found += expected.size();
		}
		EXPECT_GT(found, 5 * crowd.size()) << "the comparison is not of empty lists";
	};
	check(qf, "live");

	CQuadField loaded;
	loaded.Init({256, 256}, 128, 2);
	for (std::size_t i = 0; i < qf.baseQuads.size(); ++i)
		loaded.baseQuads[i].units = qf.baseQuads[i].units;
	loaded.PostLoad();
	check(loaded, "restored");
	// A unit leaves only the field it is listed in: these lists were copied.
	for (CQuadField::Quad& q : loaded.baseQuads)
		q.units.clear();
	loaded.Kill();
	// Out of the field while their definitions still live.
	for (CUnit& u : units)
		qf.RemoveUnit(&u);
}

TEST_F(QuadFieldCrowdTest, SpheresAboveTheGroundUnitsAnswerAsTheWholeWalk)
{
	// Every third unit flies, most of them high over the ground units; some stand on the
	// ground among them. A sphere above every ground unit of a quad meets only its flyers
	// there: each answer must be the whole walk's, in its order, while ground units climb,
	// lists are reordered by moves and removals, flyers come and go, and after a reload.
	UnitDef flying;
	flying.canFly = true;
	UnitDef ground;
	std::mt19937 rng(4242);
	std::uniform_real_distribution<float> low(0.0f, 40.0f);
	std::uniform_real_distribution<float> high(150.0f, 300.0f);
	for (std::size_t i = 0; i < units.size(); ++i) {
		CUnit& u = units[i];
		qf.RemoveUnit(&u);
		const bool flies = i % 3 == 0;
		u.unitDef = flies ? &flying : &ground;
		u.pos.y = (flies && i % 4 != 0) ? high(rng) : low(rng);
		qf.MovedUnit(&u);
	}
	// Each unit's whole walk: every listed unit of the cover tested on the unit itself.
	const auto wholeWalk = [](CQuadField& field, const float3& pos, float radius, bool flyersOnly) {
		QuadFieldQuery cover(0);
		field.GetQuads(cover, pos, radius);
		std::vector<int> ids;
		std::set<const CUnit*> seen;
		for (const int qi : *cover.quads) {
			for (const CUnit* u : field.baseQuads[qi].units) {
				const float dx = pos.x - u->pos.x, dy = pos.y - u->pos.y, dz = pos.z - u->pos.z;
				const float r = radius + u->radius;
				if ((flyersOnly && !u->unitDef->canFly) || !((dy * dy + dx * dx) + dz * dz < r * r))
					continue;
				if (seen.insert(u).second)
					ids.push_back(u->id);
			}
		}
		return ids;
	};
	const CQuadField::PlaceFilter keepAll = [](const CQuadField::RayPlace&, const void*) { return true; };

	const auto check = [&](CQuadField& field, const char* when) {
		SCOPED_TRACE(when);
		std::vector<std::pair<float3, float>> spheres;
		std::size_t n = 0;
		for (const CUnit& u : units) {
			if (u.quads.empty())
				continue;
			if (u.unitDef->canFly) {
				// An aircraft's push and look-out.
				spheres.push_back({u.pos, u.radius + 6.0f});
				if (n++ % 5 == 0)
					spheres.push_back({u.pos + float3(0.0f, 0.0f, 100.0f), 200.0f});
			} else if (n++ % 3 == 0) {
				// Spheres just reaching a ground unit from above, and just not.
				for (const float gap : {-0.01f, 0.01f, 1.0f})
					spheres.push_back({u.pos + float3(0.0f, 10.0f + u.radius + gap, 0.0f), 10.0f});
			}
		}
		std::size_t found = 0;
		for (const auto& [pos, radius] : spheres) {
			const std::vector<int> whole = wholeWalk(field, pos, radius, false);
			QuadFieldQuery exact(0);
			field.GetUnitsExact(exact, pos, radius);
			ASSERT_EQ(Ids(*exact.units), whole) << "sphere at " << pos.x << ", " << pos.y << ", " << pos.z;
			QuadFieldQuery placed(0);
			field.GetUnitsExactPlaced(placed, pos, radius, keepAll, nullptr);
			ASSERT_EQ(Ids(*placed.units), whole);
			const std::vector<int> wholeFlyers = wholeWalk(field, pos, radius, true);
			QuadFieldQuery flyers(0);
			field.GetFlyersExact(flyers, pos, radius);
			ASSERT_EQ(Ids(*flyers.units), wholeFlyers);
			found += whole.size();
		}
		EXPECT_GT(found, 2 * spheres.size()) << "the comparison is not of empty lists";
		bool unit = false;
		EXPECT_EQ(field.StaleRayPlace(unit), -1);
	};
	check(qf, "placed");

	// Ground units climb to the aircraft's heights and back, aircraft climb and dive, each
	// place stored as the position setters store it.
	for (std::size_t i = 0; i < units.size(); ++i) {
		CUnit& u = units[i];
		if (i % 3 == 2)
			continue;
		u.pos.y = (i % 2 == 0) ? high(rng) : low(rng);
		qf.StoreRayPlace(&u);
	}
	check(qf, "climbed");

	// Moves and removals reorder the lists by swaps; flyers leave and land among the ground
	// units, ground units come back.
	Scatter(12);
	for (std::size_t i = 0; i < units.size(); i += 7) {
		CUnit& u = units[i];
		if (u.unitDef->canFly && !u.quads.empty()) {
			qf.RemoveUnit(&u);
			continue;
		}
		u.pos.y = u.unitDef->canFly ? low(rng) : high(rng);
		qf.StoreRayPlace(&u);
		qf.MovedUnit(&u);
	}
	check(qf, "reordered");

	CQuadField loaded;
	loaded.Init({256, 256}, 128, 2);
	for (std::size_t i = 0; i < qf.baseQuads.size(); ++i)
		loaded.baseQuads[i].units = qf.baseQuads[i].units;
	loaded.PostLoad();
	check(loaded, "restored");
	for (CQuadField::Quad& q : loaded.baseQuads)
		q.units.clear();
	loaded.Kill();
	for (CUnit& u : units)
		qf.RemoveUnit(&u);
}

TEST_F(QuadFieldCrowdTest, OddRadiiAndQueriesAnswerAsTheUnitsDo)
{
	// Units whose radius reaches far beyond their cell, is negative (the test squares it)
	// or is not a number, and queries of such radii, around and among them.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const struct {
		float x, z, radius;
	} odd[] = {{1000.0f, 1000.0f, 400.0f}, {900.0f, 1100.0f, -60.0f}, {1100.0f, 900.0f, nan}, {1023.9f, 1024.1f, 0.0f}};
	for (std::size_t i = 0; i < std::size(odd); ++i)
		qf.MovedUnit(MakeUnit(20000 + static_cast<int>(i), odd[i].x, odd[i].z, odd[i].radius));
	std::vector<Query> queries = CrowdQueries();
	for (const float r : {-80.0f, -1.0f, 0.0f, nan, std::numeric_limits<float>::infinity()}) {
		for (const auto& o : odd)
			queries.push_back({1, float3(o.x + 70.0f, 0.0f, o.z), float3(), r});
	}
	std::vector<std::vector<int>> unpacked;
	for (const Query& q : queries)
		unpacked.push_back(Run(q, 0));
	const CQuadField::PackedUnitsScope scope(qf);
	for (std::size_t i = 0; i < queries.size(); ++i)
		ASSERT_EQ(Run(queries[i], 0), unpacked[i]) << "query " << i << " radius " << queries[i].r;
}

TEST_F(QuadFieldCrowdTest, APackedFilterDropsOnlyTheUnitsItRefuses)
{
	// The copy's extra value is the unit's id; the filter refuses odd ones.
	const auto idOf = [](const CUnit* u) { return static_cast<float>(u->id); };
	const CQuadField::PackedFilter evenOnly = [](const CQuadField::PackedUnit& p, const void*) {
		return (static_cast<int>(p.extra) & 1) == 0;
	};
	const std::vector<Query> queries = CrowdQueries();
	const auto filtered = [&](const Query& q) {
		QuadFieldQuery r(0);
		qf.GetUnitsExact(r, q.a, q.r, q.kind == 0, evenOnly, nullptr);
		return Ids(*r.units);
	};
	for (std::size_t i = 0; i < queries.size(); i += 7) {
		if (queries[i].kind == 2)
			continue;
		const std::vector<int> all = Run(queries[i], 0);
		// Without the copy the filter is not asked: every unit is kept.
		ASSERT_EQ(filtered(queries[i]), all) << "query " << i;
		qf.PackUnits(idOf);
		std::vector<int> even = all;
		even.erase(std::remove_if(even.begin(), even.end(), [](int id) { return (id & 1) != 0; }), even.end());
		ASSERT_EQ(filtered(queries[i]), even) << "query " << i;
		qf.DropPackedUnits();
	}
}

TEST_F(QuadFieldCrowdTest, APlaceFilterKeepsTheExactAnswersUnitsInTheirOrder)
{
	// The filter reads the place alone: small units west of a line.
	const float west = 1100.0f;
	const CQuadField::PlaceFilter smallWest = [](const CQuadField::RayPlace& p, const void* context) {
		return p.radius < 20.0f && p.x < *static_cast<const float*>(context);
	};
	// Moves and removals reorder the lists by swaps, and move units into several quads.
	Scatter(8);

	const auto check = [&](CQuadField& field, const char* when) {
		std::size_t kept = 0;
		std::size_t dropped = 0;
		for (const Query& q : CrowdQueries()) {
			if (q.kind != 0)
				continue;
			QuadFieldQuery all(0);
			field.GetUnitsExact(all, q.a, q.r);
			std::vector<int> expected;
			for (const CUnit* u : *all.units) {
				if (u->radius < 20.0f && u->pos.x < west)
					expected.push_back(u->id);
			}
			QuadFieldQuery placed(0);
			field.GetUnitsExactPlaced(placed, q.a, q.r, smallWest, &west);
			ASSERT_EQ(Ids(*placed.units), expected) << when;
			kept += expected.size();
			dropped += all.units->size() - expected.size();
		}
		EXPECT_GT(kept, 2 * crowd.size()) << when;
		EXPECT_GT(dropped, 2 * crowd.size()) << when;
	};
	check(qf, "live");

	// Restored lists whose places wait for their reload, then reloaded.
	CQuadField loaded;
	loaded.Init({256, 256}, 128, 2);
	for (std::size_t i = 0; i < qf.baseQuads.size(); ++i)
		loaded.baseQuads[i].units = qf.baseQuads[i].units;
	check(loaded, "awaiting the reload");
	loaded.PostLoad();
	check(loaded, "restored");
	for (CQuadField::Quad& q : loaded.baseQuads)
		q.units.clear();
	loaded.Kill();
}

TEST_F(QuadFieldCrowdTest, AReachPromiseKeepsWhatTheFilterKeeps)
{
	// The collision search's filter: kept within (base + extra) × 1.01 + 1 on the ground.
	struct Context {
		float3 centre;
		float base;
	};
	const CQuadField::PackedFilter withinReach = [](const CQuadField::PackedUnit& p, const void* context) {
		const Context& c = *static_cast<const Context*>(context);
		const float dx = c.centre.x - p.pos.x;
		const float dz = c.centre.z - p.pos.z;
		const float bound = (c.base + p.extra) * 1.01f + 1.0f;
		return !(dx * dx + dz * dz > bound * bound);
	};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	// The copy's extra values: a unit's radius, some not finite, some negative.
	const auto extraOf = [](const CUnit* u) {
		if (u->id % 97 == 0)
			return std::numeric_limits<float>::infinity();
		if (u->id % 89 == 0)
			return std::numeric_limits<float>::quiet_NaN();
		return (u->id % 7 == 0) ? -u->radius : u->radius;
	};
	const struct {
		const char* what;
		float base;
	} bases[] = {{"a crowd's reach", 20.0f}, {"none", 0.0f}, {"negative", -30.0f}, {"beyond a quad", 300.0f},
	             {"infinite", inf}, {"not a number", nan}};
	qf.PackUnits(extraOf);
	std::size_t found = 0;
	for (const auto& b : bases) {
		SCOPED_TRACE(b.what);
		const std::vector<Query> queries = CrowdQueries();
		for (std::size_t i = 0; i < queries.size(); i += 5) {
			const Query& q = queries[i];
			if (q.kind == 2)
				continue;
			const Context context{q.a, b.base};
			QuadFieldQuery all(0);
			qf.GetUnitsExact(all, q.a, q.r, q.kind == 0, withinReach, &context);
			QuadFieldQuery promised(0);
			qf.GetUnitsExact(promised, q.a, q.r, q.kind == 0, withinReach, &context, b.base);
			ASSERT_EQ(Ids(*promised.units), Ids(*all.units)) << "radius " << q.r;
			found += all.units->size();
		}
	}
	qf.DropPackedUnits();
	EXPECT_GT(found, 4 * crowd.size()) << "the comparison is not of empty lists";
}

TEST_F(QuadFieldCrowdTest, ChangedUnitListsDropThePackedCopy)
{
	// Each change of the lists, after which a query must see the unit where it is now.
	CUnit* u = crowd.front();
	struct Change {
		const char* what;
		std::function<void()> apply;
		bool listed;
	};
	const std::vector<Change> changes = {
	    {"moved to another quad",
	     [&] {
		     u->pos = float3(1800.0f, 0.0f, 1800.0f);
		     qf.MovedUnit(u);
	     },
	     true},
	    {"removed", [&] { qf.RemoveUnit(u); }, false},
	    {"added again",
	     [&] {
		     u->pos = float3(1000.0f, 0.0f, 1000.0f);
		     qf.MovedUnit(u);
	     },
	     true},
	    {"listed in one more quad", [&] { qf.InsertUnitIf(u, float3(1200.0f, 0.0f, 1000.0f)); }, true},
	    {"lifted from that quad", [&] { qf.RemoveUnitIf(u, float3(1200.0f, 0.0f, 1000.0f)); }, true},
	};
	for (const Change& c : changes) {
		SCOPED_TRACE(c.what);
		qf.PackUnits();
		c.apply();
		EXPECT_FALSE(qf.HasPackedUnits());
		const Query around{1, u->pos, u->pos, 30.0f};
		std::vector<int> got = Run(around, 0);
		std::sort(got.begin(), got.end());
		std::vector<int> want = Brute(around);
		if (!c.listed)
			want.erase(std::remove(want.begin(), want.end(), u->id), want.end());
		EXPECT_EQ(got, want);
	}
	qf.PackUnits();
	qf.Kill();
	EXPECT_FALSE(qf.HasPackedUnits());
}

TEST_F(QuadFieldCrowdTest, TheCopyCheckNamesAUnitChangedWhileItWasHeld)
{
	// Changes the lists never hear of: the copy goes stale and only the check tells.
	CUnit* u = crowd[crowd.size() / 2];
	const auto radiusExtra = [](const CUnit* x) { return x->radius; };
	const struct {
		const char* what;
		std::function<void()> apply;
	} changes[] = {
	    {"moved a little within its quad", [&] { u->pos.x += 0.5f; }},
	    {"raised", [&] { u->pos.y += 1.0f; }},
	    {"grown", [&] { u->radius += 1.0f; }},
	    {"radius no longer a number", [&] { u->radius = std::numeric_limits<float>::quiet_NaN(); }},
	};
	for (const bool onUse : {false, true}) {
		for (const auto& c : changes) {
			SCOPED_TRACE(c.what);
			SCOPED_TRACE(onUse ? "filled on use" : "filled ahead");
			const float3 pos = u->pos;
			const float radius = u->radius;
			const CQuadField::PackedUnitsScope scope(qf, radiusExtra, onUse);
			// A copy filled on use holds the unit once a query has read its quads.
			Run({1, u->pos, u->pos, 10.0f}, 0);
			EXPECT_TRUE(qf.PackedUnitsMatch());
			c.apply();
			EXPECT_FALSE(qf.PackedUnitsMatch());
			u->pos = pos;
			u->radius = radius;
			EXPECT_TRUE(qf.PackedUnitsMatch());
		}
	}
}

TEST_F(QuadFieldCrowdTest, PoolThreadsReadThePackedCopyAsTheSerialRunReadsTheUnits)
{
	const std::vector<Query> queries = CrowdQueries();
	std::vector<std::vector<int>> serial(queries.size());
	for (std::size_t i = 0; i < queries.size(); ++i)
		serial[i] = Run(queries[i], 0);

	ThreadPool::SetMaxThreadsOverride(8);
	for (const bool onUse : {false, true}) {
		for (int threads : {1, 2, 8}) {
			SCOPED_TRACE(threads);
			SCOPED_TRACE(onUse ? "filled on use" : "filled ahead");
			ThreadPool::SetThreadCount(threads);
			// Packed by the pool too, with workers; or by the workers' queries as they meet
			// the quads, several of them asking for the same quad at once.
			const CQuadField::PackedUnitsScope scope(qf, nullptr, onUse);
			std::vector<std::vector<int>> parallel(queries.size());
			for_mt(0, static_cast<int>(queries.size()),
			       [&](int i) { parallel[i] = Run(queries[i], ThreadPool::GetThreadNum()); });
			EXPECT_EQ(parallel, serial);
		}
	}
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
}
TEST_F(QuadFieldCrowdTest, PoolThreadsGatherQueriesThatAnswerAsTheExactOnesWhileUnitsMove)
{
	// Every third unit flies. Queries gathered on the pool around the crowd and across the
	// map, of every unit and of the flying ones, are asked while units move, are relisted,
	// leave, come, shrink, and while the asked centre drifts: each answer must be the exact
	// query's, list for list, also once the watch breaks.
	UnitDef flying;
	flying.canFly = true;
	UnitDef ground;
	for (std::size_t i = 0; i < units.size(); ++i) {
		CUnit& u = units[i];
		qf.RemoveUnit(&u);
		u.unitDef = (i % 3 == 0) ? &flying : &ground;
		qf.MovedUnit(&u);
	}
	constexpr float Reach = 20.0f;
	constexpr float CentreReach = 16.0f;
	struct Asked {
		float3 centre;
		float radius;
		bool flyers;
		CQuadField::AheadQuery ahead;
	};
	std::vector<Asked> asked;
	std::mt19937 rng(91);
	std::uniform_real_distribution<float> rad(0.0f, 220.0f);
	for (const Query& q : MakeQueries(300, 8)) {
		asked.push_back({q.a, q.r, false, {}});
		asked.push_back({q.a, q.r, true, {}});
	}
	for (std::size_t i = 0; i < crowd.size(); i += 5)
		asked.push_back({crowd[i]->pos, rad(rng), (i % 2) == 0, {}});

	ThreadPool::SetMaxThreadsOverride(4);
	ThreadPool::SetThreadCount(4);
	std::array<CQuadField::AheadStore, ThreadPool::MaxThreadSlots> stores;
	qf.BeginMoveWatch(Reach);
	for_mt(0, static_cast<int>(asked.size()), [&](int i) {
		Asked& a = asked[i];
		a.ahead = qf.GatherAhead(stores[ThreadPool::GetThreadNum()], a.centre, a.radius, CentreReach, a.flyers);
	});
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);

	std::vector<float3> start;
	for (const CUnit& u : units)
		start.push_back(u.pos);
	std::uniform_int_distribution<std::size_t> pick(0, units.size() - 1);
	std::uniform_real_distribution<float> within(-Reach * 0.6f, Reach * 0.6f);
	std::vector<std::size_t> movers;
	for (int k = 0; k < 600; ++k)
		movers.push_back(pick(rng));
	// Each step within the reach of where the unit stood, as the position setters store it.
	const auto stepAll = [&] {
		for (const std::size_t i : movers) {
			const float dx = within(rng);
			const float dy = within(rng) * 0.5f;
			const float dz = within(rng);
			units[i].pos = start[i] + float3(dx, dy, dz);
			qf.StoreRayPlace(&units[i]);
		}
	};
	float3 drift;
	float grow = 0.0f;
	const struct {
		const char* what;
		std::function<void()> change;
		bool holds;
	} steps[] = {
	    {"before anything moves", [] {}, true},
	    {"units step within the reach", stepAll, true},
	    {"and step again", stepAll, true},
	    {"moved units are relisted",
	     [&] {
		     for (const std::size_t i : movers)
			     qf.MovedUnit(&units[i]);
	     },
	     true},
	    {"units leave and radii shrink",
	     [&] {
		     for (int k = 0; k < 150; ++k)
			     qf.RemoveUnit(&units[pick(rng)]);
		     for (int k = 0; k < 150; ++k) {
			     CUnit& u = units[pick(rng)];
			     u.radius *= 0.5f;
			     qf.StoreRayPlace(&u);
		     }
	     },
	     true},
	    {"new units are listed",
	     [&] {
		     for (int k = 0; k < 200; ++k) {
			     CUnit* u = MakeUnit(30000 + k, 700.0f + float(k) * 3.0f, 800.0f + float(k % 7) * 60.0f, 12.0f);
			     u->unitDef = (k % 2 == 0) ? &flying : &ground;
			     qf.MovedUnit(u);
		     }
	     },
	     true},
	    {"the asked centres drift within their reach", [&] { drift = float3(9.0f, -6.0f, -11.0f); }, true},
	    {"the centres drift beyond it and the radii grow",
	     [&] {
		     drift = float3(20.0f, 0.0f, 0.0f);
		     grow = 3.0f;
	     },
	     true},
	    {"a unit steps beyond the reach",
	     [&] {
		     drift = float3();
		     grow = 0.0f;
		     units[movers[0]].pos = start[movers[0]] + float3(Reach * 1.5f, 0.0f, 0.0f);
		     qf.StoreRayPlace(&units[movers[0]]);
	     },
	     false},
	    {"another watch begins: the queries gathered in the last are answered the exact way",
	     [&] {
		     qf.EndMoveWatch();
		     qf.BeginMoveWatch(Reach);
	     },
	     true},
	    {"a radius grows",
	     [&] {
		     CUnit& u = units[movers[1]];
		     u.radius += 1.0f;
		     qf.StoreRayPlace(&u);
	     },
	     false},
	};
	for (const auto& step : steps) {
		SCOPED_TRACE(step.what);
		step.change();
		EXPECT_EQ(qf.MoveWatchHolds(), step.holds);
		std::size_t found = 0;
		for (std::size_t i = 0; i < asked.size(); ++i) {
			const Asked& a = asked[i];
			const float3 centre = a.centre + drift;
			const float radius = a.radius + grow;
			QuadFieldQuery exact(0);
			if (a.flyers)
				qf.GetFlyersExact(exact, centre, radius);
			else
				qf.GetUnitsExact(exact, centre, radius);
			QuadFieldQuery ahead(0);
			qf.GetUnitsExactAhead(ahead, centre, radius, a.ahead);
			ASSERT_EQ(Ids(*ahead.units), Ids(*exact.units)) << "query " << i << (a.flyers ? " of flyers" : "");
			found += exact.units->size();
		}
		EXPECT_GT(found, 10 * asked.size()) << "the comparison is not of empty lists";
	}
	qf.EndMoveWatch();
	EXPECT_FALSE(qf.MoveWatchHolds());
	// Out of the field while their definitions still live.
	for (CUnit& u : units)
		qf.RemoveUnit(&u);
}

} // namespace
