// Owner of every feature definition: the game's, built from the definitions'
// "FeatureDefs" table, then built-in trees and geothermal vents for the map's
// feature types that the game does not define. Kept by value in one array
// indexed by id, whose entry 0 stands for no definition; addresses are stable
// once both loading steps are done. Built on the loading thread, read-only
// afterwards. Synced.
#pragma once

#include "Sim/Features/FeatureDef.h"
#include "System/HashMap.h"

#include <string>
#include <vector>

class LuaParser;
class LuaTable;

class CFeatureDefHandler {
public:
	/// Builds the game's definitions; throws content_error "Error loading FeatureDefs" when
	/// the table is missing. Replaces whatever an earlier load built.
	void Init(LuaParser* defsParser);
	/// Adds built-in definitions for the feature types of the loaded map (`readMap`) that
	/// the game lacks, and always one named "geovent". Runs after Init. Lives in the
	/// library tarnel_sim_mapfeatures, which links the map.
	void LoadFeatureDefsFromMap();
	/// The same for the map's feature type names as given, in type order.
	void LoadFeatureDefsFromMap(const std::vector<std::string>& mapTypeNames);
	/// Forgets every definition, entry 0 included, for the end of a game.
	void Kill();

	/// Null when no definition has that (lower-cased) name; a miss of a non-empty name is
	/// logged when `showError` is set.
	const FeatureDef* GetFeatureDef(std::string name, bool showError = true) const;
	/// The definition of `id` when 1 <= id < number of definitions, else null.
	const FeatureDef* GetFeatureDefByID(int id) const
	{
		if (id < 1 || id >= static_cast<int>(featureDefsVector.size()))
			return nullptr;
		return &featureDefsVector[id];
	}
	/// In id order, entry 0 included.
	const std::vector<FeatureDef>& GetFeatureDefsVec() const { return featureDefsVector; }

	/// Registers `fd` (null: nothing) under `name`, replacing an earlier definition of that
	/// name; a built-in definition is hit by its volume, never by its model's pieces.
	void AddFeatureDef(const std::string& name, FeatureDef* fd, bool isDefaultFeature);
	/// A default definition appended with the next id; valid until the next one is appended.
	FeatureDef* GetNewFeatureDef();
	/// Null when a definition of the lower-cased name exists already.
	FeatureDef* CreateFeatureDef(const LuaTable& fdTable, const std::string& mixedCase);
	/// Null when the tree type number in the name is too large.
	FeatureDef* CreateDefaultTreeFeatureDef(const std::string& name);
	FeatureDef* CreateDefaultGeoFeatureDef(const std::string& name);

private:
	std::vector<FeatureDef> featureDefsVector;
	emilib::HashMap<std::string, int> featureDefIDs;
};

extern CFeatureDefHandler gFeatureDefHandler;
inline CFeatureDefHandler* featureDefHandler = &gFeatureDefHandler;
