/*
 * Sets up and takes down the surroundings of the terrain tests: configuration, GL context, shader
 * sources, a fake camera and a map written in memory. The constructor installs hooks that answer
 * camera queries from STestCamera::view, so a test steers the drawers by calling Place. The load
 * functions mount a generated map and point the globals mapInfo and readMap at it. The destructor
 * undoes this with the context still alive until the GL users are gone.
 */
#include "TerrainTestEnv.h"

#include "Map/MapInfo.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Map/QMF/QMFGroundTextures.h"
#include "Rendering/Map/QMF/ROAM/Patch.h"
#include "Map/ReadMap.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/InstalledHooks.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {
// A file that cannot be opened gives an empty string, without an error here.
std::string ReadShader(const std::string& name)
{
	std::ifstream in(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/GLSL/" + name,
	                 std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}
} // namespace

void SetPlanes(STerrainView& v, const CMatrix44f& vp)
{
	// The matrix is stored by columns, so a row takes every fourth element.
	const auto row = [&](int i) { return float4(vp.m[i], vp.m[4 + i], vp.m[8 + i], vp.m[12 + i]); };
	const float4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
	// A point is inside where -w <= x, y, z <= w in clip space, so each sum or difference of rows
	// is positive on the inner side. With vp as projection * view the planes are in world space.
	const float4 planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
	for (int i = 0; i < 6; ++i) {
		// Dividing all four parts by the normal's length makes the plane equation yield a distance
		// in world units.
		const float len = std::sqrt(planes[i].x * planes[i].x + planes[i].y * planes[i].y + planes[i].z * planes[i].z);
		v.planes[i] = float4(planes[i].x / len, planes[i].y / len, planes[i].z / len, planes[i].w / len);
	}
}

void STestCamera::Place(const float3& pos, const float3& dir, float farDist, uint32_t camType)
{
	// Starts from a fresh view, so matrices and planes set earlier are lost and have to be set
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
	                         "QMFShadingTextureVertProg.glsl", "QMFShadingTextureFragProg.glsl",
	                         "ShadowGenVertProg.glsl", "ShadowGenFragProg.glsl", "ShadowGenVertMapProg.glsl"})
		shaders[std::string("shaders/GLSL/") + name] = ReadShader(name);
	SetBaseFiles(shaders);
	// the maps read here are drawn, as the game's load has them drawn
	mapDrawing = &CMapRenderer::Drawing();

	savedHooks = InstalledHooks<STerrainViewHooks>();
	STerrainViewHooks hooks;
	hooks.active = [] { return STestCamera::view; };
	// Every slot is the one test camera under the type asked for; the copy leaves the shared view
	// untouched.
	hooks.slot = [](uint32_t camType) {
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
	// height is the raw 16-bit value over a range of 0 to 1000 units: 100 stands about 1.5 units
	// high.
	LoadMap(MakeMapSpec(
	            mapx, mapy, [height](int, int) { return height; }, 0.0f, 1000.0f),
	        mapConfig);
}

void CTerrainTest::LoadMapWithFiles(const SQMFSpec& spec, const std::map<std::string, std::string>& files,
                                    const std::string& mapConfig)
{
	UnloadMap();
	// The generated map and mapConfig replace entries of the same name in files.
	std::map<std::string, std::string> all = files;
	all["maps/m.qmf"] = WriteQMF(spec).bytes;
	all["mapinfo.lua"] = mapConfig;
	Mount(all);
	info = std::make_unique<CMapInfo>("maps/m.qmf", "Test Map");
	// info owns the object and mapInfo only points to it; it is set before the map is read.
	mapInfo = info.get();
	readMap = CReadMap::LoadMap("maps/m.qmf", mapDrawing);
}
