/*
 * Builds the world the info-texture tests run in and takes it apart again. SetInfoBaseFiles reads
 * the real shaders from the content directory, LoadInfoMap puts them under a flat map, and
 * MakeSight then sizes its rasters from that map's dimensions, so it has to come after the load.
 * SetCell writes those rasters directly and ReadRGBA brings a drawn result back from GL. The
 * destructor resets the globals that were touched on the way.
 */
#include "InfoTextureTestEnv.h"

#include "Map/MetalMap.h"
#include "Map/ReadMap.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/InfoTexture/Modern/Path.h"
#include "Sim/Rules/ModInfo.h"

#include <fstream>
#include <sstream>

std::string CInfoTextureTest::ContentShader(const std::string& name)
{
	std::ifstream in(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/" + name,
	                 std::ios::binary);
	// A file that cannot be opened yields an empty string here, not an error.
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

CInfoTextureTest::CInfoTextureTest() = default;

CInfoTextureTest::~CInfoTextureTest()
{
	infoTextureHandler.reset();
	CPathTexture::ResetStatics();
	CPathTexture::SetClock(nullptr);
	metalMap.Kill();
	// Cleared only if it still points at this fixture's handler, which is freed next and would
	// leave the global dangling.
	if (losHandler == sight.get())
		losHandler = nullptr;
	sight.reset();
	modInfo.separateJammers = true;
}

void CInfoTextureTest::LoadInfoMap(int mapx, int mapy, const std::map<std::string, std::string>& extra)
{
	SetInfoBaseFiles(extra);
	LoadFlatMap(mapx, mapy);
}

void CInfoTextureTest::SetInfoBaseFiles(const std::map<std::string, std::string>& extra)
{
	std::map<std::string, std::string> files;
	for (const char* name :
	     {"QMFVertProg.glsl", "QMFFragProg.glsl", "QMFBorderVertProg.glsl", "QMFBorderFragProg.glsl",
	      "QMFShadingTextureVertProg.glsl", "QMFShadingTextureFragProg.glsl", "FullscreenTriangleVS.glsl",
	      "infoLOS.lua", "infoMetal.lua", "infoHeight.lua", "infoPath.lua"})
		files[std::string("shaders/GLSL/") + name] = ContentShader(std::string("GLSL/") + name);
	// Written after the stock shaders, so an extra file of the same name replaces one.
	for (const auto& [name, text] : extra)
		files[name] = text;
	SetBaseFiles(files);
}

void CInfoTextureTest::MakeSight(int allyTeams)
{
	sight = std::make_unique<CLosHandler>();
	for (ILosType* type : {&sight->los, &sight->airLos, &sight->radar, &sight->jammer}) {
		type->mipLevel = 0;
		type->mipDiv = 8;
		type->invMipDiv = 0.125f;
		type->size = int2(mapDims.mapx, mapDims.mapy);
		type->losMaps.resize(size_t(allyTeams));
		for (CLosMap& map : type->losMaps) {
			map.size = type->size;
			map.losmap.assign(size_t(mapDims.mapx) * size_t(mapDims.mapy), 0);
		}
	}
	sight->radarErrorSizes.assign(size_t(allyTeams), 1.0f);
	losHandler = sight.get();
}

void CInfoTextureTest::SetCell(ILosType& type, int allyTeam, int x, int z, uint16_t count)
{
	// Rows run along x: cell (3, 4) of a 128-wide raster is index 3 + 4 * 128 = 515.
	type.losMaps[size_t(allyTeam)].losmap[size_t(x) + size_t(z) * size_t(type.size.x)] = count;
}

std::vector<float> CInfoTextureTest::ReadRGBA(unsigned tex, int w, int h)
{
	std::vector<float> px(size_t(w) * size_t(h) * 4);
	glBindTexture(GL_TEXTURE_2D, tex);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, px.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	return px;
}
