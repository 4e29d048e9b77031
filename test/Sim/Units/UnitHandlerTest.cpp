#include "Sim/Units/UnitHandler.h"

#include "Map/ReadMap.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Models/ModelTestTree.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitMemPool.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponMemPool.h"
#include "Sim/World/QuadField.h"
#include "System/GlobalRNG.h"
#include "System/Matrix44f.h"
#include "System/MemPoolTypes.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"
#include "UnitTestUtil.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {
class UnitHandlerTest : public CUnitWorldTest {
protected:
	std::vector<CUnit*> SpawnTanks(int n)
	{
		std::vector<CUnit*> list;
		for (int i = 0; i < n; ++i) {
			list.push_back(Spawn("tank", 20.0f + (i % 20) * 20.0f, 20.0f + (i / 20) * 20.0f));
			EXPECT_NE(list.back(), nullptr);
		}
		return list;
	}
	static bool IsActive(const CUnit* u)
	{
		const std::vector<CUnit*>& active = unitHandler->GetActiveUnits();
		return std::find(active.begin(), active.end(), u) != active.end();
	}
};

TEST_F(UnitHandlerTest, ThirtyUnitsAreSlowUpdatedThreePerFrame)
{
	SpawnTanks(30);
	struct Step {
		int frame;
		size_t cursor;
		const char* why;
	};
	// n / 15 + 1 = 3 units per frame: the cycle is done after 10 frames, the rest are empty.
	const Step steps[] = {
	    {0, 3, "a cycle starts at 0"},
	    {1, 6, ""},
	    {8, 27, ""},
	    {9, 30, "all 30 done after 10 frames"},
	    {10, 30, "empty slice"},
	    {14, 30, ""},
	    {15, 3, "the next cycle starts again at 0"},
	};
	int frame = 0;
	for (const Step& s : steps) {
		SCOPED_TRACE(s.why);
		for (; frame <= s.frame; ++frame) {
			gs->frameNum = frame;
			unitHandler->Update();
		}
		EXPECT_EQ(unitHandler->GetActiveSlowUpdateUnit(), s.cursor) << "frame " << s.frame;
	}
}

TEST_F(UnitHandlerTest, DeletingBeforeTheCursorMovesItBack)
{
	const std::vector<CUnit*> tanks = SpawnTanks(30);
	gs->frameNum = 0;
	unitHandler->Update();
	ASSERT_EQ(unitHandler->GetActiveSlowUpdateUnit(), 3u);

	// Index 1 goes while the cursor stands at 6: every later unit slides down by one, and
	// the cursor with them, so the unit that slides to index 5 is not skipped.
	FinishDying(tanks[1]);
	gs->frameNum = 1;
	unitHandler->Update();
	EXPECT_TRUE(IsActive(tanks[1])) << "queued, deleted only at the start of the next update";
	EXPECT_EQ(unitHandler->GetActiveSlowUpdateUnit(), 6u);

	gs->frameNum = 2;
	unitHandler->Update();
	EXPECT_FALSE(IsActive(tanks[1]));
	EXPECT_EQ(unitHandler->GetActiveUnits()[1], tanks[2]);
	EXPECT_EQ(unitHandler->GetActiveUnits()[5], tanks[6]) << "the first unit of the next slice";
	for (int i : {0, 2, 3, 4, 5, 6, 7}) {
		ASSERT_EQ(tanks[i]->weapons.size(), 1u);
		// the weapon asks its aim-from piece when it is set up and at each slow update
		const auto* script = static_cast<const CRecordingUnitScript*>(tanks[i]->script);
		EXPECT_EQ(script->aimFromQueries, 2) << "tank " << i << " slow-updated exactly once";
	}
	// 29 units now: slices of 29 / 15 + 1 = 2.
	EXPECT_EQ(unitHandler->GetActiveSlowUpdateUnit(), 7u) << "moved back to 5, then two further";
}

// Every active unit has a slot of the packed places, its own, through deletions; the
// update's passes keep every slot fresh, and one write past the setters stops the update
// where the test and debug builds compare them.
TEST_F(UnitHandlerTest, EveryActiveUnitKeepsAFreshPackedPlace)
{
	const std::vector<CUnit*> tanks = SpawnTanks(6);
	tanks[4]->SetAllyTeam(1);
	FinishDying(tanks[1]);
	for (int f = 0; f < 3; ++f) {
		gs->frameNum = f;
		unitHandler->Update();
	}
	const CSolidPlaces& places = unitHandler->GetPlaces();
	const std::vector<CUnit*>& active = unitHandler->GetActiveUnits();
	ASSERT_EQ(places.Size(), active.size());
	EXPECT_EQ(std::count(places.objects.begin(), places.objects.end(), tanks[1]), 0) << "the deleted unit's slot went";
	for (const CUnit* u : active) {
		ASSERT_GE(u->placeSlot, 0);
		EXPECT_EQ(places.objects[static_cast<std::size_t>(u->placeSlot)], u);
	}
	EXPECT_TRUE(places.StaleSlots().empty());
	EXPECT_EQ(places.allyteam[static_cast<std::size_t>(tanks[4]->placeSlot)], 1);
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(
	    {
		    tanks[0]->heading = 99;
		    unitHandler->Update();
	    },
	    "");
#endif
}

