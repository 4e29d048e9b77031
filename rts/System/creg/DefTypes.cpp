#include "System/creg/DefTypes.h"

#include "System/creg/ISerializer.h"

#include <cstdint>

namespace creg {
namespace {
	// Constant-initialised: the handlers install theirs during static initialisation.
	template <typename Def> constinit SDefLookupHooks<Def> lookupHooks{};

	/// Writes the definition's id (-1 for none) or reads one and resolves it
	/// through the lookup, which turns ids outside the handler's array into null.
	template <typename Def> void SerializeDef(ISerializer* s, void* instance)
	{
		const SDefLookupHooks<Def>& lookup = lookupHooks<Def>;
		const Def*& def = *static_cast<const Def**>(instance);
		std::int32_t id = (def != nullptr) ? lookup.idOf(*def) : -1;
		s->SerializeInt(&id, sizeof(id));
		if (!s->IsWriting())
			def = lookup.byId(id);
	}
} // namespace

template <typename Def> void InstallDefLookupHooks(const SDefLookupHooks<Def>& hooks)
{
	const SDefLookupHooks<Def> defaults;
	lookupHooks<Def>.idOf = (hooks.idOf != nullptr) ? hooks.idOf : defaults.idOf;
	lookupHooks<Def>.byId = (hooks.byId != nullptr) ? hooks.byId : defaults.byId;
}

template <typename Def> const SDefLookupHooks<Def>& DefLookupHooks()
{
	return lookupHooks<Def>;
}

template void InstallDefLookupHooks(const SDefLookupHooks<UnitDef>&);
template void InstallDefLookupHooks(const SDefLookupHooks<WeaponDef>&);
template void InstallDefLookupHooks(const SDefLookupHooks<FeatureDef>&);
template const SDefLookupHooks<UnitDef>& DefLookupHooks();
template const SDefLookupHooks<WeaponDef>& DefLookupHooks();
template const SDefLookupHooks<FeatureDef>& DefLookupHooks();

void UnitDefType::Serialize(ISerializer* s, void* instance)
{
	SerializeDef<UnitDef>(s, instance);
}

void WeaponDefType::Serialize(ISerializer* s, void* instance)
{
	SerializeDef<WeaponDef>(s, instance);
}

void FeatureDefType::Serialize(ISerializer* s, void* instance)
{
	SerializeDef<FeatureDef>(s, instance);
}
} // namespace creg
