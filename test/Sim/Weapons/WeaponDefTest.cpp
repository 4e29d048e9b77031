/*
 * Checks how a weapon definition is built from its Lua table: defaults, unit scales, clamps,
 * derived values and warnings. Most tests go through Build, which parses a text and constructs one
 * definition from its root table. SetUp first fills the shared armour types and sound list, since
 * damages are stored by armour index and sounds by position in that list. The later tests cover
 * copies and the loading of models.
 */
#include "Sim/Weapons/WeaponDef.h"

#include "Lua/LuaHostTestUtil.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "System/Log/LogCapture.h"
#include "streflop/streflop_math.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
// Equal to 2 pi / 65536, the radians in one step of a circle cut into 65536 parts.
constexpr float AngleUnit = 9.5873799e-05f;

/// Armor types "default", air, tanks; a fresh sound list; one weapon table per Build.
class WeaponDefTest : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		CPooledLuaTest::SetUp();
		// The types are numbered by sorted name after the default, not in the order written:
		// default 0, air 1, tanks 2. Expected damage lists and armour indices below depend on
		// that.
		LuaParser armor("return {ArmorDefs = {tanks = {'tank'}, air = {}}}", "", 0);
		ASSERT_TRUE(armor.Execute()) << armor.GetErrorLog();
		damageArrayHandler.Init(&armor);
		CommonDefHandler::InitStatic();
	}
	void TearDown() override
	{
		// The parser has to go before the base class tears down the Lua side it was made under.
		parser.reset();
		CPooledLuaTest::TearDown();
	}

	/// The weapon built from the Lua text of its table.
	std::unique_ptr<WeaponDef> Build(const std::string& table, const std::string& name = "gun")
	{
		// Kept in the fixture so that the Lua table outlives the call. The next Build replaces it,
		// while definitions built earlier stay with their callers.
		parser = std::make_unique<LuaParser>("return " + table, "", 0);
		// An ASSERT cannot be used in a function that returns a value, so bad Lua text is reported
		// here and the build goes on.
		EXPECT_TRUE(parser->Execute()) << parser->GetErrorLog();
		return std::make_unique<WeaponDef>(parser->GetRoot(), name, 0);
	}

	// A sound set only holds positions in the shared list; k counts from the first sound of the
	// set.
	static const GuiSoundSetData& Sound(const GuiSoundSet& set, unsigned k)
	{
		return CommonDefHandler::GetSoundSetData(set.firstIndex + k);
	}

	std::unique_ptr<LuaParser> parser;
};

void ExpectFloat4(const float4& v, float x, float y, float z, float w)
{
	EXPECT_FLOAT_EQ(v.x, x);
	EXPECT_FLOAT_EQ(v.y, y);
	EXPECT_FLOAT_EQ(v.z, z);
	EXPECT_FLOAT_EQ(v.w, w);
}
} // namespace

