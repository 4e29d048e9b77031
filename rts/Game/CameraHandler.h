// The camera modes as direct control switches them: push the current mode, switch
// to the first-person controller (mode 0), and pop back. `camHandler` is null
// while no camera handler exists (headless clients). Main thread only. Unsynced.
#pragma once

#include <vector>

class CCameraHandler {
public:
	void PushMode() { modeStack.push_back(currentMode); }
	/// Back to the mode on top of the stack; nothing when it is empty.
	void PopMode()
	{
		if (modeStack.empty())
			return;
		SetCameraMode(modeStack.back());
		modeStack.pop_back();
	}
	void SetCameraMode(int mode) { currentMode = mode; }

private:
	int currentMode = 1;
	std::vector<int> modeStack;
};

inline CCameraHandler* camHandler = nullptr;
