#include "Sim/Units/Scripts/UnitScript.h"

#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"

#include <new>

CR_BIND_DERIVED(CUnitScript, CObject)
CR_REG_METADATA(CUnitScript, (CR_IGNORED(calls), CR_MEMBER(unit), CR_IGNORED(pieces)))
CR_BIND_DERIVED(CNullUnitScript, CUnitScript)
CR_REG_METADATA(CNullUnitScript, )

CNullUnitScript CNullUnitScript::value;

void CUnitScript::Record(const char* name, float a, float b)
{
	calls.push_back({name, {a, b}});
}

void CUnitScript::Create()
{
	Record("Create");
	// A builder's script reports it ready to build once created.
	if (unit != nullptr && unit->unitDef != nullptr && unit->unitDef->IsBuilderUnit())
		SetUnitVal(INBUILDSTANCE, 1);
}

void CUnitScript::SetUnitVal(int index, int value)
{
	if (unit == nullptr)
		return;
	if (index == INBUILDSTANCE)
		unit->inBuildStance = (value != 0);
}

CUnitScript* CUnitScriptFactory::CreateScript(CUnit* unit, const UnitDef* unitDef)
{
	if (unitDef == nullptr || unitDef->scriptName.empty())
		return &CNullUnitScript::value;

	static_assert(sizeof(CUnitScript) <= CUnit::UnitScriptBytes, "the unit script storage is too small");
	return new (unit->usMemBuffer.data()) CUnitScript(unit);
}