TEST_F(WeaponDefTest, EmptyTableGivesEveryDefault)
{
	const std::unique_ptr<WeaponDef> wd = Build("{}");
	EXPECT_EQ(wd->name, "gun");
	EXPECT_EQ(wd->type, "Cannon");
	EXPECT_EQ(wd->description, "Weapon");
	EXPECT_EQ(wd->projectileType, 8);
	EXPECT_EQ(wd->defInterceptType, 1);
	EXPECT_EQ(wd->interceptedByShieldType, 1u);
	EXPECT_FLOAT_EQ(wd->heightmod, 0.8f);
	EXPECT_FLOAT_EQ(wd->intensity, 0.2f);
	// One entry for each of the three armour types, all with the default damage of 1.
	EXPECT_EQ(wd->damages.damages, std::vector<float>(3, 1.0f));
	EXPECT_TRUE(wd->damages.fromDef);
	EXPECT_EQ(wd->damages.paralyzeDamageTime, 0);
	EXPECT_FLOAT_EQ(wd->size, 2.0025f);
	EXPECT_NEAR(wd->damages.explosionSpeed, 3.234f, 1e-3f);
	EXPECT_FLOAT_EQ(wd->damages.dynDamageRange, 10.0f) << "no dynamic range: the weapon's range";
	EXPECT_EQ(wd->collisionFlags, 16u);
	// This is the cosine of 20 degrees, so a larger value means a narrower cone.
	EXPECT_NEAR(wd->maxFireAngle, 0.9397f, 1e-4f);
	EXPECT_FALSE(wd->soundTrigger);
	EXPECT_TRUE(wd->onlyForward);
	EXPECT_FALSE(wd->noAutoTarget);
	EXPECT_FALSE(wd->isNulled);
	EXPECT_FALSE(wd->isShield);

	// tag defaults after their scales and clamps
	EXPECT_FLOAT_EQ(wd->damages.damageAreaOfEffect, 4.0f);
	EXPECT_FLOAT_EQ(wd->damages.craterAreaOfEffect, 4.0f);
	// Speeds left out end at a small positive value, not at zero.
	EXPECT_FLOAT_EQ(wd->projectilespeed, 0.01f);
	EXPECT_FLOAT_EQ(wd->startvelocity, 0.01f);
	// 3000 steps are about 0.288 radians, or 16.5 degrees.
	EXPECT_FLOAT_EQ(wd->maxAngle, 3000.0f * AngleUnit);
	EXPECT_FLOAT_EQ(wd->stockpileTime, 30.0f);
	EXPECT_EQ(wd->numBounce, -1);
	EXPECT_EQ(wd->highTrajectory, 2);
	EXPECT_EQ(wd->visuals.stages, 5);
	EXPECT_EQ(wd->visuals.lodDistance, 1000);
	EXPECT_TRUE(wd->visuals.explosionScar);
	EXPECT_FLOAT_EQ(wd->visuals.color.y, 0.5f);
	ExpectFloat4(wd->visuals.scarColorTint, 0.5f, 0.5f, 0.5f, 0.5f);
	ExpectFloat4(wd->shieldBadColor, 1.0f, 0.5f, 0.5f, 1.0f);
	EXPECT_EQ(wd->shieldArmorTypeName, "default");

	ASSERT_EQ(wd->fireSound.lastIndex, wd->fireSound.firstIndex);
	// The last index is inclusive: the fire sound has one entry, the hit sound two, for dry and
	// wet hits.
	ASSERT_EQ(wd->hitSound.lastIndex, wd->hitSound.firstIndex + 1);
	for (const GuiSoundSetData* s : {&Sound(wd->fireSound, 0), &Sound(wd->hitSound, 0), &Sound(wd->hitSound, 1)}) {
		EXPECT_EQ(s->name, "");
		EXPECT_FLOAT_EQ(s->volume, 1.0f) << "not the listed -1 of the volume tags";
	}
}

TEST_F(WeaponDefTest, DefaultConstructedHoldsOnlyTagDefaults)
{
	CLogCapture log;
	const WeaponDef wd;
	EXPECT_EQ(wd.type, "Cannon");
	EXPECT_FLOAT_EQ(wd.projectilespeed, 0.01f);
	// Build gives a cannon type 8, so 1 shows that the type was not worked out from the weapon's
	// name when there is no table.
	EXPECT_EQ(wd.projectileType, 1) << "nothing derived";
	EXPECT_TRUE(wd.damages.fromDef);
	EXPECT_TRUE(log.Texts().empty());
}

