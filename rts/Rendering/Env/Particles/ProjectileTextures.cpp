/*
 * Turns the resource tables of the game and the map into two packed atlases, or takes two that are
 * already filled, and hands their entries to effects and weapons as plain pointers. Build and
 * Install are the two ways in, and both end in ResolveHandles and then InstallEffectResources,
 * because the second copies the handles the first has looked up into the shared effectResources.
 * While Build runs, one set of lower-case names decides which map entries are let in.
 * LoadWeaponTextures reads the resolved handles, so it has to come after either way in. Kill takes
 * the pointers back before it frees the atlases they point into.
 */
#include "Rendering/Env/Particles/ProjectileTextures.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Rendering/Textures/ColorMap.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <cstdio>

namespace {
/// The colour-map store as effects reach it.
class CEffectColorMaps : public IEffectColorMaps {
public:
	// A bad colour map of an effect costs the effect its gradient, not the definition:
	// effects draw a missing map grey.
	CColorMap* LoadFromDefString(const std::string& def) override
	{
		// Only content_error is turned into a null map; an exception of another type passes
		// through to the caller.
		try {
			return CColorMap::LoadFromDefString(def);
		} catch (const content_error& e) {
			LOG_L(L_WARNING, "%s in the effect colour map \"%s\"", e.what(), def.c_str());
			return nullptr;
		}
	}
	CColorMap* LoadFromRawVector(const float* data, std::size_t count) override
	{
		try {
			return CColorMap::LoadFromRawVector(data, count);
		} catch (const content_error& e) {
			LOG_L(L_WARNING, "%s in an effect colour map of %zu numbers", e.what(), count);
			return nullptr;
		}
	}
	// Gives four floats per colour in the order r, g, b, a, and an empty vector for a null map.
	// Byte 128 becomes 128.5 / 255, about 0.504, and byte 255 becomes about 1.002, so a reader of
	// these numbers must accept values slightly above 1.
	std::vector<float> GetRawVector(const CColorMap* map) const override
	{
		std::vector<float> raw;
		if (map == nullptr)
			return raw;
		// the middle of each byte's interval, so that reading the numbers back gives the same bytes
		const auto channel = [](std::uint8_t v) { return (float(v) + 0.5f) / 255.0f; };
		for (const SColor& c : map->GetColors())
			raw.insert(raw.end(), {channel(c.r), channel(c.g), channel(c.b), channel(c.a)});
		return raw;
	}
	void GetColor(const CColorMap* map, unsigned char* rgba, float x) const override
	{
		// With no map, x is ignored and the result is an opaque mid grey; rgba needs room for four
		// bytes either way.
		if (map != nullptr) {
			map->GetColor(rgba, x);
			return;
		}
		rgba[0] = rgba[1] = rgba[2] = 128;
		rgba[3] = 255;
	}
};

// Lives as long as the program, so the pointer to it in effectResources does not depend on a
// CProjectileTextures object. It has no fields of its own.
CEffectColorMaps colorMapStore;

// Stands in for the gradient of a "Flame" weapon that ends up without a colour map.
constexpr const char* FlameColorMap = "1.0 1.0 1.0 0.1 0.025 0.025 0.025 0.10 0.0 0.0 0.0 0.0";

/// The names a map may never take over, in the order they are blocked.
constexpr const char* BuiltInNames[] = {
    "flare",
    "explo",
    "explofade",
    "heatcloud",
    "laserend",
    "laserfalloff",
    "randdots",
    "smoketrail",
    "wake",
    "flame",
    "sbtrailtexture",
    "missiletrailtexture",
    "muzzleflametexture",
    "repulsetexture",
    "dguntexture",
    "flareprojectiletexture",
    "sbflaretexture",
    "missileflaretexture",
    "beamlaserflaretexture",
    "bubbletexture",
    "geosquaretexture",
    "gfxtexture",
    "projectiletexture",
    "repulsegfxtexture",
    "sphereparttexture",
    "torpedotexture",
    "wrecktexture",
    "plasmatexture",
};

// The one place that forms smoke names, used both when entries are added and when they are looked
// up. The number is padded to at least two digits: 0 gives "ismoke00", 11 gives "ismoke11", 100
// gives "ismoke100".
std::string SmokeName(int i)
{
	char name[32];
	std::snprintf(name, sizeof(name), "ismoke%02i", i);
	return name;
}

// Names are compared in lower case but reach the atlas as written. If the game lists "Flare",
// "flare" is blocked and a map's "FLARE" is skipped. The non-blocking pass only reads the set, so
// a map's names do not block one another.
void AddNamedFiles(bool blocking, const LuaTable::HashMap<std::string, std::string>& files,
                   std::unordered_set<std::string>& blocked, CTextureAtlas& atlas)
{
	// sorted, so that the packing input (and with it the atlas layout) does not follow hash order
	std::vector<std::string> names;
	names.reserve(files.size());
	for (const auto& entry : files)
		names.push_back(entry.first);
	std::sort(names.begin(), names.end());
	for (const std::string& name : names) {
		const std::string lower = StringToLower(name);
		if (blocking) {
			blocked.insert(lower);
		} else if (blocked.count(lower) != 0) {
			continue;
		}
		atlas.AddTexFromFile(name, "bitmaps/" + files.find(name)->second);
	}
}
} // namespace

