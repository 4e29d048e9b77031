/*
 * Builds the tooltip strings for units, features and ground points from simulation state. Unit
 * figures are gathered in SUnitStats and then formatted, so one unit and a selection share the
 * same path. What a viewer may know is decided before the figures are added: an enemy with a decoy
 * definition goes through the decoy branch, which scales or replaces the real values. A non-empty
 * text from the event handler takes precedence over the unit, feature and ground texts.
 */
#include "Interface/UI/TooltipTexts.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Map/MapDamage.h"
#include "Map/MapInfo.h"
#include "Map/MetalMap.h"
#include "Map/ReadMap.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/Resource.h"
#include "Sim/Teams/ResourceHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitToolTipMap.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace {
constexpr const char* LabelColor = "\xff\xd3\xdb\xff";
constexpr const char* PositiveColor = "\xff\x50\xff\x50";
constexpr const char* SeparatorColor = "\xff\x90\x90\x90";
// blue 1, not 0: a zero byte would end the text
constexpr const char* NegativeColor = "\xff\xff\x50\x01";

/// What the decoy definition d would make and use on the unit of real definition real.
void AddDecoyResources(SUnitStats& s, const CUnit* unit, const UnitDef* d, const UnitDef* real)
{
	// The decoy's own default state is used unless both definitions can be switched; then the
	// unit's real switch shows through.
	bool active = d->activateWhenBuilt;
	if (d->onOffable && real->onOffable)
		active = unit->activated;
	for (int r = 0; r < 2; ++r) {
		// Tidal output and the basic make are counted even when inactive; production, extraction,
		// wind and upkeep need the active state.
		float make = d->resourceMake[r] + envResHandler.GetCurrentTidalStrength() * d->tidalGenerator[r];
		float use = 0.0f;
		if (active) {
			make += d->makesResource[r];
			// Extraction applies to metal alone and is rescaled by the two extraction rates: a
			// unit extracting 3 at a real rate of 0.001 shows 6 for a decoy rate of 0.002. Both
			// rates must be positive, which also keeps the divisor from being zero.
			if (r == 0 && d->extractsMetal > 0.0f && real->extractsMetal > 0.0f)
				make += d->extractsMetal / real->extractsMetal * unit->metalExtract;
			make += std::min(d->windGenerator[r], envResHandler.GetCurrentWindStrength());
			use = d->upkeep[r];
		}
		s.resourceMake[r] += make;
		s.resourceUse[r] += use;
	}
}
} // namespace

SUnitStats& SUnitStats::AddUnit(const CUnit* unit, bool enemy)
{
	// n is the number of units added before this one. It weights the old mean: experience 0.2
	// followed by 0.4 gives (1 * 0.2 + 0.4) / 2 = 0.3.
	const float n = static_cast<float>(count++);
	const UnitDef* real = unit->unitDef;
	const UnitDef* decoy = (enemy && real != nullptr) ? real->decoyDef : nullptr;
	experience = (n * experience + unit->experience) / (n + 1.0f);
	if (decoy == nullptr) {
		health += unit->health;
		maxHealth += unit->maxHealth;
		// Sixty energy weigh as much as one metal, so 100 metal and 600 energy cost 110.
		cost += unit->cost.metal + unit->cost.energy / 60.0f;
		// Range is the largest of the units added, not a sum like health and cost.
		maxRange = std::max(maxRange, unit->maxRange);
		for (int r = 0; r < 2; ++r) {
			resourceUse[r] += unit->resourcesUse[r];
			resourceMake[r] += unit->resourcesMake[r];
			harvested[r] += unit->harvested[r];
			harvestStorage[r] += unit->harvestStorage[r];
		}
		return *this;
	}
	// a real definition without health would make the ratio infinite
	const float ratio = (real->health > 0.0f) ? decoy->health / real->health : 1.0f;
	// Scaling both values by one ratio keeps the damage fraction true. A unit at 1000 of 2000
	// whose decoy has 500 against a real 2000 is shown as 250 of 500.
	health += ratio * unit->health;
	maxHealth += ratio * unit->maxHealth;
	cost += decoy->metal + decoy->energy / 60.0f;
	maxRange = std::max(maxRange, decoy->maxWeaponRange);
	// This branch adds no harvest figures, so a decoy never brings up the harvest bracket by
	// itself.
	AddDecoyResources(*this, unit, decoy, real);
	return *this;
}

std::string TooltipTexts::MakeUnitStatsString(const SUnitStats& stats)
{
	std::string out;
	out.reserve(512);
	fmt::format_to(std::back_inserter(out), "\nHealth {:.0f}/{:.0f}\nExperience {:.2f} Cost {:.0f} Range {:.0f}",
	               stats.health, stats.maxHealth, stats.experience, stats.cost, stats.maxRange);
	const CResourceHandler* resources = CResourceHandler::GetInstance();
	for (int r = 0; r < 2; ++r) {
		const CResourceDescription* res = resources->GetResource(r);
		const std::string name = (res != nullptr) ? res->name : std::string();
		fmt::format_to(std::back_inserter(out), "\n{}{}: {}+{:.1f}{}/{}-{:.1f}", LabelColor, name, PositiveColor,
		               stats.resourceMake[r], SeparatorColor, NegativeColor, stats.resourceUse[r]);
		// The bracket appears just for a resource that some added unit can store as harvest.
		if (stats.harvestStorage[r] > 0.0f) {
			fmt::format_to(std::back_inserter(out), "{} ({}{:.1f}{}/{}{:.1f}{})", SeparatorColor, PositiveColor,
			               stats.harvested[r], SeparatorColor, LabelColor, stats.harvestStorage[r], SeparatorColor);
		}
	}
	// Resets the colour, so text appended after the figures, such as the controller name, does not
	// inherit the last one.
	out += '\x08';
	return out;
}

