/*
 * Adds units one by one into an SUnitStats and formats the totals as coloured tooltip text. An
 * enemy whose definition has a decoy is counted with the decoy's cost, range and resources and
 * with its health rescaled, while its experience stays the unit's own.
 */
#include "Game/UI/TooltipTexts.h"

#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/Resource.h"
#include "Sim/Teams/ResourceHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"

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
	// The unit's real switch counts only if both definitions can be switched; otherwise the
	// decoy's state on completion decides.
	bool active = d->activateWhenBuilt;
	if (d->onOffable && real->onOffable)
		active = unit->activated;
	for (int r = 0; r < 2; ++r) {
		// Tidal income counts even while switched off; everything below needs the active state.
		float make = d->resourceMake[r] + envResHandler.GetCurrentTidalStrength() * d->tidalGenerator[r];
		float use = 0.0f;
		if (active) {
			make += d->makesResource[r];
			// Rescales what the unit really extracts: at a real rate of 0.002 and a decoy rate of
			// 0.001, half of it shows. The test of the real rate also keeps zero out of the
			// division.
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
	const float n = static_cast<float>(count++);
	const UnitDef* real = unit->unitDef;
	const UnitDef* decoy = (enemy && real != nullptr) ? real->decoyDef : nullptr;
	// Running mean, with n the units before this one: a mean of 0.3 over 2 units and a new 0.6
	// give (0.6 + 0.6) / 3 = 0.4.
	experience = (n * experience + unit->experience) / (n + 1.0f);
	if (decoy == nullptr) {
		health += unit->health;
		maxHealth += unit->maxHealth;
		// 60 energy weigh as much as 1 metal: 100 metal and 600 energy cost 110.
		cost += unit->cost.metal + unit->cost.energy / 60.0f;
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
	// Keeps the damaged share: with definitions of 1000 and 500 health, a unit at 800/1000 shows
	// as 400/500.
	health += ratio * unit->health;
	maxHealth += ratio * unit->maxHealth;
	cost += decoy->metal + decoy->energy / 60.0f;
	maxRange = std::max(maxRange, decoy->maxWeaponRange);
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
		// Without harvest storage the bracketed part is left out.
		if (stats.harvestStorage[r] > 0.0f) {
			fmt::format_to(std::back_inserter(out), "{} ({}{:.1f}{}/{}{:.1f}{})", SeparatorColor, PositiveColor,
			               stats.harvested[r], SeparatorColor, LabelColor, stats.harvestStorage[r], SeparatorColor);
		}
	}
	out += '\x08';
	return out;
}
