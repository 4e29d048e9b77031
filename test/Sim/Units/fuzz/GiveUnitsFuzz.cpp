// Runs arbitrary bytes, split into words, as the arguments of the give-units
// command on a small flat map with a few unit and feature definitions and three
// teams, then deletes what it spawned (units and features). Nothing may crash, leak or spawn more
// units than the team limits allow. The handlers are set up once: filling their shuffled id
// pools is what an input would otherwise spend nearly all its time on.
#include "FuzzUnitWorld.h"
#include "Sim/Features/FeatureHandler.h"
#include "World/SimWorld.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/World/GlobalSynced.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
constexpr int MapSquares = 128;
constexpr int UnitsPerTeam = 50;

constexpr const char* Defs = R"(return {
	WeaponDefs = {noweapon = {}},
	MoveDefs = {{name = 'tank2', footprintX = 2}},
	FeatureDefs = {rock = {footprintX = 2, footprintZ = 2}},
	UnitDefs = {
		tank = {speed = 30, canMove = true, movementClass = 'tank2', buildCostMetal = 10, objectName = 'm.q3o'},
		post = {footprintX = 3, footprintZ = 2, yardMap = 'oooooo', buildCostMetal = 10, objectName = 'm.q3o'},
		rock = {footprintX = 8, footprintZ = 8, yardMap = 'o', buildCostMetal = 10, objectName = 'm.q3o'},
	},
})";

std::vector<std::string> Words(const uint8_t* data, size_t size)
{
	std::vector<std::string> words;
	std::string word;
	for (size_t i = 0; i < size; ++i) {
		const char c = static_cast<char>(data[i]);
		if (c == ' ' || c == '\t' || c == '\n') {
			if (!word.empty())
				words.push_back(std::move(word));
			word.clear();
		} else {
			word.push_back(c);
		}
	}
	if (!word.empty())
		words.push_back(std::move(word));
	return words;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SFuzzUnitWorld spec;
	spec.mapSquares = MapSquares;
	spec.teams = 3;
	spec.maxUnitsPerTeam = UnitsPerTeam;
	spec.defs = Defs;
	BuildFuzzUnitWorld(spec);
	BuildFuzzHandlers();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > 256)
		return 0;
	RebuildFuzzObjects(FuzzInputServices());
	CUnitLoader::GetInstance()->ParseAndExecuteGiveUnitsCommand(Words(data, size), 0);
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		if (unitHandler->GetUnitsByTeamAndDef(t, 0).size() > size_t(UnitsPerTeam))
			std::abort();
	}
	ClearFuzzInput();
	return 0;
}
