// The damage pipeline: paralysis, experience, collision damage, refused values,
// call-ins that kill, death explosions and the wreck a dead unit leaves.
#include "Sim/Features/FeatureTestUtil.h"
#include "Sim/Units/DamageCause.h"
#include "Sim/Units/Scripts/RecordingUnitScript.h"
#include "Sim/World/GameHelper.h"
#include "System/TarnelMath.h"

#include <limits>

namespace {
// Both constants serve as hostile input: NaN compares false with everything and infinity swallows
// any finite amount, so a plain range check can let either through.
constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// With the default time of 0 the amount comes off health; the paralysis test passes 10, and the
// same kind of hit then fills paralyzeDamage and leaves health alone.
DamageArray Damage(float amount, int paralyzeTime = 0)
{
	DamageArray d(amount);
	d.paralyzeDamageTime = paralyzeTime;
	return d;
}

/// Kills the unit from inside the damaged call-in, as a rules script may.
class KillOnDamage : public CEventClient {
public:
	KillOnDamage() : CEventClient("killer", 1, true)
	{
		// Reading access is widened before the client registers, because the victim and the
		// attacker belong to different ally teams.
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	// The client lives on a test's stack, so it must leave the bus before its storage goes;
	// otherwise a later event would be sent through a dangling pointer.
	~KillOnDamage() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "UnitDamaged"; }
	void UnitDamaged(const CUnit* unit, const CUnit*, float, int, int, bool) override
	{
		// The call-in receives a const unit, hence the cast. The kill names no attacker and
		// happens while DoDamage is still running further up the stack, so nobody should be
		// credited for it.
		const_cast<CUnit*>(unit)->KillUnit(nullptr, false, false, DamageCause::KilledByLua);
	}
};

/// Counts the grade changes the event bus reports.
class GradeCounter : public CEventClient {
public:
	GradeCounter() : CEventClient("grades", 1, true)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~GradeCounter() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "UnitExperience"; }
	// Events are counted whichever unit they concern, so a test should change the experience of
	// one unit while a counter is alive.
	void UnitExperience(const CUnit*, float) override { ++count; }

	int count = 0;
};
} // namespace

// Gives each test two hostile tanks, 20 units apart and with 300 health each, in a fresh world.
// Tests write straight to the units' fields to set up a state, then send hits through DoDamage or
// KillUnit and read the fields and team statistics back.
class UnitDamageTest : public CFeatureWorldTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		CFeatureWorldTest::SetUp();
		helper->Init();
		// These parameters are global and several tests change them, so they are set again before
		// each test. With the scales at 0, experience gained along the way does not alter health;
		// a test that wants an effect turns on its own scale.
		globalUnitParams.expMultiplier = 1.0f;
		globalUnitParams.expPowerScale = 0.0f;
		globalUnitParams.expReloadScale = 0.0f;
		globalUnitParams.expHealthScale = 0.0f;
		globalUnitParams.expGrade = 0.0f;
		// Enemies: team 0 in ally team 0, team 2 in ally team 1.
		victim = Spawn("tank", 500.0f, 500.0f, 0);
		attacker = Spawn("tank", 520.0f, 500.0f, 2);
		ASSERT_TRUE(victim != nullptr && attacker != nullptr);
		// Without the flanking bonus a hit of 100 takes exactly 100 health, which the expected
		// numbers rely on. The collision test turns the bonus back on to show that it is skipped.
		victim->flankingBonusMode = 0;
	}

	int Kills(int team) { return teamHandler.Team(team)->GetCurrentStats().unitsKilled; }

	CUnit* victim = nullptr;
	CUnit* attacker = nullptr;
};

