// Advances every unit script once per simulation frame: steps the piece
// animations of the scripts that have some running, tells waiters of finished
// ones and folds the animation checksums into the sync check. One engine
// exists while a game runs (`unitScriptEngine`). Synced; main thread only.
#pragma once

#include "System/creg/Creg.h"

#include <vector>

class CUnitScript;

class CUnitScriptEngine {
	CR_DECLARE_STRUCT(CUnitScriptEngine)
public:
	/// Points `unitScriptEngine` at the static instance (game load).
	static void InitStatic();
	/// Empties the instance and clears the pointer (teardown).
	static void KillStatic();

	/// The script started its first animation.
	void AddInstance(CUnitScript* script);
	/// The script has no animations left; the delivering tick handles the current script.
	void RemoveInstance(CUnitScript* script);
	/// One frame of animation, deltaTimeMs > 0 (33 in a game).
	void Tick(int deltaTimeMs);

	/// The script whose finished animations are being delivered, else null.
	CUnitScript* currentScript = nullptr;
	/// Every script with running animations, in no particular order.
	std::vector<CUnitScript*> animating;
};

extern CUnitScriptEngine* unitScriptEngine;
