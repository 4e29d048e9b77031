#include "TerrainTestEnv.h"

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
	for (const char* name :
	     {"QMFVertProg.glsl", "QMFFragProg.glsl", "QMFBorderVertProg.glsl", "QMFBorderFragProg.glsl"})
		shaders[std::string("shaders/GLSL/") + name] = ReadShader(name);
	SetBaseFiles(shaders);

	savedHooks = InstalledHooks<STerrainViewHooks>();
	STerrainViewHooks hooks;
	hooks.active = [] { return STestCamera::view; };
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
