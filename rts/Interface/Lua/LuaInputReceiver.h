// The input receiver that stands for every Lua handle in the interface's input
// chain: each key, mouse, tooltip and draw request goes to the event bus, which
// hands it to the subscribed handles. One instance, outside the ordered list of
// receivers, which the input code asks explicitly. Main thread only. Unsynced.
#pragma once

#include "Interface/UI/InputReceiver.h"

#include <string>

class CLuaInputReceiver : public CInputReceiver {
public:
	/// Built on first use; lives until the process ends.
	static CLuaInputReceiver* GetInstance();

	bool KeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	bool KeyReleased(int keyCode, int scanCode) override;
	bool MousePress(int x, int y, int button) override;
	void MouseMove(int x, int y, int dx, int dy, int button) override;
	void MouseRelease(int x, int y, int button) override;
	bool IsAbove(int x, int y) override;
	void Draw() override;
	std::string GetTooltip(int x, int y) override;

private:
	CLuaInputReceiver() : CInputReceiver(UNLISTED) {}
};
