/*
 * Sets up the mouse source and then the one handler in `mouse`, and takes them down with the
 * handler first.
 */
#include "Game/UI/MouseHandler.h"

#include "Input/MouseInput.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"

CONFIG(bool, MouseRelativeModeWarp).defaultValue(true);

void CMouseHandler::InitStatic()
{
	// Without a config handler, warping is on, the same as the setting's declared default.
	const bool relModeWarp = (configHandler == nullptr) || configHandler->Get<bool>("MouseRelativeModeWarp");
	mouseInput = IMouseInput::GetInstance(relModeWarp);
	if (mouse != nullptr)
		return;
	mouse = new CMouseHandler();
	// at the view's centre, away from the edges that scroll the camera
	if (globalRendering != nullptr) {
		mouse->lastX = globalRendering->viewPosX + globalRendering->viewSizeX / 2;
		mouse->lastY = globalRendering->viewSizeY / 2;
	}
}

void CMouseHandler::KillStatic()
{
	CMouseHandler* handler = mouse;
	// Cleared before the delete, so that whatever tests `mouse` meanwhile finds null.
	mouse = nullptr;
	delete handler;
	IMouseInput::FreeInstance(mouseInput);
}
