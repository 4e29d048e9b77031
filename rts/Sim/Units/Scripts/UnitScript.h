// A unit's script as the simulation calls it. Until scripts are interpreted,
// a script records the call-ins it receives (name and arguments, in order) and,
// for builders, reports the build stance at creation as a script would, so
// builders and factories are not left idle. `CNullUnitScript` is the one
// shared script of units without one: every call-in does nothing. A script
// lives in its unit's script storage. Synced; main thread only.
#pragma once

#include "System/Object.h"

#include <string>
#include <vector>

class CUnit;
struct LocalModelPiece;

class CUnitScript : public CObject {
	CR_DECLARE_DERIVED(CUnitScript)
public:
	/// The value index of the build stance (`CUnit::inBuildStance`).
	static constexpr int INBUILDSTANCE = 5;

	explicit CUnitScript(CUnit* unit = nullptr) : unit(unit) {}
	~CUnitScript() override = default;

	virtual bool IsNullScript() const { return false; }

	virtual void Create();
	virtual void Killed() { Record("Killed"); }
	virtual void SetSFXOccupy(int terrainType) { Record("SetSFXOccupy", static_cast<float>(terrainType)); }
	virtual void WindChanged(float heading, float speed) { Record("WindChanged", heading, speed); }
	virtual void Activate() { Record("Activate"); }
	virtual void Deactivate() { Record("Deactivate"); }
	virtual void StartMoving(bool reversing) { Record("StartMoving", reversing ? 1.0f : 0.0f); }
	virtual void StopMoving() { Record("StopMoving"); }
	virtual void ChangeHeading(short deltaHeading) { Record("ChangeHeading", static_cast<float>(deltaHeading)); }
	/// Whether the script has the terrain-occupation call-in.
	virtual bool HasSetSFXOccupy() const { return true; }

	/// Sets one of the unit's values by index; only the build stance is known so far.
	void SetUnitVal(int index, int value);

	/// The script piece that emits nano particles; -1 when the script names none.
	virtual int QueryNanoPiece() { return -1; }
	/// The model piece index of a script piece (its own index while scripts name model pieces
	/// directly); -1 outside the piece table.
	int ScriptToModel(int scriptPiece) const { return PieceExists(scriptPiece) ? scriptPiece : -1; }
	/// A valid index into the piece table whose entry exists.
	bool PieceExists(int scriptPiece) const
	{
		return scriptPiece >= 0 && static_cast<size_t>(scriptPiece) < pieces.size() && pieces[scriptPiece] != nullptr;
	}

	struct Call {
		std::string name;
		std::vector<float> args;
	};
	/// Every call-in received, in order.
	std::vector<Call> calls;
	CUnit* unit = nullptr;
	/// The script's piece table: the local-model piece of each script piece, or null.
	std::vector<LocalModelPiece*> pieces;

protected:
	void Record(const char* name, float a = 0.0f, float b = 0.0f);
};

class CNullUnitScript : public CUnitScript {
	CR_DECLARE_DERIVED(CNullUnitScript)
public:
	bool IsNullScript() const override { return true; }
	void Create() override {}
	void Killed() override {}
	void SetSFXOccupy(int) override {}
	void WindChanged(float, float) override {}
	void Activate() override {}
	void Deactivate() override {}
	void StartMoving(bool) override {}
	void StopMoving() override {}
	void ChangeHeading(short) override {}
	bool HasSetSFXOccupy() const override { return false; }

	/// The shared instance.
	static CNullUnitScript value;
};
