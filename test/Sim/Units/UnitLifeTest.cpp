// A unit's visibility and allegiance, its own updates (stun, negative health,
// self-destruction, decay), its build progress and resource orders, and the sight
// pass on the thread pool against its walk on one thread.
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Features/FeatureTestUtil.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/DamageCause.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/GameHelper.h"
#include "System/Log/LogCapture.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
/// Records the unit events the tests look at, as "name unit value".
class UnitEventLog : public CEventClient {
public:
	// Events are logged from construction on, so the tests create the log after the spawns whose
	// events they don't want to see.
	UnitEventLog() : CEventClient("unit events", 1, true)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	// Unregistering here keeps the event handler from holding a pointer to a log that has gone out
	// of scope.
	~UnitEventLog() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override
	{
		return name == "UnitDestroyed" || name == "UnitTaken" || name == "UnitGiven" || name == "UnitEnteredLos" ||
		       name == "UnitLeftLos" || name == "UnitReverseBuilt" || name == "UnitFinished";
	}
	void UnitDestroyed(const CUnit* u, const CUnit*, int cause) override { Note("destroyed", u, cause); }
	void UnitTaken(const CUnit* u, int, int newTeam) override { Note("taken", u, newTeam); }
	void UnitGiven(const CUnit* u, int, int newTeam) override { Note("given", u, newTeam); }
	void UnitEnteredLos(const CUnit* u, int a) override { Note("entered", u, a); }
	void UnitLeftLos(const CUnit* u, int a) override { Note("left", u, a); }
	void UnitReverseBuilt(const CUnit* u) override { Note("reverse", u, 0); }
	void UnitFinished(const CUnit* u) override { Note("finished", u, 0); }

	std::vector<std::string> events;

private:
	// The value depends on the event: the cause for "destroyed", the new team for "taken" and
	// "given", the ally team for "entered" and "left", and 0 for the rest. Unit 3 finished reads
	// "finished 3 0".
	void Note(const char* name, const CUnit* u, int value)
	{
		events.push_back(std::string(name) + " " + std::to_string(u->id) + " " + std::to_string(value));
	}
};
} // namespace

class UnitLifeTest : public CFeatureWorldTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		CFeatureWorldTest::SetUp();
		helper->Init();
		// Frame 100 leaves room for moments in the past, such as the last build step at frame 89
		// in the decay test.
		gs->frameNum = 100;
	}

	// Builds the same text as UnitEventLog::Note; the two formats must change together or the
	// comparisons fail.
	std::string Event(const char* name, const CUnit* u, int value) const
	{
		return std::string(name) + " " + std::to_string(u->id) + " " + std::to_string(value);
	}
};

TEST_F(UnitLifeTest, LosBitsSendEventsOnChangeOnlyAndMasksHold)
{
	CUnit* u = Spawn("tank", 400.0f, 400.0f, 0);
	UnitEventLog log;
	u->SetLosStatus(1, CUnit::LOS_INLOS);
	u->SetLosStatus(1, CUnit::LOS_INLOS);
	EXPECT_EQ(log.events, std::vector<std::string>{Event("entered", u, 1)}) << "storing the same value again is silent";
	u->SetLosStatus(1, 0);
	EXPECT_EQ(log.events.back(), Event("left", u, 1));
	EXPECT_EQ(u->losStatus[1], 0);

	// Nothing covers the unit; the masked sight bit stays, the unmasked radar bit goes.
	u->StoreLosStatus(1, CUnit::LOS_INLOS | CUnit::LOS_INRADAR | CUnit::LOS_INLOS_MASK);
	// With no sight or radar over the unit, both plain bits would be recomputed to zero. The mask
	// bit freezes the sight bit at its stored value, while the radar bit has no mask and falls.
	EXPECT_EQ(u->CalcLosStatus(1), CUnit::LOS_INLOS | CUnit::LOS_INLOS_MASK);
}

