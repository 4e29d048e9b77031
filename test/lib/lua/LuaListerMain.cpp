// Lists the instructions of a Lua source file in the stock compiler's layout:
//   lua_lister file.lua
#include "LuaLister.h"
#include "LuaTestUtil.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s file.lua\n", argv[0]);
		return 2;
	}
	std::ifstream in(argv[1], std::ios::binary);
	if (!in) {
		fprintf(stderr, "cannot open %s\n", argv[1]);
		return 1;
	}
	std::stringstream text;
	text << in.rdbuf();
	CTestLuaState L;
	const std::string name = std::string("@") + argv[1];
	if (LoadBytes(L, text.str(), name.c_str()) != 0) {
		fprintf(stderr, "%s\n", TopText(L).c_str());
		return 1;
	}
	fputs(ListFunction(TopProto(L)).c_str(), stdout);
	return 0;
}