// Adds the table's direct entries first, then those of each sub-table in key order. A sub-table's
// own key serves only for the ordering: its entries are added under their bare names.
void CProjectileTextures::ParseAtlasTextures(bool blocking, const LuaTable& table,
                                             std::unordered_set<std::string>& blocked, CTextureAtlas& atlas)
{
	LuaTable::HashMap<std::string, std::string> files;
	std::vector<std::string> keys;
	table.GetMap(files);
	table.GetKeys(keys);
	AddNamedFiles(blocking, files, blocked, atlas);

	std::sort(keys.begin(), keys.end());
	for (const std::string& key : keys) {
		const LuaTable group = table.SubTable(key);
		// A key that does not lead to a table is passed over here.
		if (!group.IsValid())
			continue;
		// The map is reused from group to group, so the last group's entries must be gone before
		// the next is read.
		files.clear();
		group.GetMap(files);
		AddNamedFiles(blocking, files, blocked, atlas);
	}
}

// The list counts from 1 and the names from 0, so entry 1 becomes "ismoke00". Reading stops at the
// first empty entry: with entries 1, 2 and 4 filled, two textures are added and 4 is never
// reached. Without a valid table the twelve files smoke00.tga to smoke11.tga are used instead.
int CProjectileTextures::AddSmokeTextures(const LuaTable& smoke, std::unordered_set<std::string>& blocked)
{
	int count = 0;
	if (smoke.IsValid()) {
		for (;; ++count) {
			const std::string file = smoke.Get(count + 1, std::string());
			if (file.empty()) {
				if (count == 0)
					throw content_error("missing smoke textures");
				break;
			}
			const std::string name = SmokeName(count);
			textureAtlas->AddTexFromFile(name, "bitmaps/" + file);
			blocked.insert(StringToLower(name));
		}
		return count;
	}
	for (; count < 12; ++count) {
		const std::string name = SmokeName(count);
		char file[64];
		std::snprintf(file, sizeof(file), "bitmaps/smoke/smoke%02i.tga", count);
		textureAtlas->AddTexFromFile(name, file);
		blocked.insert(StringToLower(name));
	}
	return count;
}