TEST_F(WeaponDefTest, ConvertsTheTableValues)
{
	// One row is a table to build, a check on the result and the reason, which is printed with a
	// failure.
	struct Case {
		const char* table;
		std::function<void(const WeaponDef&)> check;
		const char* why;
	};
	// Speeds are divided by the 30 frames of a second: 300 becomes 10. A row that sets an older
	// and a current key together shows which of them wins.
	const Case cases[] = {
	    {"{weaponVelocity = 300}", [](const WeaponDef& w) { EXPECT_FLOAT_EQ(w.projectilespeed, 10.0f); },
	     "speed per second to per frame"},
	    {"{maxVelocity = 600}", [](const WeaponDef& w) { EXPECT_FLOAT_EQ(w.projectilespeed, 20.0f); },
	     "the older key as fallback, scaled"},
	    {"{maxVelocity = 600, weaponVelocity = 90}",
	     [](const WeaponDef& w) { EXPECT_FLOAT_EQ(w.projectilespeed, 3.0f); }, "the current key wins"},
	    {"{fireStarter = 50}", [](const WeaponDef& w) { EXPECT_FLOAT_EQ(w.fireStarter, 0.5f); }, "percent"},
	    {"{fireStarter = -10}", [](const WeaponDef& w) { EXPECT_FLOAT_EQ(w.fireStarter, 0.0f); },
	     "scaled, then clamped"},
	    {"{cylinderTargeting = 500, targetBorder = -3, edgeEffectiveness = 2}",
	     [](const WeaponDef& w) {
		     // 500 is cut to 128, -3 is raised to -1 and 2 is cut to 1.
		     EXPECT_FLOAT_EQ(w.cylinderTargeting, 128.0f);
		     EXPECT_FLOAT_EQ(w.targetBorder, -1.0f);
		     EXPECT_FLOAT_EQ(w.damages.edgeEffectiveness, 1.0f);
	     },
	     "bounds"},
	    {"{rechargeDelay = 2.5, windup = 0.1, flighttime = 1.99}",
	     [](const WeaponDef& w) {
		     // At 30 frames a second, 2.5 gives 75 and 0.1 gives 3. 1.99 gives 59.7, which is cut
		     // to 59 and not rounded to 60.
		     EXPECT_EQ(w.shieldRechargeDelay, 75);
		     EXPECT_EQ(w.salvoWindup, 3);
		     EXPECT_EQ(w.flighttime, 59);
	     },
	     "seconds to whole frames, truncated"},
	    {"{shieldRechargeDelay = 4}", [](const WeaponDef& w) { EXPECT_EQ(w.shieldRechargeDelay, 0); },
	     "a fallback name is accepted but not read"},
	    {"{scarIndices = {3, 0, -2, 5}}",
	     [](const WeaponDef& w) {
		     // The zero and the negative index are dropped, and the rest keep their order.
		     EXPECT_EQ(w.visuals.scarIndices, (std::vector<int>{3, 5}));
	     },
	     "positive only"},
	    {"{scarProjVector = {0, 2, 0, 7}}",
	     [](const WeaponDef& w) { ExpectFloat4(w.visuals.scarProjVector, 0, 1, 0, 2); }, "normalised, length in w"},
	    {"{}", [](const WeaponDef& w) { ExpectFloat4(w.visuals.scarProjVector, 0, 0, 0, 0); }, "zero stays zero"},
	    {"{scarGlowColorMap = ' 1 0.5 0 1\t0 0 0 0.25 glow 7'}",
	     [](const WeaponDef& w) {
		     // Blanks and tabs both separate numbers, and a leading blank is skipped. Reading
		     // stops at 'glow', so the 7 behind it is lost.
		     EXPECT_EQ(w.visuals.scarGlowColors, (std::vector<float>{1, 0.5f, 0, 1, 0, 0, 0, 0.25f}));
		     EXPECT_EQ(w.visuals.scarGlowColorMapPtr, nullptr) << "the gradient is drawing's";
	     },
	     "the glow's colour map as numbers, up to the first word"},
	    {"{scarGlowColorMap = 'glow.png'}",
	     [](const WeaponDef& w) {
		     // The text begins with a word, so reading stops before the first number.
		     EXPECT_TRUE(w.visuals.scarGlowColors.empty());
		     EXPECT_EQ(w.visuals.scarGlowColorMap, "glow.png") << "the bitmap's name stays for drawing";
	     },
	     "a colour map that names a bitmap has no numbers"},
	    {"{collideFireBase = true, collideGround = false}",
	     [](const WeaponDef& w) { EXPECT_EQ(w.collisionFlags, 64u); }, "collision bits"},
	    {"{accuracy = 300}",
	     [](const WeaponDef& w) {
		     EXPECT_FLOAT_EQ(w.accuracy, math::sin((300.0f * math::PI) / 45055.0f));
		     // The fallback takes the 300 from the table and converts it once. Falling back to the
		     // finished sine would convert it twice and leave almost nothing.
		     EXPECT_FLOAT_EQ(w.movingAccuracy, w.accuracy) << "falls back to the raw accuracy";
	     },
	     "accuracy to sine"},
	    {"{damage = {default = 500, AIR = 50, nobody = 7}}",
	     [](const WeaponDef& w) {
		     // In the order default, air, tanks: only air is named, so tanks take the default of
		     // 500.
		     EXPECT_EQ(w.damages.damages, (std::vector<float>{500, 50, 500}));
		     // The speed is the same as for a damage of 1. Both match the formula of the next case
		     // with e = 30, so e has a floor: 500 / 20 is just 25.
		     EXPECT_NEAR(w.damages.explosionSpeed, 3.234f, 1e-3f);
	     },
	     "armor names case-insensitive, unknown ones ignored"},
	    {"{damage = {default = 1000}}",
	     [](const WeaponDef& w) {
		     // 1000 / 20 = 50, which is above that floor, so here the damage itself sets the
		     // speed.
		     const float e = 50.0f;
		     EXPECT_FLOAT_EQ(w.damages.explosionSpeed, ((e * 2.5f + 8.0f) / (0.7f * math::sqrt(e) + 9.0f)) * 0.5f);
	     },
	     "a larger damage gives a faster front"},
	    {"{paralyzer = true, damage = {default = 40}, paralyzeTime = 7}",
	     [](const WeaponDef& w) {
		     EXPECT_FLOAT_EQ(w.cameraShake, 0.0f);
		     // The paralyze time counts only with the paralyzer flag; the next case sets the same
		     // 7 without it and gets 0.
		     EXPECT_EQ(w.damages.paralyzeDamageTime, 7);
	     },
	     "a paralyzer shakes nothing unless told"},
	    {"{damage = {default = 40}, paralyzeTime = 7}",
	     [](const WeaponDef& w) {
		     EXPECT_FLOAT_EQ(w.cameraShake, 40.0f);
		     EXPECT_EQ(w.damages.paralyzeDamageTime, 0);
	     },
	     "others shake with their damage and paralyze nothing"},
	    {"{weaponType = 'Melee'}",
	     [](const WeaponDef& w) {
		     // The table sets none of these three, so they come from the weapon type alone.
		     EXPECT_FLOAT_EQ(w.targetBorder, 1.0f);
		     EXPECT_FLOAT_EQ(w.cylinderTargeting, 1.0f);
		     EXPECT_TRUE(w.soundTrigger);
	     },
	     "melee defaults of its own"},
	    {"{weaponType = 'Shield'}",
	     [](const WeaponDef& w) {
		     EXPECT_TRUE(w.isShield);
		     EXPECT_TRUE(w.noAutoTarget);
	     },
	     "shield"},
	    {"{weaponType = 'shield'}",
	     [](const WeaponDef& w) {
		     // The lower-case name matches no known type, so the weapon ends with type 1 and
		     // intercept type 0 instead of becoming a shield.
		     EXPECT_FALSE(w.isShield);
		     EXPECT_EQ(w.projectileType, 1);
		     EXPECT_EQ(w.defInterceptType, 0);
	     },
	     "type names are exact"},
	    {"{weaponType = 'StarburstLauncher'}", [](const WeaponDef& w) { EXPECT_FALSE(w.onlyForward); },
	     "starbursts turn"},
	    {"{weaponType = 'BeamLaser', largeBeamLaser = true}",
	     [](const WeaponDef& w) {
		     EXPECT_EQ(w.projectileType, 64);
		     EXPECT_TRUE(w.soundTrigger);
		     EXPECT_FLOAT_EQ(w.heightmod, 1.0f);
	     },
	     "large beam"},
	    {"{weaponType = 'TorpedoLauncher', selfExplode = true}",
	     [](const WeaponDef& w) {
		     EXPECT_TRUE(w.waterweapon);
		     EXPECT_EQ(w.interceptedByShieldType, 32u);
	     },
	     "torpedoes are water weapons"},
	    {"{burnblow = true}", [](const WeaponDef& w) { EXPECT_FLOAT_EQ(w.predictBoost, 0.5f); },
	     "self-exploding weapons predict better by default"},
	    {"{soundHit = 'boom', soundHitVolume = 3, soundHitWetVolume = 5, soundStart = 'bang'}",
	     [](const WeaponDef& w) {
		     EXPECT_EQ(Sound(w.fireSound, 0).name, "bang");
		     EXPECT_EQ(Sound(w.hitSound, 0).name, "boom");
		     // One name serves both entries, yet each keeps a volume of its own.
		     EXPECT_EQ(Sound(w.hitSound, 1).name, "boom");
		     EXPECT_FLOAT_EQ(Sound(w.hitSound, 0).volume, 3.0f);
		     EXPECT_FLOAT_EQ(Sound(w.hitSound, 1).volume, 5.0f);
	     },
	     "the shared hit sound fills both entries"},
	    {"{shield = {armorType = 'TANKS', badColor = '1 0 0 1'}}",
	     [](const WeaponDef& w) {
		     // The name is matched without regard to capitals and stored as its index, here 2 for
		     // tanks.
		     EXPECT_EQ(w.shieldArmorType, 2);
		     ExpectFloat4(w.shieldBadColor, 1, 0, 0, 1);
	     },
	     "shield keys in the sub-table"},
	    {"{customParams = {role = 'aa', count = 3}}",
	     [](const WeaponDef& w) {
		     EXPECT_EQ(w.customParams.find("role")->second, "aa");
		     // The number in the table is turned into text, so readers have to convert it back.
		     EXPECT_EQ(w.customParams.find("count")->second, "3");
	     },
	     "custom parameters as text"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.why) + ": " + c.table);
		// The temporary definition lives until the end of this statement, so the check may use its
		// reference but must not keep it.
		c.check(*Build(c.table));
	}
}

