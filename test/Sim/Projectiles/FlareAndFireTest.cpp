// Decoy flares and fires: a unit dropping a flare for an incoming missile, the
// flare's activation, sub-flare salvo and decoys with their synced draws, its
// fading drawing; a fire's emission, burning of features and units and its end.
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Projectiles/FireProjectile.h"
#include "Sim/Projectiles/FlareProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/MissileProjectile.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "System/GlobalRNG.h"
#include "WeaponShotsTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// False as soon as one component is infinite or not a number.
bool IsFinite(const float3& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// The weapon and projectile ids of every unit damage.
class CDamageLog : public CEventClient {
public:
	// Read access to all ally teams lets the log hear of damage to units of any team. The object
	// registers itself, so it must not be copied or moved while it listens.
	CDamageLog() : CEventClient("[damage]", 1, true)
	{
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~CDamageLog() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "UnitDamaged"; }
	void UnitDamaged(const CUnit* unit, const CUnit*, float damage, int weaponDefID, int projectileID, bool) override
	{
		entries.push_back({unit->id, damage, weaponDefID, projectileID});
	}
	struct Entry {
		int unit;
		float damage;
		int weaponDefID;
		int projectileID;
	};
	std::vector<Entry> entries;
};

class FlareAndFireTest : public CWeaponShotsTest {
protected:
	/// A unit of team 0 that drops flares: 2 s of flare time, a salvo of `salvo` every
	/// `delay` frames, decoying with the efficiency given.
	CUnit* Dropper(int salvo, int delay, float efficiency)
	{
		// The flare settings are written into the unit definition, which all tanks share: a later
		// Dropper call also changes the tanks spawned before it.
		CUnit* u = Spawn("tank", 300.0f, 300.0f, 0);
		auto* ud = const_cast<UnitDef*>(u->unitDef);
		ud->canDropFlare = true;
		ud->flareTime = 60;
		ud->flareSalvoSize = salvo;
		ud->flareSalvoDelay = delay;
		ud->flareEfficiency = efficiency;
		ud->flareDelay = 0.3f;
		ud->flareReloadTime = 5.0f;
		ud->flareDropVector = float3(0.0f, 1.0f, 0.0f);
		return u;
	}
	/// A tracking missile of team 2 from far away at the unit; the unit hears of it.
	CMissileProjectile* MissileAt(CUnit* u)
	{
		WeaponDef& d = NewDef(512);
		d.tracks = true;
		d.turnrate = 1.0f;
		d.projectilespeed = 5.0f;
		ProjectileParams p;
		p.weaponDef = &d;
		p.pos = float3(900.0f, 200.0f, 900.0f);
		// The missile both aims at the unit's position and has it as its target, so a decoy shows
		// as a change of target.
		p.end = u->pos;
		p.speed = float3(-1.0f, 0.0f, -1.0f);
		p.ttl = 500;
		p.target = u;
		p.teamID = 2;
		return Shoot<CMissileProjectile>(p);
	}
	// Counts the frame up before the update. A flare with activateFrame 11 made at frame 10 is
	// therefore activated by the first call. Only this projectile is updated; the others stand
	// still.
	static void Frame(CProjectile* p)
	{
		++gs->frameNum;
		p->Update();
	}
	/// Whether running `action` took exactly `draws` numbers from the synced generator.
	template <typename F> static bool TakesSyncedDraws(int draws, F&& action)
	{
		// Compares positions in the random sequence by the number that comes next. For 3 draws,
		// the value after the action must equal the fourth number from seed 5; one draw more or
		// fewer gives another number. The generator is left reseeded, so a test can't rely on its
		// earlier state afterwards.
		gsRNG.SetSeed(5, true);
		action();
		const float after = gsRNG.NextFloat();
		gsRNG.SetSeed(5, true);
		for (int i = 0; i < draws; ++i)
			gsRNG.NextFloat();
		return after == gsRNG.NextFloat();
	}
};
} // namespace

