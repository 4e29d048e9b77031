/*
 * Arms units and disarms them again, with one shared loader object and the weapon pool behind it.
 * Arming has two passes: the first constructs a weapon for each filled slot and gives it its
 * number, the second copies settings into the finished list. The second pass pairs weapons with
 * slots by index and links slaves to earlier weapons, so it must run after the first and in the
 * same order. The per-definition counts spare later units of a kind the slot scan.
 */
#include "Sim/Weapons/WeaponLoader.h"

#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/BeamLaser.h"
#include "Sim/Weapons/BombDropper.h"
#include "Sim/Weapons/Cannon.h"
#include "Sim/Weapons/DGunWeapon.h"
#include "Sim/Weapons/EmgCannon.h"
#include "Sim/Weapons/FlameThrower.h"
#include "Sim/Weapons/LaserCannon.h"
#include "Sim/Weapons/LightningCannon.h"
#include "Sim/Weapons/MeleeWeapon.h"
#include "Sim/Weapons/MissileLauncher.h"
#include "Sim/Weapons/NoWeapon.h"
#include "Sim/Weapons/Rifle.h"
#include "Sim/Weapons/StarburstLauncher.h"
#include "Sim/Weapons/TorpedoLauncher.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponFrames.h"
#include "Sim/Weapons/WeaponMemPool.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>

WeaponMemPool weaponMemPool;

