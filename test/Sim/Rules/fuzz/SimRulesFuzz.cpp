// Runs arbitrary Lua text as a game's rules file, its side list and its armour
// table, and reads the same bytes as unit category lists. Nothing may crash,
// leak or hang: bad content must come back as content errors, skipped entries
// and defaults.
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Rules/SideParser.h"
#include "Sim/Units/CategoryHandler.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/Archives/VirtualArchive.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/LuaUser.h"

#include <cstdint>
#include <string>

namespace {
constexpr uint64_t FuzzAllocLimit = uint64_t(64) << 20;

CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
CVirtualArchive* game = nullptr;
uint32_t rulesFile = 0;
uint32_t sidesFile = 0;

void LoadRules()
{
	modInfo.ResetState();
	SLuaAllocLimit::MAX_ALLOC_BYTES = FuzzAllocLimit;
	try {
		modInfo.Init("fuzzgame.qva");
	} catch (const content_error&) {
	}
	// the input may have raised the limit past what the fuzzer allows
	SLuaAllocLimit::MAX_ALLOC_BYTES = FuzzAllocLimit;
}

void LoadArmorDefs(const std::string& text)
{
	LuaParser defs(text, "", 0, false);
	if (!defs.Execute())
		return;
	damageArrayHandler.Init(&defs);
	for (const std::string& name : damageArrayHandler.GetTypeNames())
		(void)damageArrayHandler.GetTypeFromName(name);
	DynDamageArray array(1.0f);
	array.dynDamageExp = 1.0f;
	(void)array.GetDynamicDamages(float3(0, 0, 0), float3(10, 0, 10));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// the plain heap, so the sanitizer sees every block of the Lua states
	LuaMemPool::InitStatic(false);
	LuaParser::SetInstructionLimit(2'000'000);
	log_enable_and_disable(false);

	game = virtualArchiveFactory->AddArchive("fuzzgame");
	rulesFile = game->AddFile("gamedata/modrules.lua");
	sidesFile = game->AddFile("gamedata/sidedata.lua");
	CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo("fuzzgame.qva");
	info.origName = "fuzzgame.qva";
	info.archiveData.SetInfoItemValueString("name", "Fuzz Game");
	info.archiveData.SetInfoItemValueInteger("modtype", CArchiveScanner::ModTypePrimary);
	archiveScanner = &scanner;

	auto* vfs = new CVFSHandler();
	CVFSHandler::SetGlobalInstance(vfs);
	vfs->AddArchive("Fuzz Game", false);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	game->GetFilePtr(rulesFile)->buffer.assign(data, data + size);
	game->GetFilePtr(sidesFile)->buffer.assign(data, data + size);

	LoadRules();
	if (sideParser.Load()) {
		for (const SideParser::Data& side : sideParser.sideInfo)
			(void)sideParser.GetStartUnit(side.caseName);
	}
	LoadArmorDefs(text);

	CCategoryHandler::CreateInstance();
	CCategoryHandler* categories = CCategoryHandler::Instance();
	(void)categories->GetCategoryNames(categories->GetCategories(text));
	CCategoryHandler::RemoveInstance();
	return 0;
}
