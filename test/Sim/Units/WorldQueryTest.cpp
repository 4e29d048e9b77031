// The helper's area queries and weapon target lists, and the ray traces through
// units, features and the terrain.
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Features/FeatureTestUtil.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/CollisionHandler.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/TraceRay.h"
#include "Sim/World/Viewer.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

class WorldQueryTest : public CFeatureWorldTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		CFeatureWorldTest::SetUp();
		helper->Init();
	}

	/// Marks the unit as seen (and known) by the ally team.
	static void Seen(CUnit* u, int allyTeam)
	{
		u->StoreLosStatus(allyTeam, CUnit::LOS_INLOS | CUnit::LOS_PREVLOS);
	}

	static float3 Centre(const CUnit* u) { return u->collisionVolume.GetWorldSpacePos(u, float3()); }
	static float Reach(const CSolidObject* o) { return o->collisionVolume.GetHScales().x; }
};

TEST_F(WorldQueryTest, ClosestUnitTiesGoToTheLastVisitedAndTheRadiusIsInclusive)
{
	// Both in the quad over [384, 512) x [384, 512), 30 either side of the centre.
	CUnit* first = Spawn("tank", 478.0f, 448.0f, 2);
	CUnit* second = Spawn("tank", 418.0f, 448.0f, 2);
	Seen(first, 0);
	Seen(second, 0);
	const float3 centre(448.0f, GroundHeight, 448.0f);
	EXPECT_EQ(CGameHelper::GetClosestEnemyUnit(nullptr, centre, 30.0f, 0), second);
	EXPECT_EQ(CGameHelper::GetClosestEnemyUnit(second, centre, 30.0f, 0), first);
	EXPECT_EQ(CGameHelper::GetClosestEnemyUnit(nullptr, centre, 29.9f, 0), nullptr);

	second->neutral = true;
	EXPECT_EQ(CGameHelper::GetClosestEnemyUnit(nullptr, centre, 30.0f, 0), first) << "neutral units are no enemies";
	first->StoreLosStatus(0, 0);
	EXPECT_EQ(CGameHelper::GetClosestEnemyUnit(nullptr, centre, 30.0f, 0), nullptr) << "unseen";
	EXPECT_EQ(CGameHelper::GetClosestEnemyUnitNoLosTest(nullptr, centre, 30.0f, 0, false, false), first);

	CUnit* friendUnit = Spawn("tank", 448.0f, 468.0f, 1);
	EXPECT_EQ(CGameHelper::GetClosestFriendlyUnit(nullptr, centre, 60.0f, 0), friendUnit);
	EXPECT_EQ(CGameHelper::GetClosestFriendlyUnit(friendUnit, centre, 20.0f, 0), nullptr);
}

TEST_F(WorldQueryTest, EnemySearchesFindWhatTheSightEntriesSayWhoeverWroteThem)
{
	// Fixed entries: the frame's recomputation, without a sight handler, would clear them.
	constexpr uint8_t FixedInSight = CUnit::LOS_ALL_MASK_BITS | CUnit::LOS_INLOS;
	const float3 centre(448.0f, GroundHeight, 448.0f);
	const auto found = [&centre] {
		std::vector<int> ids;
		CGameHelper::GetEnemyUnits(centre, 100.0f, 0, ids);
		std::sort(ids.begin(), ids.end());
		return ids;
	};
	CUnit* radarOnly = Spawn("tank", 440.0f, 448.0f, 2);
	CUnit* inSight = Spawn("tank", 456.0f, 448.0f, 2);
	EXPECT_TRUE(found().empty());
	radarOnly->SetLosStatus(0, CUnit::LOS_ALL_MASK_BITS | CUnit::LOS_INRADAR);
	EXPECT_EQ(found(), std::vector<int>{radarOnly->id});
	inSight->StoreLosStatus(0, FixedInSight);
	EXPECT_EQ(found(), (std::vector<int>{std::min(radarOnly->id, inSight->id), std::max(radarOnly->id, inSight->id)}));

	radarOnly->KillUnit(nullptr, false, true, 0);
	FinishDying(radarOnly);
	unitHandler->Update();
	unitHandler->Update();
	EXPECT_EQ(found(), std::vector<int>{inSight->id}) << "the other seen unit of the ally team is still seen";
	inSight->SetLosStatus(0, CUnit::LOS_ALL_MASK_BITS);
	EXPECT_TRUE(found().empty());

	CUnit* given = Spawn("tank", 448.0f, 440.0f, 0);
	ASSERT_TRUE(given->ChangeTeam(2, CUnit::ChangeGiven));
	EXPECT_TRUE(found().empty()) << "former allies see it from scratch";
	given->StoreLosStatus(0, FixedInSight);
	EXPECT_EQ(found(), std::vector<int>{given->id}) << "seen as a unit of its new ally team";
}

