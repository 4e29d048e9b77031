// The weapon base's fire cycle: salvo timing and reload, a salvo outliving its
// target, the burst's script calls and fire sounds, burst control out of the arc, payment, the stockpile,
// the muzzle flare, the missing-piece warning and the slow update's draws.
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "WeaponTestUtil.h"
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

namespace {
/// A shooter at (200, 200) of team 0 attacking a tank of team 2 at (400, 200).
class WeaponFireCycleTest : public CWeaponWorldTest {
protected:
	// The base class must build the world before anything is spawned. Answering the aim call lets
	// the shooter's weapons get as far as firing.
	void SetUp() override
	{
		CWeaponWorldTest::SetUp();
		shooter = SpawnSeen("tank", 200.0f, 200.0f, 0);
		target = SpawnSeen("tank", 400.0f, 200.0f, 2);
		ScriptOf(shooter)->answerAim = true;
	}

	// The attack has to be accepted here; otherwise a later lack of shots would say nothing about
	// the fire cycle.
	CWeapon* ArmAndAttack(const WeaponDef& def, UnitDefWeapon slot = UnitDefWeapon())
	{
		CWeapon* w = Arm(shooter, def, slot);
		EXPECT_TRUE(w->Attack(SWeaponTarget(target, true)));
		return w;
	}

	CUnit* shooter = nullptr;
	CUnit* target = nullptr;
};

/// A script whose BlockShot spends the team's whole stock before letting the shot go, so that
/// the team has the shot's resources when asked and not when the shot is paid.
class CSpendOnBlockShotScript : public CRecordingUnitScript {
public:
	explicit CSpendOnBlockShotScript(CUnit* u) : CRecordingUnitScript(u) {}
	static CUnitScript* Make(CUnit* u) { return new (u->usMemBuffer.data()) CSpendOnBlockShotScript(u); }
	bool HasBlockShot(int) const override { return true; }
	bool BlockShot(int, const CUnit*, bool) override
	{
		// Runs between the check that the team can pay and the payment itself. Returning false
		// lets the shot go on, so it is the payment that fails.
		teamHandler.Team(unit->team)->res = SResourcePack();
		return false;
	}
};

/// Records the stockpile events it is sent.
class CStockpileListener : public CEventClient {
public:
	CStockpileListener() : CEventClient("[stockpile]", 1, false)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	// Leaves the handler before the object dies, so that no later event is sent to a destroyed
	// listener.
	~CStockpileListener() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "StockpileChanged"; }
	void StockpileChanged(const CUnit*, const CWeapon* weapon, int oldCount) override
	{
		// The weapon already holds its new count when the event arrives, so each pair reads old
		// count, then new count.
		counts.push_back({oldCount, weapon->numStockpiled});
	}
	std::vector<std::pair<int, int>> counts;
};
} // namespace

// At 30 frames a second, a delay of 0.1 s is 3 frames and a reload of 1 s is 30. A salvo begun at
// 100 shoots at 100, 103 and 106, and the next starts at 130, not at 136. With a 3-frame reload
// the salvo itself is the limit, so shots simply follow every 3 frames.
TEST_F(WeaponFireCycleTest, SalvosFollowTheirDelaysAndTheReloadCountsFromTheSalvoStart)
{
	struct Case {
		float reload;
		std::vector<int> shots;
	};
	const Case cases[] = {
	    {1.0f, {100, 103, 106, 130, 133, 136}},
	    // a reload shorter than the salvo: the next salvo one delay after the last shot
	    {0.1f, {100, 103, 106, 109, 112, 115, 118, 121, 124, 127, 130, 133, 136}},
	};
	for (const Case& c : cases) {
		WeaponDef& def = NewDef();
		def.reload = c.reload;
		def.salvosize = 3;
		def.salvodelay = 0.1f;
		CWeapon* w = ArmAndAttack(def);
		EXPECT_EQ(FramesOfShots(w, 100, 138), c.shots) << "reload " << c.reload;
		// Takes the weapon off the shooter, so that the next case runs with its own weapon alone.
		CWeaponLoader::GetInstance()->FreeWeapons(shooter);
	}
}

