// Advances every unit script once per simulation frame: runs the COB
// scheduler, steps the piece animations of the scripts that have some running
// (on pool workers when the pool has them), tells waiters of finished ones on
// the simulation thread, folds the animation checksums into the sync check and
// delivers the COB calls deferred to unsynced Lua. Owns the start and end of the
// subsystem's globals (`unitScriptEngine`, `cobEngine`, `cobFileHandler`), and
// reloads the COB scripts of a unit type. Synced; simulation thread only, except
// the animation pass of Tick.
#pragma once

#include "System/creg/Creg.h"

#include <vector>

class CUnitScript;
struct UnitDef;

class CUnitScriptEngine {
	CR_DECLARE_STRUCT(CUnitScriptEngine)
public:
	/// Points the three globals at their static instances (game load).
	static void InitStatic();
	/// Empties the instances and clears the pointers (teardown).
	static void KillStatic();

	/// The script started its first animation.
	void AddInstance(CUnitScript* script);
	/// The script has no animations left; the delivering tick handles the current script.
	void RemoveInstance(CUnitScript* script);
	/// One frame of animation, deltaTimeMs > 0 (33 in a game).
	void Tick(int deltaTimeMs);
	/// Re-reads the definition's COB file and gives each unit running it a fresh COB script.
	void ReloadScripts(const UnitDef* def);

	/// The script whose finished animations are being delivered, else null.
	CUnitScript* currentScript = nullptr;
	/// Every script with running animations, in no particular order.
	std::vector<CUnitScript*> animating;

private:
	/// The animation step of every listed script; any thread assignment gives the same bits.
	void TickAnims(int deltaTimeMs);
	/// Delivers finished animations and drops idle scripts, in list order; the checksum fold.
	unsigned int TickAnimFinished();
};

extern CUnitScriptEngine* unitScriptEngine;
