/*
 * Drives model drawing through four GLSL programs, one for each mix of shadows and deferred
 * output. Enable picks the pass's program and makes it active, and the setters then write their
 * uniforms to that active program, so they belong between Enable and Disable. Camera mode and
 * clipping follow the game's draw mode, which must stay the same from Enable to Disable. Without
 * GL4 no program exists, and CanEnable must be asked before anything else is used.
 */
#include "Rendering/Common/ModelDrawerStateGL4.h"

#include "Rendering/Common/ModelDrawerConcept.h"
#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"

#include <utility>

namespace {
bool HaveGL4()
{
	return globalRendering != nullptr && globalRendering->haveGL4;
}

/// The water passes clip at the water plane through clip distance 2.
bool InWaterPass(const SModelDrawerView& view)
{
	const int mode = view.GameDrawMode();
	return mode == EnvDrawMode::Reflection || mode == EnvDrawMode::Refraction;
}
} // namespace

CModelDrawerStateGL4::CModelDrawerStateGL4(const SModelDrawerView& view) : IModelDrawerState(view)
{
	// All slots and activeProgram stay null here, and the methods that use the active program do
	// not check for that.
	if (!HaveGL4())
		return;
	CShaderHandler* sh = CShaderHandler::GetInstance();
	for (std::size_t j = 0; j < programSlots.size(); ++j) {
		Shader::IProgramObject* po = sh->CreateProgramObject(PO_CLASS, ShaderNames[j]);
		po->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/ModelVertProgGL4.glsl", "", GL_VERTEX_SHADER));
		po->AttachShaderObject(
		    CShaderHandler::CreateShaderObject("GLSL/ModelFragProgGL4.glsl", "", GL_FRAGMENT_SHADER));
		Shader::ShaderFlags& flags = po->GetFlags();
		// The index is read as ProgramSlot builds it: bit 0 is shadows, and 2 or more is deferred.
		// Slot 3 thus has both flags and slot 2 only the deferred one. Changing one side means
		// changing the other.
		flags.Set("USE_SHADOWS", static_cast<int>(j & 1u));
		flags.Set("DEFERRED_MODE", (j > 1) ? 1 : 0);
		flags.Set("GBUFFER_NORMTEX_IDX", 0);
		flags.Set("GBUFFER_DIFFTEX_IDX", 1);
		flags.Set("GBUFFER_SPECTEX_IDX", 2);
		flags.Set("GBUFFER_EMITTEX_IDX", 3);
		flags.Set("GBUFFER_MISCTEX_IDX", 4);
		flags.Set("GBUFFER_ZVALTEX_IDX", 5);
		// The enum values go in as flags so that the shader compares matrixMode with the same
		// numbers SetMatrixMode uploads.
		flags.Set("MATMODE_STATIC", static_cast<int>(STATIC_MATMODE));
		flags.Set("MATMODE_ARRAY", static_cast<int>(ARRAY_MATMODE));
		po->Link();
		po->Enable();
		po->Disable();
		po->Validate();
		programSlots[j] = po;
	}
	activeProgram = programSlots[ProgramSlot(false)];
}

// The shader handler owns the programs and releases them by class name, so the pointers are merely
// dropped here. The handler may already be gone at teardown, hence the null check.
CModelDrawerStateGL4::~CModelDrawerStateGL4()
{
	programSlots.fill(nullptr);
	activeProgram = nullptr;
	if (CShaderHandler::gShaderHandler != nullptr)
		CShaderHandler::gShaderHandler->ReleaseProgramObjects(PO_CLASS);
}

bool CModelDrawerStateGL4::CanEnable() const
{
	return HaveGL4();
}

bool CModelDrawerStateGL4::CanDrawDeferred() const
{
	return CModelDrawerConcept::deferredAllowed;
}

void CModelDrawerStateGL4::Enable(bool deferredPass, bool alphaPass) const
{
	CModelDrawerHelper::EnableTexturesCommon(drawView);
	// The program must be chosen and enabled before the switch below, because SetCameraMode writes
	// uniforms to activeProgram.
	activeProgram = programSlots[ProgramSlot(deferredPass)];
	activeProgram->Enable();
	// The camera mode is uploaded on every Enable, since uniform values belong to a program and
	// the one just chosen may hold those of an earlier pass.
	switch (drawView.GameDrawMode()) {
	case EnvDrawMode::Reflection:
		glEnable(GL_CLIP_DISTANCE2);
		SetCameraMode(REFLCT_CAMERA);
		break;
	case EnvDrawMode::Refraction:
		glEnable(GL_CLIP_DISTANCE2);
		SetCameraMode(REFRAC_CAMERA);
		break;
	default:
		SetCameraMode(NORMAL_CAMERA);
		break;
	}
	// the fixed-function alpha test's thresholds, applied by the programs
	const float threshold = alphaPass ? 0.1f : 0.5f;
	activeProgram->SetUniform("alphaCtrl", threshold, 1.0f, 0.0f, 0.0f);
}

