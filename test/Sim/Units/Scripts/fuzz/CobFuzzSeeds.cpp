// Writes the seeds of the COB programs: small valid files from the tests' own
// writer, with and without sounds, and one with Lua stand-ins.
// Usage: cob_fuzz_seeds DIR...
#include "Sim/Units/Scripts/CobWriter.h"

#include <fstream>
#include <string>

namespace {
void Write(const std::string& dir, const std::string& name, const SCobWriter& w)
{
	const std::vector<std::uint8_t> bytes = w.Bytes();
	std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
	                                                         static_cast<std::streamsize>(bytes.size()));
}
} // namespace

int main(int argc, char** argv)
{
	for (int i = 1; i < argc; ++i) {
		SCobWriter plain;
		plain.pieces = {"base", "turret"};
		plain.staticVars = 2;
		// push 5, pop static 0, return 0
		plain.Func("Create", {0x10021001, 5, 0x10023004, 0, 0x10021001, 0, 0x10065000, 0});
		plain.Func("QueryWeapon1", {0x10021001, 1, 0x10065000, 0});
		Write(argv[i], "plain.cob", plain);

		SCobWriter sounds = plain;
		sounds.version = 6;
		sounds.sounds = {"boom", "click"};
		Write(argv[i], "sounds.cob", sounds);

		SCobWriter lua;
		lua.Func("lua_Hello", {0x10021001, 0, 0x10065000, 0}).Func("Stub", {0x10090000, 0});
		Write(argv[i], "lua.cob", lua);
	}
	return 0;
}
