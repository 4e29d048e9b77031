// The effect events of the simulation: with the effects side's maker on the bus
// each one builds its effect within the call; with none (as in the headless
// server) nothing is built and no unsynced number is drawn.
#include "ExplosionGeneratorTestUtil.h"

#include "LuaHosting/EventHandler.h"
#include "Sim/Projectiles/EffectEvents.h"
#include "Sim/Units/Unit.h"
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// Inherits the world in which explosions and units can be made; the maker of effects is the base
// fixture's optional member `effects`, which the test empties and refills itself.
class EffectEventsTest : public CExplosionWorldTest {};

TEST_F(EffectEventsTest, EachEventBuildsItsEffectOnlyWhereAMakerListens)
{
	CUnit* tank = Spawn("tank", 500.0f, 500.0f);
	// The script and object events below read through this pointer, so a failed spawn has to end
	// the test here.
	ASSERT_NE(tank, nullptr);
	// For the kind Sfx the number chooses what is built: 0 gives a heat cloud, 257 smoke and 259 a
	// bubble.
	const auto script = [tank](SUnitScriptEffect::Kind kind, int sfxType) {
		SUnitScriptEffect e;
		e.kind = kind;
		e.unit = tank;
		e.sfxType = sfxType;
		e.pos = float3(500.0f, 20.0f, 500.0f);
		e.dir = float3(0.0f, 1.0f, 0.0f);
		e.relDir = float3(0.0f, 1.0f, 0.0f);
		eventHandler.UnitScriptEffect(e);
	};
	struct SCase {
		const char* name;
		std::function<void()> raise;
		const char* built;
	};
	const SCase cases[] = {
	    {"flare", [&] { script(SUnitScriptEffect::Flare, 0); }, "CMuzzleFlame"},
	    {"piece heat cloud", [&] { script(SUnitScriptEffect::HeatCloud, 0); }, "CHeatCloudProjectile"},
	    {"jet heat", [&] { script(SUnitScriptEffect::Sfx, 0); }, "CHeatCloudProjectile"},
	    {"white smoke", [&] { script(SUnitScriptEffect::Sfx, 257); }, "CSmokeProjectile"},
	    {"bubble", [&] { script(SUnitScriptEffect::Sfx, 259); }, "CBubbleProjectile"},
	    {"aircraft smoke",
	     [&] {
		     SObjectEffect e;
		     e.kind = SObjectEffect::AircraftSmoke;
		     e.unit = tank;
		     eventHandler.ObjectEffect(e);
	     },
	     "CSmokeProjectile"},
	    {"build particle",
	     [&] {
		     SObjectEffect e;
		     e.kind = SObjectEffect::NanoParticle;
		     e.unitDef = tank->unitDef;
		     e.team = tank->team;
		     e.pos = float3(500.0f, 20.0f, 500.0f);
		     e.speed = float3(1.0f, 0.0f, 0.0f);
		     e.lifeTime = 30;
		     eventHandler.ObjectEffect(e);
	     },
	     "CNanoProjectile"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.name);
		// Effects of earlier cases stay in the world and several cases build the same class, so
		// only the difference to this count means anything.
		const int before = CountOf(c.built);
		c.raise();
		EXPECT_EQ(CountOf(c.built), before + 1) << "built within the call";

		// Destroying the maker leaves the event without a listener. The unsynced count is taken
		// after the first raise, so it already includes the effect just built.
		effects.reset();
		const std::size_t unsynced = Registry(false).size();
		// With the same seed set twice, both draws give the first number of the sequence; had the
		// event drawn one, `next` would be a later number.
		guRNG.SetSeed(5, false);
		c.raise();
		const std::uint32_t next = guRNG.NextInt();
		guRNG.SetSeed(5, false);
		EXPECT_EQ(next, guRNG.NextInt()) << "no unsynced draw without a maker";
		EXPECT_EQ(Registry(false).size(), unsynced) << "nothing built without a maker";
		// The next case starts by expecting a built effect, so the maker has to be back before the
		// loop goes on.
		effects.emplace();
	}
}
} // namespace