TEST_F(WeaponDefTest, NameNoWeaponInAnyCapitalsIsTheNulledWeapon)
{
	EXPECT_TRUE(Build("{}", "NoWeapon")->isNulled);
	// The whole name has to match; a longer name that begins the same way is an ordinary weapon.
	EXPECT_FALSE(Build("{}", "noweapons")->isNulled);
}

TEST_F(WeaponDefTest, WarnsAboutOldAndUnknownKeys)
{
	// Has to exist before the build, since the messages are logged while the definition is
	// constructed.
	CLogCapture log;
	const std::unique_ptr<WeaponDef> melee =
	    Build("{weaponType = 'Melee', targetBorder = 4, cylinderTargetting = 200, color1 = 1, color2 = 2, "
	          "isShield = true, ownerExpAccWeight = -1, shield = {colour = 'red'}}");
	// The 4 is cut to the upper bound of 1. The 200 arrives through the deprecated key and is cut
	// to 128, so old spellings pass through the same clamp.
	EXPECT_FLOAT_EQ(melee->targetBorder, 1.0f);
	EXPECT_FLOAT_EQ(melee->cylinderTargeting, 128.0f);
	// The negative weight is logged as an error but kept as it is.
	EXPECT_FLOAT_EQ(melee->ownerExpAccWeight, -1.0f);

	// Exact order matters: unknown tags first, with keys in lower case and sub-table keys
	// prefixed, then notes on old keys, then the error. The deprecated cylinder key is a known
	// name, so it is missing from the unknown ones.
	EXPECT_EQ(log.Texts(),
	          (std::vector<std::string>{
	              "Warning: WeaponDefs: Unknown tag \"color1\" in \"gun\"",
	              "Warning: WeaponDefs: Unknown tag \"color2\" in \"gun\"",
	              "Warning: WeaponDefs: Unknown tag \"isshield\" in \"gun\"",
	              "Warning: WeaponDefs: Unknown tag \"shield.colour\" in \"gun\"",
	              "Warning: WeaponDef (gun) cylinderTargetting is deprecated and will be removed in the next release "
	              "(use cylinderTargeting).",
	              "Warning: WeaponDef (gun) color1 & color2 (= hue & sat) are removed. Use rgbColor instead!",
	              "Warning: WeaponDef (gun) The \"isShield\" tag has been removed. Use the weaponType=\"Shield\" tag "
	              "instead!",
	              "Error: [WeaponDef] weaponDef gun has negative ownerExpAccWeight -1.000000",
	          }));
}

