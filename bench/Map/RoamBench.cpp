// The ROAM mesh of a 64-patch map (1024 by 1024 squares of rough ground) on a
// real GL context: an update with a still camera against a full rebuild of the
// same set in the same run; the budget is a ratio of at most 1 to 100.
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/QMF/QMFMapFileFormat.h"
#include "Map/QMF/QMFReadMap.h"
#include "Rendering/Map/QMF/ROAM/RoamMeshDrawer.h"
#include "Map/TerrainView.h"
#include "Rendering/GL/GLLoader.h"
#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Map/ViewHeights.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/InstalledHooks.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace {
// Has to be a multiple of 4: the file has a cell for every 2 by 2 squares and a tile index for
// every 4 by 4.
constexpr int32_t MapSize = 1024;

// Writes the integer lowest byte first, independent of the host's byte order.
void AppendInt(std::string& out, int32_t v)
{
	for (int shift = 0; shift < 32; shift += 8)
		out += static_cast<char>(static_cast<uint32_t>(v) >> shift);
}

/// A data directory with the map file, its tile file and the terrain shaders.
std::string MakeDataDir()
{
	// The process id keeps two runs at the same time out of each other's directory.
	const std::string dir =
	    (std::filesystem::temp_directory_path() / ("roam-bench-" + std::to_string(getpid()))).string() + "/";
	std::filesystem::create_directories(dir + "maps");
	std::filesystem::create_directories(dir + "shaders/GLSL");
	// copy_file throws if a source is missing or the target already exists, so a shader renamed in
	// the source directory stops the run here.
	for (const char* name : {"QMFVertProg.glsl", "QMFFragProg.glsl", "QMFBorderVertProg.glsl", "QMFBorderFragProg.glsl",
	                         "QMFShadingTextureVertProg.glsl", "QMFShadingTextureFragProg.glsl"})
		std::filesystem::copy_file(std::string(TARNEL_TERRAIN_SHADER_DIR) + "/" + name, dir + "shaders/GLSL/" + name);

	const int32_t heights = (MapSize + 1) * (MapSize + 1) * 2, cells = (MapSize / 2) * (MapSize / 2);
	const int32_t indices = (MapSize / 4) * (MapSize / 4);
	// Byte offset of the tile section, after the 80-byte header, the two-byte heights and two maps
	// of one byte per cell. The header written below repeats these offsets, so the blocks must be
	// appended in exactly this order.
	const int32_t tiles = 80 + heights + 2 * cells;
	const int32_t section = 12 + 6 + 4 * indices;
	std::string out(QMFMagic, sizeof(QMFMagic));
	for (const int32_t v : {1, 0, MapSize, MapSize, 8, 8, 32, 0, 0x43480000})
		AppendInt(out, v);
	for (const int32_t v : {80, 80 + heights, tiles, 0, 80 + heights + cells, tiles + section, 0})
		AppendInt(out, v);
	// rough ground: hills with a ripple, so that the mesh splits deep
	for (int32_t z = 0; z <= MapSize; ++z) {
		for (int32_t x = 0; x <= MapSize; ++x) {
			// At x = 37, z = 0 this is 20000 + 12000 + 97 * 57 = 37529. Only 16 bits are stored,
			// so the highest step, 68000 before the ripple, wraps to 2464 and makes steep edges.
			const uint32_t h = uint32_t(20000 + 12000 * ((x / 37 + z / 23) % 5) + 97 * ((x * 7 + z * 13) % 101));
			out += {static_cast<char>(h), static_cast<char>(h >> 8)};
		}
	}
	out.append(2 * cells, '\x01');
	for (const int32_t v : {1, 64, 64})
		AppendInt(out, v);
	// Six characters, because the terminating zero belongs to the stored name.
	out.append("t.qmt", 6);
	// Walks through the 64 tiles of the tile file again and again, so each index is below the tile
	// count.
	for (int32_t i = 0; i < indices; ++i)
		AppendInt(out, i % 64);
	AppendInt(out, 0);
	AppendInt(out, 0);
	std::ofstream(dir + "maps/b.qmf", std::ios::binary) << out;

	std::string qmt(QMTMagic, sizeof(QMTMagic));
	for (const int32_t v : {1, 64, 32, 1})
		AppendInt(qmt, v);
	qmt.append(64 * QMTTileBytes, '\x22');
	std::ofstream(dir + "maps/t.qmt", std::ios::binary) << qmt;
	// Written before the scene hands this path to ConfigHandler, so the setting is there when the
	// configuration is loaded.
	std::ofstream(dir + "tarnelsettings.cfg") << "ROAM = 1\n";
	return dir;
}

