// The features of the world. This form holds none yet: terrain changes have
// nothing to settle, and creation requests are only recorded. One instance,
// reached through `featureHandler`. Synced; main thread only.
#pragma once

#include "System/float3.h"

#include <vector>

class CFeature;
struct FeatureDef;

/// The record a feature is created from.
struct FeatureLoadParams {
	const FeatureDef* featureDef = nullptr;
	float3 pos;
	/// -1 for any.
	int featureID = -1;
	int teamID = -1;
	int allyTeamID = -1;
};

class CFeatureHandler {
public:
	/// Marks the features over the square rectangle to settle on the new ground.
	void TerrainChanged(int x1, int z1, int x2, int z2) { (void)x1, (void)z1, (void)x2, (void)z2; }
	/// The new feature, or null; for now the request is recorded and nothing is created.
	CFeature* LoadFeature(const FeatureLoadParams& params)
	{
		loadRequests.push_back(params);
		return nullptr;
	}

	/// Every creation request, in order.
	std::vector<FeatureLoadParams> loadRequests;
};

inline CFeatureHandler featureHandlerInstance;
inline CFeatureHandler* featureHandler = &featureHandlerInstance;
