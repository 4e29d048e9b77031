/*
 * Chooses a unit's script and constructs COB scripts in place in the unit's own buffer.
 * CreateScript tries its cases in a fixed order and answers a missing name, another kind of file
 * or a failed load with the shared null script, so callers can use the result without a null
 * check. An installed maker stays in force until KillStatic or another InitStatic replaces it.
 */
#include "Sim/Units/Scripts/UnitScriptFactory.h"

#include "Sim/Units/Scripts/CobFileHandler.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Scripts/CobUnitScriptNames.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/UnitDef.h"
#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"

#include <new>

namespace {
CUnitScriptFactory::ScriptMaker scriptMaker = nullptr;
} // namespace

void CUnitScriptFactory::InitStatic(ScriptMaker maker)
{
	CCobUnitScriptNames::InitScriptNames();
	// The Lua names fill themselves on first use: the Lua kind lives above the simulation.
	scriptMaker = maker;
}

void CUnitScriptFactory::KillStatic()
{
	scriptMaker = nullptr;
}

CUnitScript* CUnitScriptFactory::CreateScript(CUnit* unit, const UnitDef* unitDef)
{
	if (unitDef == nullptr || unitDef->scriptName.empty())
		return &CNullUnitScript::value;
	// The maker comes before the extension test, so it also serves names that are not COB files.
	if (scriptMaker != nullptr)
		return scriptMaker(unit);
	if (FileSystem::GetExtensionLowerCase(unitDef->scriptName) != "cob" || cobFileHandler == nullptr)
		return &CNullUnitScript::value;
	CCobFile* file = cobFileHandler->GetCobFile(unitDef->scriptName);
	if (file != nullptr)
		return CreateCOBScript(unit, file);
	LOG_L(L_WARNING, "[UnitScriptFactory::%s] could not load COB script \"%s\" for unit \"%s\"", "CreateScript",
	      unitDef->scriptName.c_str(), unitDef->name.c_str());
	return &CNullUnitScript::value;
}

CUnitScript* CUnitScriptFactory::CreateCOBScript(CUnit* unit, CCobFile* file)
{
	static_assert(sizeof(CCobInstance) <= CUnit::UnitScriptBytes, "the unit script storage is too small");
	// Placement new ends no earlier object, so the buffer must hold no live script here.
	auto* script = new (unit->usMemBuffer.data()) CCobInstance(unit, file);
	script->Init();
	return script;
}