TEST_F(UnitLifeTest, RadarOnlyUnitIsSeenOffByTheErrorExceptByAllies)
{
	CUnit* u = Spawn("tank", 400.0f, 400.0f, 0);
	// A fixed error that isn't zero, so that the zero expected for allies can be told apart from
	// the scaled error expected for others.
	u->SetPosErrorParams(float3(0.5f, 0.0f, -0.25f), u->GetPosErrorDelta());
	u->StoreLosStatus(1, CUnit::LOS_INRADAR);
	const float size = CLosHandler::defBaseRadarErrorSize;
	EXPECT_EQ(u->GetErrorVector(1), u->GetPosErrorVector() * size);
	EXPECT_EQ(u->GetErrorVector(0), float3()) << "its own ally team";
	// Alliance has a direction: it is ally team 1, the viewer, that counts ally team 0, the owner,
	// as a friend, and that is enough to drop the error.
	teamHandler.SetAllied(1, 0, true);
	EXPECT_EQ(u->GetErrorVector(1), float3()) << "an ally team that counts it as an ally";
	teamHandler.SetAllied(1, 0, false);
	// With neither sight nor radar the error is twice the radar one, so the reported place is
	// vaguer than that of a unit on radar.
	u->StoreLosStatus(1, 0);
	EXPECT_EQ(u->GetErrorVector(1), u->GetPosErrorVector() * (2.0f * size));
	EXPECT_EQ(u->GetErrorVector(7), u->GetPosErrorVector() * (2.0f * size)) << "outside the game";
}

TEST_F(UnitLifeTest, GivenToAnEnemyTheUnitIsResetAndItsAttackersLetGo)
{
	CUnit* worker = Spawn("worker", 400.0f, 400.0f, 0);
	CUnit* hunter = Spawn("tank", 500.0f, 400.0f, 2);
	worker->StoreLosStatus(1, CUnit::LOS_INLOS | CUnit::LOS_PREVLOS);
	hunter->AttackUnit(worker, true, false);
	ASSERT_EQ(hunter->curTarget.unit, worker);
	// The order states are checked before the transfer because they must differ from the values
	// expected after it (1 and 2), or the reset would prove nothing.
	ASSERT_EQ(worker->moveState, 2);
	ASSERT_EQ(worker->fireState, 0);

	UnitEventLog log;
	ASSERT_TRUE(worker->ChangeTeam(2, CUnit::ChangeGiven));
	// "taken" comes before "given". Ally team 1 goes from seeing the unit to owning it without an
	// "entered" or "left" event.
	EXPECT_EQ(log.events, (std::vector<std::string>{Event("taken", worker, 2), Event("given", worker, 2)}));
	EXPECT_EQ(worker->allyteam, 1);
	// The new owner's ally team gets every bit of the status byte set, masks included.
	EXPECT_EQ(worker->losStatus[1], 255);
	EXPECT_EQ(worker->moveState, 1);
	EXPECT_EQ(worker->fireState, 2);
	EXPECT_EQ(hunter->curTarget.type, NoTarget) << "its new allies stop attacking it";

	EXPECT_FALSE(worker->ChangeTeam(99, CUnit::ChangeGiven));
	EXPECT_FALSE(worker->ChangeTeam(-1, CUnit::ChangeGiven));
	// The definition is shared by all workers, so the limit holds for each team at once. Team 0
	// gave its worker away above and so has room for the one spawned next, which fills the limit.
	const_cast<UnitDef*>(worker->unitDef)->maxThisUnit = 1;
	Spawn("worker", 300.0f, 300.0f, 0);
	// Emptied so that the check below shows that a refused transfer sends no event at all, not
	// even "taken".
	log.events.clear();
	EXPECT_FALSE(worker->ChangeTeam(0, CUnit::ChangeGiven)) << "team 0 has its one worker";
	EXPECT_TRUE(log.events.empty());
}

TEST_F(UnitLifeTest, NeutralUnitIsDroppedAsATarget)
{
	CUnit* target = Spawn("tank", 400.0f, 400.0f, 0);
	CUnit* hunter = Spawn("tank", 500.0f, 400.0f, 2);
	hunter->AttackUnit(target, false, false);
	// The same attack is ordered a second time; one SetNeutral must still be enough to clear the
	// target.
	hunter->AttackUnit(target, false, false);
	ASSERT_EQ(hunter->curTarget.unit, target);
	target->SetNeutral(true);
	EXPECT_EQ(hunter->curTarget.type, NoTarget);
}

