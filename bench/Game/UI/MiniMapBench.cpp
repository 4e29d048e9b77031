// The minimap's frame on Mesa's software renderer (surfaceless EGL) over a map
// of 512 by 512 squares with its picture, frame, buttons and camera outline: a
// frame shown from the texture cache against a frame that draws the picture in
// place, same view, in the same run (budget: the cached frame at most 1/4).
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "Map/QMF/QMFMapFileFormat.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/GLLoader.h"
#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Map/ViewHeights.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/InstalledHooks.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {
constexpr int32_t MapSize = 512;
constexpr int ViewSize = 512;

void AppendInt(std::string& out, int32_t v)
{
	for (int shift = 0; shift < 32; shift += 8)
		out += static_cast<char>(static_cast<uint32_t>(v) >> shift);
}

/// A data directory with a map of rolling ground, its tile file, the terrain's and the
/// minimap's shaders and the minimap's button image.
std::string MakeDataDir()
{
	const std::string dir =
	    (std::filesystem::temp_directory_path() / ("minimap-bench-" + std::to_string(getpid()))).string() + "/";
	std::filesystem::create_directories(dir + "maps");
	std::filesystem::create_directories(dir + "shaders/GLSL");
	std::filesystem::create_directories(dir + "bitmaps");
	const std::string content = TARNEL_CONTENT_DIR;
	for (const char* name : {"QMFVertProg.glsl", "QMFFragProg.glsl", "QMFBorderVertProg.glsl", "QMFBorderFragProg.glsl",
	                         "QMFShadingTextureVertProg.glsl", "QMFShadingTextureFragProg.glsl", "MiniMapVertProg.glsl",
	                         "MiniMapFragProg.glsl"})
		std::filesystem::copy_file(content + "/shaders/GLSL/" + name, dir + "shaders/GLSL/" + name);
	std::filesystem::copy_file(content + "/bitmaps/minimapbuttons.png", dir + "bitmaps/minimapbuttons.png");

	const int32_t heights = (MapSize + 1) * (MapSize + 1) * 2, cells = (MapSize / 2) * (MapSize / 2);
	const int32_t indices = (MapSize / 4) * (MapSize / 4);
	const int32_t tiles = 80 + heights + 2 * cells;
	const int32_t section = 12 + 6 + 4 * indices;
	std::string out(QMFMagic, sizeof(QMFMagic));
	for (const int32_t v : {1, 0, MapSize, MapSize, 8, 8, 32, 0, 0x43480000})
		AppendInt(out, v);
	for (const int32_t v : {80, 80 + heights, tiles, 0, 80 + heights + cells, tiles + section, 0})
		AppendInt(out, v);
	for (int32_t z = 0; z <= MapSize; ++z) {
		for (int32_t x = 0; x <= MapSize; ++x) {
			const uint32_t h = uint32_t(20000 + 12000 * ((x / 37 + z / 23) % 5));
			out += {static_cast<char>(h), static_cast<char>(h >> 8)};
		}
	}
	out.append(2 * cells, '\x01');
	for (const int32_t v : {1, 64, 64})
		AppendInt(out, v);
	out.append("t.qmt", 6);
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
	std::ofstream(dir + "tarnelsettings.cfg") << "MiniMapRefreshRate = 0\n";
	return dir;
}

/// The map, the window state and the minimap, built once for both benchmarks.
struct SMiniMapScene {
	SMiniMapScene()
	{
		dir = MakeDataDir();
		DataDirLocater::GetInstance()->SetIsolationModeDir(dir);
		DataDirLocater::GetInstance()->LocateDataDirs();
		ConfigHandler::InstantiateWithLocations({dir + "tarnelsettings.cfg"}, false);
		ok = OffscreenEGL::CreateContext({3, 0}, {ViewSize, ViewSize});
		if (!ok)
			return;
		GL::LoadFunctions([](const char* name) { return OffscreenEGL::GetProcAddress(name); });
		CGlobalRendering::InitStatic();
		globalRendering->viewSizeX = globalRendering->viewSizeY = ViewSize;
		globalRendering->winSizeX = globalRendering->winSizeY = ViewSize;
		globalRendering->pixelX = globalRendering->pixelY = 1.0f / float(ViewSize);
		RenderBuffer::InitStatic();

		SMiniMapDrawHooks d;
		d.playerCamera = [](float3& pos, float3& forward, float& farDist, float3 sides[4]) {
			pos = float3(2048, 2000, 2048);
			forward = float3(0, -1, 0);
			farDist = 4000.0f;
			const float3 offsets[4] = {{-500, -2000, 500}, {500, -2000, 500}, {500, -2000, -500}, {-500, -2000, -500}};
			for (int i = 0; i < 4; ++i)
				sides[i] = pos + offsets[i];
			return true;
		};
		InstallHooks(d);

		readMap = CReadMap::LoadMap("maps/b.qmf", &CMapRenderer::Drawing());
		// reading the map made its renderer, which holds the heights the view is shown
		if (CMapRenderer::Get() == nullptr || CViewHeights::Get() == nullptr)
			return;
		CViewHeights::Get()->UpdateDraw(true);
		mouseHandler = std::make_unique<CMouseHandler>();
		mouse = mouseHandler.get();
		minimap = std::make_unique<CMiniMap>();
		minimap->Update();
		ok = minimap->renderToTexture;
	}
	~SMiniMapScene()
	{
		minimap.reset();
		mouse = nullptr;
		mouseHandler.reset();
		delete readMap;
		readMap = nullptr;
		CShaderHandler::FreeInstance();
		if (globalRendering != nullptr) {
			RenderBuffer::KillStatic();
			CGlobalRendering::KillStatic();
		}
		if (ok)
			OffscreenEGL::DestroyContext(true);
		GL::UnloadFunctions();
		ConfigHandler::Deallocate();
		std::filesystem::remove_all(dir);
	}

	/// One frame of the minimap in the view's screen fractions, finished.
	void Frame() const
	{
		glViewport(0, 0, ViewSize, ViewSize);
		glMatrixMode(GL_PROJECTION);
		glLoadIdentity();
		glOrtho(0, 1, 0, 1, -1, 1);
		glMatrixMode(GL_MODELVIEW);
		glLoadIdentity();
		minimap->Draw();
		glFinish();
	}

	std::string dir;
	bool ok = false;
	std::unique_ptr<CMouseHandler> mouseHandler;
	std::unique_ptr<CMiniMap> minimap;
};

SMiniMapScene& Scene()
{
	static SMiniMapScene scene;
	return scene;
}

void BM_MiniMapFrameFromCache(benchmark::State& state)
{
	SMiniMapScene& s = Scene();
	if (!s.ok) {
		state.SkipWithError("no GL context or no texture cache");
		return;
	}
	s.minimap->renderToTexture = true;
	for (auto _ : state)
		s.Frame();
}

void BM_MiniMapFrameRedrawingThePicture(benchmark::State& state)
{
	SMiniMapScene& s = Scene();
	if (!s.ok) {
		state.SkipWithError("no GL context or no texture cache");
		return;
	}
	s.minimap->renderToTexture = false;
	for (auto _ : state)
		s.Frame();
	s.minimap->renderToTexture = true;
}
} // namespace

// the software renderer draws on its own threads: the frame's time is the wall clock's
BENCHMARK(BM_MiniMapFrameFromCache)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MiniMapFrameRedrawingThePicture)->Unit(benchmark::kMicrosecond)->UseRealTime();