TEST_F(WorldQueryTest, ANewWorldsEnemySearchesSeeNothingOfWhatAnEarlierWorldCounted)
{
	const float3 centre(448.0f, GroundHeight, 448.0f);
	const auto found = [&centre] {
		std::vector<int> ids;
		CGameHelper::GetEnemyUnits(centre, 100.0f, 0, ids);
		return ids;
	};
	const int hostile = teamHandler.AllyTeamOf(2);
	// A unit that outlives its world (its memory kept past the teardown) stays counted there.
	auto survivor = std::make_unique<CUnit>();
	survivor->allyteam = hostile;
	survivor->CountSeenUnder(hostile);
	survivor->StoreLosStatus(0, CUnit::LOS_INLOS);
	ASSERT_TRUE(CUnit::AnySeenBy(0, hostile));

	SimWorld::Rebuild(SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
	EXPECT_FALSE(CUnit::AnySeenBy(0, hostile)) << "the new world counts only its own units";
	CUnit* enemy = Spawn("tank", 448.0f, 448.0f, 2);
	enemy->StoreLosStatus(0, CUnit::LOS_INLOS);
	EXPECT_EQ(found(), std::vector<int>{enemy->id});
	survivor->StoreLosStatus(0, 0);
	EXPECT_EQ(found(), std::vector<int>{enemy->id}) << "the old unit's change takes nothing from the new counts";
	survivor.reset();
	EXPECT_EQ(found(), std::vector<int>{enemy->id}) << "nor does its teardown";
	enemy->StoreLosStatus(0, 0);
	EXPECT_TRUE(found().empty());
	EXPECT_FALSE(CUnit::AnySeenBy(0, hostile));
}

TEST_F(WorldQueryTest, WeaponTargetsRankReachAndRefuseNaN)
{
	CUnit* owner = Spawn("tank", 400.0f, 400.0f, 0);
	ASSERT_FALSE(owner->weapons.empty());
	CWeapon* gun = owner->weapons[0];
	// the gun is a cannon: it reaches as far as its shells fly (a little short of 300 here)
	gun->UpdateProjectileSpeed(20.0f);
	gun->UpdateRange(300.0f);
	gun->UpdateWeaponVectors();
	gun->autoTargetRangeBoost = 100.0f;

	CUnit* near = Spawn("tank", 500.0f, 400.0f, 2);
	CUnit* boosted = Spawn("tank", 400.0f, 750.0f, 2);
	CUnit* broken = Spawn("tank", 300.0f, 400.0f, 2);
	CUnit* unseen = Spawn("tank", 400.0f, 300.0f, 2);
	for (CUnit* u : {near, boosted, broken})
		Seen(u, 0);
	// weapons take only units of a category they may target
	for (CUnit* u : {near, boosted, broken, unseen})
		u->category = 1;
	broken->health = std::numeric_limits<float>::quiet_NaN();

	std::vector<std::pair<float, CUnit*>>& targets = helper->weaponTargets;
	ASSERT_EQ(CGameHelper::GenerateWeaponTargets(gun, nullptr, targets), 3u);
	EXPECT_EQ(targets[0].second, near);
	EXPECT_EQ(targets[1].second, boosted) << "beyond the range, inside the boosted range";
	EXPECT_GT(targets[1].first, targets[0].first * 10000.0f);
	EXPECT_EQ(targets[2].second, broken) << "a weight that is not a number sorts last";
	EXPECT_EQ(targets[2].first, std::numeric_limits<float>::infinity());
	for (const auto& t : targets)
		EXPECT_NE(t.second, unseen);

	broken->health = 300.0f;
	broken->power = 0.0f;
	ASSERT_EQ(CGameHelper::GenerateWeaponTargets(gun, nullptr, targets), 3u);
	EXPECT_FALSE(targets.back().first != targets.back().first);
}

namespace {
/// Answers the weapon-target call-in by bringing a unit into sight of ally team 0.
class CSightGiver : public CEventClient {
public:
	explicit CSightGiver(CUnit* revealed) : CEventClient("SightGiver", 2, true), revealed(revealed)
	{
		eventHandler.AddClient(this);
		EXPECT_TRUE(eventHandler.InsertEvent(this, "AllowWeaponTarget"));
	}
	~CSightGiver() override { eventHandler.RemoveClient(this); }

	bool AllowWeaponTarget(unsigned, unsigned, unsigned, unsigned, float*) override
	{
		revealed->StoreLosStatus(0, CUnit::LOS_INLOS | CUnit::LOS_PREVLOS);
		return true;
	}

	CUnit* revealed;
};
} // namespace

TEST_F(WorldQueryTest, WeaponTargetsPassedOverOutOfSightStayPassedWhenACallInRevealsThem)
{
	CUnit* owner = Spawn("tank", 448.0f, 300.0f, 0);
	CWeapon* gun = owner->weapons[0];
	gun->UpdateProjectileSpeed(20.0f);
	gun->UpdateRange(300.0f);
	gun->UpdateWeaponVectors();
	// `spanning` lies over the quads [384, 512) and [512, 640) along x and comes first in
	// the first of them; `seen` shares only that first quad.
	CUnit* spanning = Spawn("tank", 512.0f, 448.0f, 2);
	CUnit* seen = Spawn("tank", 470.0f, 448.0f, 2);
	ASSERT_GE(spanning->quads.size(), 2u);
	for (CUnit* u : {spanning, seen})
		u->category = 1;
	Seen(seen, 0);

	std::vector<std::pair<float, CUnit*>>& targets = helper->weaponTargets;
	{
		// The search passed `spanning` unseen before the call-in shows it: its second quad
		// does not make it a target, nor would it have had the search read it there.
		const CSightGiver giver(spanning);
		ASSERT_EQ(CGameHelper::GenerateWeaponTargets(gun, nullptr, targets), 1u);
		EXPECT_EQ(targets[0].second, seen);
	}
	ASSERT_EQ(CGameHelper::GenerateWeaponTargets(gun, nullptr, targets), 2u) << "seen from the start";
}

TEST_F(WorldQueryTest, TraceRayStopsAtTheNearestOfUnitFeatureAndTerrain)
{
	CUnit* owner = Spawn("tank", 100.0f, 100.0f, 0);
	const float3 start(300.0f, 0.0f, 400.0f);
	CFeature* rock = Place("rock", 350.0f, 400.0f);
	ASSERT_NE(rock, nullptr);
	const float y = rock->collisionVolume.GetWorldSpacePos(rock, float3()).y;
	const float3 from(start.x, y, start.z);
	const float3 east(1.0f, 0.0f, 0.0f);
	CUnit* hitUnit = nullptr;
	CFeature* hitFeature = nullptr;

	CUnit* blocker = Spawn("tank", 330.0f, 400.0f, 2);
	const float toUnit = 30.0f - Reach(blocker);
	float d = TraceRay::TraceRay(from, east, 200.0f, TraceRay::noGround, owner, hitUnit, hitFeature);
	EXPECT_NEAR(d, toUnit, 0.5f);
	EXPECT_EQ(hitUnit, blocker);
	EXPECT_EQ(hitFeature, nullptr);

	blocker->ForcedMove(float3(370.0f, GroundHeight, 400.0f));
	d = TraceRay::TraceRay(from, east, 200.0f, TraceRay::noGround, owner, hitUnit, hitFeature);
	EXPECT_NEAR(d, 50.0f - Reach(rock), 0.5f);
	EXPECT_EQ(hitUnit, nullptr);
	EXPECT_EQ(hitFeature, rock);

	// Straight down from 10 above the ground, through no object.
	d = TraceRay::TraceRay(float3(200.0f, GroundHeight + 10.0f, 200.0f), float3(0.0f, -1.0f, 0.0f), 200.0f, 0, owner,
	                       hitUnit, hitFeature);
	EXPECT_NEAR(d, 10.0f, 0.01f);
	EXPECT_EQ(hitUnit, nullptr);
	EXPECT_EQ(hitFeature, nullptr);

	const float nan = std::numeric_limits<float>::quiet_NaN();
	EXPECT_EQ(TraceRay::TraceRay(from, float3(nan, 0.0f, 0.0f), 200.0f, 0, owner, hitUnit, hitFeature), -1.0f);
	EXPECT_EQ(TraceRay::TraceRay(from, east, nan, 0, owner, hitUnit, hitFeature), -1.0f);
	EXPECT_EQ(TraceRay::TraceRay(from, float3(), 200.0f, 0, owner, hitUnit, hitFeature), -1.0f);

	// A direction counts as zero while each component lies within 1e-4 of it.
	struct ZeroCase {
		float3 dir;
		bool zero;
	};
	const ZeroCase zeroCases[] = {
	    {float3(1e-4f, -1e-4f, 1e-4f), true},
	    {float3(-1e-4f, 0.0f, 0.0f), true},
	    {float3(0.0f, 0.0f, 2e-4f), false},
	    {float3(1e-4f, -2e-4f, 0.0f), false},
	};
	for (const ZeroCase& c : zeroCases) {
		SCOPED_TRACE(testing::Message() << c.dir.x << ", " << c.dir.y << ", " << c.dir.z);
		const float got = TraceRay::TraceRay(from, c.dir, 200.0f, TraceRay::noGround, owner, hitUnit, hitFeature);
		EXPECT_EQ(got, c.zero ? -1.0f : 200.0f);
	}
}

// A volume pushed far off its unit's position is met where it is, and no longer where
// the unit stands; so is a ray that starts inside it.
TEST_F(WorldQueryTest, TraceRayMeetsAVolumeOffsetFromItsUnit)
{
	CUnit* owner = Spawn("tank", 100.0f, 100.0f, 0);
	CUnit* target = Spawn("tank", 400.0f, 400.0f, 1);
	target->collisionVolume.SetOffsets(float3(0.0f, 0.0f, 60.0f));
	target->StoreRayPlace();
	const float3 c = Centre(target);
	ASSERT_NEAR(c.z, target->pos.z + 60.0f, 0.5f);
	const float3 east(1.0f, 0.0f, 0.0f);
	CUnit* hitUnit = nullptr;
	CFeature* hitFeature = nullptr;

	float d = TraceRay::TraceRay(float3(c.x - 100.0f, c.y, c.z), east, 200.0f, TraceRay::noGround, owner, hitUnit,
	                             hitFeature);
	EXPECT_NEAR(d, 100.0f - Reach(target), 0.5f);
	EXPECT_EQ(hitUnit, target);

	d = TraceRay::TraceRay(float3(c.x - 100.0f, c.y, target->pos.z), east, 200.0f, TraceRay::noGround, owner, hitUnit,
	                       hitFeature);
	EXPECT_EQ(d, 200.0f);
	EXPECT_EQ(hitUnit, nullptr);

	d = TraceRay::TraceRay(c, east, 200.0f, TraceRay::noGround, owner, hitUnit, hitFeature);
	EXPECT_EQ(hitUnit, target);
	EXPECT_LE(d, Reach(target) + 0.5f);
}

// Rays that end, start, graze or pass at the edge of a volume, one lifted high above its
// unit, and hits met nearest last or first in a quad's list: each object the ray meets
// is found whatever the others and the list order.
TEST_F(WorldQueryTest, TraceRayMeetsVolumesAtTheEdgesOfTheirReach)
{
	CUnit* owner = Spawn("tank", 100.0f, 100.0f, 0);
	CUnit* target = Spawn("tank", 400.0f, 400.0f, 1);
	CUnit* lifted = Spawn("tank", 400.0f, 700.0f, 1);
	lifted->SetRelMidPos(float3(0.0f, 40.0f, 0.0f));
	lifted->UpdateMidAndAimPos();
	const float r = Reach(target);
	const float3 east(1.0f, 0.0f, 0.0f);
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case {
		const char* what;
		CUnit* at;
		float3 from;
		float length;
		float want;
	};
	const float graze = r - 0.5f;
	const Case cases[] = {
	    {"ends past the surface", target, float3(-100.0f, 0.0f, 0.0f), 100.5f - r, 100.0f - r},
	    {"ends short of the surface", target, float3(-100.0f, 0.0f, 0.0f), 99.5f - r, nan},
	    {"starts inside", target, float3(), 50.0f, 0.0f},
	    {"leaves from just outside", target, float3(r + 0.5f, 0.0f, 0.0f), 100.0f, nan},
	    {"grazes inside the surface", target, float3(-100.0f, 0.0f, graze), 200.0f,
	     100.0f - std::sqrt(r * r - graze * graze)},
	    {"passes outside the surface", target, float3(-100.0f, 0.0f, r + 0.5f), 200.0f, nan},
	    {"meets a lifted volume", lifted, float3(-100.0f, 0.0f, 0.0f), 200.0f, 100.0f - r},
	    {"passes where the lifted volume was", lifted, float3(-100.0f, -32.0f, 0.0f), 200.0f, nan},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		CUnit* hitUnit = nullptr;
		CFeature* hitFeature = nullptr;
		const float3 from = Centre(c.at) + c.from;
		const float d = TraceRay::TraceRay(from, east, c.length, TraceRay::noGround, owner, hitUnit, hitFeature);
		if (std::isnan(c.want)) {
			EXPECT_EQ(hitUnit, nullptr);
			EXPECT_EQ(d, c.length);
		} else {
			EXPECT_EQ(hitUnit, c.at);
			EXPECT_NEAR(d, c.want, (c.want == 0.0f) ? r + 0.5f : 0.5f);
		}
	}

	// Two units on one line in one quad, the farther listed first, then (on a line beside,
	// too far to meet the first pair) the nearer first.
	for (const bool nearerFirst : {false, true}) {
		SCOPED_TRACE(nearerFirst ? "nearer listed first" : "farther listed first");
		const float z = nearerFirst ? 240.0f : 150.0f;
		CUnit* a = Spawn("tank", nearerFirst ? 680.0f : 740.0f, z, 1);
		CUnit* b = Spawn("tank", nearerFirst ? 740.0f : 680.0f, z, 1);
		ASSERT_NE(a, nullptr);
		ASSERT_NE(b, nullptr);
		ASSERT_EQ(a->quads, b->quads);
		CUnit* nearer = nearerFirst ? a : b;
		const float3 from = Centre(nearer) - float3(30.0f, 0.0f, 0.0f);
		CUnit* hitUnit = nullptr;
		CFeature* hitFeature = nullptr;
		const float d = TraceRay::TraceRay(from, east, 200.0f, TraceRay::noGround, owner, hitUnit, hitFeature);
		EXPECT_EQ(hitUnit, nearer);
		EXPECT_NEAR(d, 30.0f - Reach(nearer), 0.5f);
	}
}

namespace {
struct TraceResult {
	float distance;
	const CUnit* unit;
	const CFeature* feature;
};

/// The trace without any bound that spares objects their segment test: every feature, then
/// every unit, of the ray's quads in list order, each tested on the segment the nearer hits
/// before it left.
TraceResult TraceEveryObject(const float3& start, const float3& dir, float length, const CUnit* owner)
{
	QuadFieldQuery qfq;
	quadField.GetQuadsOnRay(qfq, start, dir, length);
	TraceResult r{length, nullptr, nullptr};
	const auto nearer = [&](const CSolidObject* o, const CMatrix44f& m) {
		CollisionQuery q;
		if ((o->collidableState & CSolidObject::COLL_RAY_TRACES) == 0 ||
		    !CCollisionHandler::DetectHit(o, m, start, start + dir * r.distance, &q, true))
			return false;
		float3 at;
		if (q.entryCode == 1 || q.entryCode == 2)
			at = q.entryPos;
		else if (q.exitCode == 1)
			at = q.exitPos;
		const float d = std::max(0.0f, (at - start * ((q.entryCode == 2) ? 0.0f : 1.0f)).dot(dir));
		if (!(d < r.distance))
			return false;
		r.distance = d;
		return true;
	};
	for (const int qi : *qfq.quads) {
		for (const CFeature* f : quadField.GetQuad(qi).features) {
			if (nearer(f, f->GetTransformMatrix()))
				r.feature = f;
		}
	}
	for (const int qi : *qfq.quads) {
		for (const CUnit* u : quadField.GetQuad(qi).units) {
			if (u != owner && nearer(u, u->GetTransformMatrix()))
				r.unit = u;
		}
	}
	if (r.unit != nullptr)
		r.feature = nullptr;
	return r;
}
} // namespace

// Among units and features turned every way, with volumes offset, mid positions lifted, some
// moved or made untraceable after they were placed, every ray finds what testing every
// object of its quads finds, to the bit: the bounds that spare most objects their test
// never spare one the ray meets.
TEST_F(WorldQueryTest, TraceRayFindsWhatTestingEveryObjectFinds)
{
	CUnit* owner = Spawn("tank", 100.0f, 100.0f, 0);
	uint32_t seed = 12345u;
	const auto next = [&seed](float lo, float hi) {
		seed = seed * 1664525u + 1013904223u;
		return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
	};
	std::vector<CSolidObject*> objects;
	for (int i = 0; i < 48; ++i) {
		CSolidObject* o = nullptr;
		if (i % 4 == 3)
			o = Place("rock", next(300.0f, 700.0f), next(300.0f, 700.0f));
		else
			o = Spawn("tank", next(300.0f, 700.0f), next(300.0f, 700.0f), 1 + i % 2);
		ASSERT_NE(o, nullptr);
		objects.push_back(o);
	}
	for (std::size_t i = 0; i < objects.size(); ++i) {
		CSolidObject* o = objects[i];
		const float a = next(0.0f, 6.2831853f);
		const float b = next(-0.5f, 0.5f);
		o->ForcedSpin(float3(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b)).SafeNormalized());
		if (i % 3 == 0) {
			o->collisionVolume.SetOffsets(float3(next(-20.0f, 20.0f), next(-10.0f, 20.0f), next(-20.0f, 20.0f)));
			o->StoreRayPlace();
		}
		if (i % 5 == 1) {
			o->SetRelMidPos(float3(next(-10.0f, 10.0f), next(0.0f, 30.0f), next(-10.0f, 10.0f)));
			o->UpdateMidAndAimPos();
		}
		if (i % 7 == 2)
			o->ForcedMove(o->pos + float3(next(-30.0f, 30.0f), 0.0f, next(-30.0f, 30.0f)));
		if (i % 11 == 4)
			o->collidableState &= ~static_cast<uint32_t>(CSolidObject::COLL_RAY_TRACES);
	}

	int hits = 0;
	for (int i = 0; i < 400; ++i) {
		const float3 start(next(250.0f, 750.0f), GroundHeight + next(0.0f, 40.0f), next(250.0f, 750.0f));
		const float a = next(0.0f, 6.2831853f);
		const float b = next(-0.3f, 0.3f);
		const float3 dir = float3(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b)).SafeNormalized();
		const float length = next(5.0f, 400.0f);
		SCOPED_TRACE(testing::Message() << "ray " << i);
		CUnit* hitUnit = nullptr;
		CFeature* hitFeature = nullptr;
		const float d = TraceRay::TraceRay(start, dir, length, TraceRay::noGround, owner, hitUnit, hitFeature);
		const TraceResult want = TraceEveryObject(start, dir, length, owner);
		EXPECT_EQ(d, want.distance);
		EXPECT_EQ(hitUnit, want.unit);
		EXPECT_EQ(hitFeature, want.feature);
		hits += (want.unit != nullptr || want.feature != nullptr) ? 1 : 0;
	}
	// Rays that meet nothing would show nothing.
	EXPECT_GT(hits, 40);
}

