// The two engine-wide uniform blocks every shader may read: 26 view and
// projection matrices at binding point 0 and the per-frame parameters (time,
// view geometry, map, fog, sun, wind, mouse, team and palette colours) at
// binding point 1. UniformConstants owns their stream buffers, fills them once a
// drawn frame from the frame-inputs record the game's view hands it, binds them
// and generates each block's GLSL text from its registered members, so that the
// CPU structure and the GLSL text cannot disagree. One instance; main thread.
// Unsynced: it reads the simulation and writes nothing of it.
#pragma once

#include "Rendering/GL/StreamBuffer.h"
#include "System/Matrix44f.h"
#include "System/creg/Creg.h"
#include "System/float3.h"
#include "System/float4.h"
#include "System/type2.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct UniformMatricesBuffer {
	CR_DECLARE_STRUCT(UniformMatricesBuffer)

	CMatrix44f screenView;
	CMatrix44f screenProj;
	CMatrix44f screenViewProj;

	CMatrix44f cameraView;
	CMatrix44f cameraProj;
	CMatrix44f cameraViewProj;
	CMatrix44f cameraBillboardView;

	CMatrix44f cameraViewInv;
	CMatrix44f cameraProjInv;
	CMatrix44f cameraViewProjInv;

	CMatrix44f shadowView;
	CMatrix44f shadowProj;
	CMatrix44f shadowViewProj;

	CMatrix44f reflectionView;
	CMatrix44f reflectionProj;
	CMatrix44f reflectionViewProj;

	CMatrix44f orthoProj01;

	CMatrix44f mmDrawView;
	CMatrix44f mmDrawProj;
	CMatrix44f mmDrawViewProj;

	CMatrix44f mmDrawIMMView;
	CMatrix44f mmDrawIMMProj;
	CMatrix44f mmDrawIMMViewProj;

	CMatrix44f mmDrawDimView;
	CMatrix44f mmDrawDimProj;
	CMatrix44f mmDrawDimViewProj;
};

/// The std140 layout of the GLSL block: a float3 and a 32-bit integer share one 16-byte slot.
struct UniformParamsBuffer {
	CR_DECLARE_STRUCT(UniformParamsBuffer)

	float3 rndVec3;
	std::uint32_t renderCaps;

	float4 timeInfo;
	float4 viewGeometry;
	float4 mapSize;
	float4 mapHeight;

	float4 fogColor;
	float4 fogParams;

	float4 sunDir;

	float4 sunAmbientModel;
	float4 sunAmbientMap;
	float4 sunDiffuseModel;
	float4 sunDiffuseMap;
	float4 sunSpecularModel;
	float4 sunSpecularMap;

	float4 shadowDensity;

	float4 windInfo;

	float2 mouseScreenPos;
	std::uint32_t mouseStatus;
	std::uint32_t mouseUnused;
	float4 mouseWorldPos;

	std::array<float4, 2048> teamColor;
};

static_assert(sizeof(UniformMatricesBuffer) == 1664, "26 mat4");
static_assert(sizeof(UniformParamsBuffer) == 33056, "the std140 size of the parameter block");

/// What the blocks are filled from in one frame. Whatever has not been handed in
/// (no camera, no shadows, no sky, no minimap, no mouse) keeps its default: identity
/// matrices and the values of a world without a sky.
struct SUniformFrameInputs {
	/// The matrices of one camera slot.
	struct SCamera {
		CMatrix44f view;
		CMatrix44f proj;
		CMatrix44f viewProj;
		CMatrix44f billboard;
		CMatrix44f viewInv;
		CMatrix44f projInv;
		CMatrix44f viewProjInv;
		float farPlane = 65536.0f;
	};
	SCamera playerCamera;
	/// The player camera mirrored at the water plane (camera slot 1).
	SCamera reflectionCamera;
	CMatrix44f shadowView;
	CMatrix44f shadowProj;
	/// The minimap's three drawing modes: world space, immediate mode, pixel dimensions.
	std::array<CMatrix44f, 3> minimapView;
	std::array<CMatrix44f, 3> minimapProj;

	int frameNum = -1;
	/// Fraction of the current simulation frame, for interpolation.
	float timeOffset = 0.0f;
	/// (map x, map y, power-of-two x, power-of-two y) in world units.
	float4 mapSize;
	/// (current min, current max, initial min, initial max) height.
	float4 mapHeight;

	bool haveSky = false;
	float4 skyFogColor;
	/// Fractions of the player camera's far plane.
	float skyFogStart = 0.1f;
	float skyFogEnd = 1.0f;
	float4 skyLightDir;

	float4 sunAmbientModel;
	float4 sunAmbientMap;
	float4 sunDiffuseModel;
	float4 sunDiffuseMap;
	float4 sunSpecularModel;
	float4 sunSpecularMap;
	float4 shadowDensity;
	float4 windInfo;

	/// The cursor in window pixels, y from the top.
	int2 mouseCursor;
	/// Bits: left, middle, right pressed; offscreen; middle-click scrolling; mouse-look.
	std::uint32_t mouseStatus = 0;
	/// The world point under the cursor (MouseWorldPos).
	float4 mouseWorldPos;

	struct STeamColor {
		bool isDead = false;
		std::uint8_t rgba[4] = {255, 255, 255, 255};
	};
	/// In team-number order.
	std::vector<STeamColor> teams;
};

class UniformConstants {
public:
	static UniformConstants& GetInstance();

	/// Uniform buffers, the 420 shading-language binding syntax and a block limit that
	/// holds the parameter block; decided once.
	static bool Supported();

	void Init();
	void Kill();
	void UpdateMatrices();
	void UpdateParams();
	/// Binding points 0 (matrices) and 1 (parameters).
	void Bind();
	bool IsInitialized() const { return initialized; }

	/// The inputs of the next fills; the view hands them in before each update.
	void SetFrameInputs(const SUniformFrameInputs& inputs) { frameInputs = inputs; }
	const SUniformFrameInputs& GetFrameInputs() const { return frameInputs; }

	static void UpdateMatricesImpl(UniformMatricesBuffer* buffer, const SUniformFrameInputs& inputs);
	static void UpdateParamsImpl(UniformParamsBuffer* buffer, const SUniformFrameInputs& inputs);

	/// The GLSL declaration of block T at a binding point, from T's registered members.
	template <typename T> static std::string SetGLSLDefinition(int binding);
	/// Index 0 (matrices) or 1 (parameters); empty until Init.
	const std::string& GetGLSLDefinition(int idx) const { return glslDefinitions[idx & 1]; }

	/// The world point a GUI ray found: an object's draw position, else the ray's end
	/// (w 0 when nothing was hit or the hit lies beyond 1.4 far planes less 300).
	static float4 MouseWorldPos(const float3& rayStart, const float3& rayDir, float distance, float farPlane,
	                            const float3* hitObjectDrawPos);

private:
	std::unique_ptr<IStreamBuffer<UniformMatricesBuffer>> matricesBuffer;
	std::unique_ptr<IStreamBuffer<UniformParamsBuffer>> paramsBuffer;
	std::array<std::string, 2> glslDefinitions;
	SUniformFrameInputs frameInputs;
	bool initialized = false;
};
