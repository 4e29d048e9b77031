// Water mode 2: waves simulated on the GPU in a 5120 x 5120 world-unit window
// that follows the camera, stirred by ship and hover wakes and by explosion
// splashes, drawn as a level-of-detail mesh around the camera with flat water
// beyond. Made by IWater's factory; main thread with the GL context. Unsynced:
// units and explosions are only read, and the viewer comes from the view seam.
#pragma once

#include "Rendering/Env/IWater.h"
#include "Rendering/GL/FBO.h"
#include "System/float3.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class CVertexArray;

/// A unit as the wakes see it, for the viewer's ally team.
struct SWakeUnit {
	/// The move definition's speed-modifier class; -1 without a move definition.
	int speedModClass = -1;
	float3 pos;
	float3 frontDir;
	float3 rightDir;
	float3 speed;
	float radius = 0.0f;
	float mass = 0.0f;
	bool inWater = false;
	bool underWater = false;
	/// The unit's line-of-sight bits for the viewer's ally team.
	std::uint8_t losStatus = 0;
};


class CDynWater : public IWater {
public:
	struct Explosion {
		float3 pos;
		float strength = 0.0f;
		float radius = 0.0f;
	};
	/// The splash quad an explosion stamps into the waves.
	struct SSplash {
		float x = 0.0f;
		float y = 0.0f;
		float z = 0.0f;
		float r = 0.0f;
		float a = 0.0f;
		float k = 0.0f;
	};
	/// The parts of the window a wave pass draws: the main square over what the previous
	/// state covers, and at most one strip along x and one along z where new water enters.
	struct SUpdateSquares {
		std::array<float, 4> main = {0.0f, 0.0f, 1.0f, 1.0f};
		std::optional<std::array<float, 4>> stripX;
		std::optional<std::array<float, 4>> stripZ;
	};
	/// One quad of a wake: four corners, their texture corners and the strength values.
	struct SWakeQuad {
		bool boat = false;
		std::array<float3, 4> corners;
		float3 strength;
	};

	static constexpr int WindowSize = 5120;
	static constexpr int WindowTexels = 1024;
	static constexpr int HalfWindow = 2560;
	/// Splashes and wakes further than this from the window centre (on either axis) are not drawn.
	static constexpr float StampReach = 2510.0f;
	/// Explosions waiting for the next wave step; more would only grow while the step does not run.
	static constexpr std::size_t MaxQueuedExplosions = 4096;

	CDynWater();
	~CDynWater() override;

	void InitResources(bool loadShader) override;
	void FreeResources() override;
	void Draw(const SEnvDrawHooks& env) override;
	void Update() override;
	void UpdateWater(const SEnvDrawHooks& env) override;
	void AddExplosion(const float3& pos, float strength, float radius) override;
	int GetID() const override { return 2; }
	bool CanDrawReflectionPass() const override { return true; }
	bool CanDrawRefractionPass() const override { return true; }
	bool HearsExplosions() const override { return true; }

	/// The window centre for a camera: multiples of 80, at least 2560 from the low edges.
	static float3 WindowCentre(const float3& cam, int mapx, int mapy, float y = 0.0f);
	/// The splash of a queued explosion, or none when it is outside the window or too small.
	static std::optional<SSplash> SplashOf(const Explosion& e, const float3& windowCentre);
	/// The wake of a unit, or none (not a ship or hovercraft, out of the window, unseen, out of the water).
	static std::optional<SWakeQuad> WakeOf(const SWakeUnit& u, const float3& windowCentre, bool fullView);
	static SUpdateSquares UpdateSquares(float dx, float dz);
	/// The near surface as triangle strips around the camera; returns the window centre it was laid around.
	static float3 BuildSurface(CVertexArray& va, const float3& cam, int mapx, int mapy);
	/// The rows (or columns) of one level of cell size t around camera cell c: the first
	/// and the end (exclusive), in grid units, cut by the window.
	static std::pair<int, int> LevelSpan(int c, int t, int windowLo, int windowHi);
	/// The flat blocks around the window as quads.
	static void BuildOuterSurface(CVertexArray& va, const float3& drawCentre);
	/// The 64 texels of one row of the raw wave pattern.
	static std::array<float, 4> RawBumpTexel(int column);
	/// One texel of the radial splash (row i, column j).
	static std::array<float, 4> SplashTexel(int i, int j);

