// What the terrain tests share: a loaded QMF map whose VFS also holds the
// engine's terrain shaders, a real GL context on Mesa's software renderer, a
// fresh settings file and a camera of our own behind the terrain view hooks.
// Test-only; main thread.
#pragma once

#include "Map/MapTestUtil.h"
#include "Map/TerrainView.h"
#include "Rendering/RenderingTestEnv.h"
#include "System/Matrix44f.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

/// The camera the hooks describe; a test moves it freely.
struct STestCamera {
	static inline std::optional<STerrainView> view;
	/// Looks from pos along dir, seeing everything (no frustum plane is set).
	static void Place(const float3& pos, const float3& dir, float farDist = 8000.0f, uint32_t camType = 0);
};

/// The planes of a view-projection matrix, inward, normalised.
void SetPlanes(STerrainView& v, const CMatrix44f& vp);

class CTerrainTest : public CLoadedMapTest {
protected:
	CTerrainTest();
	~CTerrainTest() override;

	/// Loads "maps/m.qmf" from spec with more files beside it in the map archive.
	void LoadMapWithFiles(const SQMFSpec& spec, const std::map<std::string, std::string>& files,
	                      const std::string& mapConfig = "return {}");
	/// Loads a map of mapx * mapy squares at the given flat height.
	void LoadFlatMap(int mapx, int mapy, uint16_t height = 0, const std::string& config = "return {}");

	std::unique_ptr<ScopedConfig> config;
	std::unique_ptr<ScopedRealContext> context;

private:
	STerrainViewHooks savedHooks;
};