// The camera that both view hooks return. It is empty until the scene sets it, and it sits at
// namespace scope so that the hooks need no captures.
std::optional<STerrainView> benchView;

/// The map, its ground drawer and the ROAM mesh, built once for both benchmarks.
struct SRoamScene {
	// Each step needs the one before: data directories and configuration first, then the GL
	// context, its functions, the view, the map and last the drawer. An early return leaves ok
	// false and roam null, and the benchmarks test ok before they touch the mesh.
	SRoamScene()
	{
		dir = MakeDataDir();
		DataDirLocater::GetInstance()->SetIsolationModeDir(dir);
		DataDirLocater::GetInstance()->LocateDataDirs();
		ConfigHandler::InstantiateWithLocations({dir + "tarnelsettings.cfg"}, false);
		ok = OffscreenEGL::CreateContext({3, 0}, {64, 64});
		if (!ok)
			return;
		// Function pointers are looked up only once a context exists.
		GL::LoadFunctions([](const char* name) { return OffscreenEGL::GetProcAddress(name); });

		STerrainViewHooks hooks;
		// Both hooks give the same view whatever slot is asked for, so nothing moves the camera
		// between updates.
		hooks.active = [] { return benchView; };
		hooks.slot = [](uint32_t) { return benchView; };
		InstallHooks(hooks);
		STerrainView v;
		v.pos = float3(2048.0f, 1500.0f, 2048.0f);
		v.forward = float3(0.0f, -1.0f, 0.0f);
		v.farDist = 20000.0f;
		benchView = v;

		readMap = CReadMap::LoadMap("maps/b.qmf", &CMapRenderer::Drawing());
		// reading the map made its renderer, which holds the heights the view is shown
		ok = CMapRenderer::Get() != nullptr && CViewHeights::Get() != nullptr;
		if (!ok)
			return;
		CViewHeights::Get()->UpdateDraw(true);
		// The static_cast is not checked at run time; it relies on the .qmf path having produced a
		// CQMFReadMap.
		drawer = std::make_unique<CQMFGroundDrawer>(static_cast<CQMFReadMap*>(readMap), &CMapRenderer::Get()->GL());
		drawer->SwitchMeshDrawer(2);
		// Gives null if the switch above ended with another kind of mesh drawer; ok then turns
		// false and the benchmarks are skipped.
		roam = dynamic_cast<CRoamMeshDrawer*>(drawer->GetMeshDrawer());
		ok = roam != nullptr;
	}
	// Undoes the setup from the top down. The drawer goes before the map it was built on, and both
	// go before the GL context. The directory goes last. After an early return, resetting the
	// empty drawer and deleting a null map do nothing.
	~SRoamScene()
	{
		drawer.reset();
		delete readMap;
		readMap = nullptr;
		CShaderHandler::FreeInstance();
		if (ok)
			OffscreenEGL::DestroyContext(true);
		ConfigHandler::Deallocate();
		std::filesystem::remove_all(dir);
	}

	std::string dir;
	bool ok = false;
	std::unique_ptr<CQMFGroundDrawer> drawer;
	// Not owned: it points into drawer and is valid only as long as that keeps the same mesh
	// drawer.
	CRoamMeshDrawer* roam = nullptr;
};

SRoamScene& Scene()
{
	// Built by whichever benchmark runs first and kept until the process exits, so its cost stays
	// outside both timed loops.
	static SRoamScene scene;
	return scene;
}

void BM_RoamFullRebuild(benchmark::State& state)
{
	SRoamScene& s = Scene();
	if (!s.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	for (auto _ : state) {
		// Set again before every update, so that each pass is a full rebuild and not only the
		// first.
		CRoamMeshDrawer::forceNextTesselation[0] = true;
		s.roam->Update();
	}
	state.counters["patches"] = double(s.roam->GetPatches(false).size());
}

void BM_RoamStillCamera(benchmark::State& state)
{
	SRoamScene& s = Scene();
	if (!s.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	// One forced update before the timing settles the mesh for this camera, so the loop does not
	// depend on the rebuild benchmark having run first.
	CRoamMeshDrawer::forceNextTesselation[0] = true;
	s.roam->Update();
	for (auto _ : state)
		s.roam->Update();
}
} // namespace

// Both report microseconds, so the ratio can be read off directly: a rebuild of 5000 allows a
// still update of 50.
BENCHMARK(BM_RoamFullRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoamStillCamera)->Unit(benchmark::kMicrosecond);
