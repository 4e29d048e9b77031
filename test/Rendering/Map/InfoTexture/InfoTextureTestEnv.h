// What the info-texture tests share: a loaded flat map with a real GL context
// (the terrain tests' set-up) whose base content also holds the info views'
// shaders, a line-of-sight handler whose rasters a test writes directly, and
// texture read-backs. Test-only; main thread.
#pragma once

#include "Rendering/Map/QMF/TerrainTestEnv.h"
#include "Sim/Sight/LosHandler.h"
#include "System/Log/LogCapture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CInfoTextureTest : public CTerrainTest {
protected:
	CInfoTextureTest();
	~CInfoTextureTest() override;

	/// A flat map of mapx * mapy squares with the info shaders (and `extra` files) in base content.
	void LoadInfoMap(int mapx, int mapy, const std::map<std::string, std::string>& extra = {});
	/// The terrain's and the info views' shaders (and `extra` files) as the base content of later mounts.
	void SetInfoBaseFiles(const std::map<std::string, std::string>& extra = {});
	/// Sight rasters of every kind for `allyTeams` ally teams at mip level 0 (one cell per
	/// square), all zero; the handler is installed in `losHandler`.
	void MakeSight(int allyTeams);
	/// Sets cell (x, z) of the ally team's raster of the type.
	void SetCell(ILosType& type, int allyTeam, int x, int z, uint16_t count);

	/// Level 0 of a 2D texture as RGBA floats.
	static std::vector<float> ReadRGBA(unsigned tex, int w, int h);

	static std::string ContentShader(const std::string& name);

	std::unique_ptr<CLosHandler> sight;
	CLogCapture log;
};
