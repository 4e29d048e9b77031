/*
 * Sets up and undoes the GL state that model drawing needs for each model type. Calls that take a
 * model type go through Of() to one of three stateless helpers, which switch culling and bind
 * textures; the rest handle shared texture units, the matrix stacks and small visibility tests.
 * What passes between the calls is GL's own state plus the shadow handler's flags. Those flags are
 * read again when undoing, so they must not change between a bind or enable and its counterpart.
 * The texture calls leave unit 0 active for whatever follows.
 */
#include "Rendering/Common/ModelDrawerHelpers.h"

#include "Rendering/Common/ModelDrawFlags.h"
#include "Rendering/Env/CubeMapHandler.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Models/3DModel.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/TeamHighlight.h"
#include "Rendering/Textures/3DOTextureHandler.h"
#include "Rendering/Textures/Q3OTextureHandler.h"
#include "Sim/Objects/SolidObject.h"

#include <algorithm>

namespace {
// Unit 0 is bound last so that it stays the active unit. Zeros unbind both textures, which is how
// UnbindOpaqueTex uses this.
void BindPair(std::uint32_t tex1, std::uint32_t tex2)
{
	glActiveTexture(GL_TEXTURE1);
	glBindTexture(GL_TEXTURE_2D, tex2);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, tex1);
}

// Shadow drawing samples just the second texture, on unit 0 instead of its usual unit 1. The
// texturing enabled here is switched off again by UnbindShadowTex.
void BindShadowSecond(std::uint32_t tex2)
{
	glActiveTexture(GL_TEXTURE0);
	glEnable(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, tex2);
}

/// Q3O and the other types bind their material; a texture type without one binds no texture.
struct SMaterialTextures {
	std::uint32_t tex1 = 0;
	std::uint32_t tex2 = 0;
};
// An unknown texture type yields {0, 0}, so the bind that follows clears the units and the
// previous model's textures do not carry over.
SMaterialTextures MaterialOf(int textureType)
{
	const CQ3OTextureHandler::Q3OTexMat* mat = textureHandlerQ3O.GetTexture(textureType);
	return (mat != nullptr) ? SMaterialTextures{mat->tex1, mat->tex2} : SMaterialTextures{};
}

class CModelDrawerHelper3DO final : public CModelDrawerHelper {
public:
	void PushRenderState() const override { glDisable(GL_CULL_FACE); }
	// Turns culling on whatever it was before the push, so these brackets belong inside a pass
	// that draws with culling enabled, as SetupOpaqueDrawing does.
	void PopRenderState() const override { glEnable(GL_CULL_FACE); }
	// The texture type is ignored: all 3DO models share one atlas pair.
	void BindOpaqueTex(int) const override
	{
		BindPair(textureHandler3DO.GetAtlasTex1(), textureHandler3DO.GetAtlasTex2());
	}
	void BindShadowTex(int) const override { BindShadowSecond(textureHandler3DO.GetAtlasTex2()); }
};

class CModelDrawerHelperQ3O : public CModelDrawerHelper {
public:
	void PushRenderState() const override {}
	void PopRenderState() const override {}
	void BindOpaqueTex(int textureType) const override
	{
		const SMaterialTextures m = MaterialOf(textureType);
		BindPair(m.tex1, m.tex2);
	}
	void BindShadowTex(int textureType) const override { BindShadowSecond(MaterialOf(textureType).tex2); }
};

class CModelDrawerHelperASS final : public CModelDrawerHelperQ3O {};

const CModelDrawerHelper3DO helper3DO;
const CModelDrawerHelperQ3O helperQ3O;
const CModelDrawerHelperASS helperASS;
// Indexed by model type, so the order must stay 3DO, Q3O, the rest.
const std::array<const CModelDrawerHelper*, 3> modelDrawerHelpers = {&helper3DO, &helperQ3O, &helperASS};
} // namespace