void CModelDrawerStateGL4::Disable(bool deferredPass) const
{
	// The running program is disabled before the pointer moves, as the slot computed next can be a
	// different one if the flag or the shadow state has changed.
	activeProgram->Disable();
	activeProgram = programSlots[ProgramSlot(deferredPass)];
	// Asks for the draw mode again instead of remembering it; if it had changed since Enable, the
	// clip distance would stay on.
	if (InWaterPass(drawView))
		glDisable(GL_CLIP_DISTANCE2);
	CModelDrawerHelper::DisableTexturesCommon();
}

void CModelDrawerStateGL4::EnableTextures() const
{
	CModelDrawerHelper::EnableTexturesCommon(drawView);
}

void CModelDrawerStateGL4::DisableTextures() const
{
	CModelDrawerHelper::DisableTexturesCommon();
}

// Only the alpha is uploaded; the team number is just checked. On false the uniform keeps its
// previous value.
bool CModelDrawerStateGL4::SetTeamColor(int team, float alpha) const
{
	if (!IModelDrawerState::SetTeamColor(team, alpha))
		return false;
	activeProgram->SetUniform("teamColorAlpha", alpha);
	return true;
}

void CModelDrawerStateGL4::SetNanoColor(const float4& color) const
{
	activeProgram->SetUniform("nanoColor", color.x, color.y, color.z, color.w);
}

void CModelDrawerStateGL4::SetColorMultiplier(float r, float g, float b, float a) const
{
	activeProgram->SetUniform("colorMult", r, g, b, a);
}

// Read as plane equations over a world position: reflection gives y, so a point at y = 5 is kept
// and one at -5 cut; refraction gives -y and keeps the opposite side. The default gives 1 for
// every point, so nothing is clipped.
float4 CModelDrawerStateGL4::CameraModeClipPlane(ShaderCameraModes mode)
{
	switch (mode) {
	case REFLCT_CAMERA:
		return {0.0f, 1.0f, 0.0f, 0.0f};
	case REFRAC_CAMERA:
		return {0.0f, -1.0f, 0.0f, 0.0f};
	default:
		return {0.0f, 0.0f, 0.0f, 1.0f};
	}
}

ShaderCameraModes CModelDrawerStateGL4::SetCameraMode(ShaderCameraModes mode) const
{
	const ShaderCameraModes previous = std::exchange(cameraMode, mode);
	activeProgram->SetUniform("cameraMode", static_cast<int>(mode));
	const float4 plane = CameraModeClipPlane(mode);
	// This overwrites a plane set through SetClipPlane with index 2, and so does each Enable,
	// which calls this method.
	activeProgram->SetUniform("clipPlane2", plane.x, plane.y, plane.z, plane.w);
	return previous;
}

ShaderMatrixModes CModelDrawerStateGL4::SetMatrixMode(ShaderMatrixModes mode) const
{
	const ShaderMatrixModes previous = std::exchange(matrixMode, mode);
	activeProgram->SetUniform("matrixMode", static_cast<int>(mode));
	return previous;
}

ShaderShadingModes CModelDrawerStateGL4::SetShadingMode(ShaderShadingModes mode) const
{
	const ShaderShadingModes previous = std::exchange(shadingMode, mode);
	activeProgram->SetUniform("shadingMode", static_cast<int>(mode));
	return previous;
}

void CModelDrawerStateGL4::SetStaticModelMatrix(const CMatrix44f& mat) const
{
	// No transpose is asked for: the matrix is already in GL's element order, the same layout
	// CameraViewMatrix fills straight from GL.
	activeProgram->SetUniformMatrix4x4("staticModelMatrix", false, mat.m);
}

// Only uploads the equation. The clip distance must be enabled separately, which Enable does for
// distance 2 alone and only in the water passes. An index of 3 or more is ignored.
void CModelDrawerStateGL4::SetClipPlane(std::uint8_t idx, const float4& plane) const
{
	static constexpr const char* names[3] = {"clipPlane0", "clipPlane1", "clipPlane2"};
	if (idx >= 3)
		return;
	activeProgram->SetUniform(names[idx], plane.x, plane.y, plane.z, plane.w);
}
