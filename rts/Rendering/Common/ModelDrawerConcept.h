// What the unit and feature drawer families share: the wireframe switch, whether
// deferred model drawing may be used, the two drawer states, which InitStatic
// makes (the GLSL state first) and KillStatic deletes, and the dynamic lights on
// models that Lua adds. Both families call both; only the first call of each acts.
// Main thread. Unsynced.
#pragma once

#include "Rendering/GL/LightHandler.h"

class CModelDrawerConcept {
public:
	static void InitStatic();
	/// The flag is the families' reload flag; nothing here depends on it.
	static void KillStatic(bool reload);

	static inline bool initialized = false;
	static inline bool deferredAllowed = false;
	static inline bool wireFrameMode = false;
	/// The lights on units and features; without slots until the drawers give it some.
	static GL::LightHandler lightHandler;
};
