/*
 * Runs the legacy model pass on fixed program slots shared by four shader variants. The
 * constructor links the variants and sets the uniforms that hold still, and Enable then picks one
 * as activeProgram, binds it and refreshes sun, shadow, camera and lights. SetTeamColor and
 * SetNanoColor write to activeProgram, so they belong between Enable and Disable. Disable takes
 * down the program, textures and camera transform that Enable set up.
 */
#include "Rendering/Common/ModelDrawerStateGLSL.h"

#include "Rendering/Common/ModelDrawerConcept.h"
#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/ShadowHandler.h"

#include <string>

namespace {

// The program must be bound, as both callers see to. Sun colours are read through sunLightingInst,
// which has to exist before the first state is built.
void SetSunUniforms(Shader::IProgramObject* po)
{
	const float4 sun = shadowHandler.SkyLightDir();
	const CSunLighting& light = *sunLightingInst;
	po->SetUniform("sunDir", sun.x, sun.y, sun.z);
	po->SetUniform("sunAmbient", light.modelAmbientColor.x, light.modelAmbientColor.y, light.modelAmbientColor.z);
	po->SetUniform("sunDiffuse", light.modelDiffuseColor.x, light.modelDiffuseColor.y, light.modelDiffuseColor.z);
	po->SetUniform("sunSpecular", light.modelSpecularColor.x, light.modelSpecularColor.y, light.modelSpecularColor.z);
	po->SetUniform("shadowDensity", light.modelShadowDensity);
	po->SetUniformMatrix4x4("shadowMatrix", false, shadowHandler.GetShadowViewMatrix(CShadowHandler::MATRIX_DRAW).m);
}
} // namespace

CModelDrawerStateGLSL::CModelDrawerStateGLSL(const SModelDrawerView& view) : CModelDrawerStateLegacy(view)
{
	// Light limits are compiled in as defines, so the programs keep the values the handler has at
	// this moment.
	const GL::LightHandler& lights = CModelDrawerConcept::lightHandler;
	const std::string defs = "#define BASE_DYNAMIC_MODEL_LIGHT " + std::to_string(lights.GetBaseLight()) +
	                         "\n#define MAX_DYNAMIC_MODEL_LIGHTS " + std::to_string(lights.GetMaxLights()) + "\n";
	CShaderHandler* sh = CShaderHandler::GetInstance();
	const float3 camPos = CModelDrawerHelper::CameraPosition(drawView.camera);

	for (std::size_t j = 0; j < programSlots.size(); ++j) {
		Shader::IProgramObject* po = sh->CreateProgramObject(PO_CLASS, ShaderNames[j]);
		po->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/ModelVertProg.glsl", defs, GL_VERTEX_SHADER));
		po->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/ModelFragProg.glsl", defs, GL_FRAGMENT_SHADER));
		Shader::ShaderFlags& flags = po->GetFlags();
		// Bit 0 of the slot selects shadows and slots 2 and 3 are deferred, matching the order of
		// ShaderNames: slot 2 gives USE_SHADOWS 0 and DEFERRED_MODE 1, "NoShadowDeferred".
		flags.Set("USE_SHADOWS", static_cast<int>(j & 1u));
		flags.Set("DEFERRED_MODE", (j > 1) ? 1 : 0);
		flags.Set("GBUFFER_NORMTEX_IDX", 0);
		flags.Set("GBUFFER_DIFFTEX_IDX", 1);
		flags.Set("GBUFFER_SPECTEX_IDX", 2);
		flags.Set("GBUFFER_EMITTEX_IDX", 3);
		flags.Set("GBUFFER_MISCTEX_IDX", 4);
		flags.Set("GBUFFER_ZVALTEX_IDX", 5);
		po->Link();
		// Uniforms need a linked and bound program, hence their place between Enable and Disable.
		po->Enable();
		po->SetUniform("diffuseTex", 0);
		po->SetUniform("shadingTex", 1);
		po->SetUniform("shadowTex", 2);
		po->SetUniform("shadowColorTex", 3);
		po->SetUniform("reflectTex", 4);
		po->SetUniform("specularTex", 5);
		po->SetUniform("cameraPos", camPos.x, camPos.y, camPos.z);
		po->SetUniform("teamColor", 0.0f, 0.0f, 0.0f, 0.0f);
		po->SetUniform("nanoColor", 0.0f, 0.0f, 0.0f, 0.0f);
		SetSunUniforms(po);
		po->Disable();
		po->Validate();
		programSlots[j] = po;
	}
	// Gives the colour setters a program to address even before the first Enable.
	activeProgram = programSlots[ProgramSlot(false)];
}

CModelDrawerStateGLSL::~CModelDrawerStateGLSL()
{
	// The handler owns the programs, so the pointers are dropped here and the release goes by
	// class name. At teardown the handler may already be gone, hence the null test.
	programSlots.fill(nullptr);
	activeProgram = nullptr;
	if (CShaderHandler::gShaderHandler != nullptr)
		CShaderHandler::gShaderHandler->ReleaseProgramObjects(PO_CLASS);
}

bool CModelDrawerStateGLSL::CanDrawDeferred() const
{
	return CModelDrawerConcept::deferredAllowed;
}

void CModelDrawerStateGLSL::Enable(bool deferredPass, bool alphaPass) const
{
	(void)alphaPass;
	CModelDrawerHelper::PushTransform(drawView.camera);
	CModelDrawerHelper::EnableTexturesCommon(drawView);
	activeProgram = programSlots[ProgramSlot(deferredPass)];
	// Bound before the uniforms below, which go to the bound program.
	activeProgram->Enable();
	SetSunUniforms(activeProgram);
	// the camera moves between frames: its position is sent with every pass
	const float3 camPos = CModelDrawerHelper::CameraPosition(drawView.camera);
	activeProgram->SetUniform("cameraPos", camPos.x, camPos.y, camPos.z);
	// sent under the camera's transform with an identity model-view: the lights stay in the world
	CModelDrawerConcept::lightHandler.Update(activeProgram);
}

void CModelDrawerStateGLSL::Disable(bool deferredPass) const
{
	// The program in use is unbound before the slot is looked up again, so a different slot cannot
	// leave the old one bound.
	activeProgram->Disable();
	activeProgram = programSlots[ProgramSlot(deferredPass)];
	CModelDrawerHelper::DisableTexturesCommon();
	CModelDrawerHelper::PopTransform();
}

void CModelDrawerStateGLSL::EnableTextures() const
{
	CModelDrawerHelper::EnableTexturesCommon(drawView);
}

void CModelDrawerStateGLSL::DisableTextures() const
{
	CModelDrawerHelper::DisableTexturesCommon();
}

bool CModelDrawerStateGLSL::SetTeamColor(int team, float alpha) const
{
	// The base class decides whether the colour applies; on false the previous teamColor stays in
	// the program.
	if (!IModelDrawerState::SetTeamColor(team, alpha))
		return false;
	const float4 c = CModelDrawerHelper::GetTeamColor(team, alpha);
	activeProgram->SetUniform("teamColor", c.x, c.y, c.z, c.w);
	return true;
}

void CModelDrawerStateGLSL::SetNanoColor(const float4& color) const
{
	activeProgram->SetUniform("nanoColor", color.x, color.y, color.z, color.w);
}