TEST_F(UnitHandlerTest, DeadUnitStaysUntilTheNextUpdateAndItsIdIsHeldBack)
{
	CUnit* u = Spawn("tank", 100.0f, 100.0f);
	ASSERT_NE(u, nullptr);
	const int id = u->id;
	const int defId = Def("tank")->id;

	FinishDying(u);
	unitHandler->Update();
	EXPECT_TRUE(IsActive(u));
	EXPECT_TRUE(u->isDead);
	EXPECT_EQ(unitHandler->GetUnit(id), u);

	unitHandler->Update();
	EXPECT_EQ(unitHandler->GetUnit(id), nullptr);
	EXPECT_TRUE(unitHandler->GetActiveUnits().empty());
	EXPECT_TRUE(unitHandler->GetUnitsByTeamAndDef(0, 0).empty());
	EXPECT_TRUE(unitHandler->GetUnitsByTeamAndDef(0, defId).empty());
	EXPECT_EQ(teamHandler.Team(0)->numUnits, 0u);
	EXPECT_FALSE(unitHandler->GetIDPool().HasID(static_cast<unsigned>(id))) << "freed with delay";
}

TEST_F(UnitHandlerTest, ImmediateDeletionOfAQueuedUnitDeletesItOnce)
{
	CUnit* u = Spawn("tank", 100.0f, 100.0f);
	CUnit* other = Spawn("tank", 140.0f, 100.0f);
	ASSERT_TRUE(u != nullptr && other != nullptr);
	const unsigned id = static_cast<unsigned>(u->id);

	EXPECT_FALSE(unitHandler->GarbageCollectUnit(id)) << "still dying";
	FinishDying(u);
	unitHandler->Update();
	ASSERT_EQ(unitHandler->GetUnitsToBeRemoved().size(), 1u);

	// Already queued by the frame: queuing again would delete it twice.
	EXPECT_TRUE(unitHandler->GarbageCollectUnit(id));
	EXPECT_TRUE(unitHandler->GetUnitsToBeRemoved().empty());
	EXPECT_EQ(unitHandler->GetUnit(static_cast<int>(id)), nullptr);
	EXPECT_TRUE(unitHandler->GetIDPool().HasID(id)) << "the id is free again at once";
	unitHandler->Update();
	EXPECT_EQ(unitHandler->GetActiveUnits(), std::vector<CUnit*>({other}));
}

/// A unit whose update deletes another unit at once (as a call-in might): its victim is
/// the unit named by `soloBuilder`, a field these tests do not otherwise use.
class CDeletingUnit : public CUnit {
public:
	void Update() override
	{
		CUnit::Update();
		if (soloBuilder != nullptr)
			unitHandler->DeleteUnit(std::exchange(soloBuilder, nullptr));
	}
};

TEST_F(UnitHandlerTest, UnitDeletedDuringTheUpdateLoopIsSkippedAndNoneRepeats)
{
	CUnit* first = Spawn("tank", 100.0f, 100.0f);
	UnitLoadParams p;
	p.unitDef = Def("tank");
	p.pos = float3(140.0f, GroundHeight, 100.0f);
	p.teamID = 0;
	CUnit* deleter = unitMemPool.New<CDeletingUnit>();
	deleter->PreInit(p);
	deleter->PostInit(nullptr);
	CUnit* victim = Spawn("tank", 180.0f, 100.0f);
	CUnit* last = Spawn("tank", 220.0f, 100.0f);
	ASSERT_TRUE(first != nullptr && victim != nullptr && last != nullptr);
	deleter->soloBuilder = victim;

	unitHandler->Update();
	EXPECT_EQ(unitHandler->GetActiveUnits(), std::vector<CUnit*>({first, deleter, last}));
	for (const CUnit* u : {first, deleter, last})
		EXPECT_EQ(u->GetRestTime(), 1u) << "updated exactly once";
}

/// A weapon whose update deletes a unit at once, as a call-in it triggers might.
class CDeletingWeapon : public CWeapon {
public:
	using CWeapon::CWeapon;
	void Update() override
	{
		CWeapon::Update();
		if (victim != nullptr)
			unitHandler->DeleteUnit(std::exchange(victim, nullptr));
	}
	bool UpdateChangesNothing() const override { return victim == nullptr && CWeapon::UpdateChangesNothing(); }
	CUnit* victim = nullptr;
};

TEST_F(UnitHandlerTest, UnitDeletedByAWeaponUpdateIsNeitherUpdatedNorReadByTheWeaponLoop)
{
	// The weapon loop looks a few units ahead while it walks: the victims lie at each
	// distance the deleting weapon's owner could already have looked at.
	const std::vector<CUnit*> tanks = SpawnTanks(24);
	CWeapon* old = tanks[0]->weapons[0];
	auto* deleting = weaponMemPool.New<CDeletingWeapon>(tanks[0], old->weaponDef);
	deleting->weaponNum = 0;
	tanks[0]->weapons[0] = deleting;
	weaponMemPool.Delete(old);

	for (int victim = 1; victim <= 12; ++victim) {
		SCOPED_TRACE(victim);
		// The victim's slot keeps its index in the snapshot; the survivors move up.
		CUnit* target = unitHandler->GetActiveUnits()[victim];
		deleting->victim = target;
		// As a target would: the weapon's update acts again.
		tanks[0]->WakeWeaponUpdate();
		unitHandler->UpdateUnitWeapons();
		EXPECT_EQ(deleting->victim, nullptr);
		EXPECT_FALSE(IsActive(target));
	}
	EXPECT_EQ(unitHandler->GetActiveUnits().size(), 12u);
}

