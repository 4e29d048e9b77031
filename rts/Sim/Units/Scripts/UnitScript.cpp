/*
 * Holds what script kinds share outside animation and effects: serialization bindings, teardown,
 * piece number translation and error reports. Script and model pieces are numbered separately, and
 * the pieces table links the two. Errors gain the unit's identity here and then go to the kind's
 * own ShowScriptError.
 */
#include "Sim/Units/Scripts/UnitScript.h"

#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "System/Log/ILog.h"

#include <new>

// Bound by hand: the lifetime macro cannot name the destructor of a nested type.
void CUnitScript::AnimInfo::_ConstructInstance(void* memory)
{
	::new (memory) AnimInfo();
}
// Ends the object's life without freeing its memory, which the constructor's counterpart did not
// allocate either.
void CUnitScript::AnimInfo::_DestructInstance(void* instance)
{
	static_cast<AnimInfo*>(instance)->~AnimInfo();
}
CR_BIND_REGISTRY(CUnitScript::AnimInfo, nullptr, creg::CF_None, &CUnitScript::AnimInfo::_ConstructInstance,
                 &CUnitScript::AnimInfo::_DestructInstance)
CR_REG_METADATA(CUnitScript::AnimInfo,
                (CR_MEMBER(animType), CR_MEMBER(axis), CR_MEMBER(piece), CR_MEMBER(speed), CR_MEMBER(dest),
                 CR_MEMBER(accel), CR_MEMBER(done), CR_MEMBER(hasWaiting)))

CR_BIND_ABSTRACT(CUnitScript)
CR_REG_METADATA(CUnitScript,
                (CR_MEMBER(unit), CR_MEMBER(checksum), CR_MEMBER(anims), CR_MEMBER(doneAnims), CR_MEMBER(busy),
                 CR_MEMBER_UN(hasSetSFXOccupy), CR_MEMBER_UN(hasRockUnit), CR_MEMBER_UN(hasStartBuilding),
                 CR_MEMBER_UN(rootPiece), CR_MEMBER_UN(pieces), CR_IGNORED(runningDepth)))

CR_BIND_DERIVED(CNullUnitScript, CUnitScript)
CR_REG_METADATA(CNullUnitScript, (CR_POSTLOAD(PostLoad)))

CNullUnitScript CNullUnitScript::value;

CUnitScript::~CUnitScript()
{
	// Only a script with animation records is taken out of the engine, and only while an engine
	// exists.
	if (!anims.empty() && unitScriptEngine != nullptr)
		unitScriptEngine->RemoveInstance(this);
}

int CUnitScript::ScriptToModel(int scriptPiece) const
{
	if (!PieceExists(scriptPiece))
		return -1;
	return pieces[scriptPiece]->lmodelPieceIndex;
}

int CUnitScript::ModelToScript(int modelPiece) const
{
	const LocalModel& lm = unit->localModel;
	// The cast turns a negative index into a huge one, so one comparison rejects both ends.
	if (static_cast<unsigned>(modelPiece) >= lm.GetPieceCount())
		return -1;
	return lm.GetPiece(modelPiece)->scriptPieceIndex;
}

void CUnitScript::ShowUnitScriptError(const std::string& message)
{
	// Without a unit there is no id or definition to name, so the message says null.
	if (unit == nullptr) {
		ShowScriptError("unitID=null error=\"" + message + "\"");
		return;
	}
	const std::string defName = (unit->unitDef != nullptr) ? unit->unitDef->name : std::string();
	ShowScriptError("unitID=" + std::to_string(unit->id) + " defName=" + defName + " error=\"" + message + "\"");
}

bool CUnitScript::IsNullScript() const
{
	// Compares identity, not type: another CNullUnitScript instance is not the shared one.
	return this == &CNullUnitScript::value;
}

void CNullUnitScript::ShowScriptError(const std::string& message)
{
	LOG_L(L_ERROR, "%s", message.c_str());
	LOG_L(L_ERROR, "why are you using CNullUnitScript anyway?");
}

void CNullUnitScript::PostLoad()
{
	if (unit == nullptr)
		return;
	// Appends in model order, so it relies on pieces being empty on entry.
	for (LocalModelPiece& lmp : unit->localModel.pieces)
		pieces.push_back(&lmp);
}
