#include "Rendering/Map/MapRenderer.h"

#include "LuaHosting/EventHandler.h"
#include "Map/MapDrawing.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Rendering/Map/QMF/QMFMapGL.h"
#include "Map/QMF/QMFReadMap.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Map/ViewHeights.h"
#include "System/Exceptions.h"

#include <exception>
#include <string>

namespace {
// Owned here rather than by a static smart pointer: a map still loaded when the
// process ends must not have its textures released after GL has gone.
CMapRenderer* current = nullptr;

// What a map read with the renderer's drawing tells it: the renderer of the map is
// built and killed with it, and its water queries read the map rendering's switch.
class CMapDrawing final : public IMapDrawing {
public:
	void MapRead(CQMFReadMap& map) override
	{
		delete current;
		current = nullptr;
		current = new CMapRenderer(map);
	}
	void MapClosing(CQMFReadMap& map) override
	{
		if (current == nullptr || &current->Map() != &map)
			return;
		delete current;
		current = nullptr;
	}
	bool VoidWater() const override { return mapRenderingInst->voidWater; }
};
CMapDrawing drawing;
} // namespace

CMapRenderer* CMapRenderer::Get()
{
	return current;
}

IMapDrawing& CMapRenderer::Drawing()
{
	return drawing;
}

// In the place among the bus's clients that the map itself held while it passed the
// sun's changes on to its drawing.
CMapRenderer::CMapRenderer(CQMFReadMap& map)
    : CEventClient("[CMapRenderer]", 271950, false), map(map), heights(std::make_unique<CViewHeights>(map)),
      gl(std::make_unique<CQMFMapGL>(map))
{
	SetReadAllyTeam(AllAccessTeam);
	heights->SetCopiedHook([this](const SRectangle& rect) {
		UpdateHeightMapTexture(rect);
		UpdateVisNormalsAndShadingTexture(rect);
	});
	gl->CreateTextures();
	eventHandler.AddClient(this);
}

CMapRenderer::~CMapRenderer()
{
	eventHandler.RemoveClient(this);
	groundDrawer.reset();
	gl.reset();
}

void CMapRenderer::ReloadTextures()
{
	gl->ReloadTextures();
}

uint32_t CMapRenderer::GetTexture(unsigned type, unsigned num) const
{
	return gl->GetTexture(type, num);
}

int2 CMapRenderer::GetTextureSize(unsigned type, unsigned num) const
{
	return gl->GetTextureSize(type, num);
}

uint32_t CMapRenderer::GetHeightMapTexture() const
{
	return gl->GetHeightMapTexture();
}

bool CMapRenderer::SetLuaTexture(const MapTextureData& data)
{
	if (!gl->SetLuaTexture(data))
		return false;
	// the drawer's render states bind the textures they were made with
	if (groundDrawer != nullptr)
		groundDrawer->UpdateRenderState();
	return true;
}

void CMapRenderer::BindMiniMapTextures() const
{
	gl->BindMiniMapTextures();
}

void CMapRenderer::UpdateHeightMapTexture(const SRectangle& rect)
{
	gl->UpdateHeightMapTexture(rect);
}

void CMapRenderer::UpdateVisNormalsAndShadingTexture(const SRectangle& rect)
{
	gl->UpdateVisNormalsAndShadingTexture(rect);
}

void CMapRenderer::UpdateShadingTexture()
{
	gl->UpdateShadingTexture();
}

void CMapRenderer::InitGroundDrawer()
{
	try {
		groundDrawer = std::make_unique<CQMFGroundDrawer>(&map, gl.get());
	} catch (const std::exception& e) {
		groundDrawer.reset();
		// water and cube faces would call a drawer that is not there
		throw content_error(std::string("[CQMFReadMap::InitGroundDrawer] the ground drawer cannot be made (") +
		                    e.what() + "): the map cannot be played");
	}
}

void CMapRenderer::KillGroundDrawer()
{
	groundDrawer.reset();
}

void CMapRenderer::SunChanged()
{
	if (groundDrawer != nullptr)
		groundDrawer->SunChanged();
}
