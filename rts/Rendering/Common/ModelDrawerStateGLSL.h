// The drawer state of the legacy path ("GLSL: legacy standard shader path"): four
// programs from one vertex and one fragment shader file, lit by the sun and read
// from the shadow map, registered under "[ModelDrawer]". Made first of the two
// states by the framework's static start-up, deleted by its teardown. Main
// thread with the GL context current. Unsynced.
#pragma once

#include "Rendering/Common/ModelDrawerState.h"

class CModelDrawerStateGLSL final : public CModelDrawerStateLegacy {
public:
	/// Builds the programs; one that fails to compile or link is reported through IsValid.
	explicit CModelDrawerStateGLSL(const SModelDrawerView& view = {});
	~CModelDrawerStateGLSL() override;

	bool CanEnable() const override { return true; }
	bool CanDrawDeferred() const override;

	/// Camera transform, common textures, the pass's program with this frame's sun and shadow uniforms.
	void Enable(bool deferredPass, bool alphaPass) const override;
	void Disable(bool deferredPass) const override;
	void EnableTextures() const override;
	void DisableTextures() const override;

	bool SetTeamColor(int team, float alpha = 1.0f) const override;
	void SetNanoColor(const float4& color) const override;

	static constexpr const char* ShaderNames[4] = {
	    "ModelShaderGLSL-NoShadowStandard",
	    "ModelShaderGLSL-ShadowedStandard",
	    "ModelShaderGLSL-NoShadowDeferred",
	    "ModelShaderGLSL-ShadowedDeferred",
	};
};