// A trace keeps nothing of the one before it: a unit met by an earlier ray is not met by a
// later one whose quads do not hold it, though its volume, pushed out of its own quads,
// lies across the later ray, and though the later ray's quads hold fewer objects than the
// earlier one's.
TEST_F(WorldQueryTest, TraceRayMeetsNoObjectOfAnEarlierTrace)
{
	CUnit* owner = Spawn("tank", 100.0f, 100.0f, 0);
	CUnit* near = Spawn("tank", 150.0f, 360.0f, 1);
	CUnit* pushed = Spawn("tank", 300.0f, 300.0f, 1);
	pushed->collisionVolume.SetOffsets(float3(-100.0f, 0.0f, 0.0f));
	pushed->StoreRayPlace();
	const float3 east(1.0f, 0.0f, 0.0f);
	const float3 earlier(140.0f, Centre(pushed).y, 300.0f);
	const float3 later(150.0f, Centre(pushed).y, 300.0f);
	const auto quadsOn = [](const float3& start, float length) {
		QuadFieldQuery qfq;
		quadField.GetQuadsOnRay(qfq, start, float3(1.0f, 0.0f, 0.0f), length);
		return *qfq.quads;
	};
	const auto holds = [](const std::vector<int>& quads, const CUnit* u) {
		for (const int qi : quads) {
			const std::vector<CUnit*>& units = quadField.GetQuad(qi).units;
			if (std::find(units.begin(), units.end(), u) != units.end())
				return true;
		}
		return false;
	};
	ASSERT_TRUE(holds(quadsOn(earlier, 240.0f), pushed));
	ASSERT_TRUE(holds(quadsOn(later, 100.0f), near));
	ASSERT_FALSE(holds(quadsOn(later, 100.0f), pushed));
	CollisionQuery q;
	ASSERT_TRUE(
	    CCollisionHandler::DetectHit(pushed, pushed->GetTransformMatrix(), later, later + east * 100.0f, &q, true));

	CUnit* hitUnit = nullptr;
	CFeature* hitFeature = nullptr;
	TraceRay::TraceRay(earlier, east, 240.0f, TraceRay::noGround, owner, hitUnit, hitFeature);
	EXPECT_EQ(hitUnit, pushed);
	EXPECT_EQ(TraceRay::TraceRay(later, east, 100.0f, TraceRay::noGround, owner, hitUnit, hitFeature), 100.0f);
	EXPECT_EQ(hitUnit, nullptr);
}