void CProjectileTextures::Build(const LuaTable& gameGraphics, const LuaTable& mapGraphics, bool mapParsed)
{
	textureAtlas = std::make_unique<CTextureAtlas>(CTextureAtlas::AllocMultiPageLegacy, 0, 0, "ExplosFXAtlas", true);
	groundFXAtlas = std::make_unique<CTextureAtlas>(CTextureAtlas::AllocMultiPageLegacy, 0, 0, "GroundFXAtlas", true);

	// One set serves both atlases, so a name the game uses in "groundfx" is also closed to the
	// map's "projectileTextures", and the other way round.
	std::unordered_set<std::string> blocked;
	ParseAtlasTextures(true, gameGraphics.SubTable("projectileTextures"), blocked, *textureAtlas);
	ParseAtlasTextures(true, gameGraphics.SubTable("groundfx"), blocked, *groundFXAtlas);
	textureAtlas->SetMaxTexLevel(4);
	groundFXAtlas->SetMaxTexLevel(4);

	const int smokeCount = AddSmokeTextures(gameGraphics.SubTable("smoke"), blocked);

	// 128 * 128 pixels of four bytes, 65536 bytes in all. The vector is local to Build and so
	// still exists when the atlas is finalized below.
	const std::vector<std::uint8_t> perlin(std::size_t(PerlinTexSize) * PerlinTexSize * 4, PerlinTexFill);
	textureAtlas->AddTexFromMem("perlintex", PerlinTexSize, PerlinTexSize, CTextureAtlas::PixelRGBA8, perlin.data());
	blocked.insert("perlintex");
	// Blocked even where the game defines no such entry. If the game leaves out "sbtrailtexture",
	// a map's entry of that name is still skipped and the handle is looked up with "smoketrail" as
	// its backup. The names in the array must be in lower case, as the check compares lower-cased
	// names. This has to happen before the map's tables are read.
	for (const char* name : BuiltInNames)
		blocked.insert(name);

	if (mapParsed) {
		ParseAtlasTextures(false, mapGraphics.SubTable("projectileTextures"), blocked, *textureAtlas);
		ParseAtlasTextures(false, mapGraphics.SubTable("groundfx"), blocked, *groundFXAtlas);
	}

	// A failed packing is logged and not thrown: the handles are still resolved and installed
	// afterwards.
	if (!textureAtlas->Finalize())
		LOG_L(L_ERROR, "Could not finalize projectile-texture atlas. Use fewer/smaller textures.");
	if (!groundFXAtlas->Finalize())
		LOG_L(L_ERROR, "Could not finalize groundFX texture atlas. Use fewer/smaller textures.");
	ResolveHandles(smokeCount);
	InstallEffectResources();
}

void CProjectileTextures::LoadResourceFiles()
{
	LuaParser game("gamedata/resources.lua", "Mb", "Mmeb", {false}, {true});
	LuaParser map("gamedata/resources_map.lua", "mb", "Mmeb", {false}, {true});
	// a missing or failing game file leaves its tables absent, which read as empty
	const bool gameParsed = game.Execute();
	const bool mapParsed = map.Execute();
	LuaTable gameRoot = gameParsed ? game.GetRoot() : LuaTable();
	LuaTable mapRoot = mapParsed ? map.GetRoot() : LuaTable();
	// Without a parsed map file Build does not look at the map's tables. The parsers above stay
	// alive until Build has finished reading from the tables.
	Build(gameRoot.SubTable("graphics"), mapRoot.SubTable("graphics"), mapParsed);
}

void CProjectileTextures::Install(std::unique_ptr<CTextureAtlas> projAtlas, std::unique_ptr<CTextureAtlas> groundAtlas)
{
	// Checked before a member changes, so when this throws, the atlases and handles already in
	// place stay as they were. Both arguments must be non-null.
	if (!projAtlas->TextureExists(SmokeName(0)))
		throw content_error("missing smoke textures");
	// Replacing the atlases frees the earlier ones, so older handles are stale until the two calls
	// at the end have run.
	textureAtlas = std::move(projAtlas);
	groundFXAtlas = std::move(groundAtlas);
	int smokeCount = 0;
	// Counts the unbroken run from "ismoke00": with 00, 01 and 03 present the count is 2 and 03
	// stays unused.
	while (textureAtlas->TextureExists(SmokeName(smokeCount)))
		++smokeCount;
	ResolveHandles(smokeCount);
	InstallEffectResources();
}

