/*
 * Fills the records of CMapInfo from the map's parsed table, one Read method per group of
 * settings. The constructor does all the work: it checks the parser, runs the game's resource
 * script into `resRoot`, calls the readers in a fixed order and empties `resRoot` again. The
 * readers shown here fetch each key with a default and then bring out-of-range values back into
 * bounds. They share `parser` and write straight into the members, and some defaults are values
 * read a moment earlier, so the order of statements matters.
 */
#include "Map/MapInfo.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/MapParser.h"
#include "Records/GlobalConstants.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/Sound/EFXPresets.h"
#include "streflop/streflop_math.h"

#include <algorithm>

// The constructor does not set this pointer, so code run while the map information is being built
// must use the object's own members.
CMapInfo* mapInfo = nullptr;

namespace {
/// Keeps the sign and raises the magnitude to at least 0.001: a hardness of
/// zero would make every crater infinitely deep.
float ClampHardness(float hardness)
{
	// The sign test comes first so that negative hardness survives: -0.0005 becomes -0.001, while
	// 0 and 0.0005 both become 0.001.
	if (hardness < 0.0f)
		return std::min(hardness, -0.001f);
	return std::max(hardness, 0.001f);
}
} // namespace

CMapInfo::CMapInfo(const std::string& mapFileName, const std::string& mapName)
    : parser(std::make_unique<MapParser>(mapFileName))
{
	// Set before ReadGlobal, which uses the name as the default description.
	map.name = mapName;

	if (!parser->IsValid()) {
		// Thrown before any setting is read; the members built so far, the parser included, are
		// released, but the destructor does not run.
		throw content_error("[MapInfo] info-parser for map \"" + mapName + "\" (\"" + mapFileName + "\") invalid: \"" +
		                    parser->GetErrorLog() + "\"");
	}

	LuaParser resParser("gamedata/resources.lua", "Mb", "Mmeb", false, true);
	// A failing resource script is logged and loading goes on, unlike an invalid map parser, which
	// ends it.
	if (!resParser.Execute())
		LOG_L(L_ERROR, "[%s] error executing resource-parser: \"%s\"", "CMapInfo", resParser.GetErrorLog().c_str());
	resRoot = resParser.GetRoot();

	// Light before water (its diffuse colour is the water's specular default);
	// the texture readers need the resources table, which lives only here.
	ReadGlobal();
	ReadAtmosphere();
	ReadGui();
	ReadSplats();
	ReadGrass();
	ReadLight();
	ReadWater();
	ReadQMF();
	ReadTerrainTypes();
	ReadPFSConstants();
	ReadSound();

	// `resParser` is a local that ends with this constructor, so the member table is emptied here
	// rather than outliving the parser it came from.
	resRoot = LuaTable();
}

// Defined here because the header only forward-declares MapParser and EAXSfxProps, and unique_ptr
// needs the complete types to delete them.
CMapInfo::~CMapInfo() = default;

void CMapInfo::ReadGlobal()
{
	const LuaTable& topTable = parser->GetRoot();

	map.description = topTable.Get("description", map.name);
	map.author = topTable.Get("author", "");
	map.hardness = topTable.Get("maphardness", 100.0f);
	map.notDeformable = topTable.Get("notDeformable", false);
	// Given as a positive downward pull and converted below: the default 130 becomes -130 / 900,
	// about -0.144. Zero or negative settings end up as -0.001 / 900, so gravity never vanishes or
	// points up.
	map.gravity = topTable.Get("gravity", 130.0f);
	map.tidalStrength = topTable.Get("tidalStrength", 0.0f);
	map.maxMetal = topTable.Get("maxMetal", 0.02f);
	map.extractorRadius = topTable.Get("extractorRadius", 500.0f);
	map.voidAlphaMin = topTable.Get("voidAlphaMin", 0.9f);
	map.voidWater = topTable.Get("voidWater", false);
	map.voidGround = topTable.Get("voidGround", false);

	map.hardness = ClampHardness(map.hardness);
	// world units per second squared to per frame squared (30 frames a second)
	map.gravity = -std::max(map.gravity, 0.001f) / 900.0f;
	map.tidalStrength = std::max(0.0f, map.tidalStrength);
	map.maxMetal = std::max(0.0f, map.maxMetal);
	map.extractorRadius = std::max(0.0f, map.extractorRadius);
}

void CMapInfo::ReadGui()
{
	gui.autoShowMetal = parser->GetRoot().Get("autoShowMetal", true);
}

