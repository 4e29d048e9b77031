// Water mode 1: every frame a scrolling bump map summed from sine-wave layers and
// a mirror image of the world above the water, then a surface grid projected from
// the screen onto the water plane, shaded by the fragment program "ARB/water.fp".
// The refractive water derives from it. Made by IWater's factory; main thread with
// the GL context. Unsynced.
#pragma once

#include "Rendering/Env/IWater.h"
#include "Rendering/GL/FBO.h"
#include "System/float3.h"

#include <array>
#include <cstdint>
#include <vector>

class CAdvWater : public IWater {
public:
	/// One grid vertex: position, texture coordinates and colour bytes (24 bytes).
	struct SGridVertex {
		float3 pos;
		float s;
		float t;
		std::uint8_t rgba[4];
	};
	/// What the grid is built from: the camera, its corner rays and the frame.
	struct SGridInput {
		float3 camPos;
		/// Rays through the view's bottom-left, top-left and top-right corners.
		float3 bottomLeft;
		float3 topLeft;
		float3 topRight;
		int frame = 0;
		std::uint8_t rgb[3] = {0, 0, 0};
	};
	/// The triangle strips: consecutive vertices, strip i from starts[i] with counts[i] of them.
	struct SGrid {
		std::vector<SGridVertex> vertices;
		std::vector<int> starts;
		std::vector<int> counts;
		/// The refinement level of each strip's row start (0 to 4).
		std::vector<int> levels;
		/// The normalised y of each strip's row start, and the threshold it was accepted under.
		std::vector<float> startY;
		std::vector<float> thresholds;
		/// Room for the most the grid can make, so building never allocates.
		void Reserve();
	};
	static constexpr int MaxStrips = 100;
	static constexpr int MaxGridVertices = 4200;

	/// The framebuffers get their names; nothing else is made.
	CAdvWater();
	~CAdvWater() override;

	void InitResources(bool loadShader) override;
	void FreeResources() override;
	void UpdateWater(const SEnvDrawHooks& env) override;
	void Draw(const SEnvDrawHooks& env) override { Draw(env, true); }
	/// With useBlending false the surface is drawn with blending off, and blending is on again afterwards.
	void Draw(const SEnvDrawHooks& env, bool useBlending);
	int GetID() const override { return 1; }
	bool CanDrawReflectionPass() const override { return true; }

	/// The rows of the projected grid, refined towards the horizon.
	static void BuildGrid(const SGridInput& in, SGrid& out);
	/// Raw bump layer (0 to 2) as 64 x 64 RGBA8 texels, rows from 0.
	static void MakeBumpLayer(int layer, std::uint8_t* texels);
	/// Texture row offset of each of the five bump quads at a frame.
	static std::array<float, 5> BumpOffsets(int frame);

	std::uint32_t GetReflectTexture() const { return reflectTexture; }
	std::uint32_t GetBumpTexture() const { return bumpTexture; }
	std::uint32_t GetProgram() const { return waterFP; }

protected:
	FBO reflectFBO;
	FBO bumpFBO;
	std::uint32_t reflectTexture = 0;
	std::uint32_t bumpTexture = 0;
	std::array<std::uint32_t, 3> rawBumpTexture = {0, 0, 0};
	float3 waterSurfaceColor;
	std::uint32_t waterFP = 0;
	SGrid grid;
};