namespace {
static_assert(sizeof(CWeapon) <= WeaponSlotBytes, "a weapon class outgrew the weapon pool's slots");
static_assert(sizeof(CCannon) <= WeaponSlotBytes, "a weapon class outgrew the weapon pool's slots");
static_assert(sizeof(CNoWeapon) <= WeaponSlotBytes, "a weapon class outgrew the weapon pool's slots");
static_assert(sizeof(CLaserCannon) <= WeaponSlotBytes, "a weapon class outgrew the weapon pool's slots");
static_assert(sizeof(CFlameThrower) <= WeaponSlotBytes, "a weapon class outgrew the weapon pool's slots");
static_assert(sizeof(CTorpedoLauncher) <= WeaponSlotBytes, "a weapon class outgrew the weapon pool's slots");
static_assert(sizeof(CStarburstLauncher) <= WeaponSlotBytes, "a weapon class outgrew the weapon pool's slots");
static_assert(sizeof(CPlasmaRepulser) <= WeaponSlotBytes, "a weapon class outgrew the weapon pool's slots");
static_assert(sizeof(CBeamLaser) <= WeaponSlotBytes, "a weapon class outgrew the weapon pool's slots");
static_assert(sizeof(CLightningCannon) <= WeaponSlotBytes, "a weapon class outgrew the weapon pool's slots");
static_assert(sizeof(CBombDropper) <= WeaponSlotBytes, "a weapon class outgrew the weapon pool's slots");

/// The weapon classes the type names choose.
enum class WeaponClass {
	Bomb,
	BeamLaser,
	Cannon,
	Rifle,
	LaserCannon,
	EmgCannon,
	DGun,
	Flame,
	Torpedo,
	Melee,
	Missile,
	Lightning,
	Shield,
	Starburst,
	TorpedoBomb,
	Unknown
};

// Looks at the first letter, and at the second only where L, M or S leaves two choices, so case
// matters but the rest of the name does not. "LightningCannon" gives 'L' then 'i', hence
// Lightning. The unit and weapon definitions are read for 'T' alone.
WeaponClass ClassOfType(const std::string& type, const UnitDef* ud, const WeaponDef* def)
{
	// Missing letters become '\0', which matches no case: an empty type ends as Unknown, and so
	// does a lone "L".
	const char c0 = type.empty() ? '\0' : type[0];
	const char c1 = (type.size() > 1) ? type[1] : '\0';
	switch (c0) {
	case 'A': // AircraftBomb
		return WeaponClass::Bomb;
	case 'B': // BeamLaser
		return WeaponClass::BeamLaser;
	case 'C':
		return WeaponClass::Cannon;
	case 'D':
		return WeaponClass::DGun;
	case 'E':
		return WeaponClass::EmgCannon;
	case 'F':
		return WeaponClass::Flame;
	case 'R':
		return WeaponClass::Rifle;
	case 'L': // LaserCannon, LightningCannon
		if (c1 == 'a')
			return WeaponClass::LaserCannon;
		return (c1 == 'i') ? WeaponClass::Lightning : WeaponClass::Unknown;
	case 'M': // Melee, MissileLauncher
		if (c1 == 'e')
			return WeaponClass::Melee;
		return (c1 == 'i') ? WeaponClass::Missile : WeaponClass::Unknown;
	case 'S': // Shield, StarburstLauncher
		if (c1 == 't')
			return WeaponClass::Starburst;
		return (c1 == 'h') ? WeaponClass::Shield : WeaponClass::Unknown;
	case 'T':
		// A torpedo on a flying unit is dropped like a bomb, unless the weapon is a submissile;
		// then it gets the launcher that other units use.
		return (ud->canFly && !def->submissile) ? WeaponClass::TorpedoBomb : WeaponClass::Torpedo;
	default:
		return WeaponClass::Unknown;
	}
}

// Maps each class to one pool construction; the caller must check for null. LoadWeapon handles
// Unknown before it calls this, so the default is only a fallback.
CWeapon* NewWeapon(WeaponClass c, CUnit* unit, const WeaponDef* def)
{
	switch (c) {
	case WeaponClass::Bomb:
		return weaponMemPool.New<CBombDropper>(unit, def, false);
	case WeaponClass::TorpedoBomb:
		// Same class as a plain bomb; only the last argument tells the two apart.
		return weaponMemPool.New<CBombDropper>(unit, def, true);
	case WeaponClass::BeamLaser:
		return weaponMemPool.New<CBeamLaser>(unit, def);
	case WeaponClass::Lightning:
		return weaponMemPool.New<CLightningCannon>(unit, def);
	case WeaponClass::Shield:
		return weaponMemPool.New<CPlasmaRepulser>(unit, def);
	case WeaponClass::Cannon:
		return weaponMemPool.New<CCannon>(unit, def);
	case WeaponClass::Rifle:
		return weaponMemPool.New<CRifle>(unit, def);
	case WeaponClass::LaserCannon:
		return weaponMemPool.New<CLaserCannon>(unit, def);
	case WeaponClass::EmgCannon:
		return weaponMemPool.New<CEmgCannon>(unit, def);
	case WeaponClass::DGun:
		return weaponMemPool.New<CDGunWeapon>(unit, def);
	case WeaponClass::Flame:
		return weaponMemPool.New<CFlameThrower>(unit, def);
	case WeaponClass::Torpedo:
		return weaponMemPool.New<CTorpedoLauncher>(unit, def);
	case WeaponClass::Melee:
		return weaponMemPool.New<CMeleeWeapon>(unit, def);
	case WeaponClass::Missile:
		return weaponMemPool.New<CMissileLauncher>(unit, def);
	case WeaponClass::Starburst:
		return weaponMemPool.New<CStarburstLauncher>(unit, def);
	default:
		return weaponMemPool.New<CNoWeapon>(unit, def);
	}
}

} // namespace

CWeaponLoader* CWeaponLoader::GetInstance()
{
	static CWeaponLoader instance;
	return &instance;
}

void CWeaponLoader::InitStatic(const CUnitDefHandler* handler)
{
	// Indexed by unit definition id. The marker 33 makes LoadWeapons scan the slots the first time
	// a definition is used.
	udWeaponCounts.assign(handler->GetUnitDefsVec().size(), NotCounted);
}