TEST_F(UnitLifeTest, StunnedWeaponReloadWaitsOutTheStun)
{
	CUnit* u = Spawn("tank", 400.0f, 400.0f, 0);
	ASSERT_FALSE(u->weapons.empty());
	CWeapon* w = u->weapons[0];
	// The reload is due at frame 110. After 25 stunned frames the clock reads 125, and the due
	// frame must have moved along to 135 so that 10 frames are still left; unmoved, it would lie
	// 15 frames in the past.
	w->reloadStatus = gs->frameNum + 10;
	u->SetStunned(true);
	for (int i = 0; i < 25; ++i) {
		++gs->frameNum;
		u->Update();
	}
	u->SetStunned(false);
	EXPECT_EQ(w->reloadStatus - gs->frameNum, 10);
}

TEST_F(UnitLifeTest, NegativeHealthDiesAtTheNextSlowUpdateWithoutExplosion)
{
	// The unit is given a real death explosion and a neighbour 10 away. Without both, the
	// neighbour's full health at the end would say nothing about whether an explosion was held
	// back.
	const_cast<UnitDef*>(Def("tank"))->deathExplosion = weaponDefHandler->GetWeaponDef("boom");
	CUnit* u = Spawn("tank", 400.0f, 400.0f, 0);
	CUnit* neighbour = Spawn("tank", 410.0f, 400.0f, 0);
	UnitEventLog log;
	u->health = -1.0f;
	u->SlowUpdate();
	EXPECT_TRUE(u->isDead);
	EXPECT_EQ(log.events, std::vector<std::string>{Event("destroyed", u, DamageCause::SetNegativeHealth)});
	EXPECT_EQ(neighbour->health, neighbour->maxHealth);
}

TEST_F(UnitLifeTest, SelfDestructionCountsDownInTheLogAndExplodes)
{
	CUnit* u = Spawn("tank", 400.0f, 400.0f, 0);
	// The local player is set to play the unit's own team and not to spectate, which is the
	// situation in which the countdown lines are expected in the log.
	gu->myTeam = 0;
	gu->spectating = false;
	UnitEventLog events;
	CLogCapture capture;
	// The countdown is in slow updates, two to a second, so ten of them give five lines, 5s down
	// to 1s, and the last one destroys the unit.
	u->selfDCountdown = 10;
	for (int i = 0; i < 10; ++i)
		u->SlowUpdate();
	std::vector<std::string> countdown;
	// Only the countdown texts are kept, so other lines logged meanwhile don't disturb the
	// comparison.
	for (const std::string& text : capture.Texts()) {
		if (text.find("self-destruct") != std::string::npos)
			countdown.push_back(text);
	}
	EXPECT_EQ(countdown, (std::vector<std::string>{"Tank: self-destruct in 5s", "Tank: self-destruct in 4s",
	                                               "Tank: self-destruct in 3s", "Tank: self-destruct in 2s",
	                                               "Tank: self-destruct in 1s"}));
	EXPECT_TRUE(u->isDead);
	EXPECT_EQ(events.events, std::vector<std::string>{Event("destroyed", u, DamageCause::SelfD)});
}

TEST_F(UnitLifeTest, AbandonedNanoframeDecaysAndDies)
{
	modInfo.constructionDecay = true;
	modInfo.constructionDecayTime = 10;
	modInfo.constructionDecaySpeed = 0.5f;
	CUnit* frame = Spawn("tank", 400.0f, 400.0f, 0, 0, true);
	frame->buildTime = 8.0f;
	frame->buildProgress = 0.5f;
	// 11 frames since the last build step is one more than the decay time of 10, so decay starts
	// with the first slow update.
	frame->lastNanoAdd = gs->frameNum - 11;
	UnitEventLog events;
	frame->SlowUpdate();
	EXPECT_FLOAT_EQ(frame->buildProgress, 0.25f) << "1 / (8 x 0.5) per slow update";
	// The second step takes the remaining 0.25, and the frame dies on reaching zero.
	frame->SlowUpdate();
	EXPECT_TRUE(frame->isDead);
	EXPECT_EQ(events.events, std::vector<std::string>{Event("destroyed", frame, DamageCause::ConstructionDecay)});
}

