// The font handler's switches that code outside the font system reads: whether
// the old colour-indicator bytes (255 and 254) still start colour codes in text.
// One global instance, `fontHandler`, set up on the main thread at start-up and
// read from any thread afterwards. Unsynced.
#pragma once

class CFontHandler {
public:
	/// Reads the settings; without a configuration handler the defaults stay.
	void Init();

	/// Only the bytes 17 and 18 start colour codes when set.
	bool disableOldColorIndicators = false;
};

extern CFontHandler fontHandler;
