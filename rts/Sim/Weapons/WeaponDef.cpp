/*
 * Turns a weapon's Lua table into a WeaponDef. The tag registry first fills the tag-backed
 * members, then the helpers convert units, apply defaults that depend on the weapon type, and read
 * the damages, scars and sounds. The order matters, because later steps read or overwrite what
 * earlier ones stored: the damage step needs the loaded range and area of effect, and the second
 * type step replaces sizes the damage step computed. Models stay unloaded until LoadModel is
 * called, which caches the result in the definition.
 */
#include "Sim/Weapons/WeaponDef.h"

#include "LuaHosting/LuaTable.h"
#include "Sim/Models/IModelParser.h"
#include "Records/GlobalConstants.h"
#include "Sim/Rules/ColorMapValues.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Rules/DefinitionTag.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <utility>

namespace {
/// Radians per unit of the legacy 16-bit angle, in single precision.
constexpr float AngleUnitToRad = 9.5873799e-05f;

/// The collide keys in bit order, with their defaults: a key that is false sets its bit.
constexpr std::pair<const char*, bool> CollideKeys[] = {
    {"collideEnemy", true},     {"collideFriendly", true},  {"collideFeature", true}, {"collideNeutral", true},
    {"collideFireBase", false}, {"collideNonTarget", true}, {"collideGround", true},  {"collideCloaked", true},
};

/// The definition's table with its keys at hand: a definition names few of the keys
/// the constructor asks for, and an absent key is then answered without Lua.
class CDefTableReader {
public:
	// Keeps a reference to the table, so the reader must not outlive it.
	explicit CDefTableReader(const LuaTable& table) : table(table) { keys.Fill(table); }

