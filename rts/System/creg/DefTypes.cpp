#include "System/creg/DefTypes.h"

#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/creg/ISerializer.h"

#include <cstdint>

namespace creg {
namespace {
	/// Writes the definition's id (-1 for none) or reads one and resolves it
	/// with `lookup`, which turns ids outside the handler's array into null.
	template <typename Def, typename Lookup> void SerializeDef(ISerializer* s, void* instance, Lookup lookup)
	{
		const Def*& def = *static_cast<const Def**>(instance);
		std::int32_t id = (def != nullptr) ? def->id : -1;
		s->SerializeInt(&id, sizeof(id));
		if (!s->IsWriting())
			def = lookup(id);
	}
} // namespace

void UnitDefType::Serialize(ISerializer* s, void* instance)
{
	SerializeDef<UnitDef>(s, instance, [](int id) -> const UnitDef* {
		return (unitDefHandler != nullptr) ? unitDefHandler->GetUnitDefByID(id) : nullptr;
	});
}

void WeaponDefType::Serialize(ISerializer* s, void* instance)
{
	SerializeDef<WeaponDef>(s, instance, [](int id) -> const WeaponDef* {
		return (weaponDefHandler != nullptr) ? weaponDefHandler->GetWeaponDefByID(id) : nullptr;
	});
}

void FeatureDefType::Serialize(ISerializer* s, void* instance)
{
	SerializeDef<FeatureDef>(s, instance, [](int id) -> const FeatureDef* {
		return (featureDefHandler != nullptr) ? featureDefHandler->GetFeatureDefByID(id) : nullptr;
	});
}
} // namespace creg