TEST_F(FlareAndFireTest, AUnitDropsAFlareForAnIncomingMissileOncePerReload)
{
	gs->frameNum = 400;
	CUnit* u = Dropper(4, 0, 0.0f);
	CMissileProjectile* first = MissileAt(u);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(u->incomingMissiles[0], first);
	std::vector<CFlareProjectile*> flares = projectileHandler.GetProjectilesOf<CFlareProjectile>();
	ASSERT_EQ(flares.size(), 1u);
	EXPECT_EQ(u->lastFlareDrop, 400);
	// activation (1 + u) x 0.3 s x 15 frames ahead: 4 to 8 frames
	EXPECT_GE(flares[0]->activateFrame, 404);
	EXPECT_LE(flares[0]->activateFrame, 409);
	// The random part moves both frames together: an activation at 406 means death at 466.
	EXPECT_EQ(flares[0]->deathFrame, flares[0]->activateFrame + 60);

	// No frame passes between the two missiles, so the second falls well inside the reload of 5 s.
	MissileAt(u);
	EXPECT_EQ(projectileHandler.GetProjectilesOf<CFlareProjectile>().size(), 1u) << "within the reload: no second";
	EXPECT_NE(u->incomingMissiles[1], nullptr) << "but the missile is listed";
}

TEST_F(FlareAndFireTest, AFlareLaunchesOneSubFlareAFrameAtMostSixteenAndDiesAtItsDeathFrame)
{
	// launched is the total expected at the end, after the limit: a salvo of 20 stops at 16, a
	// negative one launches nothing.
	struct Case {
		int salvo;
		std::uint32_t launched;
	};
	// a negative salvo would become billions unsigned and write past the 16 slots
	const Case cases[] = {{4, 4}, {20, 16}, {-5, 0}};
	for (const Case& c : cases) {
		gs->frameNum = 10;
		CUnit* u = Dropper(c.salvo, 0, 0.0f);
		auto* f = NewProjectile<CFlareProjectile>(float3(u->pos), float3(), u, 11);
		EXPECT_EQ(f->maxSubProjs, std::min<std::uint32_t>(c.launched, 16u));
		std::vector<std::uint32_t> counts;
		// Twenty frames outlast the 16 slots. For a salvo of 20 the counts run 1, 2, up to 16 and
		// then stay there.
		for (int i = 0; i < 20; ++i) {
			Frame(f);
			counts.push_back(f->numSubProjs);
		}
		EXPECT_EQ(counts[0], std::min<std::uint32_t>(c.launched, 1u)) << "one in the activation frame";
		if (c.launched >= 4) {
			EXPECT_EQ(counts[3], 4u) << "then one a frame";
		}
		EXPECT_EQ(counts.back(), c.launched) << c.salvo;
		unitHandler->DeleteUnit(u);
	}

	// early in a game the unsigned comparison lets the first launch happen at once
	gs->frameNum = 2;
	CUnit* u = Dropper(4, 30, 0.0f);
	auto* early = NewProjectile<CFlareProjectile>(float3(u->pos), float3(), u, 3);
	Frame(early);
	EXPECT_EQ(early->numSubProjs, 1u);
	// Frame counts up first, so this update runs exactly in the death frame: activated at 3 with
	// 60 frames of flare time, the flare dies at 63.
	gs->frameNum = early->deathFrame - 1;
	Frame(early);
	EXPECT_TRUE(early->deleteMe);
}

TEST_F(FlareAndFireTest, AFlareWhoseUnitDiedBeforeItsActivationIsDeletedThen)
{
	gs->frameNum = 10;
	CUnit* u = Dropper(4, 0, 1.0f);
	// Activation is at frame 12. The first update below runs at 11 and only waits; the second, at
	// 12, finds the unit gone.
	auto* f = NewProjectile<CFlareProjectile>(float3(u->pos), float3(), u, 12);
	unitHandler->DeleteUnit(u);
	Frame(f);
	EXPECT_FALSE(f->deleteMe) << "waiting";
	Frame(f);
	EXPECT_TRUE(f->deleteMe);
	EXPECT_EQ(f->numSubProjs, 0u);
}

