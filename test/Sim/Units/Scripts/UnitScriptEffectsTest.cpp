// Script effects on a tank whose model has a root and an arm 2 units above:
// every effect code (wakes need water, generator lists, weapons fired and
// detonated from the emit point, codes that do nothing), flares, piece
// explosions with their flags, speeds and synced draws, the particle budget,
// visibility and attachment checks.
#include "Sim/Projectiles/ExplosionGeneratorTestUtil.h"

#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "Rendering/Env/Particles/Effects/MuzzleFlame.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Projectiles/ExplosionListener.h"
#include "Sim/Projectiles/PieceProjectile.h"
#include "Sim/Weapons/Weapon.h"
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

namespace {
// The three generators differ only in heat, so a test can tell from a cloud which one ran: 3 and 5
// are fixed, while 'd1' takes the damage handed to the generator, so a damage of 40 gives a heat
// of 40.
constexpr const char* ScriptGenerators = R"(return {
	first = {e = {class = 'CHeatCloudProjectile', nounit = true, properties = {heat = '3'}}},
	second = {e = {class = 'CHeatCloudProjectile', nounit = true, properties = {heat = '5'}}},
	byDamage = {e = {class = 'CHeatCloudProjectile', nounit = true, properties = {heat = 'd1'}}},
})";

/// Every explosion's position and damage.
class CBlastLog : public IExplosionListener {
public:
	CBlastLog() { CExplosionCreator::AddExplosionListener(this); }
	// Blasts are kept in the order they occur, and the number of positions doubles as the blast
	// count that shows a bad weapon index set off nothing.
	void ExplosionOccurred(const CExplosionParams& p) override { positions.push_back(p.pos); }
	std::vector<float3> positions;
};
} // namespace

// Gives each test one tank whose model is replaced by a chain of two pieces, so the emit point is
// known exactly. The tests call the script directly and then read the projectile registries:
// effects are looked up in Registry(false), shots and thrown pieces in Registry(true).
class UnitScriptEffectsTest : public CExplosionWorldTest {
protected:
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CExplosionWorldTest::ShapeWorld(world);
		// Adds to the services the base fixture asked for; a plain assignment would drop those.
		world.services |= SimServices({ESimService::GameHelper});
	}
	void SetUp() override
	{
		CExplosionWorldTest::SetUp();
		LoadDefinitions(ScriptGenerators);
		tank = Spawn("tank", 500.0f, 500.0f);
		ASSERT_NE(tank, nullptr);
		// This is the only offset set in the chain, which is why the tests expect effects at
		// tank->pos + (0, 2, 0).
		armModel.offset = float3(0.0f, 2.0f, 0.0f);
		LocalModel& lm = tank->localModel;
		lm.pieces.clear();
		lm.pieces.reserve(2);
		lm.pieces.emplace_back(&rootModel);
		lm.pieces.emplace_back(&armModel);
		// Parent, child and script links are raw pointers into lm.pieces. They are taken only
		// after both pieces are in the vector, and adding another piece later could move the
		// elements and leave the links dangling.
		lm.pieces[0].EditChildren() = {&lm.pieces[1]};
		lm.pieces[1].parent = &lm.pieces[0];
		// Script piece numbers index this list: 0 is the root, 1 the arm, and 2 is the first
		// number out of range.
		Script().pieces = {&lm.pieces[0], &lm.pieces[1]};
	}

	// The cast is unchecked and holds only while the test world gives its units a recording
	// script.
	CRecordingUnitScript& Script() { return *static_cast<CRecordingUnitScript*>(tank->script); }
	/// The generator ids of the definition's script list.
	std::array<std::int32_t, UnitDef::MaxCEGTags>& ScriptList()
	{
		// The unit sees its definition as const, so the cast is needed to fill in entries. The
		// change reaches every unit that shares the definition.
		return const_cast<UnitDef*>(tank->unitDef)->modelExpGenIDs.ids;
	}
	/// Fills the particle budget past its end.
	void Saturate()
	{
		for (int i = 0; i < 3; ++i)
			NewProjectile<CHeatCloudProjectile>(nullptr, float3(), float3(), 1e6f, 1.0f);
		// The limit drops only once the clouds exist, which leaves at least three particles
		// against a maximum of 1.
		projectileHandler.maxParticles = 1;
	}
	std::vector<CHeatCloudProjectile*> Clouds() const { return projectileHandler.GetProjectilesOf<CHeatCloudProjectile>(); }

	static constexpr int Arm = 1;
	S3DModelPiece rootModel;
	S3DModelPiece armModel;
	CUnit* tank = nullptr;
};

