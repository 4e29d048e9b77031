// What the unit and feature drawer families share: the wireframe switch, whether
// deferred model drawing may be used, the two drawer states, which InitStatic
// makes (the GLSL state first) and KillStatic deletes, and the dynamic lights on
// models that Lua adds. Both families call both; only the first call of each acts.
// Main thread. Unsynced.
#pragma once

#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Rendering/GL/LightHandler.h"

#include <cstdint>

class CModelDrawerConcept {
public:
	/// Deferred drawing is allowed when the families' builder says the Lua material
	/// drawer's geometry buffer can take a pass; the states draw from the builder's view.
	static void InitStatic(bool deferredDrawingAllowed = false, const SModelDrawerView& view = {});
	/// The flag is the families' reload flag; nothing here depends on it.
	static void KillStatic(bool reload);

	static inline bool initialized = false;
	static inline bool deferredAllowed = false;
	static inline bool wireFrameMode = false;
	/// The lights on units and features: GL lights from FirstModelLight on, as many as
	/// `MaxDynamicModelLights` allows.
	static GL::LightHandler lightHandler;
	static constexpr std::uint32_t FirstModelLight = 2;
};
