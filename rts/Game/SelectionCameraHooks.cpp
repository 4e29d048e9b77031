/*
 * Builds a set of callbacks through which the selection can query and move the camera without
 * knowing the camera classes. The callbacks capture nothing and look up the active camera, the
 * camera handler and the mouse at each call, so they may be built before those exist.
 */
#include "Game/SelectionCameraHooks.h"

#include "Game/Camera.h"
#include "Game/CameraHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Interface/UI/MouseHandler.h"

SSelectionCameraHooks SelectionCameraHooks()
{
	SSelectionCameraHooks h;
	h.inView = [](const float3& pos, float radius) {
		const CCamera* cam = CCamera::GetActive();
		// Without a camera, everything counts as in view.
		return cam == nullptr || cam->InView(pos, radius);
	};
	h.focusPos = [](const float3& pos, float transition) {
		if (camHandler == nullptr)
			return;
		camHandler->CameraTransition(transition);
		camHandler->GetCurrentController().SetPos(pos);
	};
	h.focusUnit = [](const float3& pos) {
		if (camHandler == nullptr)
			return;
		camHandler->CameraTransition(0.8f);
		CCamera* cam = CCamera::GetActive();
		if (camHandler->GetCurrentControllerNum() != CCameraHandler::CAMERA_MODE_FIRSTPERSON || cam == nullptr) {
			camHandler->GetCurrentController().SetPos(pos);
			return;
		}
		// the first-person camera looks down on the unit from behind
		float3 rot = cam->GetRot();
		// A flatter view is tilted down to -1.0: -0.4 becomes -1.0, while -1.3 stays.
		if (rot.x > -1.0f) {
			rot.x = -1.0f;
			cam->SetRot(rot);
			cam->UpdateDirsFromRot(rot);
		}
		// The forward vector must already match the new rotation, since the camera is set back 800
		// units along it.
		camHandler->GetCurrentController().SetPos(pos - cam->GetForward() * 800.0f);
	};
	h.mouseRay = [] {
		SSelectionRay ray;
		const CCamera* cam = CCamera::GetActive();
		if (cam == nullptr || mouse == nullptr)
			return ray;
		ray.pos = cam->GetPos();
		ray.dir = mouse->cursorDir;
		ray.length = cam->frustum.scales.w;
		return ray;
	};
	return h;
}
