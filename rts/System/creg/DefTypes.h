// Member types for pointers to the read-only unit, weapon and feature
// definitions: stored as the definition's id and found again through the
// definition handlers on reading. Built during static initialisation.
#pragma once

#include "System/creg/Type.h"

namespace creg {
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