	template <typename T> T Get(const std::string& key, const T& def) const
	{
		return keys.MayHave(key) ? table.Get(key, def) : def;
	}
	bool Has(const std::string& key) const { return keys.MayHave(key) && table.KeyExists(key); }

private:
	const LuaTable& table;
	DefTagKeySet keys;
};

/// The damage table's pairs: kept for the whole process so that building many
/// definitions does not allocate it again. Definitions are built one at a time.
std::vector<std::pair<std::string, float>>& DamagePairs()
{
	// Clearing the vector between uses keeps its capacity. It is shared, so a nested or parallel
	// use would overwrite the pairs being read.
	static std::vector<std::pair<std::string, float>> pairs = [] {
		std::vector<std::pair<std::string, float>> v;
		v.reserve(32);
		return v;
	}();
	return pairs;
}

// One row per weapon type. Types may share a projectileType bit, as Cannon and AircraftBomb do, so
// the bit does not identify the type.
struct SWeaponTypeTraits {
	const char* type;
	int projectileType;
	int defInterceptType;
};

constexpr SWeaponTypeTraits WeaponTypes[] = {
    {"Cannon", 8, 1},
    {"EmgCannon", 4, 1},
    {"BeamLaser", 2, 2},
    {"LaserCannon", 128, 2},
    {"MissileLauncher", 512, 4},
    {"StarburstLauncher", 1024, 4},
    {"AircraftBomb", 8, 8},
    {"Flame", 32, 16},
    {"TorpedoLauncher", 2048, 32},
    {"LightningCannon", 256, 64},
    {"Rifle", 1, 128},
    {"Melee", 1, 256},
    {"DGun", 16, 0},
};

/// Truncates seconds times the frame rate to whole frames.
int SecondsToFrames(float seconds)
{
	// The cast drops the fraction, so a positive time shorter than one frame becomes 0.
	return static_cast<int>(seconds * GAME_SPEED);
}

void WarnOldKeys(const WeaponDef& wd, const CDefTableReader& t)
{
	const char* name = wd.name.c_str();
	if (t.Has("cylinderTargetting"))
		LOG_L(L_WARNING,
		      "WeaponDef (%s) cylinderTargetting is deprecated and will be removed in the next release (use "
		      "cylinderTargeting).",
		      name);
	if (t.Has("color1") || t.Has("color2"))
		LOG_L(L_WARNING, "WeaponDef (%s) color1 & color2 (= hue & sat) are removed. Use rgbColor instead!", name);
	if (t.Has("isShield"))
		LOG_L(L_WARNING,
		      "WeaponDef (%s) The \"isShield\" tag has been removed. Use the weaponType=\"Shield\" tag instead!", name);
}

/// Seconds to frames, the fire tolerance's cosine, the collision bits and the costs.
void ReadConversions(WeaponDef& wd, const CDefTableReader& t)
{
	wd.shieldRechargeDelay = SecondsToFrames(t.Get("rechargeDelay", 0.0f));
	// Needs shieldArmorTypeName, so the tags must be loaded before this runs.
	wd.shieldArmorType = damageArrayHandler.GetTypeFromName(wd.shieldArmorTypeName);
	wd.flighttime = SecondsToFrames(t.Get("flighttime", 0.0f));
	// The default of 3640 units is about 0.349 radians, or 20 degrees, and gives a cosine near
	// 0.94. A wider tolerance gives a smaller number.
	wd.maxFireAngle = math::cos(t.Get("firetolerance", 3640.0f) * AngleUnitToRad);
	wd.salvoWindup = SecondsToFrames(t.Get("windup", 0.0f));

	wd.collisionFlags = 0;
	// With no collide keys in the table only collideFireBase is false, which sets bit 4 and gives
	// 16. Adding collideFriendly = false sets bit 1 as well, giving 18.
	for (unsigned bit = 0; bit < std::size(CollideKeys); ++bit) {
		if (!t.Get(CollideKeys[bit].first, CollideKeys[bit].second))
			wd.collisionFlags |= (1u << bit);
	}

	wd.cost = SResourcePack(t.Get("metalPerShot", 0.0f), t.Get("energyPerShot", 0.0f));
	// The dotted key wins over the flat one, and 0 applies when neither is given.
	wd.shieldResourceUse = SResourcePack(0.0f, t.Get("shield.energyUse", t.Get("shieldEnergyUse", 0.0f)));
	wd.shieldPowerRegenResource =
	    SResourcePack(0.0f, t.Get("shield.powerRegenEnergy", t.Get("shieldPowerRegenEnergy", 0.0f)));
}

/// Values some weapon types read with defaults of their own, before the damages.
void AdjustForTypeFirst(WeaponDef& wd, const CDefTableReader& t)
{
	if (wd.paralyzer)
		wd.cameraShake = t.Get("cameraShake", 0.0f);
	// This tests selfExplode as the tags left it. The LaserCannon branch below sets it later, so a
	// laser that gets it from burnblow does not receive this default.
	if (wd.selfExplode)
		wd.predictBoost = t.Get("predictBoost", 0.5f);

	if (wd.type == "Flame") {
		wd.duration = t.Get("flameGfxTime", 1.2f);
	} else if (wd.type == "Melee") {
		// A default of 1 makes melee weapons aim at the near surface of the target's volume
		// (GetTargetBorderPos).
		wd.targetBorder = std::clamp(t.Get("targetBorder", 1.0f), -1.0f, 1.0f);
		// The old spelling still works as a fallback, though WarnOldKeys logs it.
		wd.cylinderTargeting = std::clamp(t.Get("cylinderTargeting", t.Get("cylinderTargetting", 1.0f)), 0.0f, 128.0f);
	} else if (wd.type == "LightningCannon" || wd.type == "BeamLaser") {
		wd.heightmod = t.Get("heightMod", 1.0f);
	} else if (wd.type == "LaserCannon") {
		wd.selfExplode = t.Get("burnblow", true);
	} else if (wd.type == "Cannon") {
		wd.heightmod = t.Get("heightMod", 0.8f);
	}
}

/// Damage by armor type, sprite size and explosion speed; returns the default damage.
void ReadDamages(WeaponDef& wd, const CDefTableReader& t, const LuaTable& wdTable)
{
	const LuaTable dmgTable = wdTable.SubTable("damage");
	const float defDamage = dmgTable.Get("default", 1.0f);

	DynDamageArray& damages = wd.damages;
	damages.SetDefaultDamage(defDamage);
	damages.fromDef = true;
	if (!wd.paralyzer)
		damages.paralyzeDamageTime = 0;

	std::vector<std::pair<std::string, float>>& pairs = DamagePairs();
	pairs.clear();
	dmgTable.GetPairs(pairs);
	for (const auto& [armorName, value] : pairs) {
		const int armorType = damageArrayHandler.GetTypeFromName(armorName);
		// Names that resolve to type 0 are skipped, so they cannot overwrite the entry
		// SetDefaultDamage set. The upper bound keeps the write inside the array.
		if (armorType != 0 && armorType < static_cast<int>(damages.damages.size()))
			damages.damages[armorType] = value;
	}

	// Damage drives the default size until the area of effect caps it: 1000 damage and an area of
	// 8 give 2 + min(2.5, 0.8) = 2.8.
	wd.size = t.Get("size", 2.0f + std::min(defDamage * 0.0025f, damages.damageAreaOfEffect * 0.1f));

	// The floor of 30 gives default damages up to 600 the same default explosion speed, about
	// 3.23.
	const float e = std::max(defDamage / 20.0f, 30.0f);
	damages.explosionSpeed = t.Get("explosionSpeed", ((e * 2.5f + 8.0f) / (0.7f * math::sqrt(e) + 9.0f)) * 0.5f);
	if (damages.dynDamageRange <= 0.0f)
		damages.dynDamageRange = wd.range;
}

/// The weapon type's behaviour class, interception class and own defaults.
void AdjustForTypeSecond(WeaponDef& wd, const CDefTableReader& t)
{
	// A type without a row, such as Shield, keeps its projectileType and gets interception class
	// 0.
	wd.defInterceptType = 0;
	for (const SWeaponTypeTraits& traits : WeaponTypes) {
		if (wd.type != traits.type)
			continue;
		wd.projectileType = traits.projectileType;
		wd.defInterceptType = traits.defInterceptType;
	}
	if (wd.type == "Cannon") {
		wd.intensity = t.Get("intensity", 0.2f);
	} else if (wd.type == "EmgCannon") {
		// Reads size again with a fixed default, replacing the damage-based one from ReadDamages;
		// this step must therefore come after it.
		wd.size = t.Get("size", 3.0f);
	} else if (wd.type == "BeamLaser") {
		// The table row cannot tell the two beam kinds apart, so the large beam gets its own bit
		// here.
		wd.projectileType = wd.largeBeamLaser ? 64 : 2;
	} else if (wd.type == "LaserCannon" || wd.type == "Flame") {
		wd.collisionSize = t.Get("collisionSize", 0.5f);
	} else if (wd.type == "TorpedoLauncher") {
		// Set whatever the table says, which lets torpedoes aim below the water surface.
		wd.waterweapon = true;
	} else if (wd.type == "DGun") {
		wd.collisionSize = t.Get("collisionSize", 10.0f);
		// A lead limit of 0 turns target leading off unless leadBonus and the owner's experience
		// raise it.
		wd.leadLimit = t.Get("leadLimit", 0.0f);
	}
}

void ReadScars(WeaponDef::Visuals& visuals, const LuaTable& wdTable)
{
	const LuaTable scarIndices = wdTable.SubTable("scarIndices");
	const int count = scarIndices.GetLength();
	// Lua lists count from 1. Entries of zero or less are dropped, so later ones move up.
	for (int i = 1; i <= count; ++i) {
		const int index = scarIndices.Get(i, 0);
		if (index > 0)
			visuals.scarIndices.push_back(index);
	}

	float4& proj = visuals.scarProjVector;
	// The length is taken before scaling and kept in w: (3, 0, 4) becomes (0.6, 0, 0.8) with w =
	// 5. A zero vector is left as it is, with w = 0, which avoids a division by zero.
	const float length = math::sqrt(proj.x * proj.x + proj.y * proj.y + proj.z * proj.z);
	if (length > 1e-12f) {
		const float inv = 1.0f / length;
		proj.x *= inv;
		proj.y *= inv;
		proj.z *= inv;
	}
	proj.w = length;

	visuals.scarGlowColors = ColorMapValues::Parse(visuals.scarGlowColorMap);
}
} // namespace

