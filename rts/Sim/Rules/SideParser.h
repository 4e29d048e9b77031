// The game's sides (factions) from "gamedata/sidedata.lua": each with its name
// and the unit a team of that side starts with. One instance, `sideParser`,
// loaded once per game after the mod rules; answers lookups by index and by
// name (any case). Load on the loading thread, lookups afterwards from any
// thread that no longer loads. Synced (the start units decide the game).
#pragma once

#include <string>
#include <vector>

class SideParser {
public:
	struct Data {
		/// The name as the file writes it.
		std::string caseName;
		/// The name lower-cased; the key of every name lookup.
		std::string sideName;
		/// The start unit's name, lower-cased.
		std::string startUnit;
	};

	/// (Re)reads the file: true when it ran (bad entries are skipped and logged), false
	/// with `errorLog` set when it did not.
	bool Load();

	/// Index lookups give `def` when the index is out of range; results stay valid until
	/// the next Load.
	const std::string& GetSideName(unsigned int index, const std::string& def = emptyStr) const;
	const std::string& GetCaseName(unsigned int index, const std::string& def = emptyStr) const;
	const std::string& GetStartUnit(unsigned int index, const std::string& def = emptyStr) const;
	/// Name lookups (any case) give `def` when no side has the name.
	const std::string& GetCaseName(const std::string& name, const std::string& def = emptyStr) const;
	const std::string& GetStartUnit(const std::string& name, const std::string& def = emptyStr) const;
	/// The side of that name (any case), or null.
	const Data* FindSide(const std::string& name) const;

	/// Accepted sides in file order.
	std::vector<Data> sideInfo;
	/// The last load failure, else empty.
	std::string errorLog;

	static const std::string emptyStr;
};

extern SideParser sideParser;