TEST_F(WeaponFireCycleTest, ASalvoUnderWayEndsAfterItsTargetIsDroppedAndNoNewOneStarts)
{
	WeaponDef& def = NewDef();
	def.reload = 1.0f;
	def.salvosize = 3;
	def.salvodelay = 0.1f;
	CWeapon* w = ArmAndAttack(def);
	// Only frame 100 is run, which leaves two of the three shots still to come.
	ASSERT_EQ(FramesOfShots(w, 100, 100), std::vector<int>{100});
	// Forgets the calls that started the salvo, so that any AimWeapon or FireWeapon found below
	// would belong to a new one.
	ScriptOf(shooter)->calls.clear();
	w->DropCurrentTarget();
	// A target still held by the owner could be handed back to the weapon and start another salvo,
	// which would spoil the test.
	ASSERT_EQ(shooter->curTarget.type, NoTarget) << "the owner gives no target to take up";
	EXPECT_EQ(FramesOfShots(w, 101, 140), (std::vector<int>{103, 106}));
	EXPECT_EQ(CallsNamed(shooter, {"AimWeapon", "FireWeapon", "Shot", "EndBurst"}),
	          (std::vector<std::string>{"Shot", "Shot", "EndBurst"}));
	EXPECT_EQ(w->salvoLeft, 0);
}

TEST_F(WeaponFireCycleTest, EveryBurstEndsOnceAndTheSoundTriggerPlaysOncePerSalvo)
{
	for (const bool trigger : {true, false}) {
		WeaponDef& def = NewDef();
		def.salvosize = 3;
		def.salvodelay = 0.1f;
		def.soundTrigger = trigger;
		CWeapon* w = ArmAndAttack(def);
		ScriptOf(shooter)->calls.clear();
		// The counter runs on across both cases, so it starts again from zero for each.
		fireSounds = 0;
		FramesOfShots(w, 100, 110);
		// With the trigger the salvo sounds once; without it each of the three shots sounds. The
		// script calls are the same either way.
		EXPECT_EQ(fireSounds, trigger ? 1 : 3);
		EXPECT_EQ(CallsNamed(shooter, {"FireWeapon", "Shot", "EndBurst"}),
		          (std::vector<std::string>{"FireWeapon", "Shot", "Shot", "Shot", "EndBurst"}));
		CWeaponLoader::GetInstance()->FreeWeapons(shooter);
	}
}

TEST_F(WeaponFireCycleTest, BurstControlSkipsShotsOutOfTheArcSilentlyAndStillEndsTheBurst)
{
	WeaponDef& def = NewDef();
	def.salvosize = 3;
	def.salvodelay = 0.1f;
	def.maxFireAngle = 0.5f;
	UnitDefWeapon slot;
	slot.burstControlWhenOutOfArc = 1;
	CWeapon* w = ArmAndAttack(def, slot);
	ScriptOf(shooter)->calls.clear();
	// the salvo starts with the muzzle along the target, then the muzzle turns away
	w->weaponDir = float3(1.0f, 0.0f, 0.0f);
	FramesOfShots(w, 100, 100);
	ASSERT_EQ(shells.size(), 1u);
	// The target lies towards +x, so a muzzle pointing to -x faces exactly away from it. The
	// direction is set again before each step, and only the salvo step is called, so no aiming
	// comes between the two.
	for (int f = 101; f <= 110; ++f) {
		gs->frameNum = f;
		w->weaponDir = float3(-1.0f, 0.0f, 0.0f);
		w->UpdateSalvo();
	}
	EXPECT_EQ(shells.size(), 1u) << "the two later shots were skipped";
	EXPECT_EQ(fireSounds, 1);
	// The skipped shots make no Shot call, yet they use up the salvo: it still reaches zero and
	// EndBurst comes once.
	EXPECT_EQ(CallsNamed(shooter, {"Shot", "EndBurst"}), (std::vector<std::string>{"Shot", "EndBurst"}));
	EXPECT_EQ(w->salvoLeft, 0);
}