TEST_F(UnitDamageTest, ParalysisStopsAtHealthPlusItsDecline)
{
	// Current and greatest health are made equal, so the expected limit of 150 does not depend on
	// which of the two it is measured from.
	victim->health = victim->maxHealth = 100.0f;
	globalUnitParams.empDeclineRate = 0.05f;
	// Five hits of 70 would add up to 350, far past the limit of 150, so the result shows the cap
	// and not the sum.
	for (int i = 0; i < 5; ++i)
		victim->DoDamage(Damage(70.0f, 10), float3(), attacker, 1, -1);
	EXPECT_FLOAT_EQ(victim->paralyzeDamage, 150.0f) << "100 + 10 s x 100 x 0.05";
	EXPECT_TRUE(victim->stunned);
	EXPECT_FLOAT_EQ(victim->health, 100.0f) << "paralysis leaves health alone";

	// The earlier hits may have paid experience before the stun set in, so the value is taken now
	// and compared, not expected to be 0.
	const float before = attacker->experience;
	victim->DoDamage(Damage(70.0f, 10), float3(), attacker, 1, -1);
	EXPECT_EQ(attacker->experience, before) << "a unit already stunned pays no experience";

	// Negative paralysis damage cures: 150 - 100 = 50, which is below the health of 100, so the
	// stun ends as well.
	victim->DoDamage(Damage(-100.0f, 10), float3(), attacker, 1, -1);
	EXPECT_FLOAT_EQ(victim->paralyzeDamage, 50.0f);
	EXPECT_FALSE(victim->stunned);
}

TEST_F(UnitDamageTest, ExperienceScalesHealthAndNeverGoesNegative)
{
	globalUnitParams.expHealthScale = 1.0f;
	victim->health = 150.0f;
	// One point of experience gives a limited value of 0.5, so with a scale of 1 the greatest
	// health becomes 300 x (1 + 0.5) = 450. Health follows by 450 / 300: 150 becomes 225.
	victim->AddExperience(1.0f);
	EXPECT_FLOAT_EQ(victim->limExperience, 0.5f);
	EXPECT_FLOAT_EQ(victim->maxHealth, 450.0f) << "1.5 x the definition's 300";
	EXPECT_FLOAT_EQ(victim->health, 225.0f) << "scaled by the same ratio";

	// 1 - 5 would be -4; the result is held at 0, and the limited value must follow it.
	victim->AddExperience(-5.0f);
	EXPECT_EQ(victim->experience, 0.0f);
	EXPECT_EQ(victim->limExperience, 0.0f);
	victim->AddExperience(NaN);
	EXPECT_EQ(victim->experience, 0.0f);

	// The sum of two largest floats overflows to infinity, which would then spread into the health
	// scaled from it.
	victim->AddExperience(std::numeric_limits<float>::max());
	victim->AddExperience(std::numeric_limits<float>::max());
	EXPECT_EQ(victim->experience, std::numeric_limits<float>::max()) << "held at the largest float";
	EXPECT_TRUE(math::isfinite(victim->health));
}

