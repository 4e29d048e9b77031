// Base of everything a weapon fires: a synced projectile that carries its
// weapon definition, a reference to its damages, its launch and aim points,
// what it was fired at and its lifetime, and that ends in an explosion. It
// shares the set-up of ray (hit-scan) shots, ballistic flight with bouncing off
// ground and water, the collision handling, the explosion and the interceptor's
// hit test. Built only by the concrete classes, through the factory; main thread
// only; owned by the projectile handler.
#pragma once

#include "Sim/Projectiles/Projectile.h"

struct AtlasedTexture;
class CSmokeTrailProjectile;
struct ProjectileParams;
struct WeaponDef;
class DynDamageArray;

class CWeaponProjectile : public CProjectile {
	CR_DECLARE_DERIVED(CWeaponProjectile)

public:
	/// Saved games and tests: no definition, no registration.
	CWeaponProjectile() { weapon = true; }
	/// Releases the damage reference.
	~CWeaponProjectile() override;

	const WeaponDef* GetWeaponDef() const { return weaponDef; }

	void DependentDied(CObject* o) override
	{
		if (o == target)
			target = nullptr;
	}
	void Collision() override;
	void Collision(CUnit* unit) override;
	void Collision(CFeature* feature) override;
	void Collision(CWeapon* shield) override;
	/// The ballistic update, the bounce, then the interceptor's hit test.
	void Update() override;
	int GetProjectilesCount() const override { return 1; }

	/// Explodes at impactPos; the hit object is the last one given.
	virtual void Explode(CUnit* hitUnit, CFeature* hitFeature, CWeapon* hitWeapon, const float3& impactPos,
	                     const float3& impactDir);
	/// 0: not affected, 1: reflected once, 2: pushed or turned this frame. Not deflectable here.
	virtual int ShieldRepulse(const float3& shieldPos, float shieldForce, float shieldMaxSpeed)
	{
		(void)shieldPos, (void)shieldForce, (void)shieldMaxSpeed;
		return 0;
	}
	/// Finds a ground or water contact within this frame's travel, and bounces off it the frame after.
	virtual void UpdateGroundBounce();
	/// Against a weapon projectile target: both collide once this one is close enough.
	void UpdateInterception();
	bool CanBeInterceptedBy(const WeaponDef& interceptor) const;
	/// The target as a T, or null: its class record names its bases, so a miss costs a few
	/// pointer steps instead of the type-name comparisons of a failed dynamic_cast, which
	/// homing shots would pay every frame.
	template <typename T> T* TargetAs() const
	{
		if (target == nullptr || !target->GetClass()->IsSubclassOf(&T::creg_class))
			return nullptr;
		return static_cast<T*>(target);
	}
	/// Reloads the model from the definition.
	/// Counts this shot among the holders of its damage array.
	void CountLoadedDamages() const;
	void PostLoad();

	/// One reference held for the projectile's life.
	const DynDamageArray* damages = nullptr;
	const WeaponDef* weaponDef = nullptr;
	/// What it was fired at (unit, feature or projectile), if anything; not owned.
	CWorldObject* target = nullptr;
	int weaponNum = -1;
	int ttl = 0;
	int bounces = 0;
	/// An interceptor whose definition intercepts alone is on its way.
	bool targeted = false;
	/// A bounce point was found this frame; the bounce is applied the next.
	bool bounced = false;
	float3 startPos;
	float3 targetPos;
	float3 bounceHitPos;
	/// Distance to the surface along dir, speed when found, their ratio (at most 1).
	float3 bounceParams;

protected:
	/// Registers with the handler and the quad field once set up from the request.
	explicit CWeaponProjectile(const ProjectileParams& params);

	/// Sprite-drawn classes: collision radius from the definition, drawn at its size.
	void SetSpriteBounds(const WeaponDef& def);
	/// The push of a repelling shield that plasma, shells and flames share: away from the
	/// shield centre by shieldForce while slower than shieldMaxSpeed that way (2), else 0.
	int PushRepulse(const float3& shieldPos, float shieldForce, float shieldMaxSpeed);
	/// The trail's explosion generator (cegID) spawned at `at`; without a generator the owner
	/// is not even looked up, which most shots of a battle would pay for every frame.
	void TrailExplosion(const float3& at, const float3& d, float damage, float radius) const;
	/// The smoke period of the definition: 0 or less would divide by zero.
	static int SmokePeriod(const WeaponDef& def);
	/// The smoke-trail segment that missiles and starbursts leave from (oldSmoke, oldDir)
	/// to where they are; the first when trailAge is one period. Null on a full pool.
	CSmokeTrailProjectile* NewSmokeSegment(int trailAge, const float3& oldSmoke, const float3& oldDir, bool last);
	/// Whether the newest segment, begun `frames` updates ago, may still be moved: a segment is
	/// flagged in the frame its smoke time is up and freed in the next, which comes before the
	/// next segment starts when the smoke time is shorter than the period.
	bool SmokeSegmentLives(int frames) const;

private:
	void SetUpHitScan();
	void TakeDamages();
	float3 ImpactDir() const;
	/// The look-ahead: a surface within this frame's travel arms the bounce.
	void FindBounce();
	void ApplyBounce();
};