TEST_F(WeaponFireCycleTest, AShotTheTeamCannotPayForStartsNoReloadAndNoSalvo)
{
	WeaponDef& def = NewDef();
	def.cost = SResourcePack(50.0f, 0.0f);
	CWeapon* w = ArmAndAttack(def);
	CTeam* team = teamHandler.Team(shooter->team);
	team->res = SResourcePack(10.0f, 0.0f);
	// The team holds 10 metal against a cost of 50. The refused tries leave the reload at 0, so
	// the weapon isn't held back once the metal is there.
	EXPECT_TRUE(FramesOfShots(w, 100, 140).empty());
	EXPECT_EQ(w->salvoLeft, 0);
	EXPECT_EQ(w->reloadStatus, 0);

	team->res = SResourcePack(60.0f, 0.0f);
	// Fires on the first frame the team can pay: 60 - 50 leaves 10 metal, and the reload runs 30
	// frames from the shot, to 171.
	EXPECT_EQ(FramesOfShots(w, 141, 141), (std::vector<int>{141}));
	EXPECT_EQ(team->res.metal, 10.0f);
	EXPECT_EQ(w->reloadStatus, 171);
}

TEST_F(WeaponFireCycleTest, AShotThatFailsToPayAddsOneReloadFramesShareToThePull)
{
	// The script is chosen when a unit is created, so the factory is switched just for this spawn
	// and set back straight after it.
	CUnitScriptFactory::InitStatic(&CSpendOnBlockShotScript::Make);
	CUnit* spender = SpawnSeen("tank", 200.0f, 300.0f, 0);
	CUnitScriptFactory::InitStatic(&CRecordingUnitScript::Make);
	ScriptOf(spender)->answerAim = true;
	// Half speed doubles the 30-frame reload to 60 frames, and the share added to the pull is
	// worked out from that longer time.
	spender->reloadSpeed = 0.5f;

	WeaponDef& def = NewDef();
	def.cost = SResourcePack(60.0f, 30.0f);
	CWeapon* w = Arm(spender, def);
	ASSERT_TRUE(w->Attack(SWeaponTarget(target, true)));
	CTeam* team = teamHandler.Team(spender->team);
	// Enough for the cost of 60 and 30, so the first check passes and the shot gets as far as
	// BlockShot. The pull is cleared next so that it shows this one attempt alone.
	team->res = SResourcePack(100.0f, 100.0f);
	team->resPull = SResourcePack();

	EXPECT_TRUE(FramesOfShots(w, 100, 100).empty());
	EXPECT_EQ(w->reloadStatus, 0) << "no reload starts";
	EXPECT_EQ(w->salvoLeft, 0);
	// the asked-for cost, then a sixtieth of it: one frame of the 60-frame reload at half speed
	EXPECT_FLOAT_EQ(team->resPull.metal, 60.0f + 1.0f);
	EXPECT_FLOAT_EQ(team->resPull.energy, 30.0f + 0.5f);
}

TEST_F(WeaponFireCycleTest, ABlockedShotCancelsOnlyThatFrame)
{
	WeaponDef& def = NewDef();
	CWeapon* w = ArmAndAttack(def);
	ScriptOf(shooter)->blockShot = true;
	// Done after each change of blockShot, before any frame runs, so that the weapon goes by the
	// script's present answer.
	w->UpdateWeaponPieces(true);
	EXPECT_TRUE(FramesOfShots(w, 100, 105).empty());
	ScriptOf(shooter)->blockShot = false;
	w->UpdateWeaponPieces(true);
	// The shot comes on the very next frame, so the six blocked frames started no reload.
	EXPECT_EQ(FramesOfShots(w, 106, 106), (std::vector<int>{106}));
}

