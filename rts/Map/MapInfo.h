// The map's configuration read into plain records: every setting the engine
// knows, defaulted and clamped, from the table the map parser returns, with
// texture defaults from the game's "gamedata/resources.lua". One instance per
// game, owned by the game object and reached through `mapInfo`; built on the
// loading thread, then read everywhere without a lock. Only the terrain types
// change afterwards, from the synced simulation on the main thread.
#pragma once

#include "LuaHosting/LuaTable.h"
#include "System/float4.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LuaParser;
class MapParser;
struct EAXSfxProps;

class CMapInfo {
public:
	/// Builds everything; throws content_error when the map configuration cannot be run.
	CMapInfo(const std::string& mapFileName, const std::string& mapName);
	~CMapInfo();
	CMapInfo(const CMapInfo&) = delete;
	CMapInfo& operator=(const CMapInfo&) = delete;

	struct map_t {
		std::string name;
		std::string description;
		std::string author;
		float hardness;
		/// Downward acceleration in world units per frame squared (negative).
		float gravity;
		float tidalStrength;
		float maxMetal;
		float extractorRadius;
		float voidAlphaMin;
		bool notDeformable;
		bool voidWater;
		bool voidGround;
	} map;

	struct gui_t {
		bool autoShowMetal;
	} gui;

	struct atmosphere_t {
		float fluidDensity;
		float cloudDensity;
		float fogStart;
		float fogEnd;
		/// Normalised axis in x, y, z; angle in [0, 2pi) in w.
		float4 skyAxisAngle;
		float3 fogColor;
		float3 skyColor;
		float3 sunColor;
		float3 cloudColor;
		float minWind;
		float maxWind;
		std::string skyBox;
	} atmosphere;

	struct splats_t {
		float4 texScales;
		float4 texMults;
	} splats;

	struct grass_t {
		float bladeWaveScale;
		float bladeWidth;
		float bladeHeight;
		float bladeAngle;
		int maxStrawsPerTurf;
		float3 bladeColor;
		std::string grassBladeTex;
	} grass;

	struct light_t {
		float4 sunDir;
		float3 groundAmbientColor;
		float3 groundDiffuseColor;
		float3 groundSpecularColor;
		float groundShadowDensity;
		float3 unitAmbientColor;
		float3 unitDiffuseColor;
		float unitShadowDensity;
		float3 unitSpecularColor;
		float specularExponent;
	} light;

	struct water_t {
		float fluidDensity;
		float repeatX;
		float repeatY;
		/// Damage of one 15-frame interval.
		float damage;
		float3 absorb;
		float3 baseColor;
		float3 minColor;
		float3 surfaceColor;
		float surfaceAlpha;
		float3 planeColor;
		float3 diffuseColor;
		float3 specularColor;
		float ambientFactor;
		float diffuseFactor;
		float specularFactor;
		float specularPower;
		float fresnelMin;
		float fresnelMax;
		float fresnelPower;
		float reflectionDistortion;
		float blurBase;
		float blurExponent;
		float perlinStartFreq;
		float perlinLacunarity;
		float perlinAmplitude;
		float windSpeed;
		float waveOffsetFactor;
		float waveLength;
		float waveFoamDistortion;
		float waveFoamIntensity;
		float causticsResolution;
		float causticsStrength;
		bool shoreWaves;
		bool forceRendering;
		bool hasWaterPlane;
		/// Tiles in the normal texture, 1 to 16.
		uint8_t numTiles;
		std::string texture;
		std::string foamTexture;
		std::string normalTexture;
		std::vector<std::string> causticTextures;
	} water;

	struct qmf_t {
		std::string detailTex;
		std::string specularTex;
		std::string splatDistrTex;
		std::string splatDetailTex;
		std::string grassShadingTex;
		std::string skyReflectModTex;
		std::string detailNormalTex;
		std::string lightEmissionTex;
		std::string parallaxHeightTex;
		std::vector<std::string> splatDetailNormalTex;
		std::string minimapTex;
		std::string typemapTex;
		std::string metalmapTex;
		std::string grassmapTex;
		/// Tile-file names replacing those of the map file, unresolved.
		std::vector<std::string> qmtFileNames;
		float minHeight;
		float maxHeight;
		bool minHeightOverride;
		bool maxHeightOverride;
		bool splatDetailNormalDiffuseAlpha;
	} qmf;

	struct pfs_t {
		struct qtpfs_constants_t {
			int layersPerUpdate;
			int maxTeamSearches;
			int minNodeSizeX;
			int minNodeSizeZ;
			int maxNodeDepth;
			int numSpeedModBins;
			float minSpeedModVal;
			float maxSpeedModVal;
			int maxNodesSearched;
			float maxRelativeNodesSearched;
		} qtpfs_constants;
	} pfs;

	struct TerrainType {
		std::string name;
		float hardness;
		float tankSpeed;
		float kbotSpeed;
		float hoverSpeed;
		float shipSpeed;
		bool receiveTracks;
	};
	static constexpr int NUM_TERRAIN_TYPES = 256;
	std::array<TerrainType, NUM_TERRAIN_TYPES> terrainTypes;

	/// The map's EFX properties; never null once constructed.
	std::unique_ptr<EAXSfxProps> efxprops;

private:
	void ReadGlobal();
	void ReadAtmosphere();
	void ReadGui();
	void ReadSplats();
	void ReadGrass();
	void ReadLight();
	void ReadWater();
	void ReadWaterTextures(const LuaTable& wt);
	void ReadCaustics(const LuaTable& wt);
	void ReadQMF();
	void ReadSplatDetailNormals(const LuaTable& resources);
	void ReadTerrainTypes();
	void ReadPFSConstants();
	void ReadSound();

	std::unique_ptr<MapParser> parser;
	/// "gamedata/resources.lua"'s root, valid during construction only.
	LuaTable resRoot;
};

extern CMapInfo* mapInfo;
