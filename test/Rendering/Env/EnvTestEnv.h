// What the sky, cube-map and water tests share: the terrain tests' loaded map and
// real context, with every base shader and assembly program of the engine in the
// VFS, the global rendering state, a camera placed by view matrices and a
// recorder of the passes' hooks (draw mode, camera slots, model passes) to hand them. The sky,
// the cube maps and the water are torn down after each case. Test-only; main thread.
#pragma once

#include "Rendering/Map/QMF/TerrainTestEnv.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/MapRendering.h"
#include "System/Matrix44f.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

/// What the environment's hooks were asked, in order.
struct SEnvHookLog {
	static inline std::vector<std::string> calls;
	static inline int drawMode = 1;
	static inline int activeSlot = 0;
	/// The camera a borrowed slot put aside.
	static inline std::optional<STerrainView> savedView;
	/// The test camera's tangent of half its field of view, for the rays through pixels.
	static inline float tanHalfFov = 1.0f;
};

class CEnvTest : public CTerrainTest {
protected:
	CEnvTest();
	~CEnvTest() override;

	/// The test camera looks from eye at target with a square 90-degree (by default) view.
	static void LookAt(const float3& eye, const float3& target, float farDist = 8000.0f, float fovDeg = 90.0f);
	/// A flat map of mapx * mapy squares at height h (world units) with the map configuration `config` (a Lua chunk).
	void LoadEnvMap(int mapx, int mapy, int h, const std::string& config);
	/// Takes a base file out of the VFS mounted by the next map load.
	void WithoutBaseFile(const std::string& name);
	/// The texels of one face of a cube map, rows from the bottom as GL stores them.
	static std::vector<std::uint8_t> ReadCubeFace(std::uint32_t tex, std::uint32_t glFace, int size);

	/// What the sky, the water and the cube maps are handed: the recorder of their calls.
	SEnvDrawHooks env;
	std::map<std::string, std::string> baseFiles;
	CMapRendering savedRendering;
	CSunLighting savedSun;
	CWaterRendering savedWater;
};