TEST_F(UnitLifeTest, BuildStepBuysOnlyWhatIsLeftAndFinishes)
{
	CUnit* builder = Spawn("worker", 300.0f, 300.0f, 0);
	CUnit* frame = Spawn("tank", 400.0f, 400.0f, 0, 0, true);
	CTeam* team = teamHandler.Team(0);
	team->res = SResourcePack(1000.0f, 1000.0f);
	frame->buildProgress = 0.95f;
	UnitEventLog events;
	// The step offers 20% of the build but only 5% is missing, so the team pays 5% of the metal
	// cost and the unit is finished by this one call.
	EXPECT_TRUE(frame->AddBuildPower(builder, 0.2f * frame->buildTime));
	EXPECT_FLOAT_EQ(team->res.metal, 1000.0f - 0.05f * frame->cost.metal);
	EXPECT_FALSE(frame->beingBuilt);
	EXPECT_EQ(events.events, std::vector<std::string>{Event("finished", frame, 0)});

	CUnit* zero = Spawn("tank", 450.0f, 400.0f, 0, 0, true);
	// With a build time of zero the share of the step would be 0 / 0, which is not a number; the
	// call must succeed and leave the progress at exactly 0.
	zero->buildTime = 0.0f;
	EXPECT_TRUE(zero->AddBuildPower(builder, 0.0f));
	EXPECT_EQ(zero->buildProgress, 0.0f) << "no power over no time is no share";
	// Power that is not a number has to be turned down at entry, since it would spread into the
	// progress and the team's store.
	EXPECT_FALSE(zero->AddBuildPower(builder, std::numeric_limits<float>::quiet_NaN()));
}

TEST_F(UnitLifeTest, StepwiseReclaimTurnsAFinishedUnitIntoANanoframeOnce)
{
	modInfo.reclaimUnitMethod = 0;
	CUnit* builder = Spawn("worker", 300.0f, 300.0f, 0);
	CUnit* u = Spawn("tank", 400.0f, 400.0f, 0);
	UnitEventLog events;
	// Progress goes 1.0, 0.9, 0.8. The first step turns the finished unit back into a nanoframe
	// and sends "reverse"; the second finds it already being built and sends nothing.
	EXPECT_TRUE(u->AddBuildPower(builder, -0.1f * u->buildTime));
	EXPECT_TRUE(u->AddBuildPower(builder, -0.1f * u->buildTime));
	EXPECT_TRUE(u->beingBuilt);
	EXPECT_FLOAT_EQ(u->buildProgress, 0.8f);
	EXPECT_EQ(events.events, std::vector<std::string>{Event("reverse", u, 0)});
}

TEST_F(UnitLifeTest, OrderShortOfEnergyScalesBothResourcesAlike)
{
	CUnit* u = Spawn("tank", 400.0f, 400.0f, 0);
	CTeam* team = teamHandler.Team(0);
	// Energy is the short one: 25 held of 50 asked is a share of 0.5. The order is scaled in
	// place, metal use from 20 to 10, energy use from 50 to 25 and the metal it yields from 10 to
	// 5.
	team->res = SResourcePack(100.0f, 25.0f);
	SResourceOrder order;
	order.use = SResourcePack(20.0f, 50.0f);
	order.add = SResourcePack(10.0f, 0.0f);
	ASSERT_TRUE(u->IssueResourceOrder(&order));
	EXPECT_FLOAT_EQ(order.use.metal, 10.0f);
	EXPECT_FLOAT_EQ(order.use.energy, 25.0f);
	EXPECT_FLOAT_EQ(order.add.metal, 5.0f);
	EXPECT_FLOAT_EQ(team->res.energy, 0.0f);

	// An infinite amount can't be scaled to fit the store, so the order is refused and the store
	// must stay finite.
	order.use = SResourcePack(std::numeric_limits<float>::infinity(), 0.0f);
	EXPECT_FALSE(u->IssueResourceOrder(&order));
	EXPECT_TRUE(math::isfinite(team->res.metal));
}