TEST_F(UnitDamageTest, ExperienceGradesOfAnySizeCountWholeGradesPassed)
{
	// An event is due when the whole number of grades contained in the experience changes. With a
	// grade of 0.5, going from 0 to 1.2 moves from 0 to 2 whole grades, while 0.1 to 0.3 stays at
	// 0. With 1e-30 the quotient is about 1e30, far beyond an int, so converting it without a
	// limit would be undefined.
	struct Case {
		float grade;
		float before, gain;
		int events;
		const char* why;
	};
	const Case cases[] = {
	    {0.5f, 0.0f, 1.2f, 1, "two grades passed make one event"},
	    {0.5f, 0.1f, 0.2f, 0, "inside the first grade"},
	    {1e-30f, 0.0f, 1.0f, 1, "a tiny grade: from none to more grades than an int holds"},
	    {1e-30f, 1.0f, 1.0f, 0, "a tiny grade: both past the int range"},
	    {-1e-30f, 0.0f, 1.0f, 1, "a tiny negative grade"},
	    {1e30f, 0.0f, 5.0f, 0, "a huge grade is never passed"},
	    {NaN, 0.0f, 5.0f, 0, "a NaN grade passes nothing"},
	    {Inf, 0.0f, 5.0f, 0, "an infinite grade is never passed"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		globalUnitParams.expGrade = c.grade;
		// Writing the field directly sets the starting point without raising an event of its own.
		victim->experience = c.before;
		// A new counter for each case starts at 0 and unregisters at the end of the iteration.
		GradeCounter counter;
		victim->AddExperience(c.gain);
		EXPECT_EQ(counter.count, c.events);
	}
}

TEST_F(UnitDamageTest, OverkillPaysForTheHealthLeftAndCountsTheKill)
{
	victim->health = 30.0f;
	victim->DoDamage(Damage(200.0f), float3(), attacker, 1, -1);
	EXPECT_TRUE(victim->isDead);
	// The pay is based on the 30 health that was left, not on the 200 dealt: 0.1 x 30 / 300 =
	// 0.01.
	EXPECT_FLOAT_EQ(attacker->experience, 0.1f * 30.0f / 300.0f);
	EXPECT_EQ(Kills(2), 1);
	EXPECT_EQ(victim->lastAttacker, attacker);
	const TeamStatistics& dealt = teamHandler.Team(2)->GetCurrentStats();
	EXPECT_FLOAT_EQ(dealt.damageDealt, 30.0f) << "statistics count at most the health there was";
}

TEST_F(UnitDamageTest, CollisionDamageSkipsArmourFlankingAndExperienceButKills)
{
	// If armour applied, the hit of 100 would shrink to 50 and leave 250 health instead of 200.
	victim->curArmorMultiple = 0.5f;
	victim->flankingBonusMode = 1;
	const float3 flankDir = victim->flankingBonusDir;
	victim->DoDamage(Damage(100.0f), float3(), attacker, DamageCause::GroundCollision, -1);
	EXPECT_FLOAT_EQ(victim->health, 200.0f) << "no armour multiple";
	EXPECT_EQ(victim->flankingBonusDir, flankDir);
	EXPECT_EQ(victim->lastAttacker, nullptr);
	EXPECT_EQ(attacker->experience, 0.0f);

	// 200 health is left from the first collision, so this one kills, yet the attacker's team gets
	// no credit.
	victim->DoDamage(Damage(500.0f), float3(), attacker, DamageCause::ObjectCollision, -1);
	EXPECT_TRUE(victim->isDead);
	EXPECT_EQ(Kills(2), 0) << "collisions count no kills";
}

TEST_F(UnitDamageTest, NonFiniteDamageOrImpulseChangesNothing)
{
	// The last two cases pair an ordinary damage of 10 with a broken impulse: the whole hit must
	// be refused, not just the impulse, or health would drop to 290.
	const struct {
		float damage;
		float3 impulse;
	} cases[] = {{NaN, float3()}, {Inf, float3()}, {-Inf, float3()}, {10.0f, float3(NaN, 0, 0)},
	             {10.0f, float3(0, Inf, 0)}};
	for (const auto& c : cases) {
		victim->DoDamage(Damage(c.damage), c.impulse, attacker, 1, -1);
		EXPECT_EQ(victim->health, 300.0f) << c.damage;
		EXPECT_EQ(victim->speed.x, 0.0f);
		EXPECT_TRUE(math::isfinite(victim->pos.x));
	}
}

TEST_F(UnitDamageTest, TheLargestHitTimesAnArmourMultipleAndLaterExperienceLeaveFiniteNumbers)
{
	// At 1 the damage stays the largest float; at 2 and 1e30 the product overflows unless it is
	// limited. Each round needs its own target, since the hit kills it.
	for (const float multiple : {1.0f, 2.0f, 1.0e30f}) {
		CUnit* target = Spawn("tank", 600.0f, 600.0f, 0);
		ASSERT_NE(target, nullptr);
		target->flankingBonusMode = 0;
		target->curArmorMultiple = multiple;
		target->DoDamage(Damage(std::numeric_limits<float>::max()), float3(), attacker, 1, -1);
		EXPECT_TRUE(target->isDead) << multiple;
		EXPECT_TRUE(math::isfinite(target->health)) << multiple;
		EXPECT_TRUE(math::isfinite(target->GetRecentDamage())) << multiple;
		EXPECT_TRUE(math::isfinite(attacker->experience)) << multiple;
		EXPECT_TRUE(math::isfinite(teamHandler.Team(2)->GetCurrentStats().damageDealt)) << multiple;
		// experience that raises the greatest health scales the overkilled health with it
		globalUnitParams.expHealthScale = 1.0f;
		target->AddExperience(1.0f);
		globalUnitParams.expHealthScale = 0.0f;
		EXPECT_TRUE(math::isfinite(target->health)) << multiple;
	}
}

TEST_F(UnitDamageTest, KillByCallInEndsTheHit)
{
	KillOnDamage killer;
	// The hit of 50 would kill by itself and pay the attacker, so the zeros below can only come
	// from the pipeline stopping once the call-in has killed the unit.
	victim->health = 10.0f;
	victim->DoDamage(Damage(50.0f), float3(), attacker, 1, -1);
	EXPECT_TRUE(victim->isDead);
	EXPECT_EQ(attacker->experience, 0.0f) << "the call-in's kill ended the pipeline";
	EXPECT_EQ(Kills(2), 0);
}

TEST_F(UnitDamageTest, SelfDestructedNanoframeDoesNotExplode)
{
	const UnitDef* bomber = Def("tank");
	// The definition is shared by every tank spawned from it, so the explosion set here is taken
	// out again at the end of the test.
	const_cast<UnitDef*>(bomber)->selfDExplosion = weaponDefHandler->GetWeaponDef("boom");
	CUnit* frame = Spawn("tank", 700.0f, 700.0f, 0, 0, true);
	CUnit* neighbour = Spawn("tank", 710.0f, 700.0f, 0);
	frame->selfdExpDamages = &bomber->selfDExplosion->damages;
	// The damages are reference counted and the pointer was assigned by hand, so the share the
	// unit now holds has to be counted by hand too.
	DynDamageArray::IncRef(frame->selfdExpDamages);
	frame->KillUnit(nullptr, true, false, DamageCause::SelfD);
	EXPECT_TRUE(frame->deathScriptFinished);
	EXPECT_EQ(neighbour->health, 300.0f);

	// The control case: the same explosion from a finished unit 20 away does hurt the neighbour,
	// so the unharmed neighbour above was not merely out of reach.
	CUnit* finished = Spawn("tank", 690.0f, 700.0f, 0);
	finished->selfdExpDamages = frame->selfdExpDamages;
	DynDamageArray::IncRef(finished->selfdExpDamages);
	finished->KillUnit(nullptr, true, false, DamageCause::SelfD);
	EXPECT_LT(neighbour->health, 300.0f) << "a finished unit does explode";
	const_cast<UnitDef*>(bomber)->selfDExplosion = nullptr;
}

TEST_F(UnitDamageTest, KilledUnitLeavesItsWreckOnceDeleted)
{
	CUnit* u = Spawn("tank", 300.0f, 400.0f, 2, 1);
	u->featureDefID = FDef("rock")->id;
	static_cast<CRecordingUnitScript*>(u->script)->killedWreckLevel = 1;
	// Position and id are copied now because the unit no longer exists when they are compared.
	const float3 pos = u->pos;
	const int id = u->id;
	DamageArray damages(1000.0f);
	helper->Explosion(CExplosionParams{pos, float3(), damages, nullptr, nullptr, ExplosionHitObject(), 0.0f, 32.0f,
	                                   1.0f, 0.0f, 1.0f, 0.0f, false, false, false, -1});
	ASSERT_TRUE(u->isDead);

	// A killed unit is not deleted on the spot; the handler's updates do that, and after two of
	// them the id must be free and the wreck in place.
	unitHandler->Update();
	unitHandler->Update();
	EXPECT_EQ(unitHandler->GetUnit(id), nullptr);
	QuadFieldQuery qfq;
	quadField.GetFeaturesExact(qfq, pos, 1.0f);
	const std::vector<CFeature*> found = *qfq.features;
	ASSERT_EQ(found.size(), 1u);
	EXPECT_EQ(found[0]->def, FDef("rock"));
	EXPECT_FLOAT_EQ(found[0]->pos.x, pos.x);
	EXPECT_FLOAT_EQ(found[0]->pos.z, pos.z);
	// Facing 1, given at the spawn, is a quarter turn, and a full turn is 65536 heading units:
	// 65536 / 4 = 16384.
	EXPECT_EQ(found[0]->heading, 16384);
	EXPECT_EQ(found[0]->team, 2);
}
