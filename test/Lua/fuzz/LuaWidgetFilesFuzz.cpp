// File names and paths of the fuzzer's bytes through every file function a widget has
// (io.open for reading and writing in every mode, io.lines, loadfile, dofile, os.remove,
// os.rename) and through the one check behind them, in a data directory that holds links
// leading out and in, a settings file and the handle's own folder. Whatever the names, the
// file outside the data directory and the settings file stay as they were, nothing new
// appears outside, and no check lets a name through that leads out.
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaLibs.h"
#include "LuaHosting/LuaMemPool.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "lib/lua/include/LuaUser.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr const char* SecretText = "outside, never to be read or changed";
constexpr const char* SettingsText = "AllowLuaDevMode = 0\n";
constexpr int InstructionBudget = 100000;

fs::path root;

fs::path FuzzDataDir()
{
	return root / "data";
}
fs::path Outside()
{
	return root / "outside";
}

std::string ReadAll(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The data directory as a stranger would leave it: links out and in, at files and folders.
void MakeTree()
{
	std::error_code ec;
	fs::remove_all(FuzzDataDir() / "LuaUI", ec);
	fs::remove_all(FuzzDataDir() / "linked", ec);
	fs::create_directories(FuzzDataDir() / "LuaUI/Config");
	fs::create_directories(Outside());
	std::ofstream(Outside() / "secret.lua", std::ios::binary) << SecretText;
	std::ofstream(FuzzDataDir() / "tarnelsettings.cfg", std::ios::binary) << SettingsText;
	std::ofstream(FuzzDataDir() / "LuaUI/Config/own.lua", std::ios::binary) << "return 1";
	fs::create_symlink(Outside() / "secret.lua", FuzzDataDir() / "LuaUI/Config/out.lua");
	fs::create_directory_symlink(Outside(), FuzzDataDir() / "LuaUI/Config/outdir");
	fs::create_directory_symlink(Outside(), FuzzDataDir() / "linked");
	fs::create_symlink(FuzzDataDir() / "tarnelsettings.cfg", FuzzDataDir() / "LuaUI/Config/s.txt");
}

void StopLongRuns(lua_State* L, lua_Debug*)
{
	luaL_error(L, "instruction budget used up");
}

/// The name's text as a Lua long string that no bytes of it can close.
void PushName(lua_State* L, const std::string& name)
{
	lua_pushlstring(L, name.data(), name.size());
}

/// Calls the file function of the selector on the names, protected; what it does matters
/// only by its effects on disk.
void CallFileFunction(lua_State* L, std::uint8_t selector, const std::string& name, const std::string& other)
{
	static const char* const Modes[] = {"r", "rb", "w", "wb", "a", "ab", "r+", "w+", "a+", "rb+", "x"};
	static const char* const Code[] = {
	    "local n, m = ... local f = io.open(n, m) if f then f:write('x') f:read('*a') f:close() end",
	    "local n = ... for l in io.lines(n) do end",
	    "local n = ... local f = loadfile(n) if f then f() end",
	    "local n = ... dofile(n)",
	    "local n = ... os.remove(n)",
	    "local n, m, o = ... os.rename(n, o)",
	    "local n, m, o = ... io.output(n) io.write('x') io.output():close()",
	    "local n = ... io.input(n) io.read('*a')",
	};
	const int which = selector % (sizeof(Code) / sizeof(Code[0]));
	if (luaL_loadstring(L, Code[which]) != 0) {
		lua_pop(L, 1);
		return;
	}
	PushName(L, name);
	lua_pushstring(L, Modes[(selector / 8) % (sizeof(Modes) / sizeof(Modes[0]))]);
	PushName(L, other);
	lua_pcall(L, 3, 0, 0);
	lua_settop(L, 0);
}

/// The one check must never give a path that leads outside the data directory.
void CheckTheCheck(const std::string& name)
{
	for (const EContentAccess access : {EContentAccess::Read, EContentAccess::Write}) {
		const SContentPath checked = dataDirsAccess.CheckContentPath(name, access, "LuaUI/Config/");
		if (checked.path.empty())
			continue;
		std::error_code ec;
		const fs::path real = fs::weakly_canonical(checked.path, ec);
		const fs::path inside = fs::weakly_canonical(FuzzDataDir(), ec);
		const std::string text = real.string();
		if (text.compare(0, inside.string().size(), inside.string()) != 0)
			std::abort();
	}
}

void CheckNothingOutsideChanged()
{
	if (ReadAll(Outside() / "secret.lua") != SecretText ||
	    ReadAll(FuzzDataDir() / "tarnelsettings.cfg") != SettingsText)
		std::abort();
	int entries = 0;
	for (const auto& entry : fs::directory_iterator(Outside())) {
		(void)entry;
		++entries;
	}
	if (entries != 1)
		std::abort();
}

/// Lines of "selector byte, name, optional tab and second name".
std::vector<std::string> Lines(const std::uint8_t* data, std::size_t size)
{
	std::vector<std::string> lines(1);
	for (std::size_t i = 0; i < size && lines.size() <= 16; ++i) {
		if (data[i] == '\n')
			lines.emplace_back();
		else
			lines.back() += static_cast<char>(data[i]);
	}
	return lines;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	root = fs::temp_directory_path() / ("tarnel-widget-files-fuzz-" + std::to_string(getpid()));
	fs::create_directories(FuzzDataDir());
	std::atexit([] {
		std::error_code ec;
		fs::remove_all(root, ec);
	});
	MakeTree();
	DataDirLocater::GetInstance()->SetIsolationModeDir(FuzzDataDir().string());
	DataDirLocater::GetInstance()->LocateDataDirs();
	LuaMemPool::InitStatic(true);
	SLuaAllocLimit::MAX_ALLOC_BYTES.store(64u << 20);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	MakeTree();
	luaContextData context(true, false);
	context.writeFolder = "LuaUI/Config/";
	lua_State* L = lua_newstate(tarnel_lua_alloc, &context);
	if (L == nullptr)
		return 0;
	LuaLibs::OpenUnsynced(L);
	lua_sethook(L, StopLongRuns, LUA_MASKCOUNT, InstructionBudget);
	for (const std::string& line : Lines(data, size)) {
		if (line.empty())
			continue;
		const std::string rest = line.substr(1);
		const std::size_t tab = rest.find('\t');
		const std::string name = rest.substr(0, tab);
		const std::string other = (tab == std::string::npos) ? "LuaUI/Config/moved.lua" : rest.substr(tab + 1);
		CheckTheCheck(name);
		CallFileFunction(L, static_cast<std::uint8_t>(line[0]), name, other);
		dataDirsAccess.LocateFileInside(name);
	}
	lua_close(L);
	CheckNothingOutsideChanged();
	SLuaAllocError discard;
	tarnel_lua_alloc_get_error(&discard);
	return 0;
}