namespace {
/// The team's controller name, refreshed first.
std::string ControllerName(int team)
{
	if (!teamHandler.ValidTeam(team))
		return {};
	CTeam* t = teamHandler.Team(team);
	t->UpdateControllerName();
	return t->controllerName;
}

const char* AmountColor(float amount)
{
	return (amount > 0.0f) ? PositiveColor : NegativeColor;
}
} // namespace

std::string TooltipTexts::MakeUnitString(const CUnit* unit)
{
	if (std::string custom = eventHandler.WorldTooltip(unit, nullptr, nullptr); !custom.empty())
		return custom;
	const int myAllyTeam = gu->myAllyTeam;
	// An ally team outside the status array reads as no sight at all, which leaves a unit that is
	// not friendly as a plain enemy.
	const uint8_t los =
	    (myAllyTeam >= 0 && myAllyTeam < static_cast<int>(unit->losStatus.size())) ? unit->losStatus[myAllyTeam] : 0;
	const bool friendly = unit->allyteam == myAllyTeam || gu->spectatingFullView;
	const UnitDef* decoy = friendly ? nullptr : unit->unitDef->decoyDef;
	const UnitDef* def = (decoy != nullptr) ? decoy : unit->unitDef;
	const bool inSight = (los & CUnit::LOS_INLOS) != 0;
	// Both bits are required: having been seen once is not enough when radar contact has since
	// been broken.
	const bool tracked = (los & CUnit::LOS_PREVLOS) != 0 && (los & CUnit::LOS_CONTRADAR) != 0;
	if (!friendly && !inSight && !tracked)
		return "Enemy unit";

	std::string text;
	if (decoy != nullptr)
		text = decoy->humanName + " - " + decoy->description;
	else if (def->showPlayerName)
		text = ControllerName(unit->team);
	else
		text = unitToolTipMap.Get(unit->id);
	// An enemy known by radar alone gets its name but no figures. The hideDamage flag is taken
	// from def, so a decoy's flag decides for a disguised unit.
	if (friendly || (!def->hideDamage && inSight))
		text += MakeUnitStatsString(SUnitStats().AddUnit(unit, !friendly));
	text += "\n";
	text += ControllerName(unit->team);
	return text;
}

std::string TooltipTexts::MakeFeatureString(const CFeature* feature)
{
	if (std::string custom = eventHandler.WorldTooltip(nullptr, feature, nullptr); !custom.empty())
		return custom;
	std::string text = (feature->def != nullptr && !feature->def->description.empty()) ? feature->def->description
	                                                                                   : std::string("Feature");
	const float metal = feature->resources.metal;
	const float energy = feature->resources.energy;
	// An amount of exactly zero takes the negative colour, since AmountColor asks for more than
	// zero.
	fmt::format_to(std::back_inserter(text), "\n{}Metal: {}{:.0f}  {}Energy: {}{:.0f}\x08", LabelColor,
	               AmountColor(metal), metal, LabelColor, AmountColor(energy), energy);
	return text;
}

std::string TooltipTexts::MakeGroundString(const float3& pos)
{
	if (std::string custom = eventHandler.WorldTooltip(nullptr, nullptr, &pos); !custom.empty())
		return custom;
	// each of x and z is kept on the map by itself: a clamp of the joint index would move a
	// point past the east edge onto the next row
	const int sx = std::clamp(static_cast<int>(pos.x * 0.0625f), 0, std::max(0, mapDims.hmapx - 1));
	// One map square here is 16 world units wide: a coordinate of 1000 gives 62.5, cut to 62. The
	// inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
	const int sz = std::clamp(static_cast<int>(pos.z * 0.0625f), 0, std::max(0, mapDims.hmapy - 1));
	const uint8_t* typeMap = (readMap != nullptr) ? readMap->GetTypeMapSynced() : nullptr;
	const int type = (typeMap != nullptr) ? typeMap[sx + sz * mapDims.hmapx] : 0;
	const CMapInfo::TerrainType* tt = (mapInfo != nullptr) ? &mapInfo->terrainTypes[type] : nullptr;
	const float hardness = (mapDamage != nullptr && tt != nullptr) ? mapDamage->mapHardness * tt->hardness : 0.0f;
	// The position is printed as given, even off the map; the terrain and metal values come from
	// the clamped square.
	return fmt::format("Pos {:.0f} {:.0f} Elevation {:.0f}\nTerrain type: {}\nSpeeds T/K/H/S {:.2f} {:.2f} {:.2f} "
	                   "{:.2f}\nHardness {:.0f} Metal {:.1f}",
	                   pos.x, pos.z, pos.y, (tt != nullptr) ? tt->name : std::string(),
	                   (tt != nullptr) ? tt->tankSpeed : 0.0f, (tt != nullptr) ? tt->kbotSpeed : 0.0f,
	                   (tt != nullptr) ? tt->hoverSpeed : 0.0f, (tt != nullptr) ? tt->shipSpeed : 0.0f, hardness,
	                   metalMap.GetMetalAmount(sx, sz));
}