/// The first quad whose packed ray places differ from their objects', or -1.
int StaleRayPlace()
{
	bool unit = false;
	return quadField.StaleRayPlace(unit);
}

// The ray trace and the circle and rectangle queries read the quad field's packed places,
// not the objects: every way a place changes keeps them in step (moves of every kind, mid
// offsets, radii, volumes replaced or changed in place, features turned, units that die and
// features that go, lists rebuilt on loading), and a ray traced or a query made after each
// change finds what testing every object finds. A bare write that skips the setters is what
// the check sees.
TEST_F(WorldQueryTest, TraceRayPlacesFollowEveryChangeOfTheirObjects)
{
	CUnit* owner = Spawn("tank", 100.0f, 100.0f, 0);
	uint32_t seed = 777u;
	const auto next = [&seed](float lo, float hi) {
		seed = seed * 1664525u + 1013904223u;
		return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
	};
	std::vector<CUnit*> units;
	std::vector<CFeature*> features;
	for (int i = 0; i < 40; ++i) {
		if (i % 4 == 3)
			features.push_back(Place("rock", next(300.0f, 600.0f), next(300.0f, 600.0f)));
		else
			units.push_back(Spawn("tank", next(300.0f, 600.0f), next(300.0f, 600.0f), 1 + i % 2));
	}
	ASSERT_EQ(StaleRayPlace(), -1);
	// The units before this one have died and gone.
	std::size_t firstLive = 0;
	const auto traceMatches = [&](int step) {
		SCOPED_TRACE(testing::Message() << "step " << step);
		ASSERT_EQ(StaleRayPlace(), -1);
		int hits = 0;
		for (int r = 0; r < 30; ++r) {
			const float3 start(next(250.0f, 650.0f), GroundHeight + next(0.0f, 30.0f), next(250.0f, 650.0f));
			const float a = next(0.0f, 6.2831853f);
			const float3 dir = float3(std::cos(a), next(-0.2f, 0.2f), std::sin(a)).SafeNormalized();
			const float length = next(20.0f, 400.0f);
			CUnit* hitUnit = nullptr;
			CFeature* hitFeature = nullptr;
			const float d = TraceRay::TraceRay(start, dir, length, TraceRay::noGround, owner, hitUnit, hitFeature);
			const TraceResult want = TraceEveryObject(start, dir, length, owner);
			EXPECT_EQ(d, want.distance) << "ray " << r;
			EXPECT_EQ(hitUnit, want.unit) << "ray " << r;
			EXPECT_EQ(hitFeature, want.feature) << "ray " << r;
			hits += (want.unit != nullptr || want.feature != nullptr) ? 1 : 0;
		}
		EXPECT_GT(hits, 0);
		// Circles and rectangles around the crowd, against a test of every listed unit.
		// Only units listed where they stand count: a bare move leaves the listing to the
		// move types, and a unit listed elsewhere may be missed by any query.
		std::vector<CUnit*> all;
		for (std::size_t i = firstLive; i <= units.size(); ++i) {
			CUnit* u = (i < units.size()) ? units[i] : owner;
			QuadFieldQuery cover;
			quadField.GetQuads(cover, u->pos, u->radius);
			if (*cover.quads == u->quads)
				all.push_back(u);
		}
		const auto listed = [&all](std::vector<CUnit*> v) {
			std::erase_if(v, [&all](CUnit* u) { return std::find(all.begin(), all.end(), u) == all.end(); });
			std::sort(v.begin(), v.end());
			return v;
		};
		std::size_t found = 0;
		for (int r = 0; r < 20; ++r) {
			const float3 at(next(250.0f, 650.0f), GroundHeight + next(0.0f, 30.0f), next(250.0f, 650.0f));
			const float radius = next(5.0f, 120.0f);
			const bool spherical = r % 2 == 0;
			std::vector<CUnit*> want;
			std::vector<CUnit*> wantRect;
			for (CUnit* u : all) {
				const float dx = at.x - u->pos.x;
				const float dy = spherical ? at.y - u->pos.y : 0.0f;
				const float dz = at.z - u->pos.z;
				const float reach = radius + u->radius;
				if ((dy * dy + dx * dx) + dz * dz < reach * reach)
					want.push_back(u);
				if (u->pos.x >= at.x - radius && u->pos.x <= at.x + radius && u->pos.z >= at.z - radius &&
				    u->pos.z <= at.z + radius)
					wantRect.push_back(u);
			}
			QuadFieldQuery circle;
			quadField.GetUnitsExact(circle, at, radius, spherical);
			QuadFieldQuery rect;
			quadField.GetUnitsExact(rect, at - float3(radius, 0.0f, radius), at + float3(radius, 0.0f, radius));
			found += listed(want).size();
			EXPECT_EQ(listed(*circle.units), listed(want)) << "circle " << r;
			EXPECT_EQ(listed(*rect.units), listed(wantRect)) << "rectangle " << r;
		}
		EXPECT_GT(found, 20u);
	};
	traceMatches(0);
	for (int step = 1; step <= 14; ++step) {
		CUnit* u = units[static_cast<std::size_t>(step * 7) % units.size()];
		CFeature* f = features[static_cast<std::size_t>(step * 3) % features.size()];
		switch (step % 7) {
		case 0:
			u->Move(float3(next(-10.0f, 10.0f), 0.0f, next(-10.0f, 10.0f)), true);
			break;
		case 1:
			u->ForcedMove(u->pos + float3(next(-60.0f, 60.0f), 0.0f, next(-60.0f, 60.0f)));
			break;
		case 2:
			u->SetRelMidPos(float3(next(-10.0f, 10.0f), next(0.0f, 40.0f), next(-10.0f, 10.0f)));
			u->UpdateMidAndAimPos();
			break;
		case 3: {
			CollisionVolume v = u->collisionVolume;
			v.InitShape(float3(next(10.0f, 80.0f), next(10.0f, 40.0f), next(10.0f, 80.0f)),
			            float3(next(-30.0f, 30.0f), 0.0f, next(-30.0f, 30.0f)), CollisionVolume::COLVOL_TYPE_BOX,
			            CollisionVolume::COLVOL_HITTEST_CONT, CollisionVolume::COLVOL_AXIS_Z);
			u->SetCollisionVolume(v);
			break;
		}
		case 4:
			f->collisionVolume.SetOffsets(float3(next(-20.0f, 20.0f), next(0.0f, 20.0f), next(-20.0f, 20.0f)));
			f->StoreRayPlace();
			break;
		case 5:
			f->ForcedMove(f->pos + float3(next(-40.0f, 40.0f), 0.0f, next(-40.0f, 40.0f)));
			break;
		case 6: {
			// A feature's places hold its volume's centre as its matrix puts it: turned about
			// its base with a long offset, the volume swings far from where it was.
			f->collisionVolume.SetOffsets(float3(0.0f, 0.0f, 30.0f));
			f->StoreRayPlace();
			const float a = next(0.0f, 6.2831853f);
			f->ForcedSpin(float3(std::cos(a), 0.0f, std::sin(a)));
			const float3 centre = f->collisionVolume.GetWorldSpacePos(f, float3());
			const float3 from = centre - float3(20.0f, 0.0f, 0.0f);
			CUnit* hitUnit = nullptr;
			CFeature* hitFeature = nullptr;
			const float d =
			    TraceRay::TraceRay(from, float3(1.0f, 0.0f, 0.0f), 40.0f, TraceRay::noGround, owner, hitUnit, hitFeature);
			const TraceResult want = TraceEveryObject(from, float3(1.0f, 0.0f, 0.0f), 40.0f, owner);
			EXPECT_NE(want.feature, nullptr);
			EXPECT_EQ(d, want.distance);
			EXPECT_EQ(hitFeature, want.feature);
			EXPECT_EQ(hitUnit, want.unit);
			break;
		}
		}
		u->SetPosition(u->pos + float3(0.0f, next(0.0f, 5.0f), 0.0f));
		// Radii grow and shrink by far more than the queries' reach between their units.
		if (step % 3 == 0) {
			CUnit* grown = units[static_cast<std::size_t>(step * 5) % units.size()];
			grown->SetRadius(next(2.0f, 60.0f));
			quadField.MovedUnit(grown);
		}
		traceMatches(step);
	}

	// A unit that dies leaves its quads with its places; the last entry moves into its room.
	for (std::size_t i = 0; i < 4; ++i) {
		units[i]->KillUnit(nullptr, false, true, 0);
		FinishDying(units[i]);
	}
	unitHandler->Update();
	unitHandler->Update();
	firstLive = 4;
	traceMatches(13);

	// Loading rebuilds the places from the lists.
	const int qi = units[5]->quads[0];
	CQuadField::Quad reloaded = quadField.GetQuad(qi);
	reloaded.unitRays.clear();
	reloaded.featureRays.clear();
	reloaded.PostLoad(teamHandler.AllyTeamCount());
	const auto bits = [](const std::vector<CQuadField::RayPlace>& v) {
		std::vector<uint32_t> b;
		for (const CQuadField::RayPlace& p : v) {
			for (const float x : {p.x, p.y, p.z, p.reach, p.lengths, p.radius})
				b.push_back(std::bit_cast<uint32_t>(x));
		}
		return b;
	};
	EXPECT_EQ(bits(reloaded.unitRays), bits(quadField.GetQuad(qi).unitRays));
	EXPECT_EQ(bits(reloaded.featureRays), bits(quadField.GetQuad(qi).featureRays));

	// Writes that skip the setters leave the places behind, and the check names their quad.
	units[5]->collisionVolume.SetOffsets(float3(0.0f, 0.0f, 90.0f));
	const int stale = StaleRayPlace();
	EXPECT_NE(std::find(units[5]->quads.begin(), units[5]->quads.end(), stale), units[5]->quads.end()) << stale;
	units[5]->StoreRayPlace();
	EXPECT_EQ(StaleRayPlace(), -1);
}

