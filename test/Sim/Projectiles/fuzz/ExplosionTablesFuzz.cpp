// Runs arbitrary text as a game's "gamedata/explosion_alias.lua" (the input up
// to a line "%%") and "gamedata/explosions.lua" (the rest, or all of it): the
// generator handler parses both, every key of the explosions table becomes a
// custom generator, every generator explodes on the ground and in the air, and
// the effects (delayed spawners among them) run for a few frames before the
// tables are reloaded and the handler is freed. The pool holds one page, so
// content asking for huge counts meets a full pool. Crashes, undefined
// behaviour, leaks and hangs are not allowed.
#include "EffectFuzzWorld.h"
#include "LuaHosting/LuaTable.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Projectiles/ProjectileMemPool.h"
#include "Sim/World/GameHelper.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/Archives/VirtualArchive.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/ILog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {
constexpr std::size_t MaxInput = 8192;
constexpr std::size_t MaxKeys = 32;

CArchiveScanner scanner{CArchiveScanner::EmptyCatalogue{}};
CVirtualArchive* game = nullptr;
std::uint32_t aliasFile = 0;
std::uint32_t explosionsFile = 0;

void SetFile(std::uint32_t file, const std::string& text)
{
	game->GetFilePtr(file)->buffer.assign(text.begin(), text.end());
}

void ExplodeAll()
{
	const float3 points[] = {float3(100.0f, 5.0f, 100.0f), float3(200.0f, 80.0f, 200.0f)};
	for (std::uint32_t id = 0; id < explGenHandler.NumGenerators(); ++id) {
		for (const float3& p : points)
			explGenHandler.RunExplosion(id, p, float3(0.0f, 1.0f, 0.0f), 100.0f, 50.0f, 1.0f, nullptr,
			                            ExplosionHitObject(), false);
	}
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	BuildEffectFuzzWorld();
	log_enable_and_disable(false);
	projMemPool.SetPageLimit(1);

	game = virtualArchiveFactory->AddArchive("fuzzcegs");
	aliasFile = game->AddFile("gamedata/explosion_alias.lua");
	explosionsFile = game->AddFile("gamedata/explosions.lua");
	CArchiveScanner::ArchiveInfo& info = scanner.GetAddArchiveInfo("fuzzcegs.qva");
	info.origName = "fuzzcegs.qva";
	info.archiveData.SetInfoItemValueString("name", "Fuzz Effects");
	info.archiveData.SetInfoItemValueInteger("modtype", CArchiveScanner::ModTypePrimary);
	archiveScanner = &scanner;
	auto* vfs = new CVFSHandler();
	CVFSHandler::SetGlobalInstance(vfs);
	vfs->AddArchive("Fuzz Effects", false);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size > MaxInput)
		return 0;
	const std::string text(reinterpret_cast<const char*>(data), size);
	const std::size_t split = text.find("\n%%\n");
	SetFile(aliasFile, (split == std::string::npos) ? std::string() : text.substr(0, split));
	SetFile(explosionsFile, (split == std::string::npos) ? text : text.substr(split + 4));
	ResetEffectFuzzWorld();

	explGenHandler.Init();
	std::vector<std::string> keys;
	if (const LuaTable* root = explGenHandler.GetExplosionTableRoot())
		root->GetKeys(keys);
	if (keys.size() > MaxKeys)
		keys.resize(MaxKeys);
	for (const std::string& key : keys)
		explGenHandler.LoadGeneratorID(key.c_str(), "custom:");
	explGenHandler.LoadGeneratorID("plain");
	ExplodeAll();
	RunEffectFrames(8);

	explGenHandler.ReloadGenerators("");
	ExplodeAll();
	RunEffectFrames(2);
	explGenHandler.Kill();
	return 0;
}