void CModelDrawerHelper::UnbindOpaqueTex() const
{
	BindPair(0, 0);
}

// Works on whichever unit is active, and selects unit 0 only at the end. Unit 0 must therefore
// still be active from BindShadowTex, or another unit loses its texture.
void CModelDrawerHelper::UnbindShadowTex() const
{
	glBindTexture(GL_TEXTURE_2D, 0);
	glDisable(GL_TEXTURE_2D);
	glActiveTexture(GL_TEXTURE0);
}

// Out-of-range types are clamped, not rejected: -1 gives the 3DO helper and 7 the last one.
const CModelDrawerHelper& CModelDrawerHelper::Of(int modelType)
{
	// the dummy model of an object without one draws as a 3DO
	return *modelDrawerHelpers[static_cast<std::size_t>(std::clamp(modelType, 0, 2))];
}

void CModelDrawerHelper::PushModelRenderState(int modelType)
{
	Of(modelType).PushRenderState();
}

// The model is dereferenced unchecked, so it must not be null; the overload for objects passes on
// obj->model under the same condition.
void CModelDrawerHelper::PushModelRenderState(const S3DModel* model)
{
	Of(model->modelType).PushRenderState();
	BindModelTypeTexture(model->modelType, model->textureType);
}

void CModelDrawerHelper::PushModelRenderState(const CSolidObject* obj)
{
	PushModelRenderState(obj->model);
}

void CModelDrawerHelper::PopModelRenderState(int modelType)
{
	Of(modelType).PopRenderState();
}

void CModelDrawerHelper::PopModelRenderState(const S3DModel* model)
{
	Of(model->modelType).PopRenderState();
}

void CModelDrawerHelper::PopModelRenderState(const CSolidObject* obj)
{
	PopModelRenderState(obj->model);
}

// Chooses by the flag at the moment of the call. A bind made inside a shadow pass has to be
// unbound inside it too, since the two unbinds clear different units.
void CModelDrawerHelper::BindModelTypeTexture(int modelType, int textureType)
{
	if (shadowHandler.drawingShadows)
		Of(modelType).BindShadowTex(textureType);
	else
		Of(modelType).BindOpaqueTex(textureType);
}

void CModelDrawerHelper::UnbindModelTypeTexture(int modelType)
{
	if (shadowHandler.drawingShadows)
		Of(modelType).UnbindShadowTex();
	else
		Of(modelType).UnbindOpaqueTex();
}

void CModelDrawerHelper::EnableTexturesCommon(const SModelDrawerView& view)
{
	glActiveTexture(GL_TEXTURE1);
	glEnable(GL_TEXTURE_2D);
	// DisableTexturesCommon tests the same flag to decide whether to reset the sampler on unit 2.
	if (shadowHandler.shadowsReady) {
		shadowHandler.SetupShadowTexSampler(GL_TEXTURE2, true);
		glActiveTexture(GL_TEXTURE3);
		glBindTexture(GL_TEXTURE_2D, shadowHandler.colorTexture);
	}
	const CubeMapHandler* cubeMaps = view.cubeMaps;
	glActiveTexture(GL_TEXTURE4);
	glEnable(GL_TEXTURE_CUBE_MAP);
	// Without cube maps 0 is bound explicitly, so that a cube map left on the unit by earlier
	// drawing is not sampled.
	glBindTexture(GL_TEXTURE_CUBE_MAP, (cubeMaps != nullptr) ? cubeMaps->GetEnvReflectionTextureID() : 0);
	glActiveTexture(GL_TEXTURE5);
	glEnable(GL_TEXTURE_CUBE_MAP);
	glBindTexture(GL_TEXTURE_CUBE_MAP, (cubeMaps != nullptr) ? cubeMaps->GetSpecularTextureID() : 0);
	glActiveTexture(GL_TEXTURE0);
	glEnable(GL_TEXTURE_2D);
}

