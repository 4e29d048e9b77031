#include "System/creg/DefTypes.h"

#include "System/creg/ISerializer.h"

#include <cstdint>

namespace creg {
namespace {
	SDefLookup<UnitDef> unitLookup;
	SDefLookup<WeaponDef> weaponLookup;
	SDefLookup<FeatureDef> featureLookup;

	/// Writes the definition's id (-1 for none) or reads one and resolves it
	/// through the lookup, which turns ids outside the handler's array into null.
	template <typename Def> void SerializeDef(ISerializer* s, void* instance, const SDefLookup<Def>& lookup)
	{
		const Def*& def = *static_cast<const Def**>(instance);
		std::int32_t id = (def != nullptr && lookup.idOf != nullptr) ? lookup.idOf(*def) : -1;
		s->SerializeInt(&id, sizeof(id));
		if (!s->IsWriting())
			def = (lookup.byId != nullptr) ? lookup.byId(id) : nullptr;
	}
} // namespace

void UnitDefType::Serialize(ISerializer* s, void* instance)
{
	SerializeDef(s, instance, unitLookup);
}

void UnitDefType::SetLookup(SDefLookup<UnitDef> lookup)
{
	unitLookup = lookup;
}

void WeaponDefType::Serialize(ISerializer* s, void* instance)
{
	SerializeDef(s, instance, weaponLookup);
}

void WeaponDefType::SetLookup(SDefLookup<WeaponDef> lookup)
{
	weaponLookup = lookup;
}

void FeatureDefType::Serialize(ISerializer* s, void* instance)
{
	SerializeDef(s, instance, featureLookup);
}

void FeatureDefType::SetLookup(SDefLookup<FeatureDef> lookup)
{
	featureLookup = lookup;
}
} // namespace creg
