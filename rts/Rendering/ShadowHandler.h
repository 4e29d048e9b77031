// The shadow map of the world: one square depth texture and one colour texture
// on one framebuffer, the orthographic projection along the sun and the
// settings that switch shadows and their passes on and off; once per drawn
// frame it renders every kind of caster into the map. One instance,
// `shadowHandler`, built by the world drawer's second load step and killed
// with the world's drawers. The cameras sit above drawing and the casters'
// drawers come and go on their own: both are reached through the
// SShadowHandlerHooks the world drawer hands Init, which do nothing until then.
// Main thread with the GL context current. Unsynced.
#pragma once

#include "Rendering/GL/FBO.h"
#include "System/Matrix44f.h"
#include "System/float3.h"
#include "System/float4.h"

#include <array>
#include <cstdint>
#include <vector>

class CBaseGroundDrawer;
namespace Shader {
class IProgramObject;
} // namespace Shader

/// What the shadow camera (camera slot 2) is loaded with: first the drawing state,
/// then the culling state; the frustum follows from the culling state and the scales.
struct SShadowCameraState {
	CMatrix44f drawProjection;
	CMatrix44f drawView;
	CMatrix44f cullProjection;
	CMatrix44f cullView;
	float aspect = 1.0f;
	/// Half width, half height, near and far.
	float4 frustumScales;
	/// The viewport's width and height in texels.
	int viewportSize = 1;
};

struct SShadowHandlerHooks {
	/// The player camera's forward, right and up vectors and its 8 frustum corners; false without one.
	bool (*playerCamera)(float3 (&dirs)[3], float3 (&corners)[8]) = [](float3 (&)[3], float3 (&)[8]) { return false; };
	/// Loads the state into the shadow camera, its viewport and the GL matrix stacks.
	void (*loadShadowCamera)(const SShadowCameraState& state) = [](const SShadowCameraState&) {};
	/// Makes the shadow camera the active one; the slot that was active.
	int (*activateShadowCamera)() = [] { return 0; };
	/// Makes the slot active again and updates it with every flag.
	void (*restoreCamera)(int slot) = [](int) {};
	/// The shadow camera's 8 frustum corners; false without one.
	bool (*shadowCameraCorners)(float3 (&corners)[8]) = [](float3 (&)[8]) { return false; };

	// The casters' shadow passes.
	void (*drawGrassShadow)() = [] {};
	void (*drawProjectilesOpaque)() = [] {};
	void (*drawProjectilesTransparent)() = [] {};
	/// The current unit drawer's shadow pass, then the current feature drawer's.
	void (*drawModelShadows)() = [] {};
	/// Towards the sun; the map is drawn only while w > 0. The map's sun until a sky exists.
	float4 (*skyLightDir)() = nullptr;
};

class CShadowHandler {
public:
	enum ShadowGenProgram {
		SHADOWGEN_PROGRAM_MODEL = 0,
		SHADOWGEN_PROGRAM_MODEL_GL4 = 1,
		SHADOWGEN_PROGRAM_MAP = 2,
		SHADOWGEN_PROGRAM_PROJ_OPAQ = 3,
		SHADOWGEN_PROGRAM_COUNT = 4,
	};
	enum ShadowMatrixType {
		MATRIX_CULL = 0,
		MATRIX_DRAW = 1,
	};
	enum ShadowProjectionMode {
		SHADOWPROJ_MAP = 0,
		SHADOWPROJ_FRUSTUM = 1,
		SHADOWPROJ_MIXED = 2,
	};
	enum ShadowGenPass : std::uint32_t {
		SHADOWPASS_TERRAIN = 2,
		SHADOWPASS_MODELS = 4,
		SHADOWPASS_PROJECTILES = 8,
		SHADOWPASS_GRASS = 16,
	};

	/// The passes a `Shadows` value enables.
	static std::uint32_t PassMaskOf(int shadowsSetting);