TEST_F(WeaponDefTest, CopyHoldsADamageArrayOfItsOwn)
{
	const std::unique_ptr<WeaponDef> wd = Build("{damage = {default = 12}, model = 'tank.3do'}");
	const WeaponDef copy(*wd);
	EXPECT_EQ(copy.damages.damages, wd->damages.damages);
	EXPECT_EQ(copy.damages.refCount, 1);
	// The flag marks damages that live inside a definition from the table. A copy clears it and
	// counts one reference of its own, while the original keeps the flag.
	EXPECT_FALSE(copy.damages.fromDef);
	EXPECT_TRUE(wd->damages.fromDef);
	EXPECT_EQ(copy.visuals.modelName, "tank.3do");
}

TEST_F(WeaponDefTest, LoadModelCachesTheModelOfANamedWeapon)
{
	// Without a model name there is nothing to load, and null is a normal answer that callers have
	// to expect.
	EXPECT_EQ(Build("{}")->LoadModel(), nullptr);
	const std::unique_ptr<WeaponDef> wd = Build("{model = 'shell.3do'}");
	wd->PreloadModel();
	S3DModel* model = wd->LoadModel();
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(wd->visuals.model, model);
	// The second call returns the pointer stored by the first.
	EXPECT_EQ(wd->LoadModel(), model);
}
