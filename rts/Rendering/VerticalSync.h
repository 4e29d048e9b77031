// Vertical sync: one interval (0 off, N > 0 every N-th blank, -N adaptive),
// mirrored into the VSync setting and applied to SDL's swap interval and to
// the frame presenter's display sync. One process-wide instance; main thread.
// Unsynced.
#pragma once

#include <string>

class CVerticalSync {
public:
	static CVerticalSync* GetInstance();

	/// Clamps to -6 .. 6 and applies when it differs from the current interval.
	void SetInterval(int i);
	/// Applies the VSync setting.
	void SetInterval();
	/// Off -> standard -> adaptive -> off, by the stored interval.
	void Toggle();

	void ConfigNotify(const std::string& key, const std::string& value);
	void WrapNotifyOnChange();
	void WrapRemoveObserver();

	int GetInterval() const { return interval; }

private:
	/// A value the clamp never produces, so the first SetInterval always applies.
	int interval = -1000;
};