	/// Keeps the cameras and the casters' passes it is handed until the next Init.
	void Init(const SShadowHandlerHooks& handed);
	void Kill();
	/// Writes new settings ("shadows size projection colour", each optional; null: the
	/// next `Shadows` value) and initialises again when any of them changed.
	void Reload(const char* argv);
	/// This frame's shadow matrices and shadow camera.
	void Update();

	/// Draws the casters into the shadow map, the terrain (null for none) among them.
	void CreateShadows(CBaseGroundDrawer* terrain);
	void DrawFrustumDebug() const;
	/// "smDepth_<frame>.png" and "smColor_<frame>.png".
	void SaveShadowMapTextures() const;

	void SetupShadowTexSampler(unsigned int texUnit, bool enable = false) const;
	void SetupShadowTexSamplerRaw() const;
	void ResetShadowTexSampler(unsigned int texUnit, bool disable = false) const;
	void ResetShadowTexSamplerRaw() const;
	void EnableColorOutput(bool enable) const;

	/// The drawing matrices of the shadow camera, which drawers and Lua receive.
	const CMatrix44f& GetShadowViewMatrix(unsigned int type = MATRIX_DRAW) const { return viewMats[type]; }
	const CMatrix44f& GetShadowProjectionMatrix(unsigned int type = MATRIX_DRAW) const { return projectionMats[type]; }
	Shader::IProgramObject* GetShadowGenProg(ShadowGenProgram p) const { return genPrograms[p]; }
	const float4& GetShadowProjScales() const { return projScales; }
	const float3& GetShadowProjCenter(unsigned int i = 2) const { return projCenters[i]; }
	const FBO& GetShadowMapFBO() const { return shadowMapFbo; }
	/// What SetShadowCamera loads into the shadow camera.
	SShadowCameraState ShadowCameraState() const;

	int shadowsSetting = 0;
	int textureSize = 0;
	std::uint32_t passMask = 0;
	int projectionMode = 0;
	int colorMode = 0;
	bool shadowsReady = false;
	bool drawingShadows = false;
	bool frustumDebugOn = false;

	std::array<Shader::IProgramObject*, SHADOWGEN_PROGRAM_COUNT> genPrograms = {};
	/// What Init was handed; a test puts in its doubles and puts back what it found.
	SShadowHandlerHooks peers;

	unsigned int depthTexture = 0;
	unsigned int colorTexture = 0;

	static inline bool shadowsSupported = false;
	static inline bool firstInit = true;
	static constexpr float4 shadowTexProjCenter = {0.5f, 0.5f, 3.4028235e38f, 1.0f};

	/// The light direction this frame: the handed hook's, else the map's sun.
	float4 SkyLightDir() const;

	// The projection, public for the tests of its geometry.
	void SetShadowMatrix(const float3 (&playerDirs)[3], const float3 (&playerCorners)[8]);
	float4 GetShadowProjectionScales(const float3 (&playerCorners)[8], const CMatrix44f& basis);
	float GetOrthoProjectedMapRadius(const float3& sunDir, float3& center);
	float GetOrthoProjectedFrustumRadius(const float3 (&playerCorners)[8], const CMatrix44f& basis, float3& center);
	float3 CalcShadowProjectionPos(const float3 (&playerCorners)[8], float3 (&corners)[8]);
	void LoadProjectionMatrix();

private:
	bool InitFBOAndTextures();
	void FreeFBOAndTextures();
	void LoadShadowGenShaders();
	void DrawShadowPasses(CBaseGroundDrawer* terrain);

	std::array<float3, 3> projCenters;
	/// The map extent's cache: the sun direction it was computed for, its diameter and centre.
	float3 lastSunDir;
	float curMapDiameter = 0.0f;
	float3 mapCenter;
	bool mapExtentValid = false;
	float4 projScales;
	std::array<CMatrix44f, 2> projectionMats;
	std::array<CMatrix44f, 2> viewMats;
	FBO shadowMapFbo{true};
	/// Reused by every frame's clipping.
	std::vector<float4> clipPlanes;
};

extern CShadowHandler shadowHandler;