WeaponDef::WeaponDef()
{
	damages.fromDef = true;
	// An empty table makes the registry fall back to its declared defaults.
	WeaponDefs.Load(this, LuaTable());
}

WeaponDef::WeaponDef(const LuaTable& wdTable, const std::string& name, int id) : name(name), id(id)
{
	damages.fromDef = true;
	WeaponDefs.Load(this, wdTable);
	WeaponDefs.ReportUnknownTags(name, wdTable, "");

	const CDefTableReader t(wdTable);
	WarnOldKeys(*this, t);
	ReadConversions(*this, t);
	AdjustForTypeFirst(*this, t);
	ReadDamages(*this, t, wdTable);

	const bool beamSoundOnce = (type == "BeamLaser" && !beamburst);
	// By default the sound trigger is on for beams without beamburst, melee weapons and rifles;
	// the table can override it.
	soundTrigger = t.Get("soundTrigger", beamSoundOnce || type == "Melee" || type == "Rifle");
	AdjustForTypeSecond(*this, t);

	ownerExpAccWeight = t.Get("ownerExpAccWeight", 0.0f);
	// The negative weight is logged but kept. In ExperienceErrorScale it makes errors grow with
	// experience.
	if (ownerExpAccWeight < 0.0f)
		LOG_L(L_ERROR, "[%s] weaponDef %s has negative ownerExpAccWeight %f", "WeaponDef", name.c_str(),
		      ownerExpAccWeight);
	// The default comes from AdjustForTypeSecond, so this line must follow that call.
	interceptedByShieldType = static_cast<unsigned>(t.Get("interceptedByShieldType", defInterceptType));

	ReadScars(visuals, wdTable);
	ParseWeaponSounds(wdTable);

	wdTable.SubTable("customParams").GetMap(customParams);
	isNulled = (StringToLower(name) == "noweapon");
	isShield = (type == "Shield");
	// Overwrites any earlier value: manual weapons, interceptors and shields do not pick targets
	// by themselves.
	noAutoTarget = manualfire || interceptor != 0 || isShield;
	// 1024 is the StarburstLauncher bit, so a starburst weapon without a turret is not bound to
	// its forward direction. projectileType must be final by now.
	onlyForward = !turret && projectileType != 1024;
}

