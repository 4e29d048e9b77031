/*
 * Computes how damage changes with distance and manages the reference count that lets several
 * holders share one array. Both damage queries use FalloffAt for the distance part and Scaled for
 * each entry, so a single entry and the full copy agree. When a saved game is read, Serialize
 * starts a holder tally for each array, CountLoadedHolder fills it, and CheckHolders compares it
 * with the stored count.
 */
#include "Sim/Rules/DamageArray.h"

#include "Sim/Rules/DamageArrayHandler.h"
#include "System/Exceptions.h"
#include "System/creg/ISerializer.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <map>
#include <string>

CR_BIND(DamageArray)
CR_REG_METADATA(DamageArray, (CR_MEMBER(paralyzeDamageTime), CR_MEMBER(impulseFactor), CR_MEMBER(impulseBoost),
                              CR_MEMBER(craterMult), CR_MEMBER(craterBoost), CR_MEMBER(damages)))

CR_BIND_DERIVED(DynDamageArray, DamageArray)
CR_REG_METADATA(DynDamageArray, (CR_MEMBER(dynDamageExp), CR_MEMBER(dynDamageMin), CR_MEMBER(dynDamageRange),
                                 CR_MEMBER(dynDamageInverted), CR_MEMBER(craterAreaOfEffect),
                                 CR_MEMBER(damageAreaOfEffect), CR_MEMBER(edgeEffectiveness), CR_MEMBER(explosionSpeed),
                                 CR_MEMBER(refCount), CR_MEMBER(fromDef), CR_SERIALIZER(Serialize),
                                 CR_POSTLOAD(PostLoad)))

namespace {
/// The holders each array read by the current package has, as their load checks count them.
std::map<const DynDamageArray*, int> loadedHolders;
} // namespace

DamageArray::DamageArray(float damage)
{
	SetDefaultDamage(damage);
}

void DamageArray::SetDefaultDamage(float damage)
{
	// The length is fixed at this moment: an array built before the armour types are read has one
	// entry.
	damages.assign(std::max(damageArrayHandler.GetNumTypes(), 1), damage);
}

// Reads damages[0], so callers must first rule out an empty array. With range 400, exponent 2 and
// a hit 200 away, the ratio is 0.5 and the falloff 0.25.
DynDamageArray::SFalloff DynDamageArray::FalloffAt(const float3& startPos, const float3& hitPos) const
{
	const float dx = hitPos.x - startPos.x;
	const float dz = hitPos.z - startPos.z;
	const float distance = math::sqrt(dx * dx + dz * dz);
	// A range of zero (Lua may set one weapon's values) has no distance ratio: every
	// distance is at or beyond it, so the falloff is complete.
	const float ratio = (dynDamageRange > 0.0f) ? std::min(distance, dynDamageRange) * (1.0f / dynDamageRange) : 1.0f;
	SFalloff f;
	f.falloff = math::pow(ratio, dynDamageExp);
	// Without a default damage the floor has no ratio to keep; no floor then.
	f.useFloor = (dynDamageMin > 0.0f && damages[0] != 0.0f);
	// The floor is kept as a share of the default damage: a minimum of 20 with damages[0] of 100
	// gives 0.2, so an entry of 50 does not drop below 10.
	f.minScale = f.useFloor ? (dynDamageMin / damages[0]) : 0.0f;
	return f;
}

// With a falloff of 0.25, a base of 100 becomes 75, or 25 when inverted.
float DynDamageArray::Scaled(const SFalloff& f, float base) const
{
	float value = dynDamageInverted ? (base - (1.0f - f.falloff) * base) : ((1.0f - f.falloff) * base);
	if (f.useFloor)
		value = std::max(value, f.minScale * base);
	return value;
}

DamageArray DynDamageArray::GetDynamicDamages(const float3& startPos, const float3& hitPos) const
{
	// Copies only the DamageArray part; the count and the range settings stay behind.
	DamageArray result(*this);
	if (dynDamageExp <= 0.0f || damages.empty())
		return result;
	const SFalloff f = FalloffAt(startPos, hitPos);
	for (size_t i = 0; i < damages.size(); ++i)
		result.damages[i] = Scaled(f, damages[i]);
	return result;
}

float DynDamageArray::GetDynamicDamage(const float3& startPos, const float3& hitPos, int armorType) const
{
	if (damages.empty())
		return 0.0f;
	const bool known = armorType >= 0 && static_cast<std::size_t>(armorType) < damages.size();
	const float base = damages[known ? static_cast<std::size_t>(armorType) : 0u];
	if (dynDamageExp <= 0.0f)
		return base;
	return Scaled(FalloffAt(startPos, hitPos), base);
}

void DynDamageArray::IncRef(const DynDamageArray* array)
{
	++array->refCount;
}

void DynDamageArray::DecRef(const DynDamageArray* array)
{
	if (array->refCount == 1) {
		delete array;
		return;
	}
	--array->refCount;
}

DynDamageArray* DynDamageArray::GetMutable(const DynDamageArray*& array)
{
	if (array->refCount == 1)
		return const_cast<DynDamageArray*>(array);

	// At least one other holder remains, so this cannot reach zero. The copy takes over the old
	// count and fromDef, and both must be reset: it has one holder and no definition behind it.
	--array->refCount;
	auto* copy = new DynDamageArray(*array);
	copy->refCount = 1;
	copy->fromDef = false;
	array = copy;
	return copy;
}

void DynDamageArray::Serialize(creg::ISerializer* s)
{
	if (s->IsWriting())
		return;
	// also forgets what a refused package left counted at this address
	loadedHolders[this] = 0;
	s->AddLoadCheck([](void* array) { static_cast<const DynDamageArray*>(array)->CheckHolders(); }, this);
}

void DynDamageArray::CountLoadedHolder(const DynDamageArray* array)
{
	if (array != nullptr)
		++loadedHolders[array];
}

void DynDamageArray::CheckHolders() const
{
	// Taking the entry out keeps a stale address from lingering in the map after the check.
	const auto entry = loadedHolders.extract(this);
	const int held = entry.empty() ? 0 : entry.mapped();
	// Gives the same number before and after PostLoad: a count of 3 with fromDef set means 2
	// holders, and PostLoad turns it into 2 with fromDef cleared.
	const int counted = refCount - (fromDef ? 1 : 0);
	if (held != counted)
		throw content_error("a saved damage array counts " + std::to_string(counted) + " holders and has " +
		                    std::to_string(held));
}

void DynDamageArray::PostLoad()
{
	if (!fromDef)
		return;
	fromDef = false;
	--refCount;
}
