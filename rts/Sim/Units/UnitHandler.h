// The live units by id and by team. This form keeps only the registry: units
// are entered, looked up and moved between teams; creation, updates and
// deletion come with the units subsystem. One instance, `unitHandler`.
// Synced; main thread only.
#pragma once

#include <cstddef>
#include <vector>

class CUnit;

class CUnitHandler {
public:
	/// The unit with that id, or null when the id is out of range or the unit is gone.
	CUnit* GetUnit(int id) const
	{
		if (id < 0 || static_cast<size_t>(id) >= units.size())
			return nullptr;
		return units[id];
	}

	/// The team's units of the definition; definition 0 lists all units of the team.
	/// Empty for a team outside [0, MaxTeams).
	std::vector<CUnit*>& GetUnitsByTeamAndDef(int team, int defId);

	/// Enters the unit under its id and in its team's list; its team counts it as built.
	/// False for a negative id or one already in use.
	bool AddUnit(CUnit* unit);
	/// Takes the unit out of the registry and its team's list (its team counts it as died).
	void DeleteUnit(CUnit* unit);
	/// Moves the unit between the team lists (each removal fills the gap with the last
	/// entry); team unit counts are left to the caller.
	void ChangeUnitTeam(CUnit* unit, int oldTeam, int newTeam);
	/// Forgets every unit; the units themselves belong to the caller.
	void Kill()
	{
		units.clear();
		unitsByDefs.clear();
	}

	static constexpr int MaxTeams = 256;

private:
	std::vector<CUnit*> units;
	/// [team][defId]; entry 0 of a team lists all its units.
	std::vector<std::vector<std::vector<CUnit*>>> unitsByDefs;
};

inline CUnitHandler unitHandlerInstance;
inline CUnitHandler* unitHandler = &unitHandlerInstance;