void CProjectileTextures::ResolveHandles(int smokeCount)
{
	CTextureAtlas& a = *textureAtlas;
	flareTex = a.GetTexture("flare");
	exploTex = a.GetTexture("explo");
	exploFadeTex = a.GetTexture("explofade");
	heatCloudTex = a.GetTexture("heatcloud");
	laserEndTex = a.GetTexture("laserend");
	laserFallOffTex = a.GetTexture("laserfalloff");
	randDotsTex = a.GetTexture("randdots");
	smokeTrailTex = a.GetTexture("smoketrail");
	wakeTex = a.GetTexture("wake");
	perlinTex = a.GetTexture("perlintex");
	flameTex = a.GetTexture("flame");

	// Emptied first, so that a second build replaces the list instead of growing it. Index i holds
	// the entry SmokeName(i).
	smokeTextures.clear();
	smokeTextures.reserve(static_cast<std::size_t>(smokeCount));
	for (int i = 0; i < smokeCount; ++i)
		smokeTextures.push_back(a.GetTexture(SmokeName(i)));

	// From here on each entry is looked up with a second name to fall back on. "circularthingy"
	// serves only as such a backup and has no handle of its own.
	sbTrailTex = a.GetTextureWithBackup("sbtrailtexture", "smoketrail");
	missileTrailTex = a.GetTextureWithBackup("missiletrailtexture", "smoketrail");
	muzzleFlameTex = a.GetTextureWithBackup("muzzleflametexture", "explo");
	repulseTex = a.GetTextureWithBackup("repulsetexture", "explo");
	dgunTex = a.GetTextureWithBackup("dguntexture", "flare");
	flareProjectileTex = a.GetTextureWithBackup("flareprojectiletexture", "flare");
	sbFlareTex = a.GetTextureWithBackup("sbflaretexture", "flare");
	missileFlareTex = a.GetTextureWithBackup("missileflaretexture", "flare");
	beamLaserFlareTex = a.GetTextureWithBackup("beamlaserflaretexture", "flare");
	bubbleTex = a.GetTextureWithBackup("bubbletexture", "circularthingy");
	geoSquareTex = a.GetTextureWithBackup("geosquaretexture", "circularthingy");
	gfxTex = a.GetTextureWithBackup("gfxtexture", "circularthingy");
	projectileTex = a.GetTextureWithBackup("projectiletexture", "circularthingy");
	repulseGfxTex = a.GetTextureWithBackup("repulsegfxtexture", "circularthingy");
	spherePartTex = a.GetTextureWithBackup("sphereparttexture", "circularthingy");
	torpedoTex = a.GetTextureWithBackup("torpedotexture", "circularthingy");
	wreckTex = a.GetTextureWithBackup("wrecktexture", "circularthingy");
	plasmaTex = a.GetTextureWithBackup("plasmatexture", "circularthingy");

	groundFlashTex = groundFXAtlas->GetTexture("groundflash");
	groundRingTex = groundFXAtlas->GetTexture("groundring");
	seismicTex = groundFXAtlas->GetTexture("seismic");
}

void CProjectileTextures::InstallEffectResources()
{
	// Filled as a fresh local and moved in whole, so no texture of an earlier installation
	// survives in the set.
	EffectTextures t;
	t.smoketex = smokeTextures;
	t.bubbletex = bubbleTex;
	t.laserendtex = laserEndTex;
	t.randdotstex = randDotsTex;
	t.heatcloudtex = heatCloudTex;
	t.muzzleflametex = muzzleFlameTex;
	t.wakeprojectiletex = wakeTex;
	t.sphereparttex = spherePartTex;
	t.wrecktex = wreckTex;
	t.groundflashtex = groundFlashTex;
	t.groundringtex = groundRingTex;
	t.seismictex = seismicTex;
	t.smoketrailtex = smokeTrailTex;
	t.gfxtex = gfxTex;
	t.geosquaretex = geoSquareTex;
	t.repulsetex = repulseTex;
	t.repulsegfxtex = repulseGfxTex;

	// Plain pointers: the atlases stay owned by this object, which is why Kill resets
	// effectResources before it frees them.
	effectResources.textureAtlas = textureAtlas.get();
	effectResources.groundFXAtlas = groundFXAtlas.get();
	effectResources.colorMaps = &colorMapStore;
	effectResources.textures = std::move(t);
}

