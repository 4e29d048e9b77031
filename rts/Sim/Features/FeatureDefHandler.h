// Owner of every feature definition, kept in one contiguous array indexed by
// definition id; index 0 holds no real definition. Synced; main thread only.
#pragma once

#include "Sim/Features/FeatureDef.h"

#include <vector>

class CFeatureDefHandler {
public:
	/// `defs[i].id` is expected to be i; defs[0] is the empty entry.
	explicit CFeatureDefHandler(std::vector<FeatureDef> defs) : featureDefsVector(std::move(defs)) {}

	/// The definition of `id` when 1 <= id < number of definitions, else null.
	const FeatureDef* GetFeatureDefByID(int id) const
	{
		if (id < 1 || id >= static_cast<int>(featureDefsVector.size()))
			return nullptr;
		return &featureDefsVector[id];
	}
	const std::vector<FeatureDef>& GetFeatureDefsVec() const { return featureDefsVector; }

private:
	std::vector<FeatureDef> featureDefsVector;
};

inline CFeatureDefHandler* featureDefHandler = nullptr;
