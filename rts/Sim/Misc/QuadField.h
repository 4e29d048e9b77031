// The spatial index of world objects. This form is the empty world: range
// queries find nothing. One instance, `quadField`. Synced; main thread only.
#pragma once

#include "System/float3.h"

#include <vector>

class CUnit;

/// The lists a query fills; they belong to the query.
struct QuadFieldQuery {
	std::vector<CUnit*> units;
};

class CQuadField {
public:
	/// Each unit whose bounding sphere lies within `radius` of `pos`, once.
	void GetUnitsExact(QuadFieldQuery& query, const float3& pos, float radius, bool spherical = true)
	{
		(void)pos, (void)radius, (void)spherical;
		query.units.clear();
	}
};

inline CQuadField quadFieldInstance;
inline CQuadField* quadField = &quadFieldInstance;
