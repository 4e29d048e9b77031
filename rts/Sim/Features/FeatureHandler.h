// The features of the world. This form holds none yet: terrain changes have
// nothing to settle. One instance, reached through `featureHandler`. Synced;
// main thread only.
#pragma once

class CFeatureHandler {
public:
	/// Marks the features over the square rectangle to settle on the new ground.
	void TerrainChanged(int x1, int z1, int x2, int z2) { (void)x1, (void)z1, (void)x2, (void)z2; }
};

inline CFeatureHandler featureHandlerInstance;
inline CFeatureHandler* featureHandler = &featureHandlerInstance;
