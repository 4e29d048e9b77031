// Writes the seeds of the rules parameter fuzz program: a package with
// parameters of every value kind and access, some erased again so the slot
// order carries history, and one with empty maps.
#include "Lua/fuzz/RulesParamsPackage.h"
#include "System/creg/Serializer.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
	if (argc != 3) {
		std::cerr << "usage: lua_rules_params_seed FULL EMPTY\n";
		return 2;
	}
	SRulesParamsPackage full;
	full.game["score"] = {LuaRulesParams::RULESPARAMLOS_PUBLIC, 12.5f};
	full.game["mode"] = {1, std::string("waves")};
	full.game["gone"] = {1, true};
	full.team["ready"] = {LuaRulesParams::RULESPARAMLOS_ALLIED | 1, true};
	full.team["timer"] = {1 | 16, 90.0f};
	full.game.erase("gone");
	const SRulesParamsPackage empty;
	const std::pair<const char*, const SRulesParamsPackage*> outputs[] = {{argv[1], &full}, {argv[2], &empty}};
	for (const auto& [path, package] : outputs) {
		std::ofstream out(path, std::ios::binary);
		creg::COutputStreamSerializer().SavePackage(&out, const_cast<SRulesParamsPackage*>(package),
		                                            &SRulesParamsPackage::creg_class);
		if (!out) {
			std::cerr << "cannot write " << path << "\n";
			return 1;
		}
	}
	return 0;
}
