/*
 * Maps the names Lua scripts use for weapon definition fields to members of WeaponDef, or to
 * functions that compute a value on read. The map is filled once, from the members of a sample
 * definition, on the first call of ParamMap. PushEntries makes sure of that and then pushes a
 * proxy for each listed definition the handler also returns by id. Reads and writes on a proxy go
 * through the two index functions, which hand them with weaponTable to the shared LuaDefs code,
 * while Pairs and Next walk the field names of the same map.
 */
#include "LuaSynced/LuaDefTables.h"
#include "LuaHosting/LuaUtils.h"
#include "Sim/Models/IModelParser.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "lib/lua/include/lauxlib.h"

#include <mutex>
#include <string>
#include <vector>

namespace {
// Empty until ParamMap has run. After that the code here only reads it, through ParamMap's const
// reference or the pointer in weaponTable.
DataElementMap weaponParamMap;

/// The single-precision value nearest to 1/30.
constexpr float WeaponSecondsPerFrame = 1.0f / 30.0f;

// Builds a new table of copied numbers on each call, so a script that writes into the result
// leaves the definition untouched. Five named factors share the table with the damage per armour
// type.
int DamagesArray(lua_State* L, const void* member)
{
	const DynDamageArray& d = *static_cast<const DynDamageArray*>(member);
	const int armorTypes = static_cast<int>(damageArrayHandler.GetNumTypes());
	lua_createtable(L, armorTypes, 5);
	LuaPushNamedNumber(L, "impulseFactor", d.impulseFactor);
	LuaPushNamedNumber(L, "impulseBoost", d.impulseBoost);
	LuaPushNamedNumber(L, "craterMult", d.craterMult);
	LuaPushNamedNumber(L, "craterBoost", d.craterBoost);
	LuaPushNamedNumber(L, "paralyzeDamageTime", static_cast<float>(d.paralyzeDamageTime));
	// Keys from 0, one per armour type, as the damage tables of definition files number them.
	for (int i = 0; i < armorTypes && i < static_cast<int>(d.damages.size()); ++i) {
		// The loop stops at the shorter of the type count and the damage list. With three types
		// and three damages the keys are 0, 1 and 2; since Lua sequences start at 1, the #
		// operator gives 2 for that table and skips key 0.
		lua_pushnumber(L, static_cast<float>(i));
		lua_pushnumber(L, d.damages[static_cast<size_t>(i)]);
		lua_rawset(L, -3);
	}
	return 1;
}

int VisualsTable(lua_State* L, const void* member)
{
	const WeaponDef::Visuals& v = *static_cast<const WeaponDef::Visuals*>(member);
	// The 28 matches the number of fields pushed below. It only reserves space, so a wrong count
	// costs time and not correctness.
	lua_createtable(L, 0, 28);
	// The model path is looked up when the field is read, not when the map is built; the stored
	// name itself is not what scripts get.
	LuaPushNamedString(L, "modelName", modelLoader.FindModelPath(v.modelName));
	LuaPushNamedNumber(L, "colorR", v.color.x);
	LuaPushNamedNumber(L, "colorG", v.color.y);
	LuaPushNamedNumber(L, "colorB", v.color.z);
	LuaPushNamedNumber(L, "color2R", v.color2.x);
	LuaPushNamedNumber(L, "color2G", v.color2.y);
	LuaPushNamedNumber(L, "color2B", v.color2.z);
	LuaPushNamedBool(L, "smokeTrail", v.smokeTrail);
	LuaPushNamedBool(L, "smokeTrailCastShadow", v.smokeTrailCastShadow);
	LuaPushNamedNumber(L, "smokePeriod", static_cast<float>(v.smokePeriod));
	LuaPushNamedNumber(L, "smokeTime", static_cast<float>(v.smokeTime));
	LuaPushNamedNumber(L, "smokeSize", v.smokeSize);
	LuaPushNamedNumber(L, "smokeColor", v.smokeColor);
	LuaPushNamedNumber(L, "tileLength", v.tileLength);
	LuaPushNamedNumber(L, "scrollSpeed", v.scrollSpeed);
	LuaPushNamedNumber(L, "pulseSpeed", v.pulseSpeed);
	LuaPushNamedNumber(L, "laserFlareSize", v.laserFlareSize);
	LuaPushNamedNumber(L, "thickness", v.thickness);
	LuaPushNamedNumber(L, "coreThickness", v.coreThickness);
	LuaPushNamedNumber(L, "beamDecay", v.beamDecay);
	LuaPushNamedNumber(L, "stages", static_cast<float>(v.stages));
	LuaPushNamedNumber(L, "sizeDecay", v.sizeDecay);
	LuaPushNamedNumber(L, "alphaDecay", v.alphaDecay);
	LuaPushNamedNumber(L, "separation", v.separation);
	LuaPushNamedBool(L, "castShadow", v.castShadow);
	LuaPushNamedBool(L, "noGap", v.noGap);
	LuaPushNamedBool(L, "alwaysVisible", v.alwaysVisible);
	LuaPushNamedBool(L, "beamWeapon", false);
	return 1;
}

// Tests one bit of the collision flags. The names are negative, so a set bit reads as true: flags
// of 0x05 make noEnemyCollide (0x01) and noFeatureCollide (0x04) true and the other five false.
// The member arrives as an untyped pointer, so the compiler will not notice if collisionFlags
// stops being an unsigned int.
template <unsigned Bit> int CollisionFlag(lua_State* L, const void* member)
{
	lua_pushboolean(L, (*static_cast<const unsigned*>(member) & Bit) != 0 ? 1 : 0);
	return 1;
}

// Reads the member as an int, so it may only be registered for int frame counts: 15 frames give
// 0.5 seconds and 45 give 1.5.
int FramesToSeconds(lua_State* L, const void* member)
{
	lua_pushnumber(L, static_cast<float>(*static_cast<const int*>(member)) * WeaponSecondsPerFrame);
	return 1;
}

// Registers the fields whose value is computed on read. Each function must match the type of the
// member next to it, because the address is passed on as const void*. The seven collision names
// share one flags word and differ only in the bit.
void AddFunctionFields(CDataElementMapBuilder& b, const WeaponDef& s)
{
	b.Func("damages", DamagesArray, &s.damages);
	b.Func("visuals", VisualsTable, &s.visuals);
	b.Func("hitSound", LuaDefs::GuiSoundSetTable, &s.hitSound);
	b.Func("fireSound", LuaDefs::GuiSoundSetTable, &s.fireSound);
	b.Func("customParams", LuaDefs::CustomParamsTable, &s.customParams);
	b.Func("noEnemyCollide", CollisionFlag<0x01>, &s.collisionFlags);
	b.Func("noFriendlyCollide", CollisionFlag<0x02>, &s.collisionFlags);
	b.Func("noFeatureCollide", CollisionFlag<0x04>, &s.collisionFlags);
	b.Func("noNeutralCollide", CollisionFlag<0x08>, &s.collisionFlags);
	b.Func("noFireBaseCollide", CollisionFlag<0x10>, &s.collisionFlags);
	b.Func("noNonTargetCollide", CollisionFlag<0x20>, &s.collisionFlags);
	b.Func("noGroundCollide", CollisionFlag<0x40>, &s.collisionFlags);
}

void AddNumberFields(CDataElementMapBuilder& b, const WeaponDef& s)
{
	b.Int("id", s.id);
	b.Int("highTrajectory", s.highTrajectory);
	b.Int("salvoSize", s.salvosize);
	b.Int("projectiles", s.projectilespershot);
	b.Int("numbounce", s.numBounce);
	b.Int("targetable", s.targetable);
	b.Int("interceptor", s.interceptor);
	b.Int("beamTTL", s.beamLaserTTL);
	b.Int("flightTime", s.flighttime);
	b.Int("visibleShieldHitFrames", s.visibleShieldHitFrames);
	b.Int("shieldRechargeDelay", s.shieldRechargeDelay);
	b.Int("shieldInterceptType", s.shieldInterceptType);
	b.Int("interceptedByShieldType", s.interceptedByShieldType);

	// The pairs hold pointers so that the loop hands the builder the sample's own members; copied
	// values would lose their place in the sample. The names are literals, so their views stay
	// valid after this function returns.
	const std::pair<std::string_view, const float*> floats[] = {
	    {"range", &s.range},
	    {"heightMod", &s.heightmod},
	    {"accuracy", &s.accuracy},
	    {"sprayAngle", &s.sprayAngle},
	    {"movingAccuracy", &s.movingAccuracy},
	    {"targetMoveError", &s.targetMoveError},
	    {"leadLimit", &s.leadLimit},
	    {"leadBonus", &s.leadBonus},
	    {"predictBoost", &s.predictBoost},
	    {"dynDamageExp", &s.damages.dynDamageExp},
	    {"dynDamageMin", &s.damages.dynDamageMin},
	    {"dynDamageRange", &s.damages.dynDamageRange},
	    {"craterAreaOfEffect", &s.damages.craterAreaOfEffect},
	    {"damageAreaOfEffect", &s.damages.damageAreaOfEffect},
	    {"edgeEffectiveness", &s.damages.edgeEffectiveness},
	    {"fireStarter", &s.fireStarter},
	    {"size", &s.size},
	    {"sizeGrowth", &s.sizeGrowth},
	    {"collisionSize", &s.collisionSize},
	    {"salvoDelay", &s.salvodelay},
	};
	for (const auto& [name, member] : floats)
		b.Float(name, *member);
	// Registered as a function and not as a number because the stored value counts frames while
	// scripts are given seconds.
	b.Func("windup", FramesToSeconds, &s.salvoWindup);
	// Both spellings, cylinderTargeting and cylinderTargetting, point at one member and so read
	// the same value. Colours are split into one name per component, because an entry in this list
	// covers a single float.
	const std::pair<std::string_view, const float*> moreFloats[] = {
	    {"reload", &s.reload},
	    {"beamtime", &s.beamtime},
	    {"groundslip", &s.bounceSlip},
	    {"bouncerebound", &s.bounceRebound},
	    {"maxAngle", &s.maxAngle},
	    {"uptime", &s.uptime},
	    {"metalCost", &s.cost.metal},
	    {"energyCost", &s.cost.energy},
	    {"coverageRange", &s.coverageRange},
	    {"stockpileTime", &s.stockpileTime},
	    {"intensity", &s.intensity},
	    {"duration", &s.duration},
	    {"myGravity", &s.myGravity},
	    {"startvelocity", &s.startvelocity},
	    {"weaponAcceleration", &s.weaponacceleration},
	    {"turnRate", &s.turnrate},
	    {"projectilespeed", &s.projectilespeed},
	    {"explosionSpeed", &s.damages.explosionSpeed},
	    {"wobble", &s.wobble},
	    {"dance", &s.dance},
	    {"trajectoryHeight", &s.trajectoryHeight},
	    {"shieldEnergyUse", &s.shieldResourceUse.energy},
	    {"shieldRadius", &s.shieldRadius},
	    {"shieldForce", &s.shieldForce},
	    {"shieldMaxSpeed", &s.shieldMaxSpeed},
	    {"shieldPower", &s.shieldPower},
	    {"shieldPowerRegen", &s.shieldPowerRegen},
	    {"shieldPowerRegenEnergy", &s.shieldPowerRegenResource.energy},
	    {"shieldGoodColorR", &s.shieldGoodColor.x},
	    {"shieldGoodColorG", &s.shieldGoodColor.y},
	    {"shieldGoodColorB", &s.shieldGoodColor.z},
	    {"shieldGoodColorA", &s.shieldGoodColor.w},
	    {"shieldBadColorR", &s.shieldBadColor.x},
	    {"shieldBadColorG", &s.shieldBadColor.y},
	    {"shieldBadColorB", &s.shieldBadColor.z},
	    {"shieldBadColorA", &s.shieldBadColor.w},
	    {"shieldAlpha", &s.shieldAlpha},
	    {"targetBorder", &s.targetBorder},
	    {"cylinderTargeting", &s.cylinderTargeting},
	    {"cylinderTargetting", &s.cylinderTargeting},
	    {"minIntensity", &s.minIntensity},
	    {"heightBoostFactor", &s.heightBoostFactor},
	    {"proximityPriority", &s.proximityPriority},
	};
	for (const auto& [name, member] : moreFloats)
		b.Float(name, *member);
}

void AddOtherFields(CDataElementMapBuilder& b, const WeaponDef& s)
{
	// The pointer type keeps this list to real bool members; int members such as targetable belong
	// with the Int entries, and single flag bits need CollisionFlag.
	const std::pair<std::string_view, const bool*> bools[] = {
	    {"dynDamageInverted", &s.damages.dynDamageInverted},
	    {"noSelfDamage", &s.noSelfDamage},
	    {"impactOnly", &s.impactOnly},
	    {"beamburst", &s.beamburst},
	    {"waterbounce", &s.waterBounce},
	    {"groundbounce", &s.groundBounce},
	    {"turret", &s.turret},
	    {"onlyForward", &s.onlyForward},
	    {"waterWeapon", &s.waterweapon},
	    {"tracks", &s.tracks},
	    {"paralyzer", &s.paralyzer},
	    {"noAutoTarget", &s.noAutoTarget},
	    {"manualFire", &s.manualfire},
	    {"stockpile", &s.stockpile},
	    {"interceptSolo", &s.interceptSolo},
	    {"soundTrigger", &s.soundTrigger},
	    {"selfExplode", &s.selfExplode},
	    {"gravityAffected", &s.gravityAffected},
	    {"noExplode", &s.noExplode},
	    {"largeBeamLaser", &s.largeBeamLaser},
	    {"laserHardStop", &s.laserHardStop},
	    {"isShield", &s.isShield},
	    {"shieldRepulser", &s.shieldRepulser},
	    {"smartShield", &s.smartShield},
	    {"exteriorShield", &s.exteriorShield},
	    {"visibleShield", &s.visibleShield},
	    {"visibleShieldRepulse", &s.visibleShieldRepulse},
	    {"avoidFriendly", &s.avoidFriendly},
	    {"avoidFeature", &s.avoidFeature},
	    {"avoidNeutral", &s.avoidNeutral},
	    {"sweepFire", &s.sweepFire},
	    {"canAttackGround", &s.canAttackGround},
	};
	for (const auto& [name, member] : bools)
		b.Bool(name, *member);
	b.String("name", s.name);
	b.String("description", s.description);
	// The tag is stored among the visuals but is a field of the definition itself for scripts; the
	// table from VisualsTable does not contain it.
	b.String("cegTag", s.visuals.cegTag);
	b.String("type", s.type);
}

// Runs under the once flag in ParamMap and should be reached only through it, since it clears and
// refills a map that others hold references to.
void InitWeaponParamMap()
{
	// Static, so the addresses registered below belong to an object that lives until the program
	// exits. It is never given to the weapon handler, so it does not show up as a weapon.
	static const WeaponDef sample;
	// Should an earlier fill have ended in an exception, the once flag stays unset and the next
	// call comes here again; clearing makes it start from an empty map.
	weaponParamMap.clear();
	CDataElementMapBuilder b(weaponParamMap, &sample);
	// These two names, like the four passed to Removed below, have no member of WeaponDef behind
	// them and are registered by name alone.
	b.Raw("next");
	b.Raw("pairs");
	AddFunctionFields(b, sample);
	b.Removed("areaOfEffect");
	b.Removed("maxVelocity");
	b.Removed("onlyTargetCategories");
	b.Removed("restTime");
	AddNumberFields(b, sample);
	AddOtherFields(b, sample);
}

// The shared table code handles definitions as untyped pointers and gets the id through this
// callback. The cast holds only for pointers to WeaponDef, which is what PushEntries passes to the
// filler.
int WeaponIdOf(const void* def)
{
	return static_cast<const WeaponDef*>(def)->id;
}

// Ties the shared index code to weapons. It stores the map's address and not its content, so it
// can be set up before the map is filled.
const SDefTable weaponTable = {"WeaponDefs", "WeaponDefIndex", "WeaponDefNewIndex", &weaponParamMap, WeaponIdOf};

int WeaponDefIndex(lua_State* L)
{
	return LuaDefs::Index(L, weaponTable);
}

int WeaponDefNewIndex(lua_State* L)
{
	return LuaDefs::NewIndex(L, weaponTable);
}
} // namespace

