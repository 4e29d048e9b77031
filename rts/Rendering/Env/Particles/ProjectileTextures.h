// The projectile drawer's textures on the CPU: the projectile and ground-effect
// atlases built from the game's and the map's resource tables, the named entries
// projectiles and effects draw with (with their fall-backs), the smoke list and
// the weapons' textures; installs them, with the colour maps and the camera
// frame, where effects look for them. Owned by the projectile drawer (or a test);
// main thread. Unsynced.
#pragma once

#include "Rendering/Textures/TextureAtlas.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class LuaTable;
struct WeaponDef;

class CProjectileTextures {
public:
	/// What "perlintex" holds until noise is drawn into it: every byte of its pixels.
	static constexpr int PerlinTexSize = 128;
	static constexpr std::uint8_t PerlinTexFill = 70;

	/// Builds both atlases from the "graphics" tables of the game's and (when it ran)
	/// the map's resources, packs them, resolves every handle and installs them for the
	/// effects. Throws content_error "missing smoke textures" for a smoke list whose
	/// first entry is empty. The tables may be invalid: they read as empty.
	void Build(const LuaTable& gameGraphics, const LuaTable& mapGraphics, bool mapParsed);
	/// Reads "gamedata/resources.lua" and "gamedata/resources_map.lua" and builds from them.
	void LoadResourceFiles();
	/// Takes atlases that are already filled (and packed), resolves the handles and installs
	/// them; throws content_error "missing smoke textures" without an "ismoke00" entry.
	void Install(std::unique_ptr<CTextureAtlas> projAtlas, std::unique_ptr<CTextureAtlas> groundAtlas);
	/// Gives each weapon definition its colour map and textures, by type and by its tags.
	void LoadWeaponTextures(std::vector<WeaponDef>& defs) const;
	/// Drops the atlases and nulls every handle, the weapons' too; the effects go back on
	/// their built-in defaults.
	void Kill(std::vector<WeaponDef>* defs);

	/// Adds one texture table's entries (one level of sub-tables) to atlas in name order.
	/// With blocking set every name is added and blocked; without it only names not yet
	/// blocked (in lower case) are added.
	static void ParseAtlasTextures(bool blocking, const LuaTable& table, std::unordered_set<std::string>& blocked,
	                               CTextureAtlas& atlas);
	/// The frame effects draw with: position, forward, right and up vectors, camera type.
	static void SetCamera(const float3& pos, const float3& forward, const float3& right, const float3& up, int camType);

	std::unique_ptr<CTextureAtlas> textureAtlas;
	std::unique_ptr<CTextureAtlas> groundFXAtlas;

	AtlasedTexture* flareTex = nullptr;
	AtlasedTexture* exploTex = nullptr;
	AtlasedTexture* exploFadeTex = nullptr;
	AtlasedTexture* heatCloudTex = nullptr;
	AtlasedTexture* laserEndTex = nullptr;
	AtlasedTexture* laserFallOffTex = nullptr;
	AtlasedTexture* randDotsTex = nullptr;
	AtlasedTexture* smokeTrailTex = nullptr;
	AtlasedTexture* wakeTex = nullptr;
	AtlasedTexture* perlinTex = nullptr;
	AtlasedTexture* flameTex = nullptr;
	AtlasedTexture* sbTrailTex = nullptr;
	AtlasedTexture* missileTrailTex = nullptr;
	AtlasedTexture* muzzleFlameTex = nullptr;
	AtlasedTexture* repulseTex = nullptr;
	AtlasedTexture* dgunTex = nullptr;
	AtlasedTexture* flareProjectileTex = nullptr;
	AtlasedTexture* sbFlareTex = nullptr;
	AtlasedTexture* missileFlareTex = nullptr;
	AtlasedTexture* beamLaserFlareTex = nullptr;
	AtlasedTexture* bubbleTex = nullptr;
	AtlasedTexture* geoSquareTex = nullptr;
	AtlasedTexture* gfxTex = nullptr;
	AtlasedTexture* projectileTex = nullptr;
	AtlasedTexture* repulseGfxTex = nullptr;
	AtlasedTexture* spherePartTex = nullptr;
	AtlasedTexture* torpedoTex = nullptr;
	AtlasedTexture* wreckTex = nullptr;
	AtlasedTexture* plasmaTex = nullptr;
	AtlasedTexture* groundFlashTex = nullptr;
	AtlasedTexture* groundRingTex = nullptr;
	AtlasedTexture* seismicTex = nullptr;

	std::vector<AtlasedTexture*> smokeTextures;

private:
	/// Adds the smoke entries to textureAtlas and blocks them; the number added.
	int AddSmokeTextures(const LuaTable& smoke, std::unordered_set<std::string>& blocked);
	void ResolveHandles(int smokeCount);
	void InstallEffectResources();
	void NullHandles();
};