// Amounts that pass the entry check one by one may still add up past the largest float:
// the order that would do so is refused whole, and the team's own adds drop such an amount.
TEST_F(UnitLifeTest, OrdersAndAddsThatWouldOverflowTheStoreAreRefused)
{
	// The largest float is itself finite and passes a check on its own, but two of them added give
	// infinity.
	const float huge = std::numeric_limits<float>::max();
	struct Case {
		const char* what;
		SResourcePack use;
		SResourcePack add;
		bool overflow;
	};
	const Case cases[] = {
	    {"a huge drain", {0.0f, 0.0f}, {-huge, 0.0f}, false},
	    {"a huge income beyond storage", {0.0f, 0.0f}, {0.0f, huge}, true},
	    {"a huge negative use", {-huge, 0.0f}, {0.0f, 0.0f}, false},
	};
	CUnit* u = Spawn("tank", 400.0f, 400.0f, 0);
	CTeam* team = teamHandler.Team(0);
	for (const Case& c : cases) {
		team->res = SResourcePack(500.0f, 500.0f);
		team->ResetResourceState();
		// Repeated because the first huge amount can still fit: 500 plus the largest float rounds
		// back to the largest float. It is the next one that would overflow.
		for (int i = 0; i < 3; ++i) {
			SResourceOrder order;
			order.use = c.use;
			order.add = c.add;
			order.overflow = c.overflow;
			// The result is left unchecked on purpose of the loop: an order may be taken or
			// refused, as long as store, income and pull stay finite.
			u->IssueResourceOrder(&order);
			u->AddResources(c.add);
			EXPECT_TRUE(math::isfinite(team->res.metal) && math::isfinite(team->res.energy)) << c.what << " " << i;
			EXPECT_TRUE(math::isfinite(team->resIncome.metal) && math::isfinite(team->resIncome.energy)) << c.what;
			EXPECT_TRUE(math::isfinite(team->resPull.metal) && math::isfinite(team->resPull.energy)) << c.what;
		}
		// A fresh order is needed because IssueResourceOrder writes scaled amounts back into the
		// one it is given.
		SResourceOrder again;
		again.use = c.use;
		again.add = c.add;
		again.overflow = c.overflow;
		const SResourcePack held = team->res;
		// Either answer is accepted here; only a refusal carries a further duty, to leave the
		// store exactly as it was.
		if (!u->IssueResourceOrder(&again)) {
			EXPECT_EQ(team->res, held) << c.what << ": a refused order changes nothing";
		}
	}
}

TEST_F(UnitLifeTest, NegativeUseThatWouldOverflowTheStoreIsRefused)
{
	CUnit* u = Spawn("tank", 400.0f, 400.0f, 0);
	CTeam* team = teamHandler.Team(0);
	team->res = SResourcePack(500.0f, 500.0f);
	const float huge = std::numeric_limits<float>::max();
	// 500 is far below the rounding step of the largest float, so the sum is that float, still
	// finite, and the use goes through. The same use again would make infinity and must be
	// refused.
	ASSERT_TRUE(u->UseResources(SResourcePack(-huge, 0.0f))) << "a negative use gives to the team";
	const SResourcePack held = team->res;
	EXPECT_FALSE(u->UseResources(SResourcePack(-huge, 0.0f)));
	EXPECT_EQ(team->res.metal, held.metal) << "nothing is taken or given by a refused use";
	EXPECT_TRUE(math::isfinite(team->resPull.metal));
	EXPECT_TRUE(math::isfinite(team->resExpense.metal));
}

namespace {
/// Records which units (by index) enter and leave the sight of which ally teams; when unit
/// `trigger` enters a sight, unit `target` turns always visible (a call-in that changes what
/// another unit of the pass will find; only a synced client may).
class SightEventLog : public CEventClient {
public:
	// The log takes its own copy of the unit list, whose positions serve as the indices for
	// `trigger` and `target`. Both must be valid, or `trigger` must be -1, which no index equals.
	SightEventLog(std::vector<CUnit*> units, int trigger, int target, bool synced)
	    : CEventClient("sight events", 2, synced), units(std::move(units)), trigger(trigger), target(target)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~SightEventLog() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "UnitEnteredLos" || name == "UnitLeftLos"; }
	void UnitEnteredLos(const CUnit* u, int a) override
	{
		// Units are named by index, so the logs of two runs can be compared even though each run
		// builds its units anew.
		const int i = IndexOf(u);
		events.push_back("entered " + std::to_string(i) + " " + std::to_string(a));
		// This happens in the middle of the sight pass, so anything the pass worked out about the
		// target beforehand is out of date from here on.
		if (i == trigger)
			units[static_cast<std::size_t>(target)]->alwaysVisible = true;
	}
	void UnitLeftLos(const CUnit* u, int a) override
	{
		events.push_back("left " + std::to_string(IndexOf(u)) + " " + std::to_string(a));
	}

	std::vector<std::string> events;

private:
	// A unit that isn't in the list yields the list's size, an index that `trigger` must not have.
	int IndexOf(const CUnit* u) const
	{
		return static_cast<int>(std::find(units.begin(), units.end(), u) - units.begin());
	}
	std::vector<CUnit*> units;
	int trigger;
	int target;
};
} // namespace

