// Runs arbitrary bytes through the readers of outside key texts: as a key file
// read through the file system (nested "keyload" lines included), as key texts
// bound, unbound and looked up, and as console lines given to the command
// console. The first byte picks the reader. Nothing may crash, hang or leak.
#include "Interface/UI/Console.h"
#include "Interface/UI/KeyBindings.h"
#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/ScanCodes.h"
#include "Net/Protocol/Action.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
std::string dataDir;

void WriteFile(const std::string& name, const std::string& text)
{
	std::ofstream(dataDir + name, std::ios::binary) << text;
}

std::string Line(const std::string& text, size_t& pos)
{
	const size_t end = std::min(text.find('\n', pos), text.size());
	std::string line = text.substr(pos, end - pos);
	pos = end + 1;
	return line;
}

void KeyTexts(const std::string& text)
{
	keyBindings.LoadDefaults();
	for (size_t pos = 0; pos < text.size();) {
		const std::string key = Line(text, pos);
		CKeyChain chain;
		if (ParseKeyChain(key, chain)) {
			(void)keyBindings.GetActionList(chain);
			(void)keyBindings.GetActionList(chain, chain);
		}
		CKeySet ks;
		if (ks.Parse(key, false))
			(void)keyBindings.GetActionList(ks.Key(), ks.Key(), ks.Mod());
		keyBindings.Bind(key, "fuzz " + key);
		keyBindings.SetFakeMetaKey(key);
		keyBindings.AddKeySymbol("fuzzkey", key);
		keyBindings.UnBindKeyset(key);
		keyBindings.UnBind(key, "fuzz");
	}
	keyBindings.MaybeBuildHotkeyMap();
}

void ConsoleLines(const std::string& text)
{
	for (size_t pos = 0; pos < text.size();) {
		const Action action(Line(text, pos));
		// The listing goes to the standard output; everything else stays in the data directory.
		if (action.command != "keyprint")
			gameCommandConsole.ExecuteAction(action);
	}
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	dataDir = (std::filesystem::temp_directory_path() / ("keys-fuzz-" + std::to_string(getpid()))).string() + "/";
	std::filesystem::create_directories(dataDir);
	std::atexit([] { std::filesystem::remove_all(dataDir); });
	DataDirLocater::GetInstance()->SetIsolationModeDir(dataDir);
	DataDirLocater::GetInstance()->LocateDataDirs();
	keyCodes.Reset();
	scanCodes.Reset();
	keyBindings.Init();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

	keyBindings.ExecuteCommand("unbindall");
	keyBindings.ExecuteCommand("fakemeta none");
	switch (data[0] % 3) {
	case 0:
		// Two files, so that "keyload" lines have another to reach.
		WriteFile("uikeys.txt", text);
		WriteFile("other.txt", text.substr(text.size() / 2));
		keyBindings.Load();
		break;
	case 1:
		KeyTexts(text);
		break;
	default:
		ConsoleLines(text);
		break;
	}
	keyBindings.MaybeBuildHotkeyMap();
	return 0;
}