TEST_F(WorldQueryTest, QuadAllyTeamListsKeepTheirOrderThroughRemovalsAndReload)
{
	// Six units in the quad over [384, 512) x [384, 512), alternating ally teams.
	std::vector<CUnit*> units;
	for (int i = 0; i < 6; ++i)
		units.push_back(Spawn("tank", 400.0f + 16.0f * i, 448.0f, (i % 2 == 0) ? 0 : 2));
	const int qi = units[0]->quads[0];
	for (const int i : {0, 3}) {
		units[i]->KillUnit(nullptr, false, true, 0);
		FinishDying(units[i]);
	}
	unitHandler->Update();
	unitHandler->Update();

	const CQuadField::Quad& quad = quadField.GetQuad(qi);
	const std::vector<CUnit*>& teamZero = quad.teamUnits[0];
	ASSERT_EQ(teamZero.size(), 2u);
	EXPECT_TRUE(std::is_permutation(teamZero.begin(), teamZero.end(), std::begin({units[2], units[4]})));
	CQuadField::Quad reloaded = quad;
	reloaded.PostLoad(teamHandler.AllyTeamCount());
	EXPECT_EQ(reloaded.teamUnits, quad.teamUnits);
}

TEST_F(WorldQueryTest, ShieldSpreadOverSeveralQuadsIsListedOnce)
{
	CUnit* shooter = Spawn("tank", 100.0f, 448.0f, 0);
	CUnit* carrier = Spawn("tank", 384.0f, 448.0f, 2);
	WeaponDef shieldDef;
	shieldDef.shieldInterceptType = ~0u;
	CPlasmaRepulser shield;
	shield.owner = carrier;
	shield.weaponDef = &shieldDef;
	shield.weaponMuzzlePos = carrier->pos;
	shield.radius = 100.0f;
	shield.collisionVolume.InitShape(float3(200.0f, 200.0f, 200.0f), float3(), CollisionVolume::COLVOL_TYPE_SPHERE,
	                                 CollisionVolume::COLVOL_HITTEST_CONT, CollisionVolume::COLVOL_AXIS_Z);
	quadField.MovedRepulser(&shield);
	ASSERT_GT(shield.quads.size(), 1u);

	CWeapon* gun = shooter->weapons[0];
	const_cast<WeaponDef*>(gun->weaponDef)->interceptedByShieldType = 1;
	std::vector<TraceRay::SShieldDist> hits;
	TraceRay::TraceRayShields(gun, Centre(shooter), float3(1.0f, 0.0f, 0.0f), 600.0f, hits);
	ASSERT_EQ(hits.size(), 1u);
	EXPECT_EQ(hits[0].rep, &shield);
	EXPECT_NEAR(hits[0].dist, 384.0f - 100.0f - 100.0f, 1.0f);

	// a smart shield lets through the shots of ally teams that count its own as an ally
	shieldDef.smartShield = true;
	teamHandler.SetAllied(carrier->allyteam, shooter->allyteam, true);
	hits.clear();
	TraceRay::TraceRayShields(gun, Centre(shooter), float3(1.0f, 0.0f, 0.0f), 600.0f, hits);
	EXPECT_EQ(hits.size(), 1u) << "the carrier's friendship alone does not open the shield";
	teamHandler.SetAllied(shooter->allyteam, carrier->allyteam, true);
	hits.clear();
	TraceRay::TraceRayShields(gun, Centre(shooter), float3(1.0f, 0.0f, 0.0f), 600.0f, hits);
	EXPECT_TRUE(hits.empty()) << "the shooter counts the carrier as an ally";
	quadField.RemoveRepulser(&shield);
}