void CWeaponLoader::KillStatic()
{
	udWeaponCounts.clear();
	// clear() keeps the vector's capacity, so the memory is asked back separately. With the vector
	// empty, each id is out of bounds and LoadWeapons would count afresh every time.
	udWeaponCounts.shrink_to_fit();
	// Pointers to weapons must not be used after this, so units have to be done with theirs first.
	weaponMemPool.Reset();
}

// Only constructs and numbers the weapons; their settings come from InitWeapons.
void CWeaponLoader::LoadWeapons(CUnit* unit)
{
	const UnitDef* ud = unit->unitDef;
	int count = 0;
	// A negative id turns into a huge unsigned value, fails the bound checks below and is simply
	// counted without being cached.
	const auto id = static_cast<std::size_t>(ud->id);
	if (id < udWeaponCounts.size() && udWeaponCounts[id] < NotCounted) {
		count = udWeaponCounts[id];
	} else {
		// The scan ends at the first empty slot: with slots 0, 1 and 3 filled the count is 2. The
		// bound is tested first, so no slot past the last is read.
		while (count < UnitDef::MaxWeapons && ud->weapons[count].def != nullptr)
			++count;
		if (id < udWeaponCounts.size())
			udWeaponCounts[id] = static_cast<std::uint8_t>(count);
	}

	unit->weapons.reserve(static_cast<std::size_t>(count));
	for (int slot = 0; slot < count; ++slot) {
		CWeapon* w = LoadWeapon(unit, ud->weapons[slot].def);
		if (w == nullptr) {
			// Gives back the weapons already built, so a unit is never left half armed when the
			// exception leaves.
			FreeWeapons(unit);
			throw content_error("[LoadWeapons] the weapon pool is full; unit \"" + ud->name + "\" cannot be armed");
		}
		// The size before the push is the weapon's own index. InitWeapons and the slave check rely
		// on this number matching the slot.
		w->weaponNum = static_cast<int>(unit->weapons.size());
		unit->weapons.push_back(w);
	}
}

CWeapon* CWeaponLoader::LoadWeapon(CUnit* unit, const WeaponDef* def)
{
	// Tested before the type, so a nulled definition raises no error whatever its type says.
	if (def->isNulled)
		return weaponMemPool.New<CNoWeapon>(unit, def);

	const WeaponClass c = ClassOfType(def->type, unit->unitDef, def);
	if (c == WeaponClass::Unknown) {
		LOG_L(L_ERROR, "[%s] unit \"%s\" has unknown weapon-type \"%s\", using NoWeapon", "LoadWeapon",
		      unit->unitDef->name.c_str(), def->type.c_str());
		// A placeholder still fills the slot, so the weapons after it keep their numbers and slave
		// references stay right.
		return weaponMemPool.New<CNoWeapon>(unit, def);
	}
	return NewWeapon(c, unit, def);
}

void CWeaponLoader::InitWeapons(CUnit* unit)
{
	const UnitDef* ud = unit->unitDef;
	for (std::size_t i = 0; i < unit->weapons.size(); ++i)
		InitWeapon(unit, unit->weapons[i], &ud->weapons[i]);
}

