#include "Sim/Units/Scripts/UnitScript.h"

#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"

#include <new>

CR_BIND_DERIVED(CUnitScript, CObject)
CR_REG_METADATA(CUnitScript, (CR_MEMBER(unit), CR_IGNORED(hasRockUnit), CR_IGNORED(pieces)))
CR_BIND_DERIVED(CNullUnitScript, CUnitScript)
CR_REG_METADATA(CNullUnitScript, )

CNullUnitScript CNullUnitScript::value;

void CUnitScript::Create()
{
	// A builder's script reports it ready to build once created.
	if (unit != nullptr && unit->unitDef != nullptr && unit->unitDef->IsBuilderUnit())
		SetUnitVal(INBUILDSTANCE, 1);
}

void CUnitScript::Killed()
{
	if (unit != nullptr)
		unit->DeathScriptFinished(-1);
}

void CUnitScript::SetUnitVal(int index, int value)
{
	if (unit == nullptr)
		return;
	if (index == INBUILDSTANCE)
		unit->inBuildStance = (value != 0);
}

namespace {
CUnitScript* MakeGameScript(CUnit* unit)
{
	static_assert(sizeof(CUnitScript) <= CUnit::UnitScriptBytes, "the unit script storage is too small");
	return new (unit->usMemBuffer.data()) CUnitScript(unit);
}

CUnitScriptFactory::ScriptMaker scriptMaker = MakeGameScript;
} // namespace

void CUnitScriptFactory::InitStatic(ScriptMaker maker)
{
	scriptMaker = (maker != nullptr) ? maker : MakeGameScript;
}

void CUnitScriptFactory::KillStatic()
{
	scriptMaker = MakeGameScript;
}

CUnitScript* CUnitScriptFactory::CreateScript(CUnit* unit, const UnitDef* unitDef)
{
	if (unitDef == nullptr || unitDef->scriptName.empty())
		return &CNullUnitScript::value;
	return scriptMaker(unit);
}
