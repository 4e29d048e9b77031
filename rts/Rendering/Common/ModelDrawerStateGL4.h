// The drawer state of the modern path ("GL4 : modern standard shader path"):
// four programs that read each object's transforms and the engine's matrix and
// parameter blocks themselves, so this state pushes no matrices and uploads no
// sun or shadow uniforms; it hands the programs the pass's camera, matrix and
// shading modes, the alpha test as a uniform, a colour multiplier, a static
// model matrix and three clip planes. Registered under "[ModelDrawer-GL4]";
// without GL4 support it builds nothing and cannot be enabled. Made second of
// the two states by the framework's static start-up, deleted by its teardown.
// Main thread with the GL context current. Unsynced.
#pragma once

#include "Rendering/Common/ModelDrawerState.h"

class CModelDrawerStateGL4 final : public IModelDrawerState {
public:
	static constexpr const char* PO_CLASS = "[ModelDrawer-GL4]";

	/// Builds the programs when the context has GL4 support; one that fails is reported through IsValid.
	explicit CModelDrawerStateGL4(const SModelDrawerView& view = {});
	~CModelDrawerStateGL4() override;

	bool CanEnable() const override;
	bool CanDrawDeferred() const override;
	bool IsLegacy() const override { return false; }

	/// Common textures, the pass's program, its camera mode (clip distance 2 on in water passes), the alpha test.
	void Enable(bool deferredPass, bool alphaPass) const override;
	void Disable(bool deferredPass) const override;
	void EnableTextures() const override;
	void DisableTextures() const override;

	/// Only the alpha reaches the program: the team colours come from the parameter block.
	bool SetTeamColor(int team, float alpha = 1.0f) const override;
	void SetNanoColor(const float4& color) const override;
	void SetColorMultiplier(float r, float g, float b, float a) const override;

	ShaderCameraModes SetCameraMode(ShaderCameraModes mode) const override;
	ShaderMatrixModes SetMatrixMode(ShaderMatrixModes mode) const override;
	ShaderShadingModes SetShadingMode(ShaderShadingModes mode) const override;
	void SetStaticModelMatrix(const CMatrix44f& mat) const override;
	/// Index 0, 1 or 2; any other index changes nothing.
	void SetClipPlane(std::uint8_t idx, const float4& plane) const override;

	/// The water plane a camera mode clips against: above it for reflections, below for refractions.
	static float4 CameraModeClipPlane(ShaderCameraModes mode);

	static constexpr const char* ShaderNames[4] = {
	    "ModelShaderGL4-NoShadowStandard",
	    "ModelShaderGL4-ShadowedStandard",
	    "ModelShaderGL4-NoShadowDeferred",
	    "ModelShaderGL4-ShadowedDeferred",
	};
};