TEST_F(WeaponFireCycleTest, StockpilesBuildFromTheirQueueAndTellTheOldCount)
{
	CStockpileListener listener;
	WeaponDef& never = NewDef();
	never.stockpile = true;
	never.stockpileTime = 0.0f;
	WeaponDef& quick = NewDef();
	quick.stockpile = true;
	quick.stockpileTime = 2.0f;

	CWeapon* first = Arm(shooter, never);
	CWeapon* second = Arm(shooter, quick);
	EXPECT_EQ(shooter->stockpileWeapon, second) << "the later stockpile weapon is the owner's";

	first->numStockpileQued = 2;
	second->numStockpileQued = 2;
	// Four updates at a stockpile time of 2 make two rounds, which uses up the whole queue of the
	// second weapon.
	for (int f = 100; f < 104; ++f) {
		gs->frameNum = f;
		first->Update();
		second->Update();
	}
	EXPECT_EQ(first->numStockpiled, 0) << "a stockpile time of 0 never builds";
	EXPECT_EQ(first->numStockpileQued, 2);
	EXPECT_EQ(second->numStockpiled, 2);
	EXPECT_EQ(second->numStockpileQued, 0);
	EXPECT_EQ(listener.counts, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));

	// firing takes a round, and the event carries the count before it
	ScriptOf(shooter)->answerAim = true;
	second->Attack(SWeaponTarget(target, true));
	FramesOfShots(second, 104, 104);
	EXPECT_EQ(second->numStockpiled, 1);
	EXPECT_EQ(listener.counts.back(), (std::pair<int, int>{2, 1}));
}

TEST_F(WeaponFireCycleTest, TheMuzzleFlareFollowsAreaAndDamage)
{
	WeaponDef& def = NewDef();
	def.damages.damageAreaOfEffect = 64.0f;
	def.damages.SetDefaultDamage(200.0f);
	CWeapon* w = Arm(shooter, def);
	EXPECT_FLOAT_EQ(w->muzzleFlareSize, 0.6f);
}

TEST_F(WeaponFireCycleTest, AWeaponWithoutPiecesWarnsOnce)
{
	// Opened before the weapon is armed, so that a warning given while arming would be counted as
	// well.
	CLogCapture capture;
	WeaponDef& def = NewDef();
	CWeapon* w = Arm(shooter, def);
	for (int i = 0; i < 3; ++i)
		w->SlowUpdate();
	int warnings = 0;
	for (const SCapturedRecord& r : capture.Records())
		warnings += (r.text == "Warning: tank: weapon1: Neither AimFromWeapon nor QueryWeapon defined or returned invalid pieceids");
	EXPECT_EQ(warnings, 1);
	EXPECT_EQ(w->aimFromPos, shooter->pos) << "without pieces the weapon aims from the owner";
}

TEST_F(WeaponFireCycleTest, ASlowUpdateWithoutTargetDrawsAVectorThenOneFloat)
{
	WeaponDef& def = NewDef();
	// Turns off the weapon's own search for targets, to keep the draws down to those predicted
	// below.
	def.noAutoTarget = true;
	CWeapon* w = Arm(shooter, def);
	// A copy of the generator foretells the draws without moving the real one. It must be taken
	// after Arm and just before the slow update, and its two draws must come in the order the
	// weapon makes them.
	CGlobalSyncedRNG expected = gsRNG;
	const float3 v = expected.NextVector(1.0f);
	const float r = expected.NextFloat();
	w->SlowUpdate();
	// Both generators give the same next number only if the slow update left the real one where
	// the copy stands.
	EXPECT_EQ(gsRNG.NextInt(), expected.NextInt()) << "nothing else was drawn";
	EXPECT_EQ(w->errorVectorAdd, v / 15.0f);
	// Maps r from 0..1 to a factor from 0 to 2: r = 0.25 gives 1 + (0.5 - 1) = 0.5.
	EXPECT_EQ(w->predictSpeedMod, 1.0f + (r * 2.0f - 1.0f));
}
