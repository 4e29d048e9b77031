// The weapon kind's tags: every key a weapon's Lua table may hold, declared
// once during static initialisation in listing order, with the initializers
// that fill a WeaponDef's members from them. Kept in this one unit so that the
// kind's object exists before its tags are declared.
#include "Records/GlobalConstants.h"
#include "Sim/Rules/DefinitionTag.h"
#include "Sim/Weapons/WeaponDef.h"
#include "streflop/streflop_math.h"

// Builds the set of keys a weapon definition accepts, in one pass that runs while the program
// starts. A loaded key leaves two things behind: an initializer handed to WeaponDefs, and metadata
// made by a builder tied to it. A key the constructor reads leaves the metadata alone. When an
// initializer runs, it is given a definition, asks WeaponDefs for the value under its own metadata
// and writes that to one member. The objects of a unit are constructed from top to bottom, so this
// one has to stay above the line at the end that runs the declarations.
DefType WeaponDefs("WeaponDefs");

namespace {
/// Radians per unit of the legacy 16-bit angle (65536 to a full turn).
constexpr float TaAngToRad = math::PI / 32768.0f;

// The human-readable twin of tagFnc_AccuracyToSin, passed beside it to tagFunction. The two are
// tied by hand alone, so a change to the formula has to be made in both. As a std::string it is
// built at run time during static initialisation, and the declarations read it there, so it must
// be defined above weaponTagsDeclared.
const std::string tagFncStr_AccuracyToSin = "math::sin(x * math::PI / 0xafff)";

// Converts a raw inaccuracy number into a sine, so the members filled through it hold a plain
// ratio and neither an angle nor the number from Lua. An input of 0 gives 0. An input of 1000
// gives an angle of 1000 * PI / 45055, about 0.0697 rad, whose sine is about 0.0697 too. The
// accuracy, sprayAngle and movingAccuracy tags share it.
float tagFnc_AccuracyToSin(float x)
{
	// 0xafff is 45055, a different divisor from the one in TaAngToRad, so the same number means a
	// smaller angle here than in maxAngle: 3000 is about 0.209 rad here and 0.288 rad there. The
	// result grows with x up to half the divisor, 22527.5, where the sine reaches 1, and falls
	// again beyond that.
	return math::sin((x * math::PI) / 0xafff);
}

/// The initializer of one loaded tag: `Member` names the WeaponDef member it fills.
template <typename T, typename Member> struct SLoadedTag {
	// One slot per instantiation. Since every lambda expression has a type of its own, two tags of
	// the same T, such as bounceSlip and bounceRebound, still get separate slots. If Member were a
	// type shared by two tags, the second declaration would overwrite the first one's pointer. It
	// is null until Loaded has run for the tag.
	static inline const DefTagTypedMetaData<T>* data = nullptr;
	// Takes void* so that the initializers of differently typed members share one function
	// signature; the caller must pass a real WeaponDef. Member{} makes a fresh accessor from the
	// type alone, which works because the lambdas capture nothing. The slot is read when this
	// runs, not when it is registered, so Loaded may fill it afterwards.
	static void Initialize(void* def) { Member{}(*static_cast<WeaponDef*>(def)) = WeaponDefs.GetTag(data); }
};

/// A tag that fills a member: its initializer first, then its metadata.
template <typename T, typename Member> DefTagBuilder<T> Loaded(const char* name, Member)
{
	// Passes a plain function address, not a bound object: the link to this tag lies wholly in the
	// template arguments. Calling Loaded twice with the same lambda type would register the same
	// function twice.
	WeaponDefs.AddInitializer(&SLoadedTag<T, Member>::Initialize);
	DefTagBuilder<T> builder(WeaponDefs, name);
	// Taken before the caller has chained any setting, so the pointer must lead to the very record
	// that externalName, defaultValue and the other calls go on to fill. It is also used long
	// after the builder is gone, so that record has to outlive the builder.
	SLoadedTag<T, Member>::data = builder.GetData();
	return builder;
}

/// A tag the constructor reads itself: declared for the listing and the unknown-key check.
template <typename T> DefTagBuilder<T> Declared(const char* name)
{
	// T appears in no parameter, so callers must spell it out. With no initializer registered, a
	// default, limit or scale chained onto such a tag is not applied to any member by this unit;
	// the constructor's own reading decides the value. Whoever changes one of those numbers here
	// should compare it with that reading.
	return DefTagBuilder<T>(WeaponDefs, name);
}

// One statement per tag, in listing order.
void DeclareWeaponTags()
{
	// The value type is written out and the accessor type is deduced from the lambda. The `->
	// auto&` matters: without it the lambda would return the string by value, and the initializer
	// would assign to a temporary and leave the member untouched. Three names meet here: the Lua
	// key is `name`, the member is description, and the definition's own name is the key of its
	// table, which the handler passes to the constructor separately.
	Loaded<std::string>(
	    "description", [](WeaponDef & d) -> auto& { return d.description; })
	    .externalName("name")
	    .defaultValue("Weapon")
	    .description("The descriptive name of the weapon, for GUI purposes.")
	    .Add();
	// The Lua key is `weaponType`, while the tag and the member are called `type`. A table that
	// leaves the key out becomes a Cannon. The value is stored as free text: nothing in this
	// declaration checks it against the list in the description, so a new kind has to be added to
	// that text by hand.
	Loaded<std::string>(
	    "type", [](WeaponDef & d) -> auto& { return d.type; })
	    .externalName("weaponType")
	    .defaultValue("Cannon")
	    .description(
	        "Sets weapon type, which is a bundle of behaviours and visuals (check other tags). Available types (sorted "
	        "from the most general):\nCannon - ballistic projectile, defaults to 'plasma ball' visuals\nLaserCannon - "
	        "non-ballistic projectile, defaults to 'slow laser' visuals (think stormtroopers)\nBeamLaser - hitscan "
	        "weapon, laser visuals\nMissileLauncher - potentially homing projectile, leaves a smoke "
	        "trail\nTorpedoLauncher - missile that can't exit water by default\nStarburstLauncher - missile with a "
	        "vertical ascent phase at the beginning\nAircraftBomb - resolves into Torpedo or Cannon, but has support "
	        "for being dropped by a bomber plane\nFlame - non-ballistic projectile, has a sprite which "
	        "expands\nLightningCannon - hitscan weapon, lightning visuals\nMelee - just applies damage. No frontswing "
	        "though\nDGun - deprecated, a fiery ball projectile. Has a lot of hardcoded visuals but does NOT convey "
	        "'dgun' mechanics. Prefer Cannon instead\nEmgCannon - deprecated, a version of Laser or Flame with crappy "
	        "visuals\nRifle - deprecated, more or less equivalent to invisible Lightning\n")
	    .Add();
	// The type `table` marks a key that holds a nested Lua table instead of a single value. There
	// is no one member to assign it to, so it goes through Declared.
	Declared<table>("customParams")
	    .description("A table of arbitrary string key-value pairs, for use by Lua gadgets (no engine meaning)")
	    .Add();
	// The avoid tags steer the decision to shoot and fill members directly, unlike the collide
	// tags further down, which describe the projectile in flight. The two sets are independent:
	// with avoidFriendly false and collideFriendly true, a unit fires through its allies and hits
	// them.
	Loaded<bool>(
	    "avoidFriendly", [](WeaponDef & d) -> auto& { return d.avoidFriendly; })
	    .defaultValue(true)
	    .description("Does the weapon avoid shooting if there's allies in the way? Note that an ally can run into the "
	                 "projectile and it will still explode - use `collideFriendly` to avoid that")
	    .Add();
	Loaded<bool>(
	    "avoidFeature", [](WeaponDef & d) -> auto& { return d.avoidFeature; })
	    .defaultValue(true)
	    .description("Does the weapon avoid shooting if there's features in the way? See remarks at `avoidFriendly`")
	    .Add();
	// Off by default, as is avoidCloaked, while the friendly, feature and ground checks are on. A
	// weapon that leaves these keys out therefore fires even if a neutral or a cloaked unit stands
	// in the way.
	Loaded<bool>(
	    "avoidNeutral", [](WeaponDef & d) -> auto& { return d.avoidNeutral; })
	    .defaultValue(false)
	    .description("Does the weapon avoid shooting if there's neutrals in the way? Note this does not mean Gaia! See "
	                 "also remarks at `avoidFriendly`")
	    .Add();
	Loaded<bool>(
	    "avoidGround", [](WeaponDef & d) -> auto& { return d.avoidGround; })
	    .defaultValue(true)
	    .description("Does the weapon avoid shooting if terrain would block it? See remarks at `avoidFriendly`")
	    .Add();
	Loaded<bool>(
	    "avoidCloaked", [](WeaponDef & d) -> auto& { return d.avoidCloaked; })
	    .defaultValue(false)
	    .description("Does the weapon avoid shooting if there's cloaked (incl. revealed, but not decloaked) units in "
	                 "the way? See remarks at `avoidFriendly`")
	    .Add();
	// From here to collideCloaked the tags are Declared, so no initializer writes a member for
	// them and the constructor has to read each key. A new collide key added here alone would be
	// listed and accepted but have no effect.
	Declared<bool>("collideEnemy")
	    .defaultValue(true)
	    .description("Does the projectile collide with enemies? Use to make sure it hits the ground, or for buffs "
	                 "targeting allies. Note that targeting will always target enemies anyway, and never allies. Also "
	                 "note there is no corresponding `avoidEnemy`")
	    .Add();
	Declared<bool>("collideFriendly")
	    .defaultValue(true)
	    .description("Does the projectile collide with allies? Note that the unit will still shoot if there are allies "
	                 "in the way, which is controlled separately via `avoidFriendly`.")
	    .Add();
	Declared<bool>("collideFeature")
	    .defaultValue(true)
	    .description("Does the projectile collide with features? See remarks at `collideFriendly`")
	    .Add();
	Declared<bool>("collideNeutral")
	    .defaultValue(true)
	    .description("Does the projectile collide with neutrals? Note this does not mean Gaia! See also remarks at "
	                 "`collideFriendly`")
	    .Add();
	// The one collide tag that is off by default. A weapon that says nothing therefore lets its
	// shots pass the transport that holds the shooter, while enemies, allies, features, neutrals,
	// ground and cloaked units are hit.
	Declared<bool>("collideFireBase")
	    .defaultValue(false)
	    .description("Does the projectile collide with its firebase, i.e. a transport holding the unit? Put it on "
	                 "marines' weapons to let them shoot out of a bunker while remaining in its colvol. There is no "
	                 "corresponding `avoidFirebase`.")
	    .Add();
	Declared<bool>("collideNonTarget")
	    .defaultValue(true)
	    .description("Does the projectile ghost through everything that isn't its target (incl. other enemies)? "
	                 "Combine with `tracks` and `impactOnly` for 'starcraft' style weapons that are largely just "
	                 "graphics. There is no corresponding `avoidNonTarget`.")
	    .Add();
	Declared<bool>("collideGround")
	    .defaultValue(true)
	    .description("Does the projectile collide with terrain? See remarks at `collideFriendly`")
	    .Add();
	Declared<bool>("collideCloaked")
	    .defaultValue(true)
	    .description("Does the projectile collide with cloaked (includes revealed but not decloaked) units? See "
	                 "remarks at `collideFriendly`")
	    .Add();
	// The nested table itself is declared here, and its `default` entry gets a statement of its
	// own below. The entries for single armor classes have no tags, since their names are data and
	// not a fixed list.
	Declared<table>("damage").description("Damage table, indexed by armor class name").Add();
	// The dot in the name addresses an entry inside a nested table, so this stands for `damage = {
	// default = 50 }` in Lua. cameraShake falls back to the same path, so renaming it here means
	// changing it there too.
	Declared<float>("damage.default")
	    .defaultValue(1.0f)
	    .description("The default damage used in absence of explicit per-armorclass value")
	    .Add();
	Declared<float>("explosionSpeed")
	    .description("How fast does the shockwave propagate? Note that units cannot actually dodge the shockwave (they "
	                 "are tagged immediately and just damaged after a delay)")
	    .Add();
	// Fills a flag of the definition itself and leaves the area tags alone: a weapon with
	// impactOnly set still loads its damageAreaOfEffect and craterAreaOfEffect values.
	Loaded<bool>(
	    "impactOnly", [](WeaponDef & d) -> auto& { return d.impactOnly; })
	    .defaultValue(false)
	    .description("Does the projectile only damage a single thing it hits? Mostly equivalent to having 0 AoE "
	                 "without the issues with 0. Also removes cratering.")
	    .Add();
	Loaded<bool>(
	    "noSelfDamage", [](WeaponDef & d) -> auto& { return d.noSelfDamage; })
	    .defaultValue(false)
	    .description("Is the unit unable to damage itself with the weapon?")
	    .Add();
	Loaded<bool>(
	    "noExplode", [](WeaponDef & d) -> auto& { return d.noExplode; })
	    .defaultValue(false)
	    .description("The projectile will not be removed when exploding and instead continue on. It will keep "
	                 "exploding every sim frame while inside a collision volume, massively multiplying nominal damage.")
	    .Add();
	// Authors write `burnblow` in Lua, whereas the code reads selfExplode. Searching the game's
	// definitions for the member's name will not find the weapons that use it.
	Loaded<bool>(
	    "selfExplode", [](WeaponDef & d) -> auto& { return d.selfExplode; })
	    .externalName("burnblow")
	    .defaultValue(false)
	    .description("For LaserCannon, expire when reaching the target (at max range otherwise). For Cannon, explode "
	                 "when reaching the target (keep falling otherwise). For Missile/Starburst/TorpedoLauncher, "
	                 "explode when running out of fuel (fall down otherwise).")
	    .Add();
	// Authors give a diameter and the member holds a radius: 128 in Lua is stored as 64. The
	// fallback key `areaOfEffect` is shared with craterAreaOfEffect, so setting that one key sizes
	// both damage and crater. The second argument of scaleValue is the factor as text; it is not
	// derived from the number, so both have to be changed together.
	Loaded<float>(
	    "damageAreaOfEffect", [](WeaponDef & d) -> auto& { return d.damages.damageAreaOfEffect; })
	    .fallbackName("areaOfEffect")
	    .defaultValue(8.0f)
	    .scaleValue(0.5f, "0.5f")
	    .description("The diameter (not radius!) for damage. Cratering controlled separately. Also the collision "
	                 "radius for projectile-based interceptors.")
	    .Add();
	// Limited from above only. A value of 1.5 is cut to 1, while a negative one passes, which the
	// formula allows. Adding a minimum of 0 would take the core-centric explosions away.
	Loaded<float>(
	    "edgeEffectiveness", [](WeaponDef & d) -> auto& { return d.damages.edgeEffectiveness; })
	    .defaultValue(0.0f)
	    .maximumValue(1.0f)
	    .description("Exponent for a magic formula describing splash damage falloff. The damage always drops down to "
	                 "0, this tag just controls how large the 'core' is. Can be negative for a very core-centric "
	                 "explosion. 0 is linear falloff with radius. 1 is no falloff.")
	    .Add();
	Loaded<float>(
	    "collisionSize", [](WeaponDef & d) -> auto& { return d.collisionSize; })
	    .defaultValue(0.05f)
	    .description(
	        "Width for hitscan interceptors. Supposed to be collision radius for others but it's broken at the moment")
	    .Add();
	// Speed is given per second and stored per simulation frame: with a GAME_SPEED of 30, for
	// example, 300 elmo/s becomes 10 elmos per frame. Code that reads the member must not scale it
	// again. The declared minimum lies above the default of 0, which keeps a standstill projectile
	// outside the allowed range.
	Loaded<float>(
	    "projectilespeed", [](WeaponDef & d) -> auto& { return d.projectilespeed; })
	    .externalName("weaponVelocity")
	    .fallbackName("maxVelocity")
	    .defaultValue(0.0f)
	    .minimumValue(0.01f)
	    .scaleValue(INV_GAME_SPEED, "INV_GAME_SPEED")
	    .description("Maximum speed in elmo/s (won't accelerate further on its own)")
	    .Add();
	// Carries the same scale and minimum as projectilespeed, so the two members are in the same
	// unit and can be compared directly. Changing the scale of one without the other would break
	// that.
	Loaded<float>(
	    "startvelocity", [](WeaponDef & d) -> auto& { return d.startvelocity; })
	    .defaultValue(0.0f)
	    .minimumValue(0.01f)
	    .scaleValue(INV_GAME_SPEED, "INV_GAME_SPEED")
	    .description("Initial projectile speed in elmo/s")
	    .Add();
	// Acceleration has time squared in its unit, so the frame factor is applied twice. With 30
	// frames a second, 900 elmo/s^2 becomes 900 / 30 / 30 = 1 elmo per frame, gained each frame.
	// With a single factor the projectile would gain speed 30 times too fast.
	Loaded<float>(
	    "weaponacceleration", [](WeaponDef & d) -> auto& { return d.weaponacceleration; })
	    .fallbackName("acceleration")
	    .defaultValue(0.0f)
	    .scaleValue(INV_GAME_SPEED * INV_GAME_SPEED, "INV_GAME_SPEED * INV_GAME_SPEED")
	    .description("Acceleration in elmo/s^2")
	    .Add();
	// No scale is declared, so this initializer stores seconds, unlike stockpileTime, which is
	// stored in frames. As a worked case of the overlap, a burst of 10 at a burstRate of 0.1 lasts
	// about 1 second, so a reloadTime of 0.5 is over before the burst is and the weapon never
	// pauses.
	Loaded<float>(
	    "reload", [](WeaponDef & d) -> auto& { return d.reload; })
	    .externalName("reloadTime")
	    .defaultValue(1.0f)
	    .description(
	        "Reload time between bursts, in seconds. Note that reloadTime starts to count down from the first round "
	        "fired, not the last, so if (reloadTime < burst * burstRate) the weapon will fire continuously.")
	    .Add();
	Declared<float>("salvoWindup").externalName("windup").description("Delay between firing and the first shot").Add();
	// Stored in seconds too, so it can be set against reload without conversion. The member speaks
	// of a salvo where the Lua keys `burstRate` and `burst` speak of a burst; both words mean the
	// same thing here.
	Loaded<float>(
	    "salvodelay", [](WeaponDef & d) -> auto& { return d.salvodelay; })
	    .externalName("burstRate")
	    .defaultValue(0.1f)
	    .description("Delay between shots within a burst, in seconds")
	    .Add();
	// Counts shots in time, while projectilespershot counts projectiles within one shot, so the
	// two multiply: a burst of 3 with 4 projectiles puts out 12 projectiles per reload. No minimum
	// is declared, so a 0 or a negative number from Lua reaches the member unchanged.
	Loaded<int>(
	    "salvosize", [](WeaponDef & d) -> auto& { return d.salvosize; })
	    .externalName("burst")
	    .defaultValue(1)
	    .description(
	        "Shots per burst. Cannot be used by #BeamLaser unless `beamburst` is used which comes with caveats.")
	    .Add();
	Loaded<int>(
	    "projectilespershot", [](WeaponDef & d) -> auto& { return d.projectilespershot; })
	    .externalName("projectiles")
	    .defaultValue(1)
	    .description("Projectiles per shot. Best used in conjunction with `sprayAngle` or changing the firing piece in "
	                 "script using ShotX as otherwise they'll all be clumped up in one blob.")
	    .Add();
	Loaded<bool>(
	    "waterBounce", [](WeaponDef & d) -> auto& { return d.waterBounce; })
	    .defaultValue(false)
	    .description("Bounces when hitting the water surface?")
	    .Add();
	Loaded<bool>(
	    "groundBounce", [](WeaponDef & d) -> auto& { return d.groundBounce; })
	    .defaultValue(false)
	    .description("Bounces when hitting terrain?")
	    .Add();
	// Both bounce multipliers default to 1, which keeps the whole speed on that axis. A
	// bounceRebound of 0.5 halves the vertical speed at every bounce: 8 becomes 4, then 2.
	Loaded<float>(
	    "bounceSlip", [](WeaponDef & d) -> auto& { return d.bounceSlip; })
	    .defaultValue(1.0f)
	    .description("Horizontal velocity multiplier on bounce")
	    .Add();
	Loaded<float>(
	    "bounceRebound", [](WeaponDef & d) -> auto& { return d.bounceRebound; })
	    .defaultValue(1.0f)
	    .description("Vertical velocity multiplier on bounce")
	    .Add();
	// The default is negative and no minimum is declared, so -1 reaches the member as it is and
	// stays distinct from 0. Clamping this tag at 0 would erase the difference between a weapon
	// that leaves the key out and one that asks for no bounces.
	Loaded<int>(
	    "numBounce", [](WeaponDef & d) -> auto& { return d.numBounce; })
	    .defaultValue(-1)
	    .description("How many bounces can the weapon do? Explodes on impact when cannot bounce anymore")
	    .Add();
	// This key does double duty: craterMult falls back to it. Raising the knockback of a weapon
	// that sets no craterMult therefore deepens its craters as well.
	Loaded<float>(
	    "impulseFactor", [](WeaponDef & d) -> auto& { return d.damages.impulseFactor; })
	    .defaultValue(1.0f)
	    .description("A multiplier to base impulse (knockback). For most weapons, base impulse is equal to applied "
	                 "damage. For #Melee weapons the base impulse is the hitting unit's mass.")
	    .Add();
	// Added on top of the multiplied impulse, so it still pushes when impulseFactor is 0. The
	// default of 0 leaves the impulse as it was.
	Loaded<float>(
	    "impulseBoost", [](WeaponDef & d) -> auto& { return d.damages.impulseBoost; })
	    .defaultValue(0.0f)
	    .description("A flat bonus to impulse.")
	    .Add();
	// The fallback is the Lua key `impulseFactor`, not the member already filled from it, so the
	// result does not depend on which of the two initializers runs first. To change knockback
	// without changing craters, a weapon has to set both keys.
	Loaded<float>(
	    "craterMult", [](WeaponDef & d) -> auto& { return d.damages.craterMult; })
	    .fallbackName("impulseFactor")
	    .defaultValue(1.0f)
	    .description("A multiplier to cratering strength. Applies after all other modifiers.")
	    .Add();
	Loaded<float>(
	    "craterBoost", [](WeaponDef & d) -> auto& { return d.damages.craterBoost; })
	    .defaultValue(0.0f)
	    .description("A flat modifier to cratering strength, applies second-last (after reduction due to altitude).")
	    .Add();
	// Halved from diameter to radius just like damageAreaOfEffect and with the same fallback key,
	// but kept in a member of its own. A weapon with `areaOfEffect = 100` and `craterAreaOfEffect
	// = 20` ends with a damage radius of 50 and a crater radius of 10.
	Loaded<float>(
	    "craterAreaOfEffect", [](WeaponDef & d) -> auto& { return d.damages.craterAreaOfEffect; })
	    .fallbackName("areaOfEffect")
	    .defaultValue(8.0f)
	    .scaleValue(0.5f, "0.5f")
	    .description("Diameter of terrain deformation. Damage to units controlled separately. Keep in mind about the "
	                 "inner half of this is the hole, and the outer half is the raised (!) rim")
	    .Add();
	// Its key is also the fallback of fireSubmersed, so one `waterweapon = true` turns on both
	// travel and firing under water. A weapon that may travel there but not fire from there needs
	// `fireSubmersed = false` written out.
	Loaded<bool>(
	    "waterweapon", [](WeaponDef & d) -> auto& { return d.waterweapon; })
	    .defaultValue(false)
	    .description("Can the projectile travel underwater? Ability to fire underwater controlled separately via "
	                 "`fireSubmersed`")
	    .Add();
	Loaded<bool>(
	    "submissile", [](WeaponDef & d) -> auto& { return d.submissile; })
	    .defaultValue(false)
	    .description(
	        "Torpedo only. Lets torpedoes exit the water and be a missile. Lets underwater launchers shoot "
	        "out-of-water targets (out-of-water launchers still cannot - use Missile instead of Torpedo for that).")
	    .Add();
	// Defaults to false only when `waterweapon` is absent as well. The reverse is not linked:
	// setting this key alone leaves the waterweapon member false.
	Loaded<bool>(
	    "fireSubmersed", [](WeaponDef & d) -> auto& { return d.fireSubmersed; })
	    .fallbackName("waterweapon")
	    .defaultValue(false)
	    .description("Can the weapon fire underwater? Requires `waterweapon`.")
	    .Add();
	// The Lua key is `commandfire`. The member's name manualfire does not appear in this tag as a
	// second accepted key, since no fallback is declared.
	Loaded<bool>(
	    "manualfire", [](WeaponDef & d) -> auto& { return d.manualfire; })
	    .externalName("commandfire")
	    .defaultValue(false)
	    .description("Does the weapon respond to the manual fire command instead of regular attack?")
	    .Add();
	Loaded<float>(
	    "range", [](WeaponDef & d) -> auto& { return d.range; })
	    .defaultValue(10.0f)
	    .description("Maximum targeting range. Ballistic weapons can resolve lower due to physics. Some weapons can "
	                 "also fly past that range if they miss.")
	    .Add();
	// A factor of 0.2 makes a height difference of 100 elmos count as 20 in the range test, so
	// targets high above stay reachable for longer. At 1 the height counts in full.
	Loaded<float>(
	    "heightmod", [](WeaponDef & d) -> auto& { return d.heightmod; })
	    .defaultValue(0.2f)
	    .description(
	        "Multiplies height difference to target, for targeting purposes. When lower than 1, the targeting volume "
	        "becomes elongated vertically and the unit can target further high than normal (useful to make terrain and "
	        "aircraft less punishing). At 0, the height difference component becomes completely ignored.")
	    .Add();
	// Clamped to the span in which the value has a meaning: 0 aims at the centre and the two ends
	// at the edges of the volume. An input of 3 becomes 1, so the aim point cannot leave the
	// volume through this tag.
	Loaded<float>(
	    "targetBorder", [](WeaponDef & d) -> auto& { return d.targetBorder; })
	    .defaultValue(0.0f)
	    .minimumValue(-1.0f)
	    .maximumValue(1.0f)
	    .description("1/-1 will target the close/far edge of the colvol (instead of center). Matters for huge colvols "
	                 "and/or small ranges")
	    .Add();
	// The fallback accepts the spelling with a double t. The value is a ratio of height to range:
	// with a range of 500, a value of 2 gives a height of 1000. Zero is both the default and the
	// switch that turns the cylinder off, so the minimum of 0 also keeps negative ratios out.
	Loaded<float>(
	    "cylinderTargeting", [](WeaponDef & d) -> auto& { return d.cylinderTargeting; })
	    .fallbackName("cylinderTargetting")
	    .defaultValue(0.0f)
	    .minimumValue(0.0f)
	    .maximumValue(128.0f)
	    .description("Makes targeting happen in a cylinder. The height is range times this value. Zero means use the "
	                 "usual range (spherical or ballistic)")
	    .Add();
	Loaded<bool>(
	    "turret", [](WeaponDef & d) -> auto& { return d.turret; })
	    .defaultValue(false)
	    .description("Does the unit aim within an arc (up-to and including full 360° turret traverse) or always aim "
	                 "along the owner's heading?")
	    .Add();
	Loaded<bool>(
	    "fixedLauncher", [](WeaponDef & d) -> auto& { return d.fixedLauncher; })
	    .defaultValue(false)
	    .description("Missile/Torpedo/Starburst only. The projectile will start aimed at the direction of the aiming "
	                 "piece, which is not necessarily towards the target")
	    .Add();
	// The Lua key is `tolerance`, in units of which 65536 make a full turn, and the member holds
	// radians. The number 3000 is 3000 * 360 / 65536, about 16.5 degrees or 0.288 rad. No
	// tagFunction is used, so this is a true angle and not a sine as in accuracy.
	Loaded<float>(
	    "maxAngle", [](WeaponDef & d) -> auto& { return d.maxAngle; })
	    .externalName("tolerance")
	    .defaultValue(3000.0f)
	    .scaleValue(TaAngToRad, "TAANG2RAD")
	    .description("For `turret = false` only. Firing cone width, in the 16-bit legacy angular unit.")
	    .Add();
	// In degrees, 3640 units come to 3640 * 360 / 65536, almost exactly 20. The scale belongs to
	// the metadata; as the tag is Declared, the constructor has to see to the conversion when it
	// reads `firetolerance`.
	Declared<float>("maxFireAngle")
	    .externalName("firetolerance")
	    .defaultValue(3640.0f)
	    .scaleValue(TaAngToRad, "TAANG2RAD")
	    .description("Angle above which reaim (script `AimWeapon`) is forced outside the usual time-based reaim. In "
	                 "the legacy 16-bit angular units.")
	    .Add();
	// An int with three meanings and not a flag, so it must not be tested as true or false: 2, the
	// default, is not the same as 1. No limits are declared, so other numbers are passed on as
	// well.
	Loaded<int>(
	    "highTrajectory", [](WeaponDef & d) -> auto& { return d.highTrajectory; })
	    .defaultValue(2)
	    .description(
	        "0: low trajectory, 1: high trajectory, 2: the unit will have a state toggle for the player to pick")
	    .Add();
	Loaded<float>(
	    "trajectoryHeight", [](WeaponDef & d) -> auto& { return d.trajectoryHeight; })
	    .defaultValue(0.0f)
	    .description("Missile/Torpedo only. Causes the missile to fly in an arc. The value is the fraction of target "
	                 "distance as extra arc height (e.g. at 1.0 the arc is as tall as it is long).")
	    .Add();
	Loaded<bool>(
	    "tracks", [](WeaponDef & d) -> auto& { return d.tracks; })
	    .defaultValue(false)
	    .description("Missile/Torpedo/Starburst only. Does the projectile track its target (i.e. homing)? Requires a "
	                 "positive `turnRate`.")
	    .Add();
	// Two conversions in one factor, from angular units to radians and from seconds to frames.
	// With 30 frames a second, 32768 units per second is half a turn per second, PI / 30 or about
	// 0.105 rad per frame. turnrate uses the same factor, so the two members can be added or
	// compared.
	Loaded<float>(
	    "wobble", [](WeaponDef & d) -> auto& { return d.wobble; })
	    .defaultValue(0.0f)
	    .scaleValue(TaAngToRad * INV_GAME_SPEED, "TAANG2RAD * INV_GAME_SPEED")
	    .description("Missile only. Missiles will turn towards random directions (new direction rolled every 16 sim "
	                 "frames). In legacy angular units per second.")
	    .Add();
	// Divides by the frame rate like INV_GAME_SPEED does, but without the angle factor, because
	// the input is a length in elmos. The 1.0f keeps the division in floating point whatever the
	// type of GAME_SPEED; an integer division would give 0.
	Loaded<float>(
	    "dance", [](WeaponDef & d) -> auto& { return d.dance; })
	    .defaultValue(0.0f)
	    .scaleValue(1.0f / GAME_SPEED, "1.0f / GAME_SPEED")
	    .description("Missile only. Missiles will randomly shift up to this many elmos, perpendicular to their "
	                 "movement direction. Movement period is hardcoded to 8 sim frames")
	    .Add();
	Loaded<bool>(
	    "gravityAffected", [](WeaponDef & d) -> auto& { return d.gravityAffected; })
	    .defaultValue(false)
	    .description(
	        "#DGun weapon type only. Is the dgun projectile affected by gravity? Aiming won't take this into account.")
	    .Add();
	// Zero is a marker here and not a strength, so a weapon cannot ask for exactly no gravity
	// through this tag.
	Loaded<float>(
	    "myGravity", [](WeaponDef & d) -> auto& { return d.myGravity; })
	    .defaultValue(0.0f)
	    .description("Overrides the map gravity for ballistic weapons and missiles. Missiles only affected once "
	                 "flightTime expired. The default of 0.0 disables the tag in favour of map gravity.")
	    .Add();
	Loaded<bool>(
	    "canAttackGround", [](WeaponDef & d) -> auto& { return d.canAttackGround; })
	    .defaultValue(true)
	    .description(
	        "Can the unit target ground? Only units otherwise. Note, features are not directly targetable either way.")
	    .Add();
	// Written as `weaponTimer` in Lua. Unlike flighttime, this tag has no scale, so the
	// initializer stores seconds; reading the member as frames would cut the ascent to a fraction
	// of a second.
	Loaded<float>(
	    "uptime", [](WeaponDef & d) -> auto& { return d.uptime; })
	    .externalName("weaponTimer")
	    .defaultValue(0.0f)
	    .description("StarburstLauncher only. Seconds of vertical ascent")
	    .Add();
	// A time in seconds whose scale leads to frames, for example 5 s * 30 = 150. It is Declared,
	// so that product is not stored by an initializer from this unit and the constructor has to
	// produce it.
	Declared<float>("flighttime")
	    .defaultValue(0.0f)
	    .scaleValue(GAME_SPEED, "GAME_SPEED")
	    .description("Lifetime of the projectile, in seconds. Missile/Torpedo/Starburst projectiles 'lose fuel' and "
	                 "fall down; Cannons explode; others fade away")
	    .Add();
	// The input is angular units per second and the member holds radians per frame. A full turn
	// per second, 65536 units, becomes 2 * PI / 30, about 0.209 rad per frame, at 30 frames a
	// second. With the default of 0 a tracking projectile has no ability to turn, so `tracks`
	// alone does nothing visible.
	Loaded<float>(
	    "turnrate", [](WeaponDef & d) -> auto& { return d.turnrate; })
	    .defaultValue(0.0f)
	    .scaleValue(TaAngToRad * INV_GAME_SPEED, "TAANG2RAD * INV_GAME_SPEED")
	    .description("For projectiles with `tracks`, in COB angular units (65536 is tau) per second. Also the turn "
	                 "rate for Starburst when they stop ascending and turn towards target (regardless of homing).")
	    .Add();
	// The default of -1 is a marker that asks for a derived value, which is why no minimum of 0 is
	// declared: it would turn the marker into a real factor of zero.
	Loaded<float>(
	    "heightBoostFactor", [](WeaponDef & d) -> auto& { return d.heightBoostFactor; })
	    .defaultValue(-1.0f)
	    .description("#Cannon weapon type only. Controls the ballistic range gain/loss for height difference; larger "
	                 "means higher effect of range difference. -1 is derived some magic formula. Hard to tell how this "
	                 "stacks with `heightMod`.")
	    .Add();
	Loaded<float>(
	    "proximityPriority", [](WeaponDef & d) -> auto& { return d.proximityPriority; })
	    .defaultValue(1.0f)
	    .description("Importance of distance when picking targets. Higher means closer units are preferred more; "
	                 "negative values make weapons prefer distant targets.")
	    .Add();
	Loaded<bool>(
	    "allowNonBlockingAim", [](WeaponDef & d) -> auto& { return d.allowNonBlockingAim; })
	    .defaultValue(false)
	    .description("When false, the weapon is blocked from firing until AimWeapon() returns.")
	    .Add();
	// The member receives the sine of the input, so it cannot be compared with the number in the
	// weapon's Lua table, nor with the angle kept in maxAngle. Zero maps to zero, so the default
	// means no spread.
	Loaded<float>(
	    "accuracy", [](WeaponDef & d) -> auto& { return d.accuracy; })
	    .defaultValue(0.0f)
	    .tagFunction(tagFnc_AccuracyToSin, tagFncStr_AccuracyToSin)
	    .description("How INaccurate are entire bursts? Larger is worse, 0 is perfect accuracy. This is an angle, so "
	                 "long range shots are always less likely to hit than close range given same target and "
	                 "inaccuracy. Can improve with unit XP.")
	    .Add();
	Loaded<float>(
	    "sprayAngle", [](WeaponDef & d) -> auto& { return d.sprayAngle; })
	    .defaultValue(0.0f)
	    .tagFunction(tagFnc_AccuracyToSin, tagFncStr_AccuracyToSin)
	    .description("How inaccurate are individual projectiles in a burst?")
	    .Add();
	// Falls back to the raw Lua key `accuracy`, so the sine is taken once, from the original
	// number, and not a second time from the converted member. A weapon that sets accuracy alone
	// is equally inaccurate at rest and on the move.
	Loaded<float>(
	    "movingAccuracy", [](WeaponDef & d) -> auto& { return d.movingAccuracy; })
	    .fallbackName("accuracy")
	    .defaultValue(0.0f)
	    .tagFunction(tagFnc_AccuracyToSin, tagFncStr_AccuracyToSin)
	    .description("Same as `accuracy` but applies when the unit is moving.")
	    .Add();
	Loaded<float>(
	    "targetMoveError", [](WeaponDef & d) -> auto& { return d.targetMoveError; })
	    .defaultValue(0.0f)
	    .description(
	        "Fraction of target speed per second added as a random error. E.g. if target moves at 50 elmo/s and "
	        "targetMoveError is 0.5 then a random vector of length up to 25 will be added to the target position")
	    .Add();
	// A negative limit means no limit, so code that uses the member has to test the sign before
	// comparing distances. A limit of 0 is a real one and forbids leading altogether.
	Loaded<float>(
	    "leadLimit", [](WeaponDef & d) -> auto& { return d.leadLimit; })
	    .defaultValue(-1.0f)
	    .description("Maximum distance in elmos the unit will lead a moving target. Less than zero is unlimited.")
	    .Add();
	// Has an effect only next to a limit that is not negative. With a leadLimit of 200, a
	// leadBonus of 100 and an XP of 0.5, the limit becomes 200 + 100 * 0.5 = 250 elmos.
	Loaded<float>(
	    "leadBonus", [](WeaponDef & d) -> auto& { return d.leadBonus; })
	    .defaultValue(0.0f)
	    .description(
	        "If `leadLimit` is not unlimited, add this value multiplied by raw unit XP (not limXP) to the limit.")
	    .Add();
	// Treated as a share between 0 and 1 by its description, but no minimum or maximum is
	// declared, so a number outside that span reaches the member.
	Loaded<float>(
	    "predictBoost", [](WeaponDef & d) -> auto& { return d.predictBoost; })
	    .defaultValue(0.0f)
	    .description("How well the unit leads its targets. Between 0 and 1. At pb=0 it will over- or under-estimate "
	                 "target speed by between 0-2x its actual value. At pb=1 it will estimate speed perfectly. Keep in "
	                 "mind `leadLimit` can still make it undershoot.")
	    .Add();
	Declared<float>("ownerExpAccWeight")
	    .description("How much does accuracy (but not sprayAngle!) improve with unit limXP? Multiplier for limXP which "
	                 "is then subtracted as a fraction (for example at limXP=0.4 and ownerExpAccWeight=2, the weapon "
	                 "only has 1-(0.4*2) = 20% of original inaccuracy.")
	    .Add();
	Loaded<float>(
	    "minIntensity", [](WeaponDef & d) -> auto& { return d.minIntensity; })
	    .defaultValue(0.0f)
	    .description("BeamLaser only. The minimum percentage the weapon's damage can fall-off to over its range. "
	                 "Setting to 1.0 will disable fall off entirely. Unrelated to the visual-only `intensity`. Largely "
	                 "a duplicate of `dynDamageExp`.")
	    .Add();
	// Measured in seconds of flight: at a speed of 600 elmo/s the default of 0.05 gives a bolt 30
	// elmos long. A faster projectile therefore looks longer with no change to this key.
	Loaded<float>(
	    "duration", [](WeaponDef & d) -> auto& { return d.duration; })
	    .defaultValue(0.05f)
	    .description("#LaserCannon only. The visual-only length of the projectile as a fraction of the per-second "
	                 "projectile speed.")
	    .Add();
	Loaded<float>(
	    "beamtime", [](WeaponDef & d) -> auto& { return d.beamtime; })
	    .defaultValue(1.0f)
	    .description(
	        "#BeamLaser only. The laser maintains it beam for this many seconds, spreading its damage over that time.")
	    .Add();
	// Interacts with two other tags: salvosize becomes usable for a beam, and the beamtime given
	// in Lua is overridden by one frame. The beamtime initializer itself still stores the Lua
	// value, so the override has to come after it.
	Loaded<bool>(
	    "beamburst", [](WeaponDef & d) -> auto& { return d.beamburst; })
	    .defaultValue(false)
	    .description(
	        "#BeamLaser only. Lets a laser use burst mechanics, but sets `beamtime` to the duration of 1 sim frame.")
	    .Add();
	// Counted in frames and stored without a scale, while beamtime beside it is in seconds. The
	// Lua key is `beamTTL`.
	Loaded<int>(
	    "beamLaserTTL", [](WeaponDef & d) -> auto& { return d.beamLaserTTL; })
	    .externalName("beamTTL")
	    .defaultValue(0)
	    .description("BeamLaser and LightningCannon only. Linger time of the visual sprite, in sim frames.")
	    .Add();
	Loaded<bool>(
	    "sweepFire", [](WeaponDef & d) -> auto& { return d.sweepFire; })
	    .defaultValue(false)
	    .description("Makes BeamLasers continue firing while aiming for a new target, 'sweeping' across the terrain.")
	    .Add();
	Loaded<bool>(
	    "largeBeamLaser", [](WeaponDef & d) -> auto& { return d.largeBeamLaser; })
	    .defaultValue(false)
	    .description(
	        "BeamLaser only. Enables some extra fancy texturing (NOT size). Check other Beamlaser tags for 'large'.")
	    .Add();
	Loaded<float>(
	    "sizeGrowth", [](WeaponDef & d) -> auto& { return d.sizeGrowth; })
	    .defaultValue(0.5f)
	    .description("#Flamethrower only. Visual-only radius growth in elmos per sim frame.")
	    .Add();
	// Reported back to Lua under the name `duration`, so the single name carries two meanings
	// depending on the weapon type. It has no default in the metadata and no initializer, so the
	// duration tag above remains the one that writes a member.
	Declared<float>("flameGfxTime")
	    .description("#Flamethrower only. Multiplier of the total range for visuals purposes. For example at 1.2, the "
	                 "visual will extend 20% further than max range. Should be >= 1. Exposed back to WeaponDefs as "
	                 "`duration` (same as the unrelated #LaserCannon tag)")
	    .Add();
	Declared<float>("metalPerShot")
	    .description(
	        "Metal cost per shot. For stockpile weapons this is consumed over time, immediately on shot otherwise.")
	    .Add();
	Declared<float>("energyPerShot")
	    .description(
	        "Energy cost per shot. For stockpile weapons this is consumed over time, immediately on shot otherwise.")
	    .Add();
	// Authors give a percentage and the member holds a fraction: 70 becomes 0.7. There is a
	// minimum but no maximum, so 150 is stored as 1.5; code that compares it with a random number
	// from 0 to 1 then ignites at every hit.
	Loaded<float>(
	    "fireStarter", [](WeaponDef & d) -> auto& { return d.fireStarter; })
	    .defaultValue(0.0f)
	    .minimumValue(0.0f)
	    .scaleValue(0.01f, "0.01f")
	    .description("The percentage chance of the weapon setting fire to static map features on impact.")
	    .Add();
	Loaded<bool>(
	    "paralyzer", [](WeaponDef & d) -> auto& { return d.paralyzer; })
	    .defaultValue(false)
	    .description("Is the weapon a paralyzer? If true the weapon only stuns enemy units and does not cause damage "
	                 "in the form of lost hit-points.")
	    .Add();
	// Stored among the damage settings as paralyzeDamageTime, in whole seconds, since it is an int
	// without a scale. The flag `paralyzer` is a separate member, so a weapon that is no paralyzer
	// still carries the default of 10.
	Loaded<int>(
	    "paralyzeTime", [](WeaponDef & d) -> auto& { return d.damages.paralyzeDamageTime; })
	    .defaultValue(10)
	    .minimumValue(0)
	    .description("Determines the maximum length of time in seconds that the target will be paralyzed. The timer is "
	                 "restarted every time the target is hit by the weapon. Cannot be less than 0.")
	    .Add();
	Loaded<bool>(
	    "stockpile", [](WeaponDef & d) -> auto& { return d.stockpile; })
	    .defaultValue(false)
	    .description("Does each round of the weapon have to be built and stockpiled by the player? Will only correctly "
	                 "function for the first of each stockpiled weapons a unit has.")
	    .Add();
	// Seconds become frames, so 10 s at 30 frames a second is stored as 300. The minimum is 0 and
	// not a small positive number because 0 is a legal request for no progress. Code that divides
	// by this member must handle it.
	Loaded<float>(
	    "stockpileTime", [](WeaponDef & d) -> auto& { return d.stockpileTime; })
	    .fallbackName("reload")
	    .defaultValue(1.0f)
	    .minimumValue(0.0f)
	    .scaleValue(GAME_SPEED, "GAME_SPEED")
	    .description("The time in seconds taken to stockpile one round of the weapon. Set to 0 for it not to progress "
	                 "(useful for a Lua reimplementation).")
	    .Add();
	// Pairs with interceptor through a bitwise AND. A targetable of 2 meets an interceptor of 3
	// (bits 1 and 2) because 2 & 3 is 2, but not one of 4, because 2 & 4 is 0. The default of 0
	// shares no bit with anything, so a weapon cannot be intercepted unless its author asks for
	// it.
	Loaded<int>(
	    "targetable", [](WeaponDef & d) -> auto& { return d.targetable; })
	    .defaultValue(0)
	    .description(
	        "Bitmask representing the types of weapon that can intercept this weapon. Each digit of binary that is set "
	        "to one means that a weapon with the corresponding digit in its interceptor tag will intercept this "
	        "weapon. Instant-hitting weapons such as [#BeamLaser], [#LightningCannon] and [#Rifle] cannot be targeted.")
	    .Add();
	Loaded<int>(
	    "interceptor", [](WeaponDef & d) -> auto& { return d.interceptor; })
	    .defaultValue(0)
	    .description("Bitmask representing the types of weapons that this weapon can intercept. Each digit of binary "
	                 "that is set to one means that a weapon with the corresponding digit in its targetable tag will "
	                 "be intercepted by this weapon.")
	    .Add();
	// Unsigned like shieldInterceptType, the mask it is matched against, whereas the targetable
	// and interceptor pair is int. The metadata carries no default, so what an absent key means is
	// settled where the constructor reads it.
	Declared<unsigned>("interceptedByShieldType")
	    .description("Bitmask representing the types of shields that this weapon can intercept. Each digit of binary "
	                 "that is set to one means that a shield with the corresponding digit in its shieldInterceptType "
	                 "tag will be hit by this weapon.")
	    .Add();
	// Separate from range, which limits ordinary targets. With the default of 0, a weapon whose
	// interceptor mask is set but which has no `coverage` has no area to guard.
	Loaded<float>(
	    "coverageRange", [](WeaponDef & d) -> auto& { return d.coverageRange; })
	    .externalName("coverage")
	    .defaultValue(0.0f)
	    .description("The radius in elmos within which an interceptor weapon will fire on targetable weapons.")
	    .Add();
	Loaded<bool>(
	    "interceptSolo", [](WeaponDef & d) -> auto& { return d.interceptSolo; })
	    .defaultValue(true)
	    .description("If true no other interceptors may target the same projectile.")
	    .Add();
	// This and the next three tags describe one curve and fill members of the damage array.
	// dynDamageExp is the switch: at its default of 0 the curve is off, and the inversion, floor
	// and range settings are loaded but change nothing.
	Loaded<bool>(
	    "dynDamageInverted", [](WeaponDef & d) -> auto& { return d.damages.dynDamageInverted; })
	    .defaultValue(false)
	    .description("If true the damage curve is inverted i.e. the weapon does more damage at greater ranges as "
	                 "opposed to less.")
	    .Add();
	Loaded<float>(
	    "dynDamageExp", [](WeaponDef & d) -> auto& { return d.damages.dynDamageExp; })
	    .defaultValue(0.0f)
	    .description("Exponent of the range-dependent damage formula, the default of 0.0 disables dynamic damage, 1.0 "
	                 "means linear scaling, 2.0 quadratic and so on.")
	    .Add();
	Loaded<float>(
	    "dynDamageMin", [](WeaponDef & d) -> auto& { return d.damages.dynDamageMin; })
	    .defaultValue(0.0f)
	    .description("The minimum floor value that range-dependent damage can drop to.")
	    .Add();
	// Zero is a marker for the weapon's own range and not a distance. Other values stretch or
	// shorten the damage curve without altering how far the weapon reaches.
	Loaded<float>(
	    "dynDamageRange", [](WeaponDef & d) -> auto& { return d.damages.dynDamageRange; })
	    .defaultValue(0.0f)
	    .description("If set to non-zero values the weapon will use this value in the range-dependant damage formula "
	                 "instead of the actual range.")
	    .Add();
	// The shield tags accept two spellings. `shield = { repulser = true }` is the nested one given
	// by externalName, and `shieldRepulser = true` is the flat fallback. The flat name has to be
	// listed although it equals the tag's own, because externalName takes the tag's name out of
	// use as the main key.
	Loaded<bool>(
	    "shieldRepulser", [](WeaponDef & d) -> auto& { return d.shieldRepulser; })
	    .externalName("shield.repulser")
	    .fallbackName("shieldRepulser")
	    .defaultValue(false)
	    .description("Does the shield repulse (deflect) projectiles or absorb them?")
	    .Add();
	Loaded<bool>(
	    "smartShield", [](WeaponDef & d) -> auto& { return d.smartShield; })
	    .externalName("shield.smart")
	    .fallbackName("smartShield")
	    .defaultValue(false)
	    .description("Determines whether or not projectiles fired by allied units can pass through the shield (true) "
	                 "or are intercepted as enemy weapons are (false).")
	    .Add();
	Loaded<bool>(
	    "exteriorShield", [](WeaponDef & d) -> auto& { return d.exteriorShield; })
	    .externalName("shield.exterior")
	    .fallbackName("exteriorShield")
	    .defaultValue(false)
	    .description("Determines whether or not projectiles fired within the shield's radius can pass through the "
	                 "shield (true) or are intercepted (false).")
	    .Add();
	// Limits the speed that shieldForce can build up, so the two are tuned together. Both default
	// to 0, and a repulser shield therefore needs them set before it moves a projectile.
	Loaded<float>(
	    "shieldMaxSpeed", [](WeaponDef & d) -> auto& { return d.shieldMaxSpeed; })
	    .externalName("shield.maxSpeed")
	    .fallbackName("shieldMaxSpeed")
	    .defaultValue(0.0f)
	    .description("The maximum speed the repulsor will impart to deflected projectiles.")
	    .Add();
	Loaded<float>(
	    "shieldForce", [](WeaponDef & d) -> auto& { return d.shieldForce; })
	    .externalName("shield.force")
	    .fallbackName("shieldForce")
	    .defaultValue(0.0f)
	    .description("The force applied by the repulsor to the weapon - higher values will deflect weapons away at "
	                 "higher velocities.")
	    .Add();
	Loaded<float>(
	    "shieldRadius", [](WeaponDef & d) -> auto& { return d.shieldRadius; })
	    .externalName("shield.radius")
	    .fallbackName("shieldRadius")
	    .defaultValue(0.0f)
	    .description("The radius of the circular area the shield covers.")
	    .Add();
	// The ceiling for the shield's charge. shieldStartingPower has a tag of its own and no maximum
	// tied to this one, so the declaration does not stop a shield from starting above its ceiling.
	Loaded<float>(
	    "shieldPower", [](WeaponDef & d) -> auto& { return d.shieldPower; })
	    .externalName("shield.power")
	    .fallbackName("shieldPower")
	    .defaultValue(0.0f)
	    .description(
	        "Essentially the maximum allowed hit-points of the shield - reduced by the damage of a weapon upon impact.")
	    .Add();
	Loaded<float>(
	    "shieldStartingPower", [](WeaponDef & d) -> auto& { return d.shieldStartingPower; })
	    .externalName("shield.startingPower")
	    .fallbackName("shieldStartingPower")
	    .defaultValue(0.0f)
	    .description("How many hit-points the shield starts with - otherwise the shield must regenerate from 0 until "
	                 "it reaches maximum power.")
	    .Add();
	// Stays in hit-points per second, with no frame scale, so code that adds it each frame has to
	// divide by the frame rate first: 30 per second is 1 per frame at 30 frames a second.
	Loaded<float>(
	    "shieldPowerRegen", [](WeaponDef & d) -> auto& { return d.shieldPowerRegen; })
	    .externalName("shield.powerRegen")
	    .fallbackName("shieldPowerRegen")
	    .defaultValue(0.0f)
	    .description("How many hit-points the shield regenerates each second.")
	    .Add();
	// A price per hit-point and not per second. With a regeneration of 20 per second and a price
	// of 2, a recharging shield draws 40 energy each second.
	Declared<float>("shieldPowerRegenEnergy")
	    .externalName("shield.powerRegenEnergy")
	    .fallbackName("shieldPowerRegenEnergy")
	    .defaultValue(0.0f)
	    .description("How much energy resource is consumed to regenerate each hit-point.")
	    .Add();
	Declared<float>("shieldEnergyUse")
	    .externalName("shield.energyUse")
	    .fallbackName("shieldEnergyUse")
	    .defaultValue(0.0f)
	    .description("The amount of the energy resource consumed by the shield to absorb or repulse weapons, "
	                 "continually drained by a repulsor as long as the projectile is in range.")
	    .Add();
	Declared<float>("shieldRechargeDelay")
	    .externalName("rechargeDelay")
	    .fallbackName("shieldRechargeDelay")
	    .defaultValue(0.0f)
	    .scaleValue(GAME_SPEED, "GAME_SPEED")
	    .description("The delay in seconds before a shield begins to regenerate after it is hit.")
	    .Add();
	// The literal is 0u to match the tag's unsigned type. A mask of 5 has bits 1 and 4 set, so it
	// stops a weapon of type 4 but lets one of type 2 through. The default of 0 matches nothing: a
	// shield with power and radius but no mask stops no weapon.
	Loaded<unsigned>(
	    "shieldInterceptType", [](WeaponDef & d) -> auto& { return d.shieldInterceptType; })
	    .externalName("shield.interceptType")
	    .fallbackName("shieldInterceptType")
	    .defaultValue(0u)
	    .description(
	        "Bitmask representing the types of weapons that this shield can intercept. Each digit of binary that is "
	        "set to one means that a weapon with the corresponding digit in its interceptedByShieldType will be "
	        "intercepted by this shield (See [[Shield Interception Tag]] Use).")
	    .Add();
	Loaded<bool>(
	    "visibleShield", [](WeaponDef & d) -> auto& { return d.visibleShield; })
	    .externalName("shield.visible")
	    .fallbackName("visibleShield")
	    .defaultValue(false)
	    .description("Is the shield visible or not?")
	    .Add();
	Loaded<bool>(
	    "visibleShieldRepulse", [](WeaponDef & d) -> auto& { return d.visibleShieldRepulse; })
	    .externalName("shield.visibleRepulse")
	    .fallbackName("visibleShieldRepulse")
	    .defaultValue(false)
	    .description("Is the (hard-coded) repulse effect rendered or not?")
	    .Add();
	// Given in frames and kept in frames, so the same number lasts longer in real time when the
	// simulation runs slowly.
	Loaded<int>(
	    "visibleShieldHitFrames", [](WeaponDef & d) -> auto& { return d.visibleShieldHitFrames; })
	    .externalName("shield.visibleHitFrames")
	    .fallbackName("visibleShieldHitFrames")
	    .defaultValue(0)
	    .description("The number of frames a shield becomes visible for when hit.")
	    .Add();
	// Four components with the alpha last, as in shieldGoodColor. The two colours are the ends of
	// one blend: this one belongs to an empty shield, the other to a full one, and both default to
	// an alpha of 1.
	Loaded<float4>(
	    "shieldBadColor", [](WeaponDef & d) -> auto& { return d.shieldBadColor; })
	    .externalName("shield.badColor")
	    .fallbackName("shieldBadColor")
	    .defaultValue(float4(1.0f, 0.5f, 0.5f, 1.0f))
	    .description("The RGBA colour the shield transitions to as its hit-points are reduced towards 0.")
	    .Add();
	Loaded<float4>(
	    "shieldGoodColor", [](WeaponDef & d) -> auto& { return d.shieldGoodColor; })
	    .externalName("shield.goodColor")
	    .fallbackName("shieldGoodColor")
	    .defaultValue(float4(0.5f, 0.5f, 1.0f, 1.0f))
	    .description(
	        "The RGBA colour the shield transitions to as its hit-points are regenerated towards its maximum power.")
	    .Add();
	Loaded<float>(
	    "shieldAlpha", [](WeaponDef & d) -> auto& { return d.shieldAlpha; })
	    .externalName("shield.alpha")
	    .fallbackName("shieldAlpha")
	    .defaultValue(0.2f)
	    .description("The alpha transparency of the shield whilst it is visible.")
	    .Add();
	// Here the flat fallback is `shieldArmorType`, which is not the tag's own name, as it is for
	// the shield tags above. The member keeps the name as text, and turning it into an armor class
	// is a separate, later step.
	Loaded<std::string>(
	    "shieldArmorTypeName", [](WeaponDef & d) -> auto& { return d.shieldArmorTypeName; })
	    .externalName("shield.armorType")
	    .fallbackName("shieldArmorType")
	    .defaultValue("default")
	    .description("Specifies the armorclass of the shield; you can input either an armorclass name OR a unitdef "
	                 "name to share that unit's armorclass")
	    .Add();
	// An empty string stands for no model and so selects the sprite tags, among them stages, size
	// and textures1. Setting a name makes those settings irrelevant for the projectile.
	Loaded<std::string>(
	    "model", [](WeaponDef & d) -> auto& { return d.visuals.modelName; })
	    .defaultValue("")
	    .description("Name of a 3D model. Otherwise uses 2D sprites")
	    .Add();
	Declared<float>("size").description("Size of the 2D visual sprite, if the weapon has no 'model' set.").Add();
	Loaded<std::string>(
	    "scarGlowColorMap", [](WeaponDef & d) -> auto& { return d.visuals.scarGlowColorMap; })
	    .defaultValue("")
	    .description("A colormap (set of RGBA tuples) for the scar decal. Will smoothly fade between these colours "
	                 "over its lifetime.")
	    .Add();
	Declared<table>("scarIndices").description("A table of indices to the scar table in resources.lua").Add();
	Loaded<bool>(
	    "explosionScar", [](WeaponDef & d) -> auto& { return d.visuals.explosionScar; })
	    .defaultValue(true)
	    .description("Does the explosion leave a scar decal on the ground?")
	    .Add();
	// The default of -1 is no possible diameter, so it can be told apart from a size given by the
	// author. Code that reads the member has to test for it before using it as a length.
	Loaded<float>(
	    "scarDiameter", [](WeaponDef & d) -> auto& { return d.visuals.scarDiameter; })
	    .defaultValue(-1.0f)
	    .description("Diameter of the scar decal")
	    .Add();
	Loaded<float>(
	    "scarAlpha", [](WeaponDef & d) -> auto& { return d.visuals.scarAlpha; })
	    .defaultValue(0.0f)
	    .description("Initial opacity of the scar decal (0-1)")
	    .Add();
	Loaded<float>(
	    "scarGlow", [](WeaponDef & d) -> auto& { return d.visuals.scarGlow; })
	    .defaultValue(0.0f)
	    .description("Initial glow intensity of the scar decal (0-1)")
	    .Add();
	// In seconds, as is scarGlowTtl, although the smoke trail and shield hit times are in frames.
	// The scar and its glow run on separate times, so the glow can end long before the scar does.
	Loaded<float>(
	    "scarTtl", [](WeaponDef & d) -> auto& { return d.visuals.scarTtl; })
	    .defaultValue(0.0f)
	    .description("Duration of the scar decal, in seconds")
	    .Add();
	Loaded<float>(
	    "scarGlowTtl", [](WeaponDef & d) -> auto& { return d.visuals.scarGlowTtl; })
	    .defaultValue(0.0f)
	    .description("Duration of the glow of the scar, in seconds")
	    .Add();
	// A power of the cosine between two directions. At the default of 0 the power is 1 on any
	// slope, so nothing is removed. At an exponent of 2, a surface whose dot product is 0.5 keeps
	// 0.25 of the scar, and higher exponents confine it to surfaces that face the projection.
	Loaded<float>(
	    "scarDotElimination", [](WeaponDef & d) -> auto& { return d.visuals.scarDotElimination; })
	    .defaultValue(0.0f)
	    .description("Specifies the exponent of dot product of projection vector and current terrain normal vector, "
	                 "this is used to remove to remove scar projection from surfaces that usually should not receive "
	                 "the ground scar effect, the exponent controls the degree of elimination. The default 0.0 means "
	                 "there will be no elimination at all.")
	    .Add();
	// The zero vector cannot serve as a direction, which makes it usable as the marker for using
	// the ground's own normals. Code that normalises this member must test for it first, since its
	// length is 0.
	Loaded<float4>(
	    "scarProjVector", [](WeaponDef & d) -> auto& { return d.visuals.scarProjVector; })
	    .defaultValue(float4(0.0f, 0.0f, 0.0f, 0.0f))
	    .description("Forced direction of a ground scar projection (you can think of this technique as if the scar "
	                 "image was projected onto the ground from the cinema projector at certain world-space vector). If "
	                 "all zeroes, it will use ground normals. Realistically this should either be left at default, or "
	                 "set to {0, 1, 0} for orbital-type weapons")
	    .Add();
	// The neutral value is 0.5 and not 1, because the tint is doubled when applied: 0.5 * 2 = 1
	// leaves the scar as it is, and 0.25 halves its brightness. A default of 1 would brighten
	// every untinted scar.
	Loaded<float4>(
	    "scarColorTint", [](WeaponDef & d) -> auto& { return d.visuals.scarColorTint; })
	    .defaultValue(float4(0.5f, 0.5f, 0.5f, 0.5f))
	    .description("Color tint for explosion scar decal. Scaled so that 0.5 is no change, 1.0 is twice as bright.")
	    .Add();
	Loaded<bool>(
	    "alwaysVisible", [](WeaponDef & d) -> auto& { return d.visuals.alwaysVisible; })
	    .defaultValue(false)
	    .description("Is the projectile visible regardless of sight?")
	    .Add();
	// Uses the damage of the weapon unless told otherwise: `damage = { default = 200 }` without a
	// cameraShake gives 200. The minimum of 0 keeps a negative damage number from becoming a
	// negative shake. If both keys are missing, the default of 0 applies, not the 1.0 listed for
	// damage.default.
	Loaded<float>(
	    "cameraShake", [](WeaponDef & d) -> auto& { return d.cameraShake; })
	    .fallbackName("damage.default")
	    .defaultValue(0.0f)
	    .minimumValue(0.0f)
	    .description("Passed to the wupget:ShockFront callin as the first argument, intended for shaking the camera on "
	                 "particularly strong hits. Same scale as damage.")
	    .Add();
	// The four animParams tags share the fallback `animParams`, so one key animates the four
	// textures alike and a numbered key overrides a single one. Their defaults are written out
	// separately, so a new default has to be repeated in the four statements.
	Loaded<float3>(
	    "animParams1", [](WeaponDef & d) -> auto& { return d.visuals.animParams1; })
	    .fallbackName("animParams")
	    .defaultValue(float3(1.0f, 1.0f, 30.0f))
	    .description("Used to do flipbook style animation of texture1")
	    .Add();
	Loaded<float3>(
	    "animParams2", [](WeaponDef & d) -> auto& { return d.visuals.animParams2; })
	    .fallbackName("animParams")
	    .defaultValue(float3(1.0f, 1.0f, 30.0f))
	    .description("Used to do flipbook style animation of texture2")
	    .Add();
	Loaded<float3>(
	    "animParams3", [](WeaponDef & d) -> auto& { return d.visuals.animParams3; })
	    .fallbackName("animParams")
	    .defaultValue(float3(1.0f, 1.0f, 30.0f))
	    .description("Used to do flipbook style animation of texture3")
	    .Add();
	Loaded<float3>(
	    "animParams4", [](WeaponDef & d) -> auto& { return d.visuals.animParams4; })
	    .fallbackName("animParams")
	    .defaultValue(float3(1.0f, 1.0f, 30.0f))
	    .description("Used to do flipbook style animation of texture4")
	    .Add();
	Loaded<bool>(
	    "smokeTrail", [](WeaponDef & d) -> auto& { return d.visuals.smokeTrail; })
	    .defaultValue(false)
	    .description("MissileLauncher only. Does it leave a smoke trail ribbon?")
	    .Add();
	Loaded<bool>(
	    "smokeTrailCastShadow", [](WeaponDef & d) -> auto& { return d.visuals.smokeTrailCastShadow; })
	    .defaultValue(true)
	    .description("Does the smoke trail cast shadow?")
	    .Add();
	// A period and not a rate: a larger number means fewer vertices. With a smokeTime of 60
	// frames, a period of 1 allows about 60 trail segments at a time, while a period of 8 leaves 7
	// or 8.
	Loaded<int>(
	    "smokePeriod", [](WeaponDef & d) -> auto& { return d.visuals.smokePeriod; })
	    .defaultValue(1)
	    .description(
	        "Smoke trail update rate - the trail ribbon will make a new vertex this many sim frames. Use for high "
	        "turn-rate homing missiles to prevent jagged edges. Smaller is smoother but more performance-heavy.")
	    .Add();
	Loaded<int>(
	    "smokeTime", [](WeaponDef & d) -> auto& { return d.visuals.smokeTime; })
	    .defaultValue(60)
	    .description("Smoke trail linger duration, in sim frames")
	    .Add();
	Loaded<float>(
	    "smokeSize", [](WeaponDef & d) -> auto& { return d.visuals.smokeSize; })
	    .defaultValue(7.0f)
	    .description("Smoke trail size multiplier")
	    .Add();
	Loaded<float>(
	    "smokeColor", [](WeaponDef & d) -> auto& { return d.visuals.smokeColor; })
	    .defaultValue(0.65f)
	    .description("Smoke trail brightness multiplier")
	    .Add();
	Loaded<bool>(
	    "castShadow", [](WeaponDef & d) -> auto& { return d.visuals.castShadow; })
	    .defaultValue(true)
	    .description("Does the projectile itself cast shadow?")
	    .Add();
	// Works together with stages. With a decay of 0.1, the fourth sprite after the first is 0.4
	// smaller than it, so 0.6 of its size. A decay of 0.25 would bring that same sprite to
	// nothing.
	Loaded<float>(
	    "sizeDecay", [](WeaponDef & d) -> auto& { return d.visuals.sizeDecay; })
	    .defaultValue(0.0f)
	    .description("#Cannon only. See `stages`. Size reduction per stage, as a fraction of the first stage")
	    .Add();
	Loaded<float>(
	    "alphaDecay", [](WeaponDef & d) -> auto& { return d.visuals.alphaDecay; })
	    .defaultValue(1.0f)
	    .description(
	        "#Cannon only. See `stages`. Alpha reduction for the last stage (interpolated linearly for the others).")
	    .Add();
	Loaded<float>(
	    "separation", [](WeaponDef & d) -> auto& { return d.visuals.separation; })
	    .defaultValue(1.0f)
	    .description("#Cannon only. See `stages`. Multiplier for the default distance between stages")
	    .Add();
	// Links separation to sizeDecay: when later sprites shrink, a fixed distance would open gaps
	// between them. With a sizeDecay of 0 there is nothing to adjust for.
	Loaded<bool>(
	    "noGap", [](WeaponDef & d) -> auto& { return d.visuals.noGap; })
	    .defaultValue(true)
	    .description(
	        "#Cannon only. Makes `separation` adjust to take `sizeDecay` into account so `stages` stay adjacent.")
	    .Add();
	Loaded<int>(
	    "stages", [](WeaponDef & d) -> auto& { return d.visuals.stages; })
	    .defaultValue(5)
	    .description(
	        "#Cannon only. If `model` is not set then draw this many 2D sprites to simulate a sort of motion blur.")
	    .Add();
	Loaded<int>(
	    "lodDistance", [](WeaponDef & d) -> auto& { return d.visuals.lodDistance; })
	    .defaultValue(1000)
	    .description("LaserCannon only. Distance at which rendering is simplified, without the rounded ends")
	    .Add();
	Loaded<float>(
	    "thickness", [](WeaponDef & d) -> auto& { return d.visuals.thickness; })
	    .defaultValue(2.0f)
	    .description("LaserCannon, BeamLaser and Lightning only. How thicc is the laser?")
	    .Add();
	// A fraction of thickness and not a length: at the defaults the core is 0.25 * 2.0 = 0.5 elmos
	// wide. Widening the beam widens the core with it.
	Loaded<float>(
	    "coreThickness", [](WeaponDef & d) -> auto& { return d.visuals.coreThickness; })
	    .defaultValue(0.25f)
	    .description("BeamLaser and LaserCannon only. Thickness of the inner core as a fraction of full thickness "
	                 "(0-1). Just to get a secondary color via `rgbColor2`.")
	    .Add();
	Loaded<float>(
	    "laserFlareSize", [](WeaponDef & d) -> auto& { return d.visuals.laserFlareSize; })
	    .defaultValue(15.0f)
	    .description("BeamLaser only. Size of the flare visual effect at emit point, in elmos")
	    .Add();
	Loaded<float>(
	    "tileLength", [](WeaponDef & d) -> auto& { return d.visuals.tileLength; })
	    .defaultValue(200.0f)
	    .description("'Large' BeamLaser only. Length in elmos of a repeated texture tile for the beam. Regular "
	                 "BeamLaser just has a single stretched tile.")
	    .Add();
	Loaded<float>(
	    "scrollSpeed", [](WeaponDef & d) -> auto& { return d.visuals.scrollSpeed; })
	    .defaultValue(5.0f)
	    .description("'Large' BeamLaser only. Speed in elmo/s at which the tiled beam texture shifts.")
	    .Add();
	Loaded<float>(
	    "pulseSpeed", [](WeaponDef & d) -> auto& { return d.visuals.pulseSpeed; })
	    .defaultValue(1.0f)
	    .description("'Large' BeamLaser only. Frequency of beam pulsation (fade to zero alpha and back) in hertz")
	    .Add();
	// Multiplied in once per frame, so the fade is exponential. At 0.9, a beam keeps 0.9 * 0.9 =
	// 0.81 of its alpha after two frames; at the default of 1 it does not fade at all.
	Loaded<float>(
	    "beamDecay", [](WeaponDef & d) -> auto& { return d.visuals.beamDecay; })
	    .defaultValue(1.0f)
	    .description("BeamLaser only. Controls the fadeout (multiplier for alpha per sim frame)")
	    .Add();
	// The rate sets how many frames the fade takes: at the default of 0.5 the laser is gone in 2
	// frames, and at 0.2 in 5. The lower cap is not part of this tag, which declares no minimum,
	// so the initializer may store a smaller number.
	Loaded<float>(
	    "falloffRate", [](WeaponDef & d) -> auto& { return d.falloffRate; })
	    .defaultValue(0.5f)
	    .description(
	        "LaserCannon with `hardStop = false` only. How much, as a fraction, the laser fades per sim frame beyond "
	        "max range. Capped to be 0.2 or above (ie. will never take more than 5 sim frames to fade completely)")
	    .Add();
	Loaded<bool>(
	    "laserHardStop", [](WeaponDef & d) -> auto& { return d.laserHardStop; })
	    .externalName("hardstop")
	    .defaultValue(false)
	    .description("LaserCannon only. If true, lasers get 'eaten up' at max range. Otherwise they continue on and "
	                 "fade away according to `intensityFalloff` (but can't collide anymore).")
	    .Add();
	// The default here serves every weapon type alike. The different default for EmgCannon cannot
	// be expressed in this metadata, which knows nothing of the type, so it has to be applied
	// elsewhere. The member is called color, without the prefix of the key.
	Loaded<float3>(
	    "rgbColor", [](WeaponDef & d) -> auto& { return d.visuals.color; })
	    .defaultValue(float3(1.0f, 0.5f, 0.0f))
	    .description("Color of the sprite, when not using a model. #EmgCannon has a different default of 0.9/0.9/0.2.")
	    .Add();
	Loaded<float3>(
	    "rgbColor2", [](WeaponDef & d) -> auto& { return d.visuals.color2; })
	    .defaultValue(float3(1.0f, 1.0f, 1.0f))
	    .description("BeamLaser and LaserCannon only. The color of the inner core of the sprite, see `coreThickness`.")
	    .Add();
	Loaded<float>(
	    "intensity", [](WeaponDef & d) -> auto& { return d.intensity; })
	    .defaultValue(0.9f)
	    .description("Alpha transparency for non-model projectiles. Lower values are more opaque, but 0.0 will cause "
	                 "the projectile to disappear entirely.")
	    .Add();
	Loaded<std::string>(
	    "colormap", [](WeaponDef & d) -> auto& { return d.visuals.colormap; })
	    .defaultValue("")
	    .description("A series of RGBA tuples. If the projectile is a sprite then it will shift over these colours "
	                 "over its lifetime")
	    .Add();
	// Lua counts the textures from 1 and the array from 0, so `textures.1` goes to texNames[0],
	// and so on up to `textures.4` in texNames[3]. The fallbacks `texture1` to `texture4` follow
	// the same shift. Each index is written by hand in its accessor, so a copied statement must
	// have both numbers changed.
	Loaded<std::string>(
	    "textures1", [](WeaponDef & d) -> auto& { return d.visuals.texNames[0]; })
	    .externalName("textures.1")
	    .fallbackName("texture1")
	    .defaultValue("")
	    .description("When not using a model, sprite texture for AircraftBomb, Cannon, EMG, Flame; main beam texture "
	                 "for LaserCannon, BeamLaser, Lightning; flare texture for Missile, Starburst; dome for Shield. "
	                 "Note that DGun has a hardcoded texture.")
	    .Add();
	Loaded<std::string>(
	    "textures2", [](WeaponDef & d) -> auto& { return d.visuals.texNames[1]; })
	    .externalName("textures.2")
	    .fallbackName("texture2")
	    .defaultValue("")
	    .description("The end-of-beam texture for LaserCannon and BeamLaser (half of texture for each end); smoketrail "
	                 "for Missile and Starburst. Note that Torpedo has a hardcoded trail.")
	    .Add();
	Loaded<std::string>(
	    "textures3", [](WeaponDef & d) -> auto& { return d.visuals.texNames[2]; })
	    .externalName("textures.3")
	    .fallbackName("texture3")
	    .defaultValue("")
	    .description(
	        "Flare for non-'large' BeamLaser, or directional muzzle exhaust for 'large'; flame exhaust for Starburst.")
	    .Add();
	Loaded<std::string>(
	    "textures4", [](WeaponDef & d) -> auto& { return d.visuals.texNames[3]; })
	    .externalName("textures.4")
	    .fallbackName("texture4")
	    .defaultValue("")
	    .description("Flare for 'large' BeamLaser.")
	    .Add();
	// Expects the effect's name without a prefix, while explosionGenerator and
	// bounceExplosionGenerator below expect it with one. The same string therefore cannot be moved
	// from one key to another unchanged.
	Loaded<std::string>(
	    "cegTag", [](WeaponDef & d) -> auto& { return d.visuals.cegTag; })
	    .defaultValue("")
	    .description("The name, without prefixes, of a CEG to be emitted by the projectile each frame.")
	    .Add();
	Loaded<std::string>(
	    "explosionGenerator", [](WeaponDef & d) -> auto& { return d.visuals.explosionGenerator; })
	    .defaultValue("")
	    .description("The name, with prefix, of a CEG to be emitted on impact")
	    .Add();
	Loaded<std::string>(
	    "bounceExplosionGenerator", [](WeaponDef & d) -> auto& { return d.visuals.bounceExplosionGenerator; })
	    .defaultValue("")
	    .description("The name, with prefix, of a CEG to be emitted when bouncing")
	    .Add();
	// From here to the end the sound tags are Declared, so a sound name or volume does not reach a
	// member through an initializer. Their defaults are kept in the metadata.
	Declared<bool>("soundTrigger")
	    .description("Does the weapon produce the shooting sound only once for the whole burst? If false, for each "
	                 "shot in a burst.")
	    .Add();
	Declared<std::string>("soundStart")
	    .defaultValue("")
	    .description("The sound emitted when shooting the weapon.")
	    .Add();
	// Shares the fallback `soundHit` with soundHitWet, so one key covers impacts on land and in
	// water. Setting one of the specific keys as well changes that case and leaves the other on
	// the shared sound.
	Declared<std::string>("soundHitDry")
	    .fallbackName("soundHit")
	    .defaultValue("")
	    .description(
	        "The sound emitted when hitting outside water. Note that a #BeamLaser will play this once per sim frame.")
	    .Add();
	Declared<std::string>("soundHitWet")
	    .fallbackName("soundHit")
	    .defaultValue("")
	    .description(
	        "The sound emitted when hitting in water. Note that a #BeamLaser will play this once per sim frame.")
	    .Add();
	// The marker -1 asks for a volume worked out from the damage, and 0 stays available as real
	// silence. The two hit volumes use the same marker and share the fallback `soundHitVolume`.
	Declared<float>("soundStartVolume")
	    .defaultValue(-1.0f)
	    .description("Sound volume of the shot. -1 means autogenerated from damage.")
	    .Add();
	Declared<float>("soundHitDryVolume")
	    .fallbackName("soundHitVolume")
	    .defaultValue(-1.0f)
	    .description("Sound volume of the impact, outside water. -1 means autogenerate from damage.")
	    .Add();
	Declared<float>("soundHitWetVolume")
	    .fallbackName("soundHitVolume")
	    .defaultValue(-1.0f)
	    .description("Sound volume of the impact, inside water. -1 means autogenerate from damage.")
	    .Add();
}

// Runs the declarations once, before main; the comma operator discards the void result and yields
// true, as a variable needs a value to be initialised with. It has to remain the last definition,
// below WeaponDefs and the conversion text that the call uses. A second call would register each
// initializer again.
[[maybe_unused]] const bool weaponTagsDeclared = (DeclareWeaponTags(), true);
} // namespace
