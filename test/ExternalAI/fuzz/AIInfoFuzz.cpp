// Installs an AI interface and a skirmish AI whose "InterfaceInfo.lua",
// "AIInfo.lua" and "AIOptions.lua" are made of the fuzzer's bytes, gathers the
// catalogue over them and reads every property back, as the listings, the
// option defaults and the AI callbacks do. Nothing may crash, leak or hang: a
// bad file must come back as a content error or a dropped entry.
#include "ExternalAI/AILibraryManager.h"
#include "LuaHosting/OptionParser.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "System/Exceptions.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/Option.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {
std::string dataDir;

void WriteFile(const std::string& relPath, std::string_view text)
{
	const std::filesystem::path path = dataDir + relPath;
	std::filesystem::create_directories(path.parent_path());
	std::ofstream(path, std::ios::binary | std::ios::trunc)
	    .write(text.data(), static_cast<std::streamsize>(text.size()));
}

/// The input's pieces between "\n--next--\n" markers: interface info, AI info, AI options.
std::vector<std::string_view> Pieces(std::string_view input)
{
	static constexpr std::string_view Marker = "\n--next--\n";
	std::vector<std::string_view> pieces;
	while (pieces.size() < 2) {
		const size_t at = input.find(Marker);
		if (at == std::string_view::npos)
			break;
		pieces.push_back(input.substr(0, at));
		input.remove_prefix(at + Marker.size());
	}
	pieces.push_back(input);
	return pieces;
}

template <typename Info> void ReadBack(const Info& info)
{
	for (size_t i = 0; i <= info.size(); ++i)
		(void)(info.GetKeyAt(i).size() + info.GetValueAt(i).size() + info.GetDescriptionAt(i).size());
	(void)info.GetKey();
	(void)info.GetDataDir();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits();
	dataDir = (std::filesystem::temp_directory_path() / ("ai-info-fuzz-" + std::to_string(getpid()))).string() + "/";
	std::filesystem::create_directories(dataDir);
	std::atexit([] { std::filesystem::remove_all(dataDir); });
	DataDirLocater::GetInstance()->SetIsolationModeDir(dataDir);
	DataDirLocater::GetInstance()->LocateDataDirs();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::vector<std::string_view> pieces = Pieces(std::string_view(reinterpret_cast<const char*>(data), size));
	std::filesystem::remove_all(dataDir + "AI");
	WriteFile("AI/Interfaces/F/1/InterfaceInfo.lua", pieces[0]);
	if (pieces.size() > 1)
		WriteFile("AI/Skirmish/F/1/AIInfo.lua", pieces[1]);
	if (pieces.size() > 2)
		WriteFile("AI/Skirmish/F/1/AIOptions.lua", pieces[2]);

	AILibraryManager* catalogue = AILibraryManager::GetInstance(false);
	try {
		catalogue->Init();
		for (const auto& [key, info] : catalogue->GetInterfaceInfos()) {
			ReadBack(info);
			(void)info.IsLookupSupported();
		}
		for (const auto& [key, info] : catalogue->GetSkirmishAIInfos()) {
			ReadBack(info);
			(void)info.IsLuaAI();
			// the option values a local AI's record is completed with
			for (const Option& option : info.GetOptions())
				(void)option_getDefString(option).size();
			(void)catalogue->ResolveSkirmishAIKey({key.GetShortName(), ""});
		}
	} catch (const content_error&) {
	}
	catalogue->Kill();

	// the options an interface gives as text take the same reader over a string
	std::vector<Option> options;
	try {
		option_parseOptionsLuaString(options, std::string(pieces.back()), "r");
	} catch (const content_error&) {
	}
	return 0;
}
