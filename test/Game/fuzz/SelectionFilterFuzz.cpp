// Feeds select-language commands, selection tokens, cycling and group words
// from arbitrary text to the local selection on a small world of two teams
// with a few units of three kinds. One command per line; the first character
// picks the receiver: 'u' selection tokens, 'c' cycling, 'g' a group word
// (a digit, the word, an argument), anything else the select language.
// Nothing may crash, hang or leak, and the selection holds only own units.
#include "Interface/Groups/GroupHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Interface/SelectionKeyHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/fuzz/FuzzUnitWorld.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/SimpleParser.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr const char* Defs = R"(return {
	WeaponDefs = {gun = {range = 200}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {},
	UnitDefs = {
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, health = 100,
			objectName = 'm.q3o', weapons = {'gun'}, category = 'tank armored'},
		worker = {speed = 20, canMove = true, movementClass = 'tank2', builder = true, workerTime = 10,
			buildDistance = 100, buildOptions = {'post'}, buildCostMetal = 10, health = 100, objectName = 'm.q3o'},
		post = {footprintX = 2, footprintZ = 2, yardMap = 'oooo', buildCostMetal = 10, health = 300,
			objectName = 'm.q3o'},
	},
})";

void MakeUnits()
{
	const char* kinds[] = {"tank", "worker", "post"};
	for (int i = 0; i < 9; ++i) {
		UnitLoadParams p;
		p.unitDef = unitDefHandler->GetUnitDefByName(kinds[i % 3]);
		p.pos = float3(100.0f + 40.0f * i, 5.0f, 200.0f);
		p.teamID = i % 2;
		CUnit* u = CUnitLoader::GetInstance()->LoadUnit(p);
		if (u != nullptr && i == 4)
			u->health = 0.5f * u->maxHealth;
	}
}

void GroupWord(const std::string& line)
{
	const std::vector<std::string> words = CSimpleParser::Tokenize(line, 0);
	if (words.empty() || words[0].empty() || words[0][0] < '0' || words[0][0] > '9')
		return;
	const std::string word = (words.size() > 1) ? words[1] : "";
	const std::vector<std::string> args(words.begin() + std::min<size_t>(words.size(), 2), words.end());
	bool error = false;
	uiGroupHandlers[0].GroupCommand(words[0][0] - '0', word, args, error);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	const auto dir = std::filesystem::temp_directory_path() / "tarnel-selection-filter-fuzz";
	std::filesystem::create_directories(dir);
	ConfigHandler::InstantiateWithLocations({(dir / "settings.cfg").string()}, false);
	SFuzzUnitWorld spec;
	spec.defs = Defs;
	BuildFuzzUnitWorld(spec);
	BuildFuzzHandlers();
	gu->myPlayerNum = 0;
	gu->myTeam = 0;
	gu->myAllyTeam = 0;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 8192)
		return 0;
	RebuildFuzzObjects(FuzzUnitObjects());
	InitGroupHandlers(2);
	MakeUnits();
	SelectionKeys().selectNumber = 0;

	std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
	for (std::string line; std::getline(lines, line);) {
		const char kind = line.empty() ? 's' : line[0];
		const std::string rest = line.empty() ? line : line.substr(1);
		switch (kind) {
		case 'u':
			selectedUnitsHandler.SelectUnits(rest);
			break;
		case 'c':
			selectedUnitsHandler.SelectCycle(rest);
			break;
		case 'g':
			GroupWord(rest);
			break;
		default:
			SelectionKeys().DoSelection(rest);
			break;
		}
		for (const int id : selectedUnitsHandler.selectedUnits) {
			const CUnit* u = unitHandler->GetUnit(id);
			if (u == nullptr || u->team != gu->myTeam || !u->isSelected)
				std::abort();
		}
	}

	selectedUnitsHandler.ClearSelected();
	uiGroupHandlers.clear();
	ClearFuzzInput();
	return 0;
}