void CWeaponLoader::InitWeapon(CUnit* unit, CWeapon* weapon, const UnitDefWeapon* slot)
{
	const WeaponDef* def = slot->def;

	// A reload of 0.5 becomes 15 frames. The floor of 1 keeps the reload time positive even for a
	// reload of 0; the salvo delay below has no such floor and may be 0.
	weapon->reloadTime = std::max(1, WeaponFrames::Saturate(def->reload * 30.0f));
	weapon->projectileSpeed = def->projectilespeed;
	weapon->accuracyError = def->accuracy;
	weapon->sprayAngle = def->sprayAngle;

	weapon->salvoSize = def->salvosize;
	weapon->salvoDelay = WeaponFrames::Saturate(def->salvodelay * 30.0f);
	weapon->salvoWindup = def->salvoWindup;
	weapon->projectilesPerShot = def->projectilespershot;

	weapon->onlyForward = def->onlyForward;
	// Stored as a cosine, because the angle test compares it with a dot product: a wider angle
	// gives a smaller value, 60 degrees giving 0.5. The main direction limit below is copied as it
	// is, so the slot must already hold a cosine.
	weapon->maxForwardAngleDif = math::cos(def->maxAngle);
	weapon->maxMainDirAngleDif = slot->maxMainDirAngleDif;
	weapon->mainDir = slot->mainDir;
	weapon->badTargetCategory = slot->badTargetCat;
	weapon->onlyTargetCategory = slot->onlyTargetCat;

	// A slave follows a weapon of an earlier slot only: one naming itself or a later slot
	// would follow nothing (or itself) and is refused.
	const int master = slot->slavedTo;
	// slavedTo counts from 1 and weaponNum from 0, so "master <= weaponNum" means an earlier slot.
	// The third weapon (weaponNum 2) may follow 1 or 2, while 3 would be itself. Zero means no
	// master and gives no warning.
	if (master > 0 && master <= weapon->weaponNum && master <= static_cast<int>(unit->weapons.size())) {
		weapon->slavedTo = unit->weapons[static_cast<std::size_t>(master - 1)];
	} else if (master > 0) {
		LOG_L(L_WARNING, "[%s] unit \"%s\": weapon %d cannot be slaved to weapon %d, which is not an earlier one",
		      "InitWeapon", unit->unitDef->name.c_str(), weapon->weaponNum + 1, master);
	}

	weapon->heightBoostFactor = def->heightBoostFactor;
	weapon->collisionFlags = def->collisionFlags;
	// A bit is set where avoidance is off, telling the line-of-fire trace to ignore that kind of
	// obstacle. With only neutral and cloaked avoidance off, 8 and 128 are added. Bits set earlier
	// are kept.
	weapon->avoidFlags |= def->avoidNeutral ? 0u : 8u;
	weapon->avoidFlags |= def->avoidFriendly ? 0u : 2u;
	weapon->avoidFlags |= def->avoidFeature ? 0u : 4u;
	weapon->avoidFlags |= def->avoidGround ? 0u : 64u;
	weapon->avoidFlags |= def->avoidCloaked ? 0u : 128u;

	// Points at the definition's own array instead of a copy, so the weapon is counted as one more
	// holder of it.
	weapon->damages = &def->damages;
	DynDamageArray::IncRef(weapon->damages);

	// Runs between the two groups of settings: Init can read those above, while the range and the
	// fields below are set after it and override what it may have put there.
	weapon->Init();

	weapon->UpdateRange(def->range);
	// Takes the range after UpdateRange, not the definition's. The unit's value only grows here:
	// 500 stays 500 when a later weapon reaches 400.
	unit->maxRange = std::max(unit->maxRange, weapon->range);

	weapon->weaponAimAdjustPriority = slot->weaponAimAdjustPriority;
	weapon->fastAutoRetargeting = slot->fastAutoRetargeting;
	weapon->fastQueryPointUpdate = slot->fastQueryPointUpdate;
	weapon->accurateLeading = slot->accurateLeading;
	weapon->burstControlWhenOutOfArc = slot->burstControlWhenOutOfArc;

	weapon->ttl = def->flighttime;
}

void CWeaponLoader::FreeWeapons(CUnit* unit)
{
	for (CWeapon*& w : unit->weapons) {
		CWeapon* weapon = w;
		// The list entry is cleared before the weapon is destroyed, so whatever the destructor
		// reaches through the unit's list finds null instead of a dying weapon.
		w = nullptr;
		weaponMemPool.Delete(weapon);
	}
	unit->weapons.clear();
	// These may point at weapons just freed, so they must go together with the list.
	unit->shieldWeapon = nullptr;
	unit->stockpileWeapon = nullptr;
}
