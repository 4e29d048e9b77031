// Member types for pointers to the read-only unit, weapon and feature
// definitions: stored as the definition's id and found again through the
// definition handlers on reading. Built during static initialisation.
// The handlers belong to the simulation layer, which installs the lookups
// while the program starts (their library is linked whole); until then a
// pointer is written as -1 and every id reads as null.
#pragma once

#include "System/creg/Type.h"

struct UnitDef;
struct WeaponDef;
struct FeatureDef;

namespace creg {
/// A definition's id and the definition of an id (null when there is none).
template <typename Def> struct SDefLookup {
	int (*idOf)(const Def& def) = nullptr;
	const Def* (*byId)(int id) = nullptr;
};

class UnitDefType : public IType {
public:
	UnitDefType() : IType(sizeof(void*)) {}
	void Serialize(ISerializer* s, void* instance) override;
	std::string GetName() const override { return "UnitDef*"; }
	static void SetLookup(SDefLookup<UnitDef> lookup);
};

class WeaponDefType : public IType {
public:
	WeaponDefType() : IType(sizeof(void*)) {}
	void Serialize(ISerializer* s, void* instance) override;
	std::string GetName() const override { return "WeaponDef*"; }
	static void SetLookup(SDefLookup<WeaponDef> lookup);
};

class FeatureDefType : public IType {
public:
	FeatureDefType() : IType(sizeof(void*)) {}
	void Serialize(ISerializer* s, void* instance) override;
	std::string GetName() const override { return "FeatureDef*"; }
	static void SetLookup(SDefLookup<FeatureDef> lookup);
};
} // namespace creg
