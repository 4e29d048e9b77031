// The small GL steps every model drawer repeats that differ by model type: a
// type's render state, a model's textures for opaque or shadow drawing, the
// textures all model programs share, the matrix stacks of legacy drawing, a
// team's colour and whether an object can show in the water reflection. One
// helper per model type (3DO, Q3O, the rest), static for the process. Main
// thread with the GL context current. Unsynced.
#pragma once

#include "Rendering/Common/ModelDrawFlags.h"
#include "System/Matrix44f.h"
#include "System/float3.h"
#include "System/float4.h"

#include <array>
#include <cstdint>

struct S3DModel;
class CSolidObject;

class CubeMapHandler;

/// The camera the model passes draw from. The camera sits above drawing; unset, the view
/// is the GL model-view matrix the camera loaded, and the position follows from it.
struct SModelDrawerCameraHooks {
	CMatrix44f (*viewMatrix)() = nullptr;
	float3 (*position)() = nullptr;
};

/// What the model passes read of the view above drawing: the camera, the visibility test
/// of the camera slots, the cube maps model shading samples (the environment's reflection
/// and the sun's specular light) and the game's draw mode, which tells the water passes
/// from the rest. Whoever builds the model
/// drawer families hands it to them and their drawer states keep it; without it the
/// camera is the one GL holds, no cube map is bound (texture 0 samples black) and every
/// pass is the normal one.
struct SModelDrawerView {
	SModelDrawerCameraHooks camera;
	SModelDrawerViewHooks cameraSlots;
	const CubeMapHandler* cubeMaps = nullptr;
	/// Unset: the normal world pass (1).
	int (*gameDrawMode)() = nullptr;

	int GameDrawMode() const { return (gameDrawMode != nullptr) ? gameDrawMode() : 1; }
};

class CModelDrawerHelper {
public:
	virtual ~CModelDrawerHelper() = default;

	virtual void PushRenderState() const = 0;
	virtual void PopRenderState() const = 0;
	/// The material is the Q3O texture store's entry of the texture type, or null.
	virtual void BindOpaqueTex(int textureType) const = 0;
	virtual void UnbindOpaqueTex() const;
	virtual void BindShadowTex(int textureType) const = 0;
	virtual void UnbindShadowTex() const;

	static const CModelDrawerHelper& Of(int modelType);

	static void PushModelRenderState(int modelType);
	/// The type's render state and then the model's textures.
	static void PushModelRenderState(const S3DModel* model);
	static void PushModelRenderState(const CSolidObject* obj);
	/// The render state only: textures stay bound.
	static void PopModelRenderState(int modelType);
	static void PopModelRenderState(const S3DModel* model);
	static void PopModelRenderState(const CSolidObject* obj);

	/// The shadow textures inside the shadow passes, else the opaque ones.
	static void BindModelTypeTexture(int modelType, int textureType);
	static void UnbindModelTypeTexture(int modelType);

	/// Unit 1 and unit 0 texturing, the shadow samplers when shadows are loaded, the view's
	/// environment reflection (unit 4) and specular (unit 5) cube maps; unit 0 stays active.
	static void EnableTexturesCommon(const SModelDrawerView& view);
	static void DisableTexturesCommon();

	/// Projection: push, times the camera's view; model-view: push, identity.
	static void PushTransform(const SModelDrawerCameraHooks& camera);
	static void PopTransform();
	static CMatrix44f CameraViewMatrix(const SModelDrawerCameraHooks& camera);
	static float3 CameraPosition(const SModelDrawerCameraHooks& camera);

	/// The team's colour (as the team highlight shows it) in 0..1, with the given alpha.
	static float4 GetTeamColor(int team, float alpha);

	/// Whether an object at objPos can show in the reflection seen from camPos (below the water).
	static bool ObjectVisibleReflection(const float3& objPos, const float3& camPos, float maxRadius);
};