class UnitLosPassTest : public UnitLifeTest {
protected:
	// Adds the sight service to the base world, since the pass under test needs it.
	void ShapeWorld(SSimWorldSpec& world) override
	{
		UnitLifeTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::Sight});
	}
	void TearDown() override
	{
		ThreadPool::SetThreadCount(1);
		UnitLifeTest::TearDown();
	}

	// What a run is judged by: `entries` has one byte per unit and ally team in spawn order,
	// `events` the call-ins in the order they were sent.
	struct Outcome {
		std::vector<uint8_t> entries;
		std::vector<std::string> events;
	};

	/// One sight pass over 48 settled units on `threads` threads, after the units at `shown`
	/// turned always visible; with trigger >= 0, unit trigger's entry into sight reveals unit target.
	/// The call-ins go to a synced or an unsynced client.
	Outcome Run(int threads, const std::vector<int>& shown, int trigger, int target, bool synced = true)
	{
		ThreadPool::SetThreadCount(threads);
		// Each run starts from a rebuilt world, so entries left by an earlier run can't hide or
		// add a change.
		SimWorld::Rebuild(SimServices({ESimService::Sight, ESimService::CommandAIs, ESimService::UnitScripts,
		                               ESimService::Units, ESimService::Features}));
		std::vector<CUnit*> units;
		for (int i = 0; i < 48; ++i)
			units.push_back(Spawn("tank", 40.0f + 20.0f * (i % 8), 40.0f + 20.0f * (i / 8), i % 3));
		// A first pass settles what the units see of each other. The log is made only after it, so
		// it holds nothing but the changes that `shown` and the trigger cause in the second pass.
		unitHandler->UpdateUnitLosStates();

		for (const int i : shown)
			units[static_cast<std::size_t>(i)]->alwaysVisible = true;
		SightEventLog log(units, trigger, target, synced);
		unitHandler->UpdateUnitLosStates();

		Outcome out{{}, log.events};
		for (const CUnit* u : units) {
			for (int a = 0; a < teamHandler.AllyTeamCount(); ++a)
				out.entries.push_back(u->losStatus[a]);
		}
		return out;
	}
};

// The pass tests every unit on the pool. With a synced listener it walks serially from the first
// one whose entries change, without one it visits only the units whose entries change; on any
// thread count it must store and send what the walk on one thread does, also when the first
// change lies in a later chunk and when a call-in reveals a unit after it.
TEST_F(UnitLosPassTest, EntriesAndEventsAreThoseOfTheSerialWalkOnEveryThreadCount)
{
	struct Case {
		const char* name;
		std::vector<int> shown;
		int trigger;
		int target;
	};
	// The indices take 6 to 11 as one chunk, with 5 and 12 as its neighbours. In the last two
	// cases the revealed unit lies ahead of the trigger (41 after 20) or behind it (6 before 35),
	// where the walk has already been.
	const std::vector<Case> cases = {
	    {"nothing changes", {}, -1, -1},
	    {"the first unit", {0}, -1, -1},
	    {"the last unit", {47}, -1, -1},
	    {"units in several chunks", {13, 29, 30, 44}, -1, -1},
	    {"units at both ends of a chunk and in the next", {0, 5, 6, 11, 12}, -1, -1},
	    {"a call-in reveals a later unit", {20}, 20, 41},
	    {"a call-in reveals an earlier unit", {35}, 35, 6},
	};
	for (const Case& c : cases) {
		for (const bool synced : {true, false}) {
			// An unsynced client writes nothing synced.
			if (!synced && c.trigger >= 0)
				continue;
			SCOPED_TRACE(std::string(c.name) + (synced ? ", synced listener" : ", unsynced listener"));
			const Outcome serial = Run(1, c.shown, c.trigger, c.target, synced);
			// Guards the comparison: a case that shows units must send events and one that shows
			// none must stay silent, or equal outcomes would mean little.
			EXPECT_EQ(serial.events.empty(), c.shown.empty());
			for (const int threads : {2, 8}) {
				SCOPED_TRACE(threads);
				// Order counts in both comparisons, so events sent for the right units but in
				// another sequence than on one thread fail too.
				const Outcome pooled = Run(threads, c.shown, c.trigger, c.target, synced);
				EXPECT_EQ(pooled.entries, serial.entries);
				EXPECT_EQ(pooled.events, serial.events);
			}
		}
	}
}