// The assignment copies the source's reference count and definition mark too, so both are reset
// after it.
WeaponDef::WeaponDef(const WeaponDef& other)
{
	*this = other;
	// the copy holds an array of its own: not the definition's, and held once
	damages.refCount = 1;
	damages.fromDef = false;
}

WeaponDef& WeaponDef::operator=(const WeaponDef& other) = default;

WeaponDef::~WeaponDef() = default;

void WeaponDef::ParseWeaponSounds(const LuaTable& wdTable)
{
	LoadSound(wdTable, "soundStart", fireSound);
	// Both hit sounds go into hitSound, where the dry one must come first; keep these two calls in
	// this order.
	LoadSound(wdTable, "soundHitDry", hitSound);
	LoadSound(wdTable, "soundHitWet", hitSound);
}

// A hit sound looks for its own key, then the shared soundHit. Volume works the same way:
// soundHitDryVolume, then soundHitVolume, then 1. Any other key adds nothing.
void WeaponDef::LoadSound(const LuaTable& wdTable, const std::string& soundKey, GuiSoundSet& soundData)
{
	std::string soundName;
	float volume = 1.0f;
	if (soundKey == "soundStart") {
		soundName = wdTable.Get(soundKey, std::string());
		volume = wdTable.Get("soundStartVolume", 1.0f);
	} else if (soundKey == "soundHitDry" || soundKey == "soundHitWet") {
		soundName = wdTable.Get(soundKey, wdTable.Get("soundHit", std::string()));
		volume = wdTable.Get(soundKey + "Volume", wdTable.Get("soundHitVolume", 1.0f));
	} else {
		return;
	}
	CommonDefHandler::AddSoundSetData(soundData, soundName, volume);
}

// Stores nothing in the definition; LoadModel still has to be called to get the pointer.
void WeaponDef::PreloadModel() const
{
	if (visuals.model == nullptr && !visuals.modelName.empty())
		modelLoader.PreloadModel(visuals.modelName);
}

S3DModel* WeaponDef::LoadModel() const
{
	if (visuals.model != nullptr)
		return visuals.model;
	if (visuals.modelName.empty())
		return nullptr;
	// The cache is mutable, so this const method can fill it. A null result is not remembered as a
	// failure, and the next call tries the loader again.
	visuals.model = modelLoader.LoadModel(visuals.modelName, false);
	return visuals.model;
}