void CModelDrawerHelper::DisableTexturesCommon()
{
	glActiveTexture(GL_TEXTURE1);
	glDisable(GL_TEXTURE_2D);
	if (shadowHandler.shadowsReady)
		shadowHandler.ResetShadowTexSampler(GL_TEXTURE2, true);
	for (const GLenum unit : {GL_TEXTURE4, GL_TEXTURE5}) {
		glActiveTexture(unit);
		glDisable(GL_TEXTURE_CUBE_MAP);
	}
	glActiveTexture(GL_TEXTURE0);
	glDisable(GL_TEXTURE_2D);
}

// With no hook set this reads the current model-view matrix, so it gives the camera's view only
// while no object transform or PushTransform has replaced that matrix.
CMatrix44f CModelDrawerHelper::CameraViewMatrix(const SModelDrawerCameraHooks& camera)
{
	if (camera.viewMatrix != nullptr)
		return camera.viewMatrix();
	CMatrix44f view;
	glGetFloatv(GL_MODELVIEW_MATRIX, view.m);
	return view;
}

float3 CModelDrawerHelper::CameraPosition(const SModelDrawerCameraHooks& camera)
{
	if (camera.position != nullptr)
		return camera.position();
	// The inverse of the view takes camera space to world space, so its translation is the
	// camera's place in the world.
	return CameraViewMatrix(camera).InvertAffine().GetPos();
}

void CModelDrawerHelper::PushTransform(const SModelDrawerCameraHooks& camera)
{
	// The view must be fetched before the stacks change: without a hook it comes from the
	// model-view matrix, which is set to identity below.
	const CMatrix44f view = CameraViewMatrix(camera);
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	// Projection now holds projection times view, which leaves the model-view matrix free to carry
	// an object's transform alone.
	glMultMatrixf(view.m);
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
}

void CModelDrawerHelper::PopTransform()
{
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	// Model-view is popped last so that it remains the current matrix mode.
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
}

float4 CModelDrawerHelper::GetTeamColor(int team, float alpha)
{
	const CTeamHighlight::Color c = CTeamHighlight::TeamColor(team);
	// Bytes become fractions, for example 51 becomes 0.2; the alpha is passed through without
	// scaling or clamping.
	return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, alpha};
}

bool CModelDrawerHelper::ObjectVisibleReflection(const float3& objPos, const float3& camPos, float maxRadius)
{
	if (objPos.y < 0.0f)
		return -ViewGround::GetApproximateHeight(objPos.x, objPos.z) <= maxRadius;
	// Finds where the line from camera to object crosses the water plane y = 0 and tests the
	// ground there. The weights s and t add up to 1: with the object at y 30 and the camera at y
	// -10, d is 40, s 0.75 and t 0.25, so the crossing lies a quarter of the way towards the
	// object. A camera below the water keeps d above zero.
	const float d = objPos.y - camPos.y;
	const float s = objPos.y / d;
	const float t = -camPos.y / d;
	const float x = s * camPos.x + t * objPos.x;
	const float z = s * camPos.z + t * objPos.z;
	return ViewGround::GetApproximateHeight(x, z) <= maxRadius;
}

// With no visibility test every sphere counts as visible, so nothing is culled.
bool SphereInCameraView(const SModelDrawerViewHooks& cameras, int cameraSlot, const float3& pos, float radius)
{
	return cameras.sphereInView == nullptr || cameras.sphereInView(cameraSlot, pos, radius);
}

// True means the key describes what SphereInCameraView answers for the slot. With no test the
// default key is enough, as the answer is the same for every slot; with a test but no key source
// the result is false and the key stays at its default.
bool CameraCullKey(const SModelDrawerViewHooks& hooks, int cameraSlot, SCameraCullKey& key)
{
	key = SCameraCullKey{};
	if (hooks.sphereInView == nullptr)
		return true;
	if (hooks.cullKey == nullptr)
		return false;
	hooks.cullKey(cameraSlot, key);
	return true;
}
