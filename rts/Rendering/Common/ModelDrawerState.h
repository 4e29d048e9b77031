// The shader side of one model drawing path: its standard model programs, the
// program chosen for a pass (shadows or not, standard or deferred), the
// per-pass and per-object uniforms and the fixed GL state every opaque and
// translucent model pass runs in. One state object per path lives from the
// model drawer framework's static start-up to its teardown, which own them
// through `modelDrawerStates`. Main thread with the GL context current.
// Unsynced.
#pragma once

#include "Rendering/Common/ModelDrawerHelpers.h"
#include "System/Matrix44f.h"
#include "System/float3.h"
#include "System/float4.h"

#include <array>
#include <cstdint>

namespace Shader {
class IProgramObject;
} // namespace Shader

enum ShaderCameraModes : std::int32_t {
	NORMAL_CAMERA = 0,
	REFLCT_CAMERA = 1,
	REFRAC_CAMERA = 2,
};
enum ShaderMatrixModes : std::int32_t {
	NORMAL_MATMODE = 0,
	STATIC_MATMODE = 1,
	ARRAY_MATMODE = 2,
};
enum ShaderShadingModes : std::int32_t {
	NORMAL_SHADING = 0,
	SKIP_SHADING = 1,
};

class IModelDrawerState {
public:
	/// Zeroes the modes and slots and recomputes alphaValues from `UnitTransparency`; the
	/// passes draw from the view's camera and sample its cube maps.
	explicit IModelDrawerState(const SModelDrawerView& view = {});
	virtual ~IModelDrawerState() = default;
	IModelDrawerState(const IModelDrawerState&) = delete;
	IModelDrawerState& operator=(const IModelDrawerState&) = delete;

	virtual bool CanEnable() const = 0;
	virtual bool CanDrawDeferred() const { return false; }
	virtual bool IsLegacy() const = 0;

	virtual void Enable(bool deferredPass, bool alphaPass) const = 0;
	virtual void Disable(bool deferredPass) const = 0;
	virtual void EnableTextures() const = 0;
	virtual void DisableTextures() const = 0;

	/// False, touching nothing, for a team outside the team handler's count or during the shadow passes.
	virtual bool SetTeamColor(int team, float alpha = 1.0f) const;
	virtual void SetNanoColor(const float4& color) const = 0;
	virtual void SetColorMultiplier(float r, float g, float b, float a) const { (void)r, (void)g, (void)b, (void)a; }

	/// Each returns the mode it replaces, for the caller to restore.
	virtual ShaderCameraModes SetCameraMode(ShaderCameraModes mode) const;
	virtual ShaderMatrixModes SetMatrixMode(ShaderMatrixModes mode) const;
	virtual ShaderShadingModes SetShadingMode(ShaderShadingModes mode) const;
	virtual void SetStaticModelMatrix(const CMatrix44f& mat) const { (void)mat; }
	virtual void SetClipPlane(std::uint8_t idx, const float4& plane) const { (void)idx, (void)plane; }

	/// Brackets of every opaque and translucent model pass; nothing of their GL state outlives them.
	void SetupOpaqueDrawing(bool deferredPass) const;
	void ResetOpaqueDrawing(bool deferredPass) const;
	/// The flag is accepted and unused: translucent passes always take a standard program.
	void SetupAlphaDrawing(bool deferredPass) const;
	void ResetAlphaDrawing(bool deferredPass) const;

	/// Every program that was built compiled and linked; a state with none is valid.
	bool IsValid() const;

	/// The slot of a pass: 1 with shadows ready, plus 2 for the deferred pass.
	static std::size_t ProgramSlot(bool deferredPass);
	/// The four translucency levels `t` (the `UnitTransparency` setting) gives.
	static float4 AlphaValuesOf(float t);

	Shader::IProgramObject* GetActiveProgram() const { return activeProgram; }
	Shader::IProgramObject* GetProgram(std::size_t slot) const { return programSlots[slot]; }

	static inline std::array<IModelDrawerState*, 2> modelDrawerStates = {};
	static inline float4 alphaValues;

protected:
	const SModelDrawerView drawView;
	mutable ShaderCameraModes cameraMode = NORMAL_CAMERA;
	mutable ShaderShadingModes shadingMode = NORMAL_SHADING;
	mutable ShaderMatrixModes matrixMode = NORMAL_MATMODE;
	std::array<Shader::IProgramObject*, 4> programSlots = {};
	mutable Shader::IProgramObject* activeProgram = nullptr;
};

/// The states of the legacy path: the fixed-function alpha test joins their brackets.
class CModelDrawerStateLegacy : public IModelDrawerState {
public:
	static constexpr const char* PO_CLASS = "[ModelDrawer]";
	using IModelDrawerState::IModelDrawerState;
	bool IsLegacy() const override { return true; }
};
