// Effects and piece state of CUnitScript: visibility and transport attachment
// act on the unit; the visual effects (effect emission, muzzle flares, piece
// explosions) are only reported to `effectListener` until the effect classes
// exist.

#include "Rendering/Models/LocalModel.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"

CUnitScript::EffectListener CUnitScript::effectListener = nullptr;

namespace {
CUnit* UnitById(int id)
{
	if (static_cast<unsigned>(id) >= static_cast<unsigned>(unitHandler->MaxUnits()))
		return nullptr;
	return unitHandler->GetUnit(id);
}
} // namespace

void CUnitScript::ReportEffect(const char* operation, int piece, int param) const
{
	if (effectListener != nullptr)
		effectListener(this, operation, piece, param);
}

bool CUnitScript::EmitSfx(int sfxType, int piece)
{
	if (!PieceExists(piece)) {
		ShowUnitScriptError("[US::EmitSfx] invalid script piece index");
		return false;
	}
	ReportEffect("EmitSfx", piece, sfxType);
	return true;
}

void CUnitScript::ShowFlare(int piece)
{
	if (!PieceExists(piece)) {
		ShowUnitScriptError("[US::ShowFlare] invalid script piece index");
		return;
	}
	ReportEffect("ShowFlare", piece, 0);
}

void CUnitScript::Explode(int piece, int flags)
{
	if (!PieceExists(piece)) {
		ShowUnitScriptError("[US::Explode] invalid script piece index");
		return;
	}
	ReportEffect("Explode", piece, flags);
}

void CUnitScript::SetVisibility(int piece, bool visible)
{
	if (!PieceExists(piece)) {
		ShowUnitScriptError("[US::SetVisibility] invalid script piece index");
		return;
	}
	pieces[static_cast<std::size_t>(piece)]->SetScriptVisible(visible);
}

void CUnitScript::AttachUnit(int piece, int unitId)
{
	if (piece >= 0 && !PieceExists(piece)) {
		ShowUnitScriptError("[US::AttachUnit] invalid script piece index");
		return;
	}
	CUnit* passenger = UnitById(unitId);
	if (passenger == nullptr || unit == nullptr || !unit->unitDef->IsTransportUnit())
		return;
	unit->AttachUnit(passenger, piece, false);
}

void CUnitScript::DropUnit(int unitId)
{
	CUnit* passenger = UnitById(unitId);
	if (passenger == nullptr || unit == nullptr || !unit->unitDef->IsTransportUnit())
		return;
	unit->DetachUnit(passenger);
}