	const std::vector<Explosion>& GetExplosions() const { return explosions; }
	const float3& GetWindowCentre() const { return camPosBig; }
	std::uint32_t GetWaveTexture(int i) const { return (i == 1) ? waveTex1 : (i == 2) ? waveTex2 : waveTex3; }
	std::uint32_t GetHeightTexture() const { return waveHeightTex; }
	std::uint32_t GetReflectTexture() const { return reflectTexture; }
	std::uint32_t GetRefractTexture() const { return refractTexture; }
	std::uint32_t GetDetailNormalTexture() const { return detailNormalTex; }
	int GetRefractSize() const { return refractSize; }

private:
	bool IsDrawable() const;
	void CreateTextures(std::vector<float>& scratch);
	void LoadPrograms();
	void SetupFramebuffers();
	void DrawHeightTex();
	void DrawRefraction(const SEnvDrawHooks& env);
	void DrawReflection(const SEnvDrawHooks& env);
	void DrawWaterSurface();
	void DrawOuterSurface();
	void AddShipWakes();
	void AddExplosions();
	void DrawDetailNormalTex();
	void DrawWaves();
	void DrawUpdateSquare(float dx, float dz, const std::vector<int>& units);
	void DrawSingleUpdateSquare(float a, float b, float c, float d);
	/// Binds frameBuffer with the texture as colour attachment 0; a warning under the step's name when incomplete.
	void BindTarget(std::uint32_t tex, const char* format, const char* step);
	void BeginStamps(std::uint32_t shape, const char* format, const char* step);
	void EndStamps();

	std::uint32_t reflectTexture = 0;
	std::uint32_t refractTexture = 0;
	std::uint32_t rawBumpTexture = 0;
	std::uint32_t detailNormalTex = 0;
	std::uint32_t foamTex = 0;
	std::uint32_t waveHeightTex = 0;
	std::uint32_t waveTex1 = 0;
	std::uint32_t waveTex2 = 0;
	std::uint32_t waveTex3 = 0;
	std::uint32_t splashTex = 0;
	std::uint32_t zeroTex = 0;
	std::uint32_t fixedUpTex = 0;
	std::uint32_t boatShape = 0;
	std::uint32_t hoverShape = 0;
	int refractSize = 512;
	std::uint32_t frameBuffer = 0;
	FBO reflectFBO;
	FBO refractFBO;

	std::uint32_t waterFP = 0;
	std::uint32_t waterVP = 0;
	std::uint32_t waveFP = 0;
	std::uint32_t waveVP = 0;
	std::uint32_t waveFP2 = 0;
	std::uint32_t waveVP2 = 0;
	std::uint32_t waveNormalFP = 0;
	std::uint32_t waveNormalVP = 0;
	std::uint32_t waveCopyHeightFP = 0;
	std::uint32_t waveCopyHeightVP = 0;
	std::uint32_t dwDetailNormalFP = 0;
	std::uint32_t dwDetailNormalVP = 0;
	std::uint32_t dwAddSplashFP = 0;
	std::uint32_t dwAddSplashVP = 0;

	float3 camPosBig;
	float3 oldCamPosBig;
	float3 drawCamPosBig;
	int camPosX = 0;
	int camPosZ = 0;
	float3 reflectRight;
	float3 reflectUp;
	float3 reflectForward;
	float3 refractRight;
	float3 refractUp;
	float3 refractForward;
	bool firstDraw = true;
	std::vector<Explosion> explosions;
	std::vector<SWakeUnit> wakeUnits;
};