/// A gun that counts the weapon pass's visits; `onUpdate`, when set, runs in each (as a
/// call-in its update started might), and then the update always acts.
class CCountingWeapon : public CWeapon {
public:
	using CWeapon::CWeapon;
	void Update() override
	{
		++updates;
		CWeapon::Update();
		if (onUpdate)
			onUpdate();
	}
	bool UpdateChangesNothing() const override { return !onUpdate && CWeapon::UpdateChangesNothing(); }
	int updates = 0;
	std::function<void()> onUpdate;
};

/// The unit's first weapon replaced by a counting one of the same definition.
CCountingWeapon* ArmCounting(CUnit* u)
{
	CWeapon* old = u->weapons[0];
	auto* w = weaponMemPool.New<CCountingWeapon>(u, old->weaponDef);
	w->weaponNum = 0;
	u->weapons[0] = w;
	weaponMemPool.Delete(old);
	return w;
}

TEST_F(UnitHandlerTest, UnitWeaponsRestUntilATargetWakesThemAndAgainOnceItIsDropped)
{
	struct Case {
		const char* why;
		std::function<void(CUnit* u, CUnit* enemy)> wake;
	};
	const Case cases[] = {
	    {"the unit's attack target", [](CUnit* u, CUnit* e) { u->AttackUnit(e, true, false, false); }},
	    {"the unit's ground target",
	     [](CUnit* u, CUnit*) { u->AttackGround(float3(260.0f, 20.0f, 200.0f), true, false, false); }},
	    {"a weapon's own target", [](CUnit* u, CUnit* e) { u->weapons[0]->SetAttackTarget(SWeaponTarget(e, false)); }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CUnit* u = Spawn("tank", 200.0f, 200.0f);
		CUnit* enemy = Spawn("tank", 260.0f, 200.0f);
		ASSERT_TRUE(u != nullptr && enemy != nullptr);
		enemy->SetAllyTeam(1);
		CCountingWeapon* w = ArmCounting(u);

		unitHandler->UpdateUnitWeapons();
		EXPECT_EQ(w->updates, 1) << "a new unit is awake";
		EXPECT_FALSE(unitHandler->IsAwake(u, CUnitHandler::WeaponUpdatePass));
		unitHandler->UpdateUnitWeapons();
		EXPECT_EQ(w->updates, 1) << "resting: not visited";

		c.wake(u, enemy);
		EXPECT_TRUE(unitHandler->IsAwake(u, CUnitHandler::WeaponUpdatePass));
		unitHandler->UpdateUnitWeapons();
		EXPECT_EQ(w->updates, 2);

		u->DropCurrentAttackTarget();
		w->DropCurrentTarget();
		unitHandler->UpdateUnitWeapons();
		EXPECT_EQ(w->updates, 3) << "the walk after the drop finds it resting";
		unitHandler->UpdateUnitWeapons();
		EXPECT_EQ(w->updates, 3);
		EXPECT_FALSE(unitHandler->IsAwake(u, CUnitHandler::WeaponUpdatePass));
	}
}

TEST_F(UnitHandlerTest, AUnitWokenDuringTheWeaponWalkIsVisitedInItOnlyWhenItsTurnIsStillToCome)
{
	CUnit* early = Spawn("tank", 100.0f, 100.0f);
	CUnit* waker = Spawn("tank", 140.0f, 100.0f);
	CUnit* late = Spawn("tank", 180.0f, 100.0f);
	ASSERT_TRUE(early != nullptr && waker != nullptr && late != nullptr);
	CCountingWeapon* e = ArmCounting(early);
	CCountingWeapon* w = ArmCounting(waker);
	CCountingWeapon* l = ArmCounting(late);
	unitHandler->UpdateUnitWeapons();
	ASSERT_EQ((std::vector<int>{e->updates, w->updates, l->updates}), (std::vector<int>{1, 1, 1}));

	bool fired = false;
	w->onUpdate = [&] {
		if (std::exchange(fired, true))
			return;
		for (CUnit* u : {early, late})
			u->AttackGround(float3(160.0f, 20.0f, 160.0f), true, false, false);
	};
	waker->WakeWeaponUpdate();
	unitHandler->UpdateUnitWeapons();
	EXPECT_EQ((std::vector<int>{e->updates, w->updates, l->updates}), (std::vector<int>{1, 2, 2}))
	    << "the later unit's turn came after the wake, the earlier one's before it";
	unitHandler->UpdateUnitWeapons();
	EXPECT_EQ((std::vector<int>{e->updates, w->updates, l->updates}), (std::vector<int>{2, 3, 3}));
}

TEST_F(UnitHandlerTest, AWeaponStateWrittenWithoutWakingItsUnitStopsTestBuilds)
{
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	CUnit* u = Spawn("tank", 200.0f, 200.0f);
	ASSERT_NE(u, nullptr);
	unitHandler->UpdateUnitWeapons();
	ASSERT_FALSE(unitHandler->IsAwake(u, CUnitHandler::WeaponUpdatePass));
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(
	    {
		    u->weapons[0]->salvoLeft = 2;
		    unitHandler->UpdateUnitWeapons();
	    },
	    "");
#else
	GTEST_SKIP() << "the check runs in test and debug builds";
#endif
}

/// The values the unit update steps each frame, stepped here as the update does.
struct SteppedValues {
	float3 error;
	float damage = 0.0f;
	float mobility = 0.0f;
	uint32_t rest = 0;

	static SteppedValues Of(const CUnit* u)
	{
		return {u->GetPosErrorVector(), u->GetRecentDamage(), u->GetFlankingBonusMobility(), u->GetRestTime()};
	}
	/// One update of a unit that is being built (or dead), stunned or neither.
	void Step(const CUnit* u, bool built, bool stunned)
	{
		error += u->GetPosErrorDelta();
		if (!built)
			return;
		damage *= 0.9f;
		mobility += u->GetFlankingBonusMobilityAdd();
		if (!stunned)
			++rest;
	}
	bool SameBits(const SteppedValues& o) const
	{
		const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
		return bits(error.x) == bits(o.error.x) && bits(error.y) == bits(o.error.y) &&
		       bits(error.z) == bits(o.error.z) && bits(damage) == bits(o.damage) &&
		       bits(mobility) == bits(o.mobility) && rest == o.rest;
	}
};

TEST_F(UnitHandlerTest, AUnitRestingInTheUnitUpdateReadsAsIfUpdatedEveryFrame)
{
	// Each case lets the unit rest for more turns than it skips in a row, then changes what
	// the update does with it and goes on: every frame's reads must be the update's own.
	struct Case {
		const char* why;
		std::function<void(CUnit* u)> change;
		bool built;
		bool stunned;
	};
	const Case cases[] = {
	    {"left alone", [](CUnit*) {}, true, false},
	    {"stunned",
	     [](CUnit* u) {
		     u->paralyzeDamage = 1.0e6f;
		     u->SetStunned(true);
	     },
	     true, true},
	    {"being built again", [](CUnit* u) { u->SetBeingBuilt(true); }, false, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CUnit* u = Spawn("tank", 200.0f, 200.0f);
		ASSERT_NE(u, nullptr);
		// No drift of its own meanwhile: the slow update would draw a new one.
		u->nextPosErrorUpdate = 1 << 20;
		u->SetPosErrorParams(float3(0.3f, -0.1f, 0.7f), float3(1.0e-3f, 3.0e-4f, -7.0e-4f));
		u->SetRecentDamage(123.0f);
		SteppedValues want = SteppedValues::Of(u);
		int restingBefore = 0;
		int restingAfter = 0;
		for (int f = 1; f <= 90; ++f) {
			if (f == 60)
				c.change(u);
			const bool changed = f >= 60;
			gs->frameNum = f;
			unitHandler->Update();
			want.Step(u, changed ? c.built : true, changed && c.stunned);
			ASSERT_TRUE(SteppedValues::Of(u).SameBits(want)) << "frame " << f;
			(changed ? restingAfter : restingBefore) += unitHandler->IsAwake(u, CUnitHandler::UnitUpdatePass) ? 0 : 1;
		}
		EXPECT_GT(restingBefore, 40) << "it rested, with a full update every so often";
		if (c.built && !c.stunned) {
			EXPECT_GT(restingAfter, 20);
		} else {
			EXPECT_EQ(restingAfter, 0) << "a stunned or unfinished unit is updated in full";
		}
		unitHandler->ApplySkippedUnitUpdates();
		EXPECT_EQ(unitHandler->SkippedUnitUpdates(u), 0u);
		EXPECT_TRUE(SteppedValues::Of(u).SameBits(want)) << "storing the values changes no read";
		unitHandler->DeleteUnit(u);
	}
}

TEST_F(UnitHandlerTest, ARestingUnitIsUpdatedAgainOnceWhatTheUpdateReadsChanges)
{
	// After each change the frame's update must leave a physical state and a filing in the
	// quad field that updating again would not change.
	struct Case {
		const char* why;
		std::function<void(CUnit* u)> change;
	};
	const Case cases[] = {
	    {"lifted into the air", [](CUnit* u) { u->Move(float3(0.0f, 40.0f, 0.0f), true); }},
	    {"moved far", [](CUnit* u) { u->Move(float3(60.0f, 0.0f, 0.0f), true); }},
	    {"ground raised over it",
	     [](CUnit* u) {
		     const int x = static_cast<int>(u->pos.x) / SQUARE_SIZE;
		     const int z = static_cast<int>(u->pos.z) / SQUARE_SIZE;
		     for (int dz = -3; dz <= 3; ++dz) {
			     for (int dx = -3; dx <= 3; ++dx)
				     readMap->SetCornerHeightSynced(x + dx, z + dz, GroundHeight + 80.0f);
		     }
	     }},
	    {"its mid point sunk under the ground",
	     [](CUnit* u) {
		     u->SetRelMidPos(float3(0.0f, -200.0f, 0.0f));
		     u->UpdateMidAndAimPos();
	     }},
	    {"given a script move type", [](CUnit* u) { u->EnableScriptMoveType(); }},
	};
	// The tank has no ground move type and never sleeps: its turns compare what the update
	// reads. The scout sleeps once the ground move passes find it at rest: its turns read the
	// kept flag, which every change but the terrain's drops through its setter's wake.
	for (const char* kind : {"tank", "scout"}) {
		const bool sleeps = std::string(kind) == "scout";
		for (const Case& c : cases) {
			SCOPED_TRACE(std::string(kind) + ", " + c.why);
			CUnit* u = Spawn(kind, 300.0f, 300.0f);
			ASSERT_NE(u, nullptr);
			int f = 0;
			for (; f < 8 || unitHandler->IsAwake(u, CUnitHandler::UnitUpdatePass) || u->UnitUpdateKept() != sleeps;
			     ++f) {
				ASSERT_LT(f, 80) << "it never rested";
				++gs->frameNum;
				unitHandler->Update();
			}
			c.change(u);
			EXPECT_EQ(u->UnitUpdateKept(), sleeps && std::string(c.why) == "ground raised over it");
			// The move type re-files a unit on its share of frames only.
			const int frames = std::max(4, modInfo.unitQuadPositionUpdateRate + 1);
			for (int g = 0; g < frames; ++g) {
				++gs->frameNum;
				unitHandler->Update();
				const uint32_t state = u->physicalState;
				u->UpdatePhysicalState(0.1f);
				EXPECT_EQ(u->physicalState, state) << "frame " << g;
			}
			const float3 filed = u->moveType->oldCollisionUpdatePos;
			u->moveType->UpdateCollisionMap(true);
			EXPECT_EQ(u->moveType->oldCollisionUpdatePos, filed);
			unitHandler->DeleteUnit(u);
		}
	}
}

/// A unit whose update then changes another unit (its `soloBuilder`, a field these tests do
/// not otherwise use) as `meddle` says, as a call-in might.
class CMeddlingUnit : public CUnit {
public:
	void Update() override
	{
		CUnit::Update();
		if (meddle && soloBuilder != nullptr)
			meddle(soloBuilder);
	}
	std::function<void(CUnit*)> meddle;
};

// The pool reads the awake units' physical state and filing before the walk; a turn takes
// what it found only while its sources hold. Enough driving units for the pass, and a unit
// early in the list whose update changes a later one's sources before its turn: every worker
// count must leave the bits one worker (which reads nothing ahead) leaves.
TEST_F(UnitHandlerTest, TheUnitWalkLeavesTheSerialBitsWhateverAnEarlierTurnChanges)
{
	struct Case {
		const char* why;
		std::function<void(CUnit*)> meddle;
	};
	const auto flip = [] { return (gs->frameNum % 2 == 0) ? 1.0f : -1.0f; };
	const Case cases[] = {
	    {"nothing", [](CUnit*) {}},
	    {"moved into the next quad", [&](CUnit* t) { t->Move(float3(128.0f * flip(), 0.0f, 0.0f), true); }},
	    {"listed in one more quad where its filing comes due",
	     [](CUnit* t) {
		     // Out of it again at the other frames, so that the pass finds the list its cover.
		     const float3 other = t->pos + float3(300.0f, 0.0f, 300.0f);
		     if ((t->id + gs->frameNum) % std::max(1, modInfo.unitQuadPositionUpdateRate) == 0)
			     quadField.InsertUnitIf(t, other);
		     else
			     quadField.RemoveUnitIf(t, other);
	     }},
	    {"lifted into the air", [&](CUnit* t) { t->Move(float3(0.0f, 40.0f * flip(), 0.0f), true); }},
	    {"given a larger radius", [](CUnit* t) { t->SetRadius((t->radius > 20.0f) ? 12.0f : 150.0f); }},
	    {"its mid point sunk",
	     [&](CUnit* t) {
		     t->SetRelMidPos(float3(0.0f, (flip() > 0.0f) ? -200.0f : 8.0f, 0.0f));
		     t->UpdateMidAndAimPos();
	     }},
	    {"ground raised under it",
	     [](CUnit* t) {
		     const int x = static_cast<int>(t->pos.x) / SQUARE_SIZE;
		     const int z = static_cast<int>(t->pos.z) / SQUARE_SIZE;
		     for (int dz = -2; dz <= 2; ++dz) {
			     for (int dx = -2; dx <= 2; ++dx)
				     readMap->SetCornerHeightSynced(x + dx, z + dz, GroundHeight + 30.0f * gs->frameNum);
		     }
	     }},
	};
	// Two thirds of them are awake at a frame: enough for the pool.
	constexpr int Units = 840;
	// Each run on a fresh map (a case raises the ground).
	const auto run = [&](int threads, const Case& c) {
		TearDown();
		ThreadPool::SetThreadCount(threads);
		SetUp();
		CMeddlingUnit* meddler = unitMemPool.New<CMeddlingUnit>();
		UnitLoadParams p;
		p.unitDef = Def("tank");
		p.pos = float3(12.0f, GroundHeight, 12.0f);
		p.teamID = 0;
		meddler->PreInit(p);
		meddler->PostInit(nullptr);
		std::vector<CUnit*> units;
		for (int i = 0; i < Units; ++i)
			units.push_back(Spawn("tank", 30.0f + 34.0f * (i % 28), 30.0f + 32.0f * (i / 28)));
		meddler->soloBuilder = units[Units / 2];
		meddler->meddle = c.meddle;
		std::vector<uint32_t> bits;
		for (int frame = 0; frame < 7; ++frame) {
			// The movement passes' share: every unit drives a little, some across a quad edge.
			for (CUnit* u : units)
				u->Move(float3(1.75f, 0.0f, 1.25f), true);
			++gs->frameNum;
			unitHandler->Update();
			for (const CUnit* u : units) {
				for (const float v : {u->pos.x, u->pos.y, u->pos.z, u->moveType->oldCollisionUpdatePos.x})
					bits.push_back(std::bit_cast<uint32_t>(v));
				bits.push_back(u->physicalState);
				bits.push_back(static_cast<uint32_t>(u->quads.size()));
				bits.insert(bits.end(), u->quads.begin(), u->quads.end());
			}
		}
		return bits;
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		const std::vector<uint32_t> serial = run(1, c);
		for (const int threads : {2, 8}) {
			SCOPED_TRACE(threads);
			EXPECT_EQ(run(threads, c), serial);
		}
	}
	TearDown();
	ThreadPool::SetThreadCount(1);
	SetUp();
}

TEST_F(UnitHandlerTest, AKeptUnitChangedWithoutAWakeStopsTestBuilds)
{
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	// Each write below skips the setter that would wake the unit, and is of a value only the
	// unit update reads (the ground move passes' own check stops at the others first): a
	// kept unit's turn would then skip an update that reads the change.
	struct Case {
		const char* why;
		std::function<void(CUnit* u)> write;
	};
	const Case cases[] = {
	    {"its mid point sunk", [](CUnit* u) { u->midPos.y -= 300.0f; }},
	    {"filed elsewhere in the quad field", [](CUnit* u) { u->moveType->oldCollisionUpdatePos.x += 50.0f; }},
	};
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The scout sleeps at rest (the tank, without a ground move type, never does).
		CUnit* u = Spawn("scout", 300.0f, 300.0f);
		ASSERT_NE(u, nullptr);
		for (int f = 0; f < 8 || !u->UnitUpdateKept(); ++f) {
			ASSERT_LT(f, 80) << "it never rested asleep";
			++gs->frameNum;
			unitHandler->Update();
		}
		EXPECT_DEATH(
		    {
			    c.write(u);
			    ++gs->frameNum;
			    unitHandler->Update();
		    },
		    "");
		unitHandler->DeleteUnit(u);
	}
#else
	GTEST_SKIP() << "the check runs in test and debug builds";
#endif
}

// Scouts (they sleep at rest) with a base, a turret 16 ahead and a barrel on it, whose
// weapons aim from the turret and shoot from the barrel.
class UnitWeaponVectorsTest : public UnitHandlerTest {
protected:
	void SetUp() override
	{
		UnitHandlerTest::SetUp();
		const std::array<float3, 3> offsets = {float3(0.0f, 0.0f, 0.0f), float3(0.0f, 6.0f, 16.0f),
		                                       float3(0.0f, 2.0f, 4.0f)};
		model_test::BuildPieceChain(model, pieces, offsets);
	}
	void TearDown() override
	{
		UnitHandlerTest::TearDown();
		model.pieceObjects.clear();
	}

	CUnit* SpawnGunner()
	{
		CUnit* u = Spawn("scout", 300.0f, 300.0f);
		if (u == nullptr)
			return nullptr;
		auto* script = static_cast<CRecordingUnitScript*>(u->script);
		for (LocalModelPiece& lmp : u->localModel.pieces)
			script->pieces.push_back(&lmp);
		script->aimFromPiece = 1;
		script->muzzlePiece = 2;
		for (CWeapon* w : u->weapons) {
			w->UpdateWeaponPieces(true);
			w->UpdateWeaponVectors();
		}
		return u;
	}

	static void Frame()
	{
		++gs->frameNum;
		unitHandler->UpdatePreFrame();
		unitHandler->Update();
		unitHandler->UpdatePostAnimation();
	}

	/// The bits of every weapon's vectors, with its error vector when asked.
	static std::vector<std::uint32_t> VectorBits(const CUnit* u, bool withError = true)
	{
		std::vector<std::uint32_t> bits;
		for (const CWeapon* w : u->weapons) {
			for (const float3& v : {w->relAimFromPos, w->aimFromPos, w->relWeaponMuzzlePos, w->weaponMuzzlePos,
			                        w->weaponDir, withError ? w->errorVector : float3()}) {
				for (const float c : {v.x, v.y, v.z})
					bits.push_back(std::bit_cast<std::uint32_t>(c));
			}
		}
		return bits;
	}

	static void Turn(CUnit* u, short by)
	{
		const short h = static_cast<short>(u->heading + by);
		u->SetHeading(h);
		u->SetFrontDir(GetVectorFromHeading(h));
		u->SetRightDir(static_cast<float3>(u->frontdir).cross(u->updir));
	}

	/// Raises the ground of the square under the turret's aim point (not the unit's own).
	static void RaiseUnderTurret(const CWeapon* w, float by)
	{
		const int x = static_cast<int>(w->aimFromPos.x) / SQUARE_SIZE;
		const int z = static_cast<int>(w->aimFromPos.z) / SQUARE_SIZE;
		for (int dz = 0; dz <= 1; ++dz) {
			for (int dx = 0; dx <= 1; ++dx)
				readMap->SetCornerHeightSynced(x + dx, z + dz, GroundHeight + by);
		}
		readMap->UpdateHeightMapSynced({x - 1, z - 1, x + 2, z + 2});
	}

	std::array<S3DModelPiece, 3> pieces;
};

TEST_F(UnitWeaponVectorsTest, AKeptUnitsVectorsAreThoseOfAFullPassAfterEveryChange)
{
	// Each case runs twice from the same start: as the pass goes, and with the unit's kept
	// vectors dropped before every frame, which makes every turn a full one. Every frame's
	// vectors must have the same bits.
	struct Case {
		const char* why;
		/// At the change frame, and (when given) a few frames later.
		std::function<void(CUnit* u)> change;
		std::function<void(CUnit* u)> later = nullptr;
	};
	const auto turret = [](CUnit* u) { return &u->localModel.pieces[1]; };
	const Case cases[] = {
	    {"left alone", [](CUnit*) {}},
	    {"moved", [](CUnit* u) { u->Move(float3(24.0f, 0.0f, 0.0f), true); }},
	    {"turned", [](CUnit* u) { Turn(u, 3000); }},
	    {"its turret turned by its script", [=](CUnit* u) { turret(u)->SetRotation(float3(0.0f, 0.7f, 0.0f)); }},
	    {"its barrel raised by its script",
	     [](CUnit* u) {
		     LocalModelPiece& barrel = u->localModel.pieces[2];
		     barrel.SetPosition(barrel.pos + float3(0.0f, 3.0f, 0.0f));
	     }},
	    {"its turret's matrix set from Lua",
	     [=](CUnit* u) {
		     CMatrix44f m;
		     m.RotateY(0.9f);
		     turret(u)->SetPieceSpaceMatrix(m);
		     if (turret(u)->blockScriptAnims)
			     turret(u)->SetDirty();
	     }},
	    {"its script naming no pieces, turned",
	     [](CUnit* u) {
		     // Without a muzzle piece each full turn turns the last direction again.
		     Turn(u, 5000);
		     auto* script = static_cast<CRecordingUnitScript*>(u->script);
		     script->aimFromPiece = -1;
		     script->muzzlePiece = -1;
	     }},
	    {"the ground under its turret raised", [](CUnit* u) { RaiseUnderTurret(u->weapons[0], 60.0f); }},
	    {"the ground under its turret raised while it was stunned",
	     [](CUnit* u) {
		     u->paralyzeDamage = 1.0e6f;
		     u->SetStunned(true);
		     RaiseUnderTurret(u->weapons[0], 60.0f);
	     },
	     [](CUnit* u) {
		     u->paralyzeDamage = 0.0f;
		     u->SetStunned(false);
	     }},
	};
	constexpr int ChangeFrame = 40;
	constexpr int LaterFrame = 45;
	constexpr int Frames = 80;
	// Each run starts on the same ground, with the same draws at the same frames.
	const float* corners = readMap->GetCornerHeightMapSynced();
	const std::vector<float> ground(corners, corners + static_cast<std::size_t>(mapDims.mapxp1 * mapDims.mapyp1));
	const auto restoreGround = [&] {
		for (std::size_t i = 0; i < ground.size(); ++i) {
			if (std::bit_cast<std::uint32_t>(corners[i]) != std::bit_cast<std::uint32_t>(ground[i]))
				readMap->SetCornerHeightSynced(static_cast<int>(i), ground[i]);
		}
		readMap->UpdateHeightMapSynced({0, 0, mapDims.mapx, mapDims.mapy});
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		std::array<std::vector<std::vector<std::uint32_t>>, 2> runs;
		std::vector<std::uint32_t> beforeChange;
		std::vector<std::uint32_t> atEnd;
		int keptBefore = 0;
		int keptAfter = 0;
		for (const bool full : {false, true}) {
			gsRNG.SetSeed(77, true);
			gs->frameNum = 0;
			CUnit* u = SpawnGunner();
			ASSERT_NE(u, nullptr);
			ASSERT_EQ(u->weapons.size(), 1u);
			for (int f = 1; f <= Frames; ++f) {
				if (f == ChangeFrame) {
					if (!full)
						beforeChange = VectorBits(u, false);
					c.change(u);
				}
				if (f == LaterFrame && c.later)
					c.later(u);
				if (full)
					u->DropKeptWeaponVectors();
				else
					(f < ChangeFrame ? keptBefore : keptAfter) += u->WeaponVectorsKept() ? 1 : 0;
				Frame();
				runs[full ? 1 : 0].push_back(VectorBits(u));
			}
			if (!full)
				atEnd = VectorBits(u, false);
			unitHandler->DeleteUnit(u);
			restoreGround();
		}
		for (int f = 0; f < Frames; ++f)
			ASSERT_EQ(runs[0][f], runs[1][f]) << "frame " << f + 1;
		EXPECT_GT(keptBefore, ChangeFrame / 2) << "the pass kept the vectors while the unit rested";
		if (std::string(c.why) != "left alone") {
			EXPECT_NE(beforeChange, atEnd) << "the change reached the vectors";
		}
		if (std::string(c.why) != "its script naming no pieces, turned") {
			EXPECT_GT(keptAfter, 0) << "kept again once the unit rested again";
		}
	}
}

TEST_F(UnitWeaponVectorsTest, AKeptVectorWrittenPastThePassStopsTestBuilds)
{
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	CUnit* u = SpawnGunner();
	ASSERT_NE(u, nullptr);
	for (int f = 0; f < 8 || !u->WeaponVectorsKept(); ++f) {
		ASSERT_LT(f, 80) << "its vectors were never kept";
		Frame();
	}
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_DEATH(
	    {
		    u->weapons[0]->aimFromPos.y += 5.0f;
		    Frame();
	    },
	    "");
#else
	GTEST_SKIP() << "the check runs in test and debug builds";
#endif
}

TEST_F(UnitHandlerTest, UnitIdsStayBelowTheLimitSumWhenTeamLimitsAddUpToLess)
{
	LoadTeams({0, 0, 1}, 2, 10000);
	ASSERT_EQ(unitHandler->MaxUnits(), 30000);

	// The pool hands out shuffled ids, none at or past the limit sum, where features' blocking
	// ids begin.
	for (int i = 0; i < 200; ++i) {
		const CUnit* u = Spawn("tank", 20.0f + (i % 20) * 20.0f, 20.0f + (i / 20) * 20.0f, i % 3);
		ASSERT_NE(u, nullptr);
		EXPECT_EQ(unitHandler->GetUnit(u->id), u);
		EXPECT_LT(u->id, unitHandler->MaxUnits());
	}
}

TEST_F(UnitHandlerTest, ListsByDefinitionAndLimits)
{
	const UnitDef* tank = Def("tank");
	Spawn("tank", 100.0f, 100.0f, 0);
	Spawn("tank", 140.0f, 100.0f, 0);
	Spawn("post", 200.0f, 200.0f, 0);
	Spawn("tank", 300.0f, 100.0f, 1);
	EXPECT_EQ(unitHandler->GetUnitsByTeamAndDef(0, tank->id).size(), 2u);
	EXPECT_EQ(unitHandler->GetUnitsByTeamAndDef(0, 0).size(), 3u) << "entry 0 lists every unit of the team";
	EXPECT_EQ(unitHandler->GetUnitsByTeamAndDef(1, tank->id).size(), 1u);
	EXPECT_TRUE(unitHandler->GetUnitsByTeamAndDef(99, 0).empty());

	EXPECT_TRUE(unitHandler->CanBuildUnit(tank, 0));
	const_cast<UnitDef*>(tank)->maxThisUnit = 2;
	EXPECT_FALSE(unitHandler->CanBuildUnit(tank, 0)) << "two of two of this definition";
	EXPECT_TRUE(unitHandler->CanBuildUnit(tank, 1));
	teamHandler.Team(1)->maxUnits = 1;
	EXPECT_FALSE(unitHandler->CanBuildUnit(Def("post"), 1)) << "the team is full";
}

TEST_F(UnitHandlerTest, KillDestroysEveryUnitAndEmptiesTheLists)
{
	SpawnTanks(5);
	unitHandler->Kill();
	EXPECT_TRUE(unitHandler->GetActiveUnits().empty());
	EXPECT_EQ(unitHandler->GetUnit(0), nullptr);
	EXPECT_EQ(unitHandler->MaxUnits(), 0);
	EXPECT_TRUE(unitHandler->GetUnitsByTeamAndDef(0, 0).empty());
}

TEST(FixedDynMemPool, NewPageHandsOutItsLowestSlotFirstAndFreedSlotsComeBackFirst)
{
	using SmallPool = FixedDynMemPool<16, 32, 1000>;
	auto pool = std::make_unique<SmallPool>();
	std::vector<void*> slots;
	for (int i = 0; i < 3; ++i)
		slots.push_back(pool->Alloc(16));
	EXPECT_EQ(SmallPool::IndexOf(slots[0]), 0u);
	EXPECT_EQ(SmallPool::IndexOf(slots[2]), 2u);

	pool->Free(slots[1]);
	void* again = pool->Alloc(16);
	EXPECT_EQ(again, slots[1]) << "the most recently freed slot is reused first";
	EXPECT_EQ(pool->NumLive(), 3u);

	for (int i = 3; i < 1001; ++i)
		slots.push_back(pool->Alloc(16));
	EXPECT_EQ(pool->NumPages(), 2u);
	EXPECT_EQ(SmallPool::IndexOf(slots.back()), 1000u) << "the second page starts with its lowest index";
}

TEST(FixedDynMemPool, AllocationBeyondTheLastPageFails)
{
	using SmallPool = FixedDynMemPool<16, 32, 1000>;
	auto pool = std::make_unique<SmallPool>();
	for (int i = 0; i < 32000; ++i)
		ASSERT_NE(pool->Alloc(16), nullptr) << i;
	EXPECT_EQ(pool->Alloc(16), nullptr) << "the 32001st allocation";
	EXPECT_EQ(pool->NumLive(), 32000u);

	pool->Reset();
	EXPECT_EQ(SmallPool::IndexOf(pool->Alloc(16)), 31000u) << "after a reset the last page's lowest index comes first";
}
} // namespace
