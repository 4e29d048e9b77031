// How much one hit damages each armour type, with its impulse, crater and
// paralysis values (DamageArray), and a weapon definition's variant that adds
// range-dependent damage, the areas of effect and the explosion speed
// (DynDamageArray). A definition's array is shared by the weapons and
// projectiles made from it through a plain reference count and copied when one
// holder changes it. Synced; the counts are not atomic, so holders of one array
// stay on one thread.
#pragma once

#include "System/creg/Creg.h"
#include "System/float3.h"

#include <cstddef>
#include <new>
#include <vector>

class DamageArray {
	CR_DECLARE(DamageArray)

public:
	/// `damages` gets one entry of `damage` per armour type (at least one).
	explicit DamageArray(float damage = 1.0f);
	virtual ~DamageArray() = default;
	DamageArray(const DamageArray&) = default;
	DamageArray& operator=(const DamageArray&) = default;

	/// `damages` becomes max(1, number of armour types) copies of `damage`.
	void SetDefaultDamage(float damage);

	int paralyzeDamageTime = 0;
	float impulseFactor = 1.0f;
	float impulseBoost = 0.0f;
	float craterMult = 1.0f;
	float craterBoost = 0.0f;
	/// Damage per armour type; the index is the armour type.
	std::vector<float> damages;
};

class DynDamageArray : public DamageArray {
	CR_DECLARE_DERIVED(DynDamageArray)

public:
	explicit DynDamageArray(float damage = 1.0f) : DamageArray(damage) {}

	/// The damages of a hit at `hitPos` by a shot from `startPos`: a copy of the plain
	/// part, scaled by the horizontal distance when dynamic damage is on.
	DamageArray GetDynamicDamages(const float3& startPos, const float3& hitPos) const;
	/// Entry `armorType` (entry 0 for one outside the array, 0 for none) of GetDynamicDamages,
	/// without copying the array.
	float GetDynamicDamage(const float3& startPos, const float3& hitPos, int armorType) const;

	static void IncRef(const DynDamageArray* array);

private:
	/// How the distance scales every entry: the falloff and the floor.
	struct SFalloff {
		float falloff = 0.0f;
		float minScale = 0.0f;
		bool useFloor = false;
	};
	SFalloff FalloffAt(const float3& startPos, const float3& hitPos) const;
	float Scaled(const SFalloff& f, float base) const;

public:
	/// Destroys the array when this was its last holder.
	static void DecRef(const DynDamageArray* array);
	/// A writable array for the holder of `array`: the array itself when nobody else holds
	/// it, else a private copy that `array` is redirected to (the old one loses a holder).
	static DynDamageArray* GetMutable(const DynDamageArray*& array);

	/// Exponent of the distance falloff; 0 or less turns dynamic damage off.
	float dynDamageExp = 0.0f;
	/// Floor of the dynamic damage, relative to damages[0].
	float dynDamageMin = 0.0f;
	/// Distance (world units) at which the falloff is complete.
	float dynDamageRange = 0.0f;
	/// Damage grows with distance instead of falling.
	bool dynDamageInverted = false;
	float craterAreaOfEffect = 4.0f;
	float damageAreaOfEffect = 4.0f;
	float edgeEffectiveness = 0.0f;
	float explosionSpeed = 1.0f;
	/// Number of holders; a definition's own array counts the definition.
	mutable int refCount = 1;
	/// This is the array embedded in a weapon definition.
	bool fromDef = false;

	/// The class registry makes restored arrays through these, as plain `new` would, so
	/// that DecRef may delete them like any other.
	static void* _Alloc(std::size_t size) { return ::operator new(size); }
	static void _Free(void* memory) { ::operator delete(memory); }

	/// A loaded object names `array` (null: nothing) as one of its holders; called from the
	/// holders' load checks, so that the array's own check can compare its count with them.
	static void CountLoadedHolder(const DynDamageArray* array);

private:
	/// A restored array does not carry the definition's own reference.
	void PostLoad();
	void Serialize(creg::ISerializer* s);
	/// Refuses a restored array whose count is not its holders in the package: a count
	/// read from a stranger's file could free the array under a holder, or never.
	void CheckHolders() const;
};