// The first call builds the map; a thread that calls meanwhile waits until it is complete, so
// nobody gets a half-filled one.
const DataElementMap& LuaWeaponDefs::ParamMap()
{
	static std::once_flag built;
	std::call_once(built, InitWeaponParamMap);
	return weaponParamMap;
}

bool LuaWeaponDefs::PushEntries(lua_State* L)
{
	// Called for its effect: the index functions reach the map through weaponTable, which does not
	// trigger the fill.
	ParamMap();
	// The weapon handler must exist by now, and definitions added to it after this call get no
	// proxy from it.
	const std::vector<WeaponDef>& defs = weaponDefHandler->GetWeaponDefsVec();
	const LuaDefs::CProxyFiller filler(L, Pairs, Next);
	for (const WeaponDef& listed : defs) {
		// The proxy is given the definition that the handler returns for the id, not the listed
		// element. An entry without such a definition is skipped, so the ids Lua sees may have
		// gaps.
		const WeaponDef* def = weaponDefHandler->GetWeaponDefByID(listed.id);
		if (def == nullptr)
			continue;
		filler.Push(def, def->id, WeaponDefIndex, WeaponDefNewIndex, LuaDefs::Metatable);
	}
	return true;
}

int LuaWeaponDefs::Pairs(lua_State* L)
{
	return LuaDefs::Pairs(L, Next);
}

// Steps through the names in the field map, so a loop over a definition follows the registered
// fields. Going through ParamMap means the map is filled even if this is the first use.
int LuaWeaponDefs::Next(lua_State* L)
{
	return LuaUtils::Next(ParamMap(), L);
}