TEST_F(FlareAndFireTest, EachLaunchMayDecoyEveryIncomingMissileByOneSyncedDrawPerMissile)
{
	// At 0 no draw can decoy and at 1 every draw does, so the outcome is certain. The number of
	// draws must be three in both rounds: it follows the occupied slots, not the efficiency.
	for (const float efficiency : {0.0f, 1.0f}) {
		gs->frameNum = 100;
		CUnit* u = Dropper(3, 0, efficiency);
		std::vector<CMissileProjectile*> missiles;
		for (int i = 0; i < 3; ++i)
			missiles.push_back(MissileAt(u));
		// Only this flare is updated in the lambda below, so a flare the unit may have dropped by
		// itself for the missiles adds no draws.
		auto* f = NewProjectile<CFlareProjectile>(float3(u->pos), float3(), u, 101);
		// three occupied slots: three draws at a launch
		EXPECT_TRUE(TakesSyncedDraws(3, [&] { Frame(f); }));
		for (CMissileProjectile* m : missiles)
			EXPECT_EQ(m->target, efficiency > 0.0f ? static_cast<CWorldObject*>(f) : static_cast<CWorldObject*>(u));
		if (efficiency > 0.0f) {
			// the decoyed missile homes on the flare's position
			missiles[0]->Update();
			EXPECT_EQ(missiles[0]->targetPos, f->pos);
		}
		unitHandler->DeleteUnit(u);
	}
}

TEST_F(FlareAndFireTest, SubFlaresAreDrawnAfterTheActivationFrameAndFadeOverTheFlareTime)
{
	gs->frameNum = 10;
	CUnit* u = Dropper(4, 0, 0.0f);
	auto* f = NewProjectile<CFlareProjectile>(float3(u->pos), float3(), u, 11);
	// The last value, 7, must come back as the third texture coordinate of the quads.
	AtlasedTexture flareTex = {0.0f, 0.0f, 1.0f, 1.0f, 7};
	// Gives the same texture for every name, so the test doesn't depend on the name the flare asks
	// for.
	struct Atlas : IEffectAtlas {
		AtlasedTexture* tex = nullptr;
		AtlasedTexture* GetTexture(const std::string&) override { return tex; }
		std::string GetTextureName(const AtlasedTexture*) const override { return {}; }
		AtlasedTexture* GetDefaultTexture() override { return tex; }
	} atlas;
	atlas.tex = &flareTex;
	IEffectAtlas* old = effectResources.textureAtlas;
	effectResources.textureAtlas = &atlas;

	Frame(f);
	DrawAt(*f, f->pos);
	EXPECT_EQ(Quads(), 0u) << "not in the activation frame";
	Frame(f);
	DrawAt(*f, f->pos);
	// Two sub-flares are out after two frames, one quad each. The colour is one frame of 60 old:
	// 255 x 59/60 = 250.75, cut to 250.
	ASSERT_EQ(Quads(), 2u);
	EXPECT_EQ(Corner(0, 0).color.r, 250) << "(1 - 1/60) of full orange";
	EXPECT_EQ(Corner(0, 0).color.g, 125);
	EXPECT_EQ(Corner(0, 0).uvw.z, 7.0f);
	ClearQuads();
	// Only the clock is moved, without an update, so the sub-flares are still there to be drawn at
	// zero brightness.
	gs->frameNum = f->activateFrame + 60;
	DrawAt(*f, f->pos);
	EXPECT_EQ(Corner(0, 0).color.r, 0) << "faded out";
	// The pointer is global and the atlas a local, so it would dangle after the test if it were
	// left in place.
	effectResources.textureAtlas = old;
}

TEST_F(FlareAndFireTest, AFireBurnsEveryThirtyTwoFramesHurtsUnitsAndIgnitesFeatures)
{
	CDamageLog log;
	// This tank stands 40 from the fire, inside its radius of 60; the other is 300 away and must
	// keep its health.
	CUnit* near = Spawn("tank", 300.0f, 340.0f, 0);
	CUnit* far = Spawn("tank", 600.0f, 300.0f, 0);
	std::vector<CFeature*> trees;
	// A grid of ten by ten, 8 apart, from 240 to 312 on both axes; its far corner is 85 from the
	// fire, beyond the radius.
	for (int i = 0; i < 100; ++i)
		trees.push_back(Place("tree", 240.0f + static_cast<float>(i % 10) * 8.0f, 240.0f + static_cast<float>(i / 10) * 8.0f));
	auto* fire = NewProjectile<CFireProjectile>(float3(300.0f, GroundHeight, 300.0f), float3(), nullptr, 64, 10, 60.0f, 5.0f);
	ASSERT_NE(fire, nullptr);
	const float health = near->health;
	std::vector<int> burns;
	// Update 32 takes the ttl from 64 to 32 and burns. Update 64 takes it to 0, also a multiple of
	// 32, but must not burn; 70 updates run past that point.
	for (int update = 1; update <= 70; ++update) {
		const std::size_t before = log.entries.size();
		Frame(fire);
		if (log.entries.size() > before)
			burns.push_back(update);
	}
	EXPECT_EQ(burns, std::vector<int>{32}) << "at ttl 32, not at 0";
	ASSERT_FALSE(log.entries.empty());
	EXPECT_EQ(log.entries[0].unit, near->id);
	EXPECT_EQ(log.entries[0].weaponDefID, -4);
	EXPECT_EQ(log.entries[0].projectileID, -1);
	EXPECT_FLOAT_EQ(near->health, health - 30.0f);
	EXPECT_EQ(far->health, health);
	int burning = 0;
	for (const CFeature* t : trees)
		burning += (t->fireTime > 0) ? 1 : 0;
	// Whether a tree catches fire is random, so the test takes wide bounds around a fifth of 100
	// trees, which is 20.
	EXPECT_GT(burning, 8) << "a fifth of them, by chance";
	EXPECT_LT(burning, 35);
}

