// The interface every ground drawer offers the world drawer, the shadow and
// water passes, the mesh drawers, Lua and the unsynced actions, and the draw
// switches that hold for any map format: which terrain passes run, border and
// wireframe, advanced shading, the detail scales of the mirrored passes and the
// line-of-sight view colours. Owned by the map reader; main thread only.
#pragma once

namespace GL {
class GeometryBuffer;
class LightHandler;
} // namespace GL

class CBaseGroundTextures;

namespace DrawPass {
enum e {
	Normal = 0,
	Shadow = 1,
	WaterReflection = 2,
	WaterRefraction = 3,
	TerrainReflection = 4,
	TerrainDeferred = 5,
};
} // namespace DrawPass

/// The programs Lua made for the terrain: [0] the forward passes, [1] the deferred one; 0 is none.
struct LuaMapShaderData {
	unsigned int shaderIDs[2] = {0, 0};
};

class CBaseGroundDrawer {
public:
	CBaseGroundDrawer();
	virtual ~CBaseGroundDrawer() = default;
	CBaseGroundDrawer(const CBaseGroundDrawer&) = delete;
	CBaseGroundDrawer& operator=(const CBaseGroundDrawer&) = delete;

	virtual void Draw(const DrawPass::e& drawPass) = 0;
	virtual void DrawShadowPass() {}
	virtual void Update() = 0;
	virtual void UpdateRenderState() = 0;
	virtual void IncreaseDetail() = 0;
	virtual void DecreaseDetail() = 0;
	virtual void SetDetail(int newDetail) = 0;
	virtual int GetGroundDetail(const DrawPass::e& pass = DrawPass::Normal) const = 0;
	virtual void SetLuaShader(const LuaMapShaderData*) {}
	virtual void SetDrawForwardPass(bool b) { drawForwardPass = b; }
	virtual void SetDrawDeferredPass(bool) {}
	/// Flips the border switch; the new value.
	virtual bool ToggleMapBorder() { return (drawMapEdges = !drawMapEdges); }
	virtual const GL::LightHandler* GetLightHandler() const { return nullptr; }
	virtual GL::LightHandler* GetLightHandler() { return nullptr; }
	virtual const GL::GeometryBuffer* GetGeometryBuffer() const { return nullptr; }
	virtual GL::GeometryBuffer* GetGeometryBuffer() { return nullptr; }

	bool DrawForward() const { return drawForwardPass; }
	bool DrawDeferred() const { return drawDeferredPass; }
	bool UseAdvShading() const { return advShading; }
	bool WireFrameMode() const { return wireframe; }

	float LODScaleReflection = 1.0f;
	float LODScaleRefraction = 1.0f;
	float LODScaleTerrainReflection = 1.0f;

	float shadowPolyOffsetScale = 10.0f;
	float shadowPolyOffsetUnits = 10000.0f;

	// line-of-sight view colours, each component times 10000 (1.0 is 10000)
	int jammerViewColor[3] = {1000, 0, 0};
	int losViewColor[3] = {3000, 3000, 3000};
	int radarViewColor[3] = {0, 0, 10000};
	int alwaysViewColor[3] = {2000, 2000, 2000};
	int radar2ViewColor[3] = {0, 10000, 0};

	/// Created, owned and deleted by the concrete drawer.
	CBaseGroundTextures* groundTextures = nullptr;

	bool drawForwardPass = true;
	bool drawDeferredPass = false;
	bool drawMapEdges = false;
	bool postDeferredEvents = false;
	bool deferredEvents = false;
	bool wireframe = false;
	bool advShading = true;
};
