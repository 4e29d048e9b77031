// The shield weapon: a sphere of power around its muzzle that never fires and
// never picks targets. Shots whose definitions the shield's mask catches are
// absorbed at the surface (the shot explodes there and the shield pays its
// damage in power) or, for repulsing shields, pushed or mirrored away while the
// shield drains; beams end at the surface. Power regrows from the owner's
// resources once the recharge delay has run out. The shield is listed in the
// quad field for the collision pass and the beam traces, and keeps its bubble's
// colour in an entry of the shared segment-collection pool. Created by the
// weapon loader in the weapon pool; synced, main thread only.
#pragma once

#include "Sim/Projectiles/Unsynced/ShieldSegmentProjectile.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/CollisionVolume.h"
#include "System/float3.h"

#include <algorithm>
#include <vector>

class CWeaponProjectile;

namespace creg {
class ISerializer;
}

class CPlasmaRepulser : public CWeapon {
	CR_DECLARE_DERIVED(CPlasmaRepulser)
public:
	CPlasmaRepulser(CUnit* owner = nullptr, const WeaponDef* def = nullptr);
	/// Leaves the quad field and gives its pool entry back.
	~CPlasmaRepulser() override;

	void DependentDied(CObject* o) override;
	/// Radius, starting power, hit shape and pool entry, the base set-up, then the quad field.
	void Init() override;
	void PostLoad();
	/// Pieces and vectors, then the script's shield aim; never targets.
	void SlowUpdate() override;
	/// Counters, regeneration, the muzzle's move and the bubble's colour.
	void Update() override;
	bool UpdateChangesNothing() const override { return false; }
	bool HaveFreeLineOfFire(const float3& srcPos, const float3& tgtPos, const SWeaponTarget& target) const override
	{
		(void)srcPos, (void)tgtPos, (void)target;
		return true;
	}
	void FireImpl(bool scriptCall) override { (void)scriptCall; }

	/// Switched on, and the owner neither stunned nor being built.
	bool IsActive() const;
	/// Whether the shield stops shots of that shield-type mask fired by that ally team: the
	/// masks must share a bit, and a smart shield lets through the shots of ally teams that
	/// count the owner's as an ally (a number outside the table counts as an enemy).
	bool CanIntercept(unsigned interceptedByShieldType, int allyTeam) const;
	bool IsRepulsing(const CWeaponProjectile* p) const;
	/// An exterior shield stops shots from outside only, except those it is pushing away.
	bool IgnoreInteriorHit(const CWeaponProjectile* p) const;
	/// A reset replaces the delay; otherwise the longer of the two holds.
	void SetRechargeDelay(int delay, bool reset)
	{
		rechargeDelay = reset ? delay : std::max(delay, rechargeDelay);
	}
	/// A shot met the surface at hitPos: true when the shield absorbed it (and told the shot).
	virtual bool IncomingProjectile(CWeaponProjectile* p, const float3& hitPos);
	/// A beam of emitter from startPos reaches the surface at hitPos: true when it ends there.
	bool IncomingBeam(const CWeapon* emitter, const float3& startPos, const float3& hitPos, float damageMultiplier);

	/// The damage of the shot's damages at the shield's armour type, evaluated from `from` to `to`.
	float ShieldDamage(const DynDamageArray& d, const float3& from, const float3& to) const;

	/// Each listed projectile is watched through a death dependence.
	std::vector<CWeaponProjectile*> repulsedProjectiles;
	/// Indices of the quads whose shield lists hold it (kept by the quad field).
	std::vector<int> quads;
	/// A sphere of the shield's diameter, placed at the muzzle by its users.
	CollisionVolume collisionVolume;
	/// Visit tag of main-thread queries (kept by the quad field).
	unsigned tempNum = 0;
	/// Entry of the segment-collection pool; -1 before Init. Not saved: the bubble is drawn
	/// state, and a loaded shield takes an entry afresh.
	int scIndex = -1;
	int hitFrameCount = 0;
	/// Frames before the shield may regenerate again.
	int rechargeDelay = 0;
	float curPower = 0.0f;
	float radius = 0.0f;
	float sqRadius = 0.0f;
	float3 lastMuzzlePos;
	/// How far the centre moved in the last frame.
	float3 deltaMuzzlePos;
	bool isEnabled = true;

private:
	void Regenerate();
	/// The repulse visual and the death dependence of a projectile not pushed before.
	void StartRepulsing(CWeaponProjectile* p);
	void Highlight();
	/// Takes an entry of the bubble pool and starts showing the bubble in it.
	void ShowBubble();
	ShieldSegmentCollection* Segments();
};

/// The shields' bubbles, one entry per live shield; entries are never erased, a dead
/// shield's index is handed to the next one. Entries are addressed by index only: the
/// vector moves them when it grows.
struct ShieldSegmentCollectionPool {
	CR_DECLARE_STRUCT(ShieldSegmentCollectionPool)

	std::vector<int> idcs;
	std::vector<ShieldSegmentCollection> sscs;
};

extern ShieldSegmentCollectionPool sscPool;
