// The terrain mesh of one draw pass: flat patch-local geometry that the
// terrain shaders lift to the map's heights. Exactly one is alive per ground
// drawer, which creates, switches and deletes it. Main thread only.
#pragma once

#include "Rendering/Map/BaseGroundDrawer.h"

class IMeshDrawer {
public:
	virtual ~IMeshDrawer() = default;
	virtual void Update() = 0;
	virtual void DrawMesh(const DrawPass::e& drawPass) = 0;
	virtual void DrawBorderMesh(const DrawPass::e& drawPass) = 0;
};