void CProjectileTextures::LoadWeaponTextures(std::vector<WeaponDef>& defs) const
{
	CTextureAtlas& a = *textureAtlas;
	for (WeaponDef& wd : defs) {
		WeaponDef::Visuals& v = wd.visuals;
		// Clears slots left from an earlier load, since many types below fill only some of them.
		v.texturePtrs = {};
		if (!v.colormap.empty())
			v.colorMapPtr = colorMapStore.LoadFromDefString(v.colormap);

		auto& t = v.texturePtrs;
		const std::string& type = wd.type;
		if (type == "Cannon" || type == "AircraftBomb" || type == "TorpedoLauncher" || type == "EmgCannon") {
			t[0] = plasmaTex;
		} else if (type == "Shield") {
			t[0] = perlinTex;
		} else if (type == "Flame") {
			t[0] = flameTex;
			// Covers both a definition with no colour map string and one whose string failed to
			// load, as the store returns null for the latter.
			if (v.colorMapPtr == nullptr)
				v.colorMapPtr = colorMapStore.LoadFromDefString(FlameColorMap);
		} else if (type == "MissileLauncher") {
			t[0] = missileFlareTex;
			t[1] = missileTrailTex;
		} else if (type == "LaserCannon") {
			t[0] = laserFallOffTex;
			t[1] = laserEndTex;
		} else if (type == "BeamLaser" && wd.largeBeamLaser) {
			// The test for large beams must stay ahead of the plain "BeamLaser" one, which would
			// otherwise match them too. "largebeam" and "muzzleside" have no handle member and are
			// looked up by name for each such weapon.
			t = {a.GetTexture("largebeam"), laserEndTex, a.GetTexture("muzzleside"), beamLaserFlareTex};
		} else if (type == "BeamLaser") {
			t[0] = laserFallOffTex;
			t[1] = laserEndTex;
			t[2] = beamLaserFlareTex;
		} else if (type == "LightningCannon") {
			t[0] = laserFallOffTex;
		} else if (type == "StarburstLauncher") {
			t[0] = sbFlareTex;
			t[1] = sbTrailTex;
			t[2] = exploTex;
		} else {
			// Reached by every type not named above.
			t[0] = plasmaTex;
			t[1] = plasmaTex;
		}
		// tags come after the type's defaults, so a tag always wins
		for (std::size_t i = 0; i < t.size(); ++i) {
			// Works slot by slot: a "MissileLauncher" with only its second name set keeps
			// missileFlareTex in slot 0 and gets the named texture in slot 1.
			if (!v.texNames[i].empty())
				t[i] = a.GetTexture(v.texNames[i]);
		}
	}
}

void CProjectileTextures::NullHandles()
{
	// A handle member added to the class must be added to this list as well, or it would keep
	// pointing into a freed atlas after Kill.
	for (AtlasedTexture** h :
	     {&flareTex,        &exploTex,           &exploFadeTex,    &heatCloudTex,    &laserEndTex,
	      &laserFallOffTex, &randDotsTex,        &smokeTrailTex,   &wakeTex,         &perlinTex,
	      &flameTex,        &sbTrailTex,         &missileTrailTex, &muzzleFlameTex,  &repulseTex,
	      &dgunTex,         &flareProjectileTex, &sbFlareTex,      &missileFlareTex, &beamLaserFlareTex,
	      &bubbleTex,       &geoSquareTex,       &gfxTex,          &projectileTex,   &repulseGfxTex,
	      &spherePartTex,   &torpedoTex,         &wreckTex,        &plasmaTex,       &groundFlashTex,
	      &groundRingTex,   &seismicTex})
		*h = nullptr;
	smokeTextures.clear();
}

void CProjectileTextures::Kill(std::vector<WeaponDef>* defs)
{
	// the weapons' handles point into the atlases about to go: null them rather than leave them dangling
	if (defs != nullptr) {
		// Only the texture pointers are cleared; colorMapPtr is left alone, as colour maps are not
		// part of the atlases.
		for (WeaponDef& wd : *defs)
			wd.visuals.texturePtrs = {};
	}
	NullHandles();
	effectResources.Reset();
	textureAtlas.reset();
	groundFXAtlas.reset();
}

void CProjectileTextures::SetCamera(const float3& pos, const float3& forward, const float3& right, const float3& up,
                                    int camType)
{
	// Replaces the shared camera frame as a whole and needs no atlas to be loaded.
	effectResources.camera = EffectCamera{pos, forward, right, up, camType};
}