TEST_F(UnitScriptEffectsTest, WakesNeedWaterAndTheBudgetChangesNoAnswer)
{
	EXPECT_FALSE(Script().EmitSfx(2, Arm));
	EXPECT_TRUE(Registry(false).empty());

	// The state bit is set by hand, so the test does not depend on where the tank stands.
	tank->physicalState |= CSolidObject::PHYS_IN_WATER;
	EXPECT_TRUE(Script().EmitSfx(2, Arm));
	EXPECT_EQ(EffectClasses(), std::vector<std::string>{"CWakeProjectile"});

	// Above the particle budget the effect is skipped; what synced code reads stays.
	Saturate();
	// The registry already holds the wake and the three clouds, so the check compares counts
	// instead of expecting an empty registry.
	const std::size_t before = Registry(false).size();
	EXPECT_TRUE(Script().EmitSfx(4, Arm));
	EXPECT_TRUE(Script().EmitSfx(257, Arm));
	EXPECT_EQ(Registry(false).size(), before);
	tank->physicalState &= ~static_cast<std::uint32_t>(CSolidObject::PHYS_IN_WATER);
	// The budget is still exceeded here, yet the answer turns false: being out of water decides
	// the result whatever the particle count is.
	EXPECT_FALSE(Script().EmitSfx(5, Arm));
}

