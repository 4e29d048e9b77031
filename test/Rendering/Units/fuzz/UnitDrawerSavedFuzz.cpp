// Loads arbitrary bytes as a saved unit-drawer state, as a saved game holds it:
// list counts, shared ghost references, hold counts and strings are outside
// input. A state that loads is mended for a game of four ally teams, walked as
// the drawer walks it, and released.
#include "Rendering/Units/UnitDrawerSavedData.h"
#include "Sim/Units/Unit.h"
#include "System/Exceptions.h"
#include "System/creg/Serializer.h"

#include <cstdint>
#include <set>
#include <sstream>
#include <string>

namespace {
std::size_t Walk(const SUnitDrawerSavedData& saved)
{
	std::size_t sum = 0;
	for (const auto& perType : saved.deadGhostBuildings)
		for (const auto& list : perType)
			for (const GhostSolidObject* ghost : list)
				sum += ghost->modelName.size() + static_cast<std::size_t>(ghost->refCount) + ghost->team;
	for (const auto& lists : {saved.tempOpaqueUnits, saved.tempAlphaUnits})
		for (const auto& list : lists)
			for (const STempDrawUnit& unit : list)
				sum += static_cast<std::size_t>(unit.timeout) + unit.drawAlpha;
	return sum;
}

/// Units the package itself made: the package owns them, as it owns the ghosts.
void DeleteUnits(SUnitDrawerSavedData& saved)
{
	std::set<const CUnit*> units;
	for (const auto& perType : saved.liveGhostBuildings)
		for (const auto& list : perType)
			for (const SLiveGhostBuilding& g : list)
				if (g.unit != nullptr)
					units.insert(g.unit);
	for (const CUnit* unit : units) {
		CUnit* u = const_cast<CUnit*>(unit);
		u->GetClass()->DeleteInstance(u);
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	try {
		creg::CInputStreamSerializer().LoadPackage(&in, root, rootClass, &SUnitDrawerSavedData::creg_class);
	} catch (const content_error&) {
		return 0;
	}
	auto* saved = static_cast<SUnitDrawerSavedData*>(root);
	DeleteUnits(*saved);
	for (auto& perType : saved->liveGhostBuildings)
		for (auto& list : perType)
			list.clear();
	MendSavedData(*saved, 4);
	volatile std::size_t sink = Walk(*saved);
	(void)sink;
	ReleaseSavedData(*saved);
	rootClass->DeleteInstance(root);
	return 0;
}
