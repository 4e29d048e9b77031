#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"

#include <algorithm>

bool CUnit::UseResources(const SResourcePack& res)
{
	return teamHandler.Team(team)->UseResources(res);
}

bool CUnit::IssueResourceOrder(SResourceOrder* order)
{
	CTeam* owner = teamHandler.Team(team);
	SResourcePack use = order->use;
	SResourcePack add = order->add;

	// Without enough stock a quantum order fails; otherwise it is scaled down to what
	// the team has, per resource when separate, else both by the smaller fraction.
	if (!owner->HaveResources(use)) {
		if (order->quantum)
			return false;
		const float fm = (use.metal > 0.0f) ? std::clamp(owner->res.metal / use.metal, 0.0f, 1.0f) : 1.0f;
		const float fe = (use.energy > 0.0f) ? std::clamp(owner->res.energy / use.energy, 0.0f, 1.0f) : 1.0f;
		if (order->separate) {
			use.metal *= fm;
			add.metal *= fm;
			use.energy *= fe;
			add.energy *= fe;
		} else {
			const float f = std::min(fm, fe);
			use *= f;
			add *= f;
		}
		if (use.metal <= 0.0f && use.energy <= 0.0f && (order->use.metal > 0.0f || order->use.energy > 0.0f))
			return false;
	}

	// A unit with harvest storage keeps what it gathers until the storage is full.
	const bool harvests = harvestStorage.metal > 0.0f || harvestStorage.energy > 0.0f;
	if (harvests && !order->overflow) {
		const SResourcePack room = harvestStorage - harvested;
		if (add.metal > room.metal || add.energy > room.energy)
			return false;
	}

	if (!owner->UseResources(use))
		return false;
	if (harvests) {
		harvested += add;
	} else {
		owner->AddResources(add, order->useIncomeMultiplier);
	}
	return true;
}
