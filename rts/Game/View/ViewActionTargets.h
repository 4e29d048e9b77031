// What the unsynced actions reach in the windowed program beyond the defaults:
// the quit and share dialogs, the end-game window and the command menu. Installed by the windowed game view for its life
// and taken out again when it goes. Main thread. Unsynced.
#pragma once

#include "Game/Actions/ActionTargets.h"

class CViewActionTargets final : public IActionTargets {
public:
	bool IsQuitBox(const CInputReceiver* receiver) const override;
	bool IsShareBox(const CInputReceiver* receiver) const override;
	bool IsEndGameWindowShown() const override;
	void OpenQuitBox() override;
	void OpenShareBox() override;
	bool HasGuiHandler() const override;
};