TEST_F(FlareAndFireTest, AFireEndsOnceItsSmokeHadTimeToFadeAndPicksSmokeZeroWithoutTextures)
{
	// With no smoke textures there is nothing to choose from, and the choice has to fall on entry
	// 0 and not on an index beyond the empty list.
	effectResources.textures.smoketex.clear();
	auto* fire = NewProjectile<CFireProjectile>(float3(300.0f, GroundHeight, 300.0f), float3(), nullptr, 5, 10, 20.0f, 5.0f);
	int updates = 0;
	// The limit of 100 turns a fire that never ends into a failed check and not a hanging test.
	while (!fire->deleteMe && updates < 100) {
		Frame(fire);
		++updates;
		EXPECT_LE(fire->GetProjectilesCount(), 3 * 8);
	}
	EXPECT_EQ(updates, 15) << "ttl 5 - 15 = -10, the particle time";
	EXPECT_EQ(fire->ttl, -10);

	// A second fire with a longer ttl: after three frames it still emits, so it has smoke to look
	// at, while the first has already ended.
	auto* young = NewProjectile<CFireProjectile>(float3(300.0f, GroundHeight, 300.0f), float3(), nullptr, 20, 10, 20.0f, 5.0f);
	for (int i = 0; i < 3; ++i)
		Frame(young);
	ASSERT_FALSE(young->subParticles.empty());
	for (const CFireProjectile::SubParticle& p : young->subParticles)
		EXPECT_EQ(p.smokeType, 0);
	// An entry of subParticles counts twice, one of subParticles2 once.
	EXPECT_EQ(young->GetProjectilesCount(),
	          static_cast<int>(young->subParticles2.size() + 2 * young->subParticles.size()));
	DrawAt(*young, young->pos);
	EXPECT_GT(Quads(), 0u) << "drawn with the default entry";
	effectResources.Reset();
}

TEST_F(FlareAndFireTest, AFireWithoutParticleTimeAgesItsSmokeByOneAFrameAndStaysFinite)
{
	// The particle time is 0, so an ageing step of one divided by it would be infinite and spread
	// into positions and quads. The loop checks both particle lists and a corner of each drawn
	// quad after every update.
	auto* fire = NewProjectile<CFireProjectile>(float3(300.0f, GroundHeight, 300.0f), float3(), nullptr, 6, 0, 20.0f, 5.0f);
	ASSERT_NE(fire, nullptr);
	int updates = 0;
	while (!fire->deleteMe && updates < 100) {
		Frame(fire);
		++updates;
		for (const auto* list : {&fire->subParticles, &fire->subParticles2}) {
			for (const CFireProjectile::SubParticle& p : *list) {
				EXPECT_TRUE(IsFinite(p.pos)) << "update " << updates;
				EXPECT_LE(p.age, 1.0f) << "update " << updates;
			}
		}
		ClearQuads();
		DrawAt(*fire, fire->pos);
		for (std::size_t q = 0; q < Quads(); ++q)
			EXPECT_TRUE(IsFinite(Corner(q, 0).pos)) << "update " << updates;
	}
	EXPECT_EQ(updates, 6) << "gone once its emission ended: its smoke lives no frame longer";
}
