// The platform's keyboard for the key snapshot: SDL's state array, modifier
// state and layout translation, and pushed key releases. Installed by the
// windowed program; main thread only. Unsynced.
#pragma once

#include "Records/Keys/KeyInput.h"

class CSDLKeyboard : public KeyInput::IKeyboard {
public:
	std::vector<bool> GetState() const override;
	int GetModState() const override;
	int GetKeyFromScancode(int scanCode) const override;
	int GetScancodeFromKey(int keyCode) const override;
	void PushKeyUp(int keyCode, int scanCode) override;
};
