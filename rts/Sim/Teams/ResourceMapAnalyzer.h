// The extraction-spot finder of one resource, as the resource handler holds it.
// This form finds no spots: it only records that it was asked, so the handler's
// first-use initialisation can be relied on; the search and its cache file come
// later. Owned by the resource handler; synced; main thread only.
#pragma once

#include "System/float3.h"

#include <vector>

class CResourceMapAnalyzer {
public:
	explicit CResourceMapAnalyzer(int resourceId = -1) : resourceId(resourceId) {}

	/// Runs the search once; later calls do nothing.
	void Init()
	{
		if (numSpotsFound >= 0)
			return;
		spots.clear();
		averageIncome = 0.0f;
		numSpotsFound = 0;
		++searchCount;
	}
	bool IsInitialised() const { return numSpotsFound >= 0; }

	int resourceId = -1;
	/// -1 until the first search.
	int numSpotsFound = -1;
	/// How often Init has searched: 0 or 1.
	int searchCount = 0;
	float averageIncome = 0.0f;
	/// x, worth and z of each spot.
	std::vector<float3> spots;
};