TEST_F(UnitScriptEffectsTest, EveryCodeMakesItsEffectOrNothing)
{
	// An empty name marks a code that is accepted, so the call still returns true, but leaves no
	// effect behind.
	const struct {
		int code;
		const char* made;
	} cases[] = {
	    {0, "CHeatCloudProjectile"}, {257, "CSmokeProjectile"}, {258, "CSmokeProjectile"},
	    {259, "CBubbleProjectile"},  {1, ""},                   {300, ""},
	    {6, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_TRUE(Script().EmitSfx(c.code, Arm));
		EXPECT_EQ(EffectClasses(), (*c.made != '\0') ? std::vector<std::string>{c.made} : std::vector<std::string>{});
		// Emptying the handler after each case keeps one code's effect out of the next case's
		// list.
		projectileHandler.Kill();
		projectileHandler.Init();
	}
	Script().EmitSfx(0, Arm);
	EXPECT_EQ(Clouds().at(0)->size, 3.0f) << "the jet's cloud starts at size 3";
	EXPECT_TRUE(Script().errors.empty());
}

TEST_F(UnitScriptEffectsTest, GeneratorCodesUseTheScriptListOrTheIdAndTheUnitsDamage)
{
	// Two entries with different heat make a wrong pick visible: entry 0 would give 3, entry 1
	// gives 5.
	ScriptList()[0] = static_cast<std::int32_t>(explGenHandler.LoadGeneratorID("first", "custom:"));
	ScriptList()[1] = static_cast<std::int32_t>(explGenHandler.LoadGeneratorID("second", "custom:"));
	EXPECT_TRUE(Script().EmitSfx(1024 + 33, Arm));
	ASSERT_EQ(Clouds().size(), 1u);
	EXPECT_EQ(Clouds()[0]->heat, 5.0f) << "33 AND 31 is entry 1";
	EXPECT_TRUE(Script().EmitSfx(1024 + 2, Arm)) << "an entry without a generator makes nothing";
	EXPECT_EQ(Clouds().size(), 1u);
	// Starts again from an empty handler, so that Clouds()[0] below is the new cloud and not the
	// one with heat 5.
	projectileHandler.Kill();
	projectileHandler.Init();

	tank->cegDamage = 40;
	// From 16384 on, the rest of the code is the generator id itself. byDamage was never put in
	// the script list, so a lookup there could not find it.
	EXPECT_TRUE(Script().EmitSfx(16384 + static_cast<int>(explGenHandler.LoadGeneratorID("byDamage", "custom:")), Arm));
	ASSERT_EQ(Clouds().size(), 1u);
	EXPECT_EQ(Clouds()[0]->heat, 40.0f);
	EXPECT_EQ(Clouds()[0]->pos, tank->pos + float3(0.0f, 2.0f, 0.0f)) << "at the arm";
}

TEST_F(UnitScriptEffectsTest, WeaponCodesFireAndDetonateFromTheEmitPoint)
{
	CWeapon* gun = tank->weapons.at(0);
	// Saved before the shot, because firing from the arm must leave the weapon's own muzzle
	// position as it was.
	const float3 muzzle = gun->weaponMuzzlePos;
	EXPECT_TRUE(Script().EmitSfx(2048, Arm));
	EXPECT_EQ(Registry(true).size(), 1u) << "one shot";
	EXPECT_EQ(gun->weaponMuzzlePos, muzzle);
	EXPECT_FALSE(gun->HaveTarget()) << "the weapon had no target before";

	// The log starts listening after the shot, so it holds only what the detonation code sets off.
	CBlastLog blasts;
	EXPECT_TRUE(Script().EmitSfx(4096, Arm));
	EXPECT_EQ(blasts.positions, std::vector<float3>{tank->pos + float3(0.0f, 2.0f, 0.0f)});

	// Indexes 5 and 7 lie past the tank's weapons. The calls still return true; the failure shows
	// only in the error list and in the shot and blast counts, which stay at 1.
	EXPECT_TRUE(Script().EmitSfx(2048 + 5, Arm));
	EXPECT_TRUE(Script().EmitSfx(4096 + 7, Arm));
	EXPECT_EQ(Script().errors,
	          (std::vector<std::string>{
	              "unitID=" + std::to_string(tank->id) + " defName=tank error=\"[US::EmitSFX::FIRE_WEAPON] invalid weapon index\"",
	              "unitID=" + std::to_string(tank->id) + " defName=tank error=\"[US::EmitSFX::DETONATE_WEAPON] invalid weapon index\""}));
	EXPECT_EQ(Registry(true).size(), 1u);
	EXPECT_EQ(blasts.positions.size(), 1u);
}

TEST_F(UnitScriptEffectsTest, ExplodeFlagsChooseTheCloudAndThePiece)
{
	// 32 suppresses the thrown piece and 128 the heat cloud, so together they leave nothing. The
	// next call omits 128 and gets the cloud alone.
	Script().Explode(Arm, 32 + 128);
	EXPECT_TRUE(Registry(false).empty());
	EXPECT_TRUE(Registry(true).empty());

	Script().Explode(Arm, 32);
	ASSERT_EQ(EffectClasses(), std::vector<std::string>{"CHeatCloudProjectile"});
	EXPECT_EQ(Clouds()[0]->heat, 30.0f);
	EXPECT_TRUE(Registry(true).empty());

	// A piece without geometry does not shatter into anything.
	Script().Explode(Arm, 1 + 128);
	EXPECT_TRUE(projectileHandler.flyingPieces[0].empty());
	EXPECT_TRUE(Registry(true).empty());

	// The flags the piece does not know are dropped.
	Script().Explode(Arm, 2 + 4 + 8 + 64 + 256 + 16384);
	const auto pieces = projectileHandler.GetProjectilesOf<CPieceProjectile>();
	ASSERT_EQ(pieces.size(), 1u);
	// Of the flags passed in, 4 and 256 are gone; 2, 8, 64 and 16384 reach the piece.
	EXPECT_EQ(pieces[0]->explFlags, 2 | 8 | 64 | 16384);
}

TEST_F(UnitScriptEffectsTest, ThrownPiecesTakeTheCappedUnitSpeedAndThreeOrFourSyncedDraws)
{
	tank->SetVelocityAndSpeed(float3(7.0f, 0.0f, 0.0f));
	// A copy of the synced generator predicts the draws without advancing the real one. It must be
	// taken right before Explode, with no synced draw in between.
	CGlobalSyncedRNG expected = gsRNG;
	const float r1 = expected.NextFloat();
	const float r2 = expected.NextFloat();
	const float r3 = expected.NextFloat();
	Script().Explode(Arm, 0);
	const auto pieces = projectileHandler.GetProjectilesOf<CPieceProjectile>();
	ASSERT_EQ(pieces.size(), 1u);
	// Length 7 becomes 3 + sqrt(7 - 3) = 5, then the random part.
	EXPECT_FLOAT_EQ(pieces[0]->speed.x, 5.0f + (0.5f - r1) * 6.0f);
	// Near the ground the second draw sets the upward speed: a draw of 0.4 gives 1.2 + 5 * 0.4 =
	// 3.2.
	EXPECT_FLOAT_EQ(pieces[0]->speed.y, 1.2f + 5.0f * r2);
	EXPECT_FLOAT_EQ(pieces[0]->speed.z, (0.5f - r3) * 6.0f);
	EXPECT_EQ(pieces[0]->pos, tank->pos + float3(0.0f, 2.0f, 0.0f));
	// The piece's own spin took its draws after these three; the next draw follows them all.
	const float next = gsRNG.NextFloat();
	bool found = false;
	// The copy has already made the three throw draws. The loop walks it on until it meets the
	// real generator's next value, so the test need not know how many draws the spin takes, only
	// that fewer than 64 are needed.
	for (int draws = 0; draws < 64 && !found; ++draws)
		found = expected.NextFloat() == next;
	EXPECT_TRUE(found);

	// High above the ground the upward part is a fourth draw.
	tank->pos.y = Ground + 50.0f;
	// The stream has moved on since the first throw, so a new copy is needed. Its first three
	// draws are skipped to reach the fourth.
	CGlobalSyncedRNG aloft = gsRNG;
	aloft.NextFloat();
	aloft.NextFloat();
	aloft.NextFloat();
	const float r4 = aloft.NextFloat();
	Script().Explode(Arm, 0);
	const auto thrown = projectileHandler.GetProjectilesOf<CPieceProjectile>();
	ASSERT_EQ(thrown.size(), 2u);
	// The first piece is still in flight, so the new one is at index 1. Its vertical speed has no
	// fixed upward part and lies between -3 and 3.
	EXPECT_FLOAT_EQ(thrown[1]->speed.y, (0.5f - r4) * 6.0f);
}

// The piece is synced and the particle budget is not (a setting, the effects in flight
// and their generator), so the budget must not change the flags it is thrown with.
TEST_F(UnitScriptEffectsTest, OverTheBudgetThrownPiecesKeepSmokeAndFire)
{
	// The same throw is made below and above the budget, so the first piece is the baseline for
	// the second.
	Script().Explode(Arm, 2 + 8 + 16 + 128);
	Saturate();
	Script().Explode(Arm, 2 + 8 + 16 + 128);
	const auto pieces = projectileHandler.GetProjectilesOf<CPieceProjectile>();
	ASSERT_EQ(pieces.size(), 2u);
	EXPECT_EQ(pieces[0]->explFlags & (2 | 8 | 16), 2 | 8 | 16);
	EXPECT_EQ(pieces[1]->explFlags & (2 | 8 | 16), 2 | 8 | 16);
}

TEST_F(UnitScriptEffectsTest, FlaresVisibilityAndAttachmentCheckTheirPieces)
{
	// The size also sets the offset: 2 * 0.2 = 0.4 down from the arm puts the flame 1.6 above the
	// unit's position.
	tank->lastMuzzleFlameSize = 2.0f;
	Script().ShowFlare(Arm);
	const auto flares = projectileHandler.GetProjectilesOf<CMuzzleFlame>();
	ASSERT_EQ(flares.size(), 1u);
	EXPECT_EQ(flares[0]->size, 2.0f);
	// The flame sits 0.2 of its size back along the unit's last flame direction (up).
	EXPECT_EQ(flares[0]->pos, tank->pos + float3(0.0f, 2.0f, 0.0f) - float3(0.0f, 1.0f, 0.0f) * 2.0f * 0.2f);

	Script().SetVisibility(Arm, false);
	EXPECT_FALSE(tank->localModel.pieces[1].scriptSetVisible);

	CUnit* other = Spawn("tank", 600.0f, 500.0f);
	ASSERT_NE(other, nullptr);
	const std::string head = "unitID=" + std::to_string(tank->id) + " defName=tank error=\"";
	Script().ShowFlare(99);
	Script().SetVisibility(99, true);
	Script().Explode(-1, 0);
	Script().AttachUnit(99, other->id);
	// Piece -1 is accepted without an error, unlike 99, which is why the list below has one
	// AttachUnit entry. The unit is still not attached, as the tank is no transport.
	Script().AttachUnit(-1, other->id);
	Script().DropUnit(other->id);
	// With two pieces, 2 is the first index past the end.
	EXPECT_FALSE(Script().EmitSfx(0, 2));
	EXPECT_EQ(Script().errors, (std::vector<std::string>{head + "[US::ShowFlare] invalid script piece index\"",
	                                                     head + "[US::SetVisibility] invalid script piece index\"",
	                                                     head + "[US::Explode] invalid script piece index\"",
	                                                     head + "[US::AttachUnit] invalid script piece index\"",
	                                                     head + "[US::EmitSFX] invalid script piece index\""}));
	EXPECT_EQ(other->transporter, nullptr) << "a tank carries nothing";
	// Still the one flare from the valid call, so piece 99 made none.
	EXPECT_EQ(projectileHandler.GetProjectilesOf<CMuzzleFlame>().size(), 1u);
}
