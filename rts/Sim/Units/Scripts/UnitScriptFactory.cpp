#include "Sim/Units/Scripts/UnitScriptFactory.h"

#include "Sim/Units/Scripts/CobUnitScriptNames.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"

#include <new>

namespace {
// Until a unit's COB script runs, a builder would never report its build stance
// and so never build; this script answers nothing else and dies at once.
class CBuildStanceScript : public CNullUnitScript {
	CR_DECLARE(CBuildStanceScript)
public:
	explicit CBuildStanceScript(CUnit* unit = nullptr) : CNullUnitScript(unit) { hasSetSFXOccupy = true; }

	void Create() override
	{
		if (unit != nullptr && unit->unitDef != nullptr && unit->unitDef->IsBuilderUnit())
			SetUnitVal(INBUILDSTANCE, 1);
	}
	void Killed() override
	{
		if (unit != nullptr)
			unit->DeathScriptFinished(-1);
	}
};

CUnitScript* MakeGameScript(CUnit* unit)
{
	static_assert(sizeof(CBuildStanceScript) <= CUnit::UnitScriptBytes, "the unit script storage is too small");
	return new (unit->usMemBuffer.data()) CBuildStanceScript(unit);
}

CUnitScriptFactory::ScriptMaker scriptMaker = MakeGameScript;
} // namespace

CR_BIND_DERIVED(CBuildStanceScript, CNullUnitScript)
CR_REG_METADATA(CBuildStanceScript, )

void CUnitScriptFactory::InitStatic(ScriptMaker maker)
{
	CCobUnitScriptNames::InitScriptNames();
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
