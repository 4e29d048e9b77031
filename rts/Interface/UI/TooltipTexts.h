// The tooltip texts of units: the summary of one unit or a whole selection
// (health, experience, cost, range and the resources made and used), an enemy
// decoy shown with the figures of the definition it imitates. The texts switch
// colour inline (byte 255, then red, green, blue; byte 8 resets). Main thread
// only. Unsynced.
#pragma once

#include <string>

class CFeature;
class CUnit;
struct float3;

/// The summed figures of the units added.
struct SUnitStats {
	/// Adds one unit as the viewer sees it: an enemy with a decoy definition shows the decoy's.
	SUnitStats& AddUnit(const CUnit* unit, bool enemy);

	float health = 0.0f;
	float maxHealth = 0.0f;
	/// The mean experience of the units added.
	float experience = 0.0f;
	/// Metal plus energy / 60.
	float cost = 0.0f;
	float maxRange = 0.0f;
	/// Per resource (metal, energy), per second.
	float resourceMake[2] = {0.0f, 0.0f};
	float resourceUse[2] = {0.0f, 0.0f};
	float harvested[2] = {0.0f, 0.0f};
	float harvestStorage[2] = {0.0f, 0.0f};
	int count = 0;
};

namespace TooltipTexts {
/// "\nHealth h/m\nExperience e Cost c Range r", then one line per resource.
std::string MakeUnitStatsString(const SUnitStats& stats);
/// A unit as the local player sees it: "Enemy unit" for one neither in sight nor seen and
/// tracked by radar since; a script's world tooltip replaces the text.
std::string MakeUnitString(const CUnit* unit);
/// The description (or "Feature") and the metal and energy left.
std::string MakeFeatureString(const CFeature* feature);
/// Position, elevation, terrain type with its speeds, hardness and metal of a world
/// position; outside the map the nearest edge square's.
std::string MakeGroundString(const float3& pos);
} // namespace TooltipTexts