void CMapInfo::ReadAtmosphere()
{
	const LuaTable atmo = parser->GetRoot().SubTable("atmosphere");

	atmosphere.minWind = atmo.Get("minWind", 5.0f);
	atmosphere.maxWind = atmo.Get("maxWind", 25.0f);
	atmosphere.fogStart = atmo.Get("fogStart", 0.1f);
	atmosphere.fogEnd = atmo.Get("fogEnd", 1.0f);
	atmosphere.fogColor = atmo.Get("fogColor", float3(0.7f, 0.7f, 0.8f));
	atmosphere.skyBox = atmo.Get("skyBox", "");
	atmosphere.skyColor = atmo.Get("skyColor", float3(0.1f, 0.15f, 0.7f));

	// The old key is only reported; its value is not read or converted.
	if (atmo.KeyExists("skyDir")) {
		LOG_L(L_DEPRECATED,
		      "[CMapInfo::%s] atmosphere.skyDir in mapinfo.lua was never used and now deprecated, use "
		      "atmosphere.skyAxisAngle instead",
		      "ReadAtmosphere");
	}

	float4 axisAngle = atmo.Get("skyAxisAngle", float4(0.0f, 0.0f, 1.0f, 0.0f));
	const float axisLength = math::sqrt(axisAngle.SqLength());
	// An axis too short to normalise would mean dividing by almost zero, so it is replaced by the
	// z axis; the angle in w is kept.
	if (axisLength < 1e-12f)
		axisAngle = float4(float3(0.0f, 0.0f, 1.0f), axisAngle.w);
	else
		axisAngle = float4(static_cast<const float3&>(axisAngle) * (1.0f / axisLength), axisAngle.w);
	// Subtracting whole turns with floor also brings negative angles into range: -pi/2 gives
	// floor(-0.25) = -1, so one turn is added and the result is 3pi/2.
	axisAngle.w -= math::floor(axisAngle.w / math::TWOPI) * math::TWOPI;
	atmosphere.skyAxisAngle = axisAngle;

	atmosphere.sunColor = atmo.Get("sunColor", float3(1.0f, 1.0f, 1.0f));
	atmosphere.cloudColor = atmo.Get("cloudColor", float3(1.0f, 1.0f, 1.0f));
	atmosphere.fluidDensity = atmo.Get("fluidDensity", 0.3f);
	atmosphere.cloudDensity = atmo.Get("cloudDensity", 0.5f);

	atmosphere.cloudDensity = std::max(0.0f, atmosphere.cloudDensity);
	// a map that only lowers the maximum gets a constant wind, not an inverted range
	atmosphere.maxWind = std::max(0.0f, atmosphere.maxWind);
	// Needs the maximum already clamped. With only maxWind = 3 set, the default minimum of 5 drops
	// to 3.
	atmosphere.minWind = std::min(std::max(0.0f, atmosphere.minWind), atmosphere.maxWind);
}

void CMapInfo::ReadLight()
{
	const LuaTable lightTable = parser->GetRoot().SubTable("lighting");

	// four numbers set all of it; three set the direction and keep w
	light.sunDir = lightTable.Get("sunDir", float4(0.0f, 1.0f, 2.0f, 1.0f));
	light.sunDir = float4(lightTable.Get("sunDir", static_cast<const float3&>(light.sunDir)), light.sunDir.w);
	float3 sunDirXYZ = static_cast<const float3&>(light.sunDir);
	// Only the direction is scaled to unit length: (1, 2, 2) has length 3 and becomes about (0.33,
	// 0.67, 0.67), with w carried over untouched.
	light.sunDir = float4(sunDirXYZ.SafeNormalize(), light.sunDir.w);

	light.groundAmbientColor = lightTable.Get("groundAmbientColor", float3(0.5f, 0.5f, 0.5f));
	light.groundDiffuseColor = lightTable.Get("groundDiffuseColor", float3(0.5f, 0.5f, 0.5f));
	light.groundSpecularColor = lightTable.Get("groundSpecularColor", float3(0.1f, 0.1f, 0.1f));
	light.groundShadowDensity = lightTable.Get("groundShadowDensity", 0.8f);

	light.unitAmbientColor = lightTable.Get("unitAmbientColor", float3(0.4f, 0.4f, 0.4f));
	light.unitDiffuseColor = lightTable.Get("unitDiffuseColor", float3(0.7f, 0.7f, 0.7f));
	// Defaults to the diffuse colour just read, so it must stay below that line.
	light.unitSpecularColor = lightTable.Get("unitSpecularColor", light.unitDiffuseColor);
	light.unitShadowDensity = lightTable.Get("unitShadowDensity", 0.8f);
	light.specularExponent = lightTable.Get("specularExponent", 100.0f);

	light.groundShadowDensity = std::clamp(light.groundShadowDensity, 0.0f, 1.0f);
	light.unitShadowDensity = std::clamp(light.unitShadowDensity, 0.0f, 1.0f);
}

