// A building that extracts metal from the squares around it. This form keeps
// the extraction range and depth the synced Lua API sets; the extraction itself
// arrives with the economy of buildings. Synced; main thread only.
#pragma once

#include "Sim/Units/UnitTypes/Building.h"

class CExtractorBuilding : public CBuilding {
	CR_DECLARE(CExtractorBuilding)
public:
	/// Gives back the squares the extractor claimed; until extraction arrives none are
	/// claimed, and the production the definition gave stays.
	void ResetExtraction() {}
	void SetExtractionRangeAndDepth(float range, float depth)
	{
		extractionRange = range;
		extractionDepth = depth;
	}

	float extractionRange = 0.0f;
	float extractionDepth = 0.0f;
};
