// The ground shows the current overlay: the terrain's render state binds the
// combiner's texture on unit 14, switches its program's info-texture flag with the
// handler and doubles the overlay's contrast in the metal view.
#include "InfoTextureTestEnv.h"

#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/QMF/QMFReadMap.h"
#include "Rendering/Map/QMF/QMFRenderState.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Map/MapRenderer.h"

#include <gtest/gtest.h>

#include <string>

namespace {
using TerrainInfoTextureTest = CInfoTextureTest;

// Searches the program's uniform states by name. A missing uniform gives -1, which equals neither
// of the intensities the test expects, so it fails instead of passing by chance.
float UniformValue(const Shader::IProgramObject* po, const char* name)
{
	for (const auto& [hash, state] : po->GetUniformStates())
		if (std::string(state.GetName()) == name)
			return state.GetFltValues()[0];
	return -1.0f;
}

GLint BoundOnUnit(int unit)
{
	GLint id = 0;
	glActiveTexture(GLenum(GL_TEXTURE0 + unit));
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &id);
	// The binding query works on the active unit, so unit 0 is made active again for the code that
	// follows.
	glActiveTexture(GL_TEXTURE0);
	return id;
}
} // namespace

TEST_F(TerrainInfoTextureTest, TheGroundShowsTheCurrentOverlay)
{
	LoadInfoMap(128, 128);
	MakeSight(1);
	IInfoTextureHandler::Create();
	// Takes the loaded map and the map renderer's GL side, so it can be built only after
	// LoadInfoMap.
	CQMFGroundDrawer drawer(static_cast<CQMFReadMap*>(readMap), &CMapRenderer::Get()->GL());
	auto* glsl = static_cast<QMFRenderStateGLSL*>(drawer.GetRenderState(CQMFGroundDrawer::RENDER_STATE_SSP));
	struct SCase {
		const char* mode;
		bool shown;
		float intensity;
	};
	// The last case repeats the first, to show that the flag and the doubled contrast are taken
	// back after an overlay was shown.
	for (const SCase c :
	     {SCase{"", false, 1.0f}, SCase{"los", true, 1.0f}, SCase{"metal", true, 2.0f}, SCase{"", false, 1.0f}}) {
		infoTextureHandler->SetMode(c.mode);
		// The mode is set before this call, and flags, uniform and binding are read between Enable
		// and Disable, while the state is in force.
		glsl->Enable(&drawer, DrawPass::Normal);
		Shader::IProgramObject* po = glsl->GetCurrentShader();
		const bool flagged = po->GetFlags().GetString().find("#define HAVE_INFOTEX\n") != std::string::npos;
		EXPECT_EQ(flagged, c.shown) << "mode '" << c.mode << "'";
		EXPECT_EQ(UniformValue(po, "infoTexIntensityMul"), c.intensity) << c.mode;
		EXPECT_EQ(GLuint(BoundOnUnit(14)), infoTextureHandler->GetCurrentInfoTexture()) << c.mode;
		glsl->Disable(&drawer, DrawPass::Normal);
	}
}
