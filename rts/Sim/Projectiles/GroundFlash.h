// A flash of light on the ground under an explosion. This form is the base the
// projectile handler keeps and updates; the effects subsystem adds the kinds and
// their drawing. Lives in the projectile pool; main thread only. Unsynced.
#pragma once

class CGroundFlash {
public:
	virtual ~CGroundFlash() = default;
	/// One frame; false when the flash is over.
	virtual bool Update() = 0;
};
