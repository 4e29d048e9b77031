// Member types for pointers to the read-only unit, weapon and feature
// definitions: stored as the definition's id and found again through the
// definition handlers on reading. Built during static initialisation.
// The handlers belong to the simulation layer, which installs the lookup
// hooks while the program starts (their library is linked whole); until then
// a pointer is written as -1 and every id reads as null.
#pragma once

#include "System/creg/Type.h"

struct UnitDef;
struct WeaponDef;
struct FeatureDef;

namespace creg {
/// A definition's id and the definition of an id (null when there is none); the
/// handler of each kind installs its own (UnitDefHandler.cpp, WeaponDefHandler.cpp,
/// FeatureDefHandler.cpp).
template <typename Def> struct SDefLookupHooks {
	int (*idOf)(const Def& def) = [](const Def&) { return -1; };
	const Def* (*byId)(int id) = [](int) -> const Def* { return nullptr; };
};
/// Null members take the defaults. For UnitDef, WeaponDef and FeatureDef.
template <typename Def> void InstallDefLookupHooks(const SDefLookupHooks<Def>& hooks);
template <typename Def> void ResetDefLookupHooks()
{
	InstallDefLookupHooks<Def>({});
}
/// The installed hooks of the kind.
template <typename Def> const SDefLookupHooks<Def>& DefLookupHooks();

class UnitDefType : public IType {
public:
	UnitDefType() : IType(sizeof(void*)) {}
	void Serialize(ISerializer* s, void* instance) override;
	std::string GetName() const override { return "UnitDef*"; }
};

class WeaponDefType : public IType {
public:
	WeaponDefType() : IType(sizeof(void*)) {}
	void Serialize(ISerializer* s, void* instance) override;
	std::string GetName() const override { return "WeaponDef*"; }
};

class FeatureDefType : public IType {
public:
	FeatureDefType() : IType(sizeof(void*)) {}
	void Serialize(ISerializer* s, void* instance) override;
	std::string GetName() const override { return "FeatureDef*"; }
};
} // namespace creg
