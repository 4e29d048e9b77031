// What sits above drawing, as one value per drawn frame: the player camera's
// matrices, place and axes as the camera holds them after its per-frame update,
// the game's draw mode, whether the interface is hidden and whether the game is
// being reloaded. The windowed view fills it by copying from the camera (never
// recomputing, so that a frame draws the same bits as before) and hands it down
// to the world drawer. A plain record: no owner, any thread. Unsynced.
#pragma once

#include "System/Matrix44f.h"
#include "System/float3.h"

struct SViewFrame {
	CMatrix44f view;
	CMatrix44f proj;
	CMatrix44f viewProj;
	float3 pos;
	float3 forward;
	float3 right;
	float3 up;
	/// The distance of the far plane from the camera, in elmos; zero without a camera.
	float farPlane = 0.0f;
	/// The game's draw mode while the frame is drawn (1 is the normal world pass).
	int drawMode = 1;
	bool hideInterface = false;
	/// True while the game is being reloaded: the drawers keep what a reload reuses.
	bool globalReload = false;
};
