// Read-only type of a map feature (a wreck, a tree, a geothermal vent), owned
// by the feature definition handler and shared by every feature of that type.
// Built on the loading thread, read-only afterwards. Synced.
#pragma once

#include "Sim/Objects/SolidObjectDef.h"

#include <string>

struct FeatureDef : public SolidObjectDef {
	std::string description;

	/// The definition a destroyed feature of this type leaves behind; -1 for none.
	int deathFeatureID = -1;

	/// Build power needed to reclaim the whole feature; at least 1 for a game's definition.
	float reclaimTime = 0.0f;

	/// -1 not drawn, 0 drawn with its model, n >= 1 the built-in tree of type n - 1.
	int drawType = -1;
	/// Interpreted by the feature handler.
	int resurrectable = 0;
	int smokeTime = 0;

	bool destructable = false;
	bool autoreclaim = true;
	bool burnable = false;
	bool floating = false;
	/// A geothermal vent: never hit.
	bool geoThermal = false;
};
