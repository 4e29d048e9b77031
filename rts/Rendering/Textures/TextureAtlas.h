// Texture atlases: only their debug switch exists yet, set from the command
// line before any atlas is built. Main thread only. Unsynced.
#pragma once

class CTextureAtlas {
public:
	/// When set, every finalised atlas is dumped to an image file.
	static inline bool debug = false;
};
