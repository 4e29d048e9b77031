// Reads arbitrary text as a game's resource table and, after a line "%%", a map's
// (Lua chunks returning a table with a "graphics" sub-table: texture tables with
// groups, a smoke list), builds both effect atlases from them, resolves every
// handle and gives a few weapon types their textures. No image file exists, so
// every entry is the loader's placeholder. Nothing may crash, leak or hang; a
// broken smoke list comes back as content_error and every handle stays an entry
// of its atlas.
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Rendering/Env/Particles/ProjectileTextures.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
constexpr std::size_t MaxInput = 4096;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	log_filter_section_setMinLevel(LOG_LEVEL_FATAL, "");
	LuaMemPool::InitStatic(true);
	const auto dir = std::filesystem::temp_directory_path() / "tarnel-projectile-resources-fuzz";
	std::filesystem::create_directories(dir);
	ConfigHandler::InstantiateWithLocations({(dir / "settings.cfg").string()}, false);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size > MaxInput)
		return 0;
	const std::string text(reinterpret_cast<const char*>(data), size);
	const std::size_t split = text.find("\n%%\n");
	const std::string gameText = text.substr(0, split);
	const std::string mapText = (split == std::string::npos) ? std::string() : text.substr(split + 4);

	LuaParser game(gameText, "", 0, false);
	LuaParser map(mapText, "", 0, false);
	const bool gameRan = game.Execute();
	const bool mapRan = !mapText.empty() && map.Execute();
	const LuaTable gameRoot = gameRan ? game.GetRoot() : LuaTable();
	const LuaTable mapRoot = mapRan ? map.GetRoot() : LuaTable();

	CProjectileTextures textures;
	try {
		textures.Build(gameRoot.SubTable("graphics"), mapRoot.SubTable("graphics"), mapRan);
	} catch (const content_error&) {
		textures.Kill(nullptr);
		return 0;
	}
	// every handle is an entry of its atlas or the default one, never null
	for (const AtlasedTexture* h : {textures.flareTex, textures.plasmaTex, textures.bubbleTex, textures.perlinTex,
	                                textures.groundFlashTex, textures.seismicTex}) {
		if (h == nullptr)
			std::abort();
	}
	if (textures.smokeTextures.empty())
		std::abort();

	std::vector<WeaponDef> defs(4);
	defs[0].type = "Flame";
	defs[1].type = "BeamLaser";
	defs[1].largeBeamLaser = true;
	defs[2].type = "StarburstLauncher";
	defs[3].visuals.texNames = {"flare", "", "ismoke00", "nothing"};
	textures.LoadWeaponTextures(defs);
	textures.Kill(&defs);
	return 0;
}
