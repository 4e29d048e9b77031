// Each unit's tooltip text by unit id: set when the unit is created, replaced
// by synced Lua, read by tooltip displays and Lua. One instance,
// `unitToolTipMap`, emptied when a game starts. Main thread only.
#pragma once

#include <map>
#include <string>

class UnitToolTipMap {
public:
	/// Stores the text under the id, replacing any earlier one.
	void Set(int unitID, std::string text) { tooltips[unitID] = std::move(text); }
	/// The text of the id; empty when none was set.
	const std::string& Get(int unitID) const
	{
		static const std::string none;
		const auto it = tooltips.find(unitID);
		return (it != tooltips.end()) ? it->second : none;
	}
	void Clear() { tooltips.clear(); }

private:
	std::map<int, std::string> tooltips;
};

inline UnitToolTipMap unitToolTipMap;