TEST_F(WorldQueryTest, GuiTraceRayPrefersAUnitInsideAFactory)
{
	const SViewer viewer{0, false};
	CUnit* plant = Spawn("plant", 448.0f, 448.0f, 0);
	CUnit* inside = Spawn("tank", 448.0f, 448.0f, 0);
	ASSERT_TRUE(plant != nullptr && inside != nullptr);
	ASSERT_TRUE(plant->unitDef->IsFactoryUnit());
	const CUnit* hitUnit = nullptr;
	const CFeature* hitFeature = nullptr;
	const float3 eye(448.0f, GroundHeight + 200.0f, 448.0f);
	TraceRay::GuiTraceRay(viewer, eye, float3(0.0f, -1.0f, 0.0f), 400.0f, nullptr, hitUnit, hitFeature, false);
	EXPECT_EQ(hitUnit, inside);
	EXPECT_EQ(hitFeature, nullptr);
	TraceRay::GuiTraceRay(viewer, eye, float3(0.0f, -1.0f, 0.0f), 400.0f, inside, hitUnit, hitFeature, false);
	EXPECT_EQ(hitUnit, plant) << "excluded, the unit leaves the factory to be picked";
}

TEST_F(WorldQueryTest, GuiTraceRayPicksWhatTheViewerSeesWhereItSeesIt)
{
	CUnit* enemy = Spawn("tank", 448.0f, 448.0f, 2);
	CFeature* rock = Place("rock", 256.0f, 256.0f);
	ASSERT_TRUE(enemy != nullptr && rock != nullptr);
	const auto pick = [](const SViewer& viewer, float x, float z) {
		const CUnit* hitUnit = nullptr;
		const CFeature* hitFeature = nullptr;
		const float3 eye(x, GroundHeight + 200.0f, z);
		TraceRay::GuiTraceRay(viewer, eye, float3(0.0f, -1.0f, 0.0f), 400.0f, nullptr, hitUnit, hitFeature, false);
		return std::make_pair(hitUnit, hitFeature);
	};
	const struct {
		SViewer viewer;
		bool unitPicked;
		const char* why;
	} cases[] = {
	    {{0, false}, false, "an enemy out of the viewer's sight"},
	    {{enemy->allyteam, false}, true, "a unit of the viewer's own ally team"},
	    {{0, true}, true, "a full view sees every unit"},
	    {{-1, false}, false, "nobody's view sees nothing of a team"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(pick(c.viewer, 448.0f, 448.0f).first, c.unitPicked ? enemy : nullptr);
	}
	Seen(enemy, 0);
	EXPECT_EQ(pick({0, false}, 448.0f, 448.0f).first, enemy) << "once the viewer's ally team sees it";
	EXPECT_EQ(pick({0, true}, 256.0f, 256.0f).second, rock) << "a feature is picked where it stands";
	EXPECT_EQ(pick({0, true}, 0.5f, 0.5f).second, nullptr) << "and not at the map's corner";
}

TEST_F(WorldQueryTest, GuiTraceRayPicksAnIconByTheSphereItIsDrawnAs)
{
	CUnit* tank = Spawn("tank", 448.0f, 448.0f, 0);
	ASSERT_NE(tank, nullptr);
	tank->iconRadius = 60.0f;
	static const CUnit* icon = nullptr;
	icon = tank;
	const auto pick = [](TraceRay::DrawnAsIconFunc drawnAsIcon) {
		const CUnit* hitUnit = nullptr;
		const CFeature* hitFeature = nullptr;
		// beside the tank's body, inside the icon's sphere
		const float3 eye(448.0f + 45.0f, GroundHeight + 200.0f, 448.0f);
		TraceRay::GuiTraceRay(SViewer{0, false}, eye, float3(0.0f, -1.0f, 0.0f), 400.0f, nullptr, hitUnit, hitFeature,
		                      false, false, true, drawnAsIcon);
		return hitUnit;
	};
	EXPECT_EQ(pick(nullptr), nullptr) << "without a view no unit is an icon";
	EXPECT_EQ(pick([](const CUnit*) { return false; }), nullptr);
	EXPECT_EQ(pick([](const CUnit* u) { return u == icon; }), tank);
}