void CMapInfo::ReadTerrainTypes()
{
	const LuaTable terrTypeTable = parser->GetRoot().SubTable("terrainTypes");

	// Every one of the 256 entries is written, so a type the map does not describe still gets
	// usable defaults. Keys count from 0.
	for (int tt = 0; tt < NUM_TERRAIN_TYPES; tt++) {
		TerrainType& terrType = terrainTypes[tt];
		const LuaTable terrain = terrTypeTable.SubTable(tt);
		const LuaTable moveTable = terrain.SubTable("moveSpeeds");

		terrType.name = terrain.Get("name", "Default");
		terrType.hardness = terrain.Get("hardness", 1.0f);
		terrType.receiveTracks = terrain.Get("receiveTracks", true);
		terrType.tankSpeed = moveTable.Get("tank", 1.0f);
		terrType.kbotSpeed = moveTable.Get("kbot", 1.0f);
		terrType.hoverSpeed = moveTable.Get("hover", 1.0f);
		terrType.shipSpeed = moveTable.Get("ship", 1.0f);

		// Unlike the map's own hardness, the sign is not kept here: -5 becomes 0.001.
		terrType.hardness = std::max(0.001f, terrType.hardness);
		// A speed factor of 0 is allowed; negative ones are raised to it.
		terrType.tankSpeed = std::max(0.0f, terrType.tankSpeed);
		terrType.kbotSpeed = std::max(0.0f, terrType.kbotSpeed);
		terrType.hoverSpeed = std::max(0.0f, terrType.hoverSpeed);
		terrType.shipSpeed = std::max(0.0f, terrType.shipSpeed);
	}
}

void CMapInfo::ReadPFSConstants()
{
	const LuaTable qtpfsTable = parser->GetRoot().SubTable("pfs").SubTable("qtpfsConstants");
	pfs_t::qtpfs_constants_t& qtpfs = pfs.qtpfs_constants;

	qtpfs.layersPerUpdate = qtpfsTable.Get("layersPerUpdate", 5);
	qtpfs.maxTeamSearches = qtpfsTable.Get("maxTeamSearches", 25);
	qtpfs.minNodeSizeX = qtpfsTable.Get("minNodeSizeX", 8);
	qtpfs.minNodeSizeZ = qtpfsTable.Get("minNodeSizeZ", 8);
	qtpfs.maxNodeDepth = qtpfsTable.Get("maxNodeDepth", 16);
	qtpfs.numSpeedModBins = qtpfsTable.Get("numSpeedModBins", 10);
	qtpfs.minSpeedModVal = std::max(0.0f, qtpfsTable.Get("minSpeedModVal", 0.0f));
	// The lower bound is read first and limits the upper one: a minimum of 3 with the default
	// maximum of 2 gives 3 for both, never an inverted range.
	qtpfs.maxSpeedModVal = std::max(qtpfs.minSpeedModVal, qtpfsTable.Get("maxSpeedModVal", 2.0f));
	qtpfs.maxNodesSearched = qtpfsTable.Get("maxNodesSearched", 0);
	qtpfs.maxRelativeNodesSearched = qtpfsTable.Get("maxRelativeNodesSearched", 0.0f);
}

void CMapInfo::ReadSound()
{
	const LuaTable soundTable = parser->GetRoot().SubTable("sound");

	efxprops = std::make_unique<EAXSfxProps>();

	const std::string presetName = soundTable.Get("preset", "default");
	// The preset is copied whole before the single settings below, which then override it. An
	// unknown preset name leaves the default-constructed properties.
	if (const EAXSfxProps* preset = eaxPresets.try_get(presetName); preset != nullptr)
		*efxprops = *preset;

	const LuaTable filterTable = soundTable.SubTable("passfilter");
	// The loop runs over the names the engine knows, so unknown keys in the map's table are
	// ignored.
	for (const auto& [name, param] : nameToALFilterParam) {
		if (!filterTable.KeyExists(name))
			continue;
		const int* type = alParamType.try_get(param);
		// A value is taken only if the parameter is a float and the map gives a number; otherwise
		// the preset's value stays.
		if (type != nullptr && *type == EFXParamTypeFloat && filterTable.GetType(name) == LuaTable::NUMBER)
			efxprops->filter_props_f[param] = filterTable.Get(name, 0.0f);
	}

	const LuaTable reverbTable = soundTable.SubTable("reverb");
	for (const auto& [name, param] : nameToALParam) {
		if (!reverbTable.KeyExists(name))
			continue;
		const int* type = alParamType.try_get(param);
		if (type == nullptr)
			continue;
		const LuaTable::DataType valueType = reverbTable.GetType(name);
		// The parameter's type selects both the Lua type demanded and the container written. A
		// mismatch, such as a number for a vector, leaves the preset's value in place.
		switch (*type) {
		case EFXParamTypeFloat:
			if (valueType == LuaTable::NUMBER)
				efxprops->reverb_props_f[param] = reverbTable.Get(name, 0.0f);
			break;
		case EFXParamTypeVector:
			if (valueType == LuaTable::TABLE)
				efxprops->reverb_props_v[param] = reverbTable.Get(name, float3(0.0f, 0.0f, 0.0f));
			break;
		case EFXParamTypeBool:
			// Booleans are stored as integers, 1 or 0.
			if (valueType == LuaTable::BOOLEAN)
				efxprops->reverb_props_i[param] = reverbTable.Get(name, false) ? 1 : 0;
			break;
		default:
			break;
		}
	}
}
