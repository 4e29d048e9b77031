// The terrain of a QMF map in every pass: the forward and deferred surface, the
// shadow pass and the skirt along the map's edges, with one mesh drawer (the
// level-of-detail patches or ROAM), the render states and the ground detail.
// Created and deleted by the map's renderer (CMapRenderer::InitGroundDrawer /
// KillGroundDrawer); every other user reaches it through the renderer. Main
// (GL) thread only.
#pragma once

#include "Rendering/Map/BaseGroundDrawer.h"
#include "Rendering/Map/QMF/QMFSplatBake.h"
#include "Rendering/GL/GeometryBuffer.h"

#include <array>

class CQMFMapGL;
class CQMFReadMap;
class IMeshDrawer;
class IQMFRenderState;
namespace Shader {
class IProgramObject;
}

class CQMFGroundDrawer : public CBaseGroundDrawer {
public:
	static constexpr int MAX_GROUND_DETAIL[2] = {7, 200};
	static constexpr int MIN_GROUND_DETAIL[2] = {0, 4};

	enum RenderStateIndex {
		RENDER_STATE_SSP = 0,
		RENDER_STATE_LUA = 1,
		RENDER_STATE_NOP = 2,
		RENDER_STATE_SEL = 3,
		RENDER_STATE_CNT = 4,
	};

	/// Draws the map with its textures (null: none are bound); both must outlive the drawer.
	CQMFGroundDrawer(CQMFReadMap* map, const CQMFMapGL* textures);
	~CQMFGroundDrawer() override;

	void Draw(const DrawPass::e& drawPass) override;
	void DrawShadowPass() override;
	void Update() override;
	void UpdateRenderState() override;
	void IncreaseDetail() override { SetDetail(groundDetail + 1); }
	void DecreaseDetail() override { SetDetail(groundDetail - 1); }
	void SetDetail(int newDetail) override;
	int GetGroundDetail(const DrawPass::e& drawPass = DrawPass::Normal) const override;
	void SetLuaShader(const LuaMapShaderData* luaMapShaderData) override;
	void SetDrawDeferredPass(bool b) override;
	const GL::GeometryBuffer* GetGeometryBuffer() const override { return &geomBuffer; }
	GL::GeometryBuffer* GetGeometryBuffer() override { return &geomBuffer; }

	/// Forwarded from the map's call-in; the sun uniforms of the selected engine state.
	void SunChanged();

	bool HaveLuaRenderState() const;
	IQMFRenderState* SelectRenderState(const DrawPass::e& drawPass);
	IQMFRenderState* GetRenderState(int idx) const { return renderStates[idx]; }
	/// Whether the pass tests alpha against the map's void threshold.
	bool PassUsesAlphaTest(const DrawPass::e& drawPass) const;

	void DrawForwardPass(const DrawPass::e& drawPass, bool alphaTest);
	void DrawDeferredPass(const DrawPass::e& drawPass, bool alphaTest);
	void DrawBorder(DrawPass::e drawPass);

	/// Prepares patch (x, y) of 128 by 128 squares before a mesh drawer draws it.
	void SetupBigSquare(const DrawPass::e& drawPass, int bigSquareX, int bigSquareY);
	/// Replaces the mesh drawer: negative cycles 0, 1, 2; 0 and 1 are the basic drawer, others ROAM.
	IMeshDrawer* SwitchMeshDrawer(int wantedMode = -1);
	IMeshDrawer* GetMeshDrawer() const { return meshDrawer; }
	int GetDrawerMode() const { return drawerMode; }

	CQMFReadMap* GetReadMap() const { return qmfMap; }
	bool HasBakedSplats() const { return splatBake.Active(); }

private:
	bool UpdateGeometryBuffer(bool init);
	/// Builds the standard state's programs, with the splats baked where they can be.
	void UpdateStandardRenderState();
	/// Detail limits follow the ROAM drawer for every mode it stands for.
	int DetailTableIndex() const { return drawerMode >= 2 ? 1 : 0; }

	bool alwaysSendDrawGroundEvents = false;
	CQMFReadMap* qmfMap;
	const CQMFMapGL* textures;
	IMeshDrawer* meshDrawer = nullptr;
	int drawerMode = 0;
	int groundDetail = 0;
	std::array<IQMFRenderState*, RENDER_STATE_CNT> renderStates = {nullptr, nullptr, nullptr, nullptr};
	GL::GeometryBuffer geomBuffer;
	Shader::IProgramObject* borderShader = nullptr;
	Shader::IProgramObject* shadowShader = nullptr;
	CQMFSplatBake splatBake;
};
