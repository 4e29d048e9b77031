/*
 * Sets up what a terrain test needs: configuration, a GL context, shaders read from the content
 * directory and a stand-alone camera. The installed hooks answer from STestCamera::view, so a test
 * moves the camera with Place alone. The load functions write a map, mount it and publish it
 * through mapInfo and readMap, and the destructor takes this global state down before the next
 * case.
 */
#include "TerrainTestEnv.h"

#include "Map/MapInfo.h"
#include "Map/QMF/QMFGroundTextures.h"
#include "Map/QMF/ROAM/Patch.h"
#include "Map/ReadMap.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/InstalledHooks.h"

#include <fstream>
#include <map>
#include <sstream>

namespace {
std::string ReadShader(const std::string& name)
{
	std::ifstream in(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/GLSL/" + name,
	                 std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}
} // namespace

void STestCamera::Place(const float3& pos, const float3& dir, float farDist, uint32_t camType)
{
	// Starts from a fresh STerrainView, so matrices or planes set earlier are dropped; set them
	// after Place.
	STerrainView v;
	v.camType = camType;
	v.pos = pos;
	v.forward = dir;
	v.farDist = farDist;
	view = v;
}

CTerrainTest::CTerrainTest()
{
	config = std::make_unique<ScopedConfig>("ROAM = 0\n");
	context = std::make_unique<ScopedRealContext>(int2(256, 256));
	std::map<std::string, std::string> shaders;
	for (const char* name : {"QMFVertProg.glsl", "QMFFragProg.glsl", "QMFBorderVertProg.glsl", "QMFBorderFragProg.glsl",
	                         "QMFShadingTextureVertProg.glsl", "QMFShadingTextureFragProg.glsl"})
		shaders[std::string("shaders/GLSL/") + name] = ReadShader(name);
	SetBaseFiles(shaders);

	savedHooks = InstalledHooks<STerrainViewHooks>();
	STerrainViewHooks hooks;
	hooks.active = [] { return STestCamera::view; };
	hooks.slot = [](uint32_t camType) {
		// Works on a copy, so asking for another camera type leaves the placed view as it is. With
		// no view placed the answer is empty.
		std::optional<STerrainView> v = STestCamera::view;
		if (v.has_value())
			v->camType = camType;
		return v;
	};
	InstallHooks(hooks);
	STestCamera::Place({100.0f, 500.0f, 100.0f}, {0.0f, -1.0f, 0.0f});
}

CTerrainTest::~CTerrainTest()
{
	// The map goes first and the context late, because pools, textures and shaders are freed in
	// between.
	UnloadMap();
	// the process-wide pools and tile store of one case must not reach the next
	CTriNodePool::FreePools();
	CQMFGroundTextures::ResetStatics();
	CShaderHandler::FreeInstance();
	STestCamera::view.reset();
	InstallHooks(savedHooks);
	context.reset();
	config.reset();
}

void CTerrainTest::LoadFlatMap(int mapx, int mapy, uint16_t height, const std::string& mapConfig)
{
	LoadMap(MakeMapSpec(
	            mapx, mapy, [height](int, int) { return height; }, 0.0f, 1000.0f),
	        mapConfig);
}

void CTerrainTest::LoadMapWithFiles(const SQMFSpec& spec, const std::map<std::string, std::string>& files,
                                    const std::string& mapConfig)
{
	UnloadMap();
	std::map<std::string, std::string> all = files;
	// Written after the copy, so entries of these two names in files give way to spec and
	// mapConfig.
	all["maps/m.qmf"] = WriteQMF(spec).bytes;
	all["mapinfo.lua"] = mapConfig;
	Mount(all);
	info = std::make_unique<CMapInfo>("maps/m.qmf", "Test Map");
	mapInfo = info.get();
	readMap = CReadMap::LoadMap("maps/m.qmf");
}
