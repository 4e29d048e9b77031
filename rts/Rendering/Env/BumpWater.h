// Water mode 4: one GLSL program shades the water plane with a tiled (optionally
// re-tiled every 60 frames) normal map, a mirrored-camera reflection, a copy of
// the screen behind the surface and of its depth, caustics, foam, shore waves
// from a map-sized coast map, shadows and the info texture; optionally the water
// reaches far beyond the map edge. Made by IWater's factory; main thread with the
// GL context. Unsynced: it reads heights and draws from guRNG only.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Rendering/Env/IWater.h"
#include "Rendering/GL/FBO.h"
#include "System/GlobalRNG.h"
#include "System/Misc/RectangleOverlapHandler.h"
#include "System/float3.h"
#include "System/float4.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTextureAtlas;
class CWaterRendering;
template <typename T> class TypedRenderBuffer;
struct VA_TYPE_0;
namespace Shader {
class IProgramObject;
}

class CBumpWater : public IWater, public CEventClient {
public:
	/// One changed area of the coast map, widened by the blur's margin.
	struct CoastAtlasRect {
		/// Widens `rect` (height-map squares) by 15 squares a side, clamped to the map.
		CoastAtlasRect(const SRectangle& rect, int mapx, int mapy);

		bool hasCoast = true;
		int sqX1 = 0;
		int sqY1 = 0;
		int sqX2 = 0;
		int sqY2 = 0;
		int sqWidth = 0;
		int sqHeight = 0;
		float mapU1 = 0.0f;
		float mapV1 = 0.0f;
		float mapU2 = 0.0f;
		float mapV2 = 0.0f;
		float atlasU1 = 0.0f;
		float atlasV1 = 0.0f;
		float atlasU2 = 0.0f;
		float atlasV2 = 0.0f;
	};

	/// The settings as read, before the driver's limits apply.
	struct SSettings {
		int texSizeReflection = 512;
		int reflection = 1;
		int refraction = 1;
		float anisotropy = 0.0f;
		bool useDepthTexture = true;
		int depthBits = 24;
		bool blurReflection = false;
		bool shoreWaves = true;
		bool endlessOcean = true;
		bool dynamicWaves = true;
		/// From the settings handler, clamped as the configuration layer clamps.
		static SSettings Read();
	};
	/// What the driver offers the set-up.
	struct SCapabilities {
		bool fbo = true;
		/// The constant blend colour of the dynamic waves (core since GL 1.4).
		bool blendColor = true;
		int depthBufferBits = 24;
		/// The current context's answers.
		static SCapabilities Query();
	};
	/// The modes and flags InitResources starts from, before any texture or framebuffer check.
	struct SOptions {
		int reflection = 0;
		int refraction = 0;
		int reflTexSize = 0;
		int depthBits = 0;
		float anisotropy = 0.0f;
		bool depthCopy = false;
		bool blurReflection = false;
		bool shoreWaves = false;
		bool endlessOcean = false;
		bool dynamicWaves = false;
	};
	static SOptions ResolveOptions(const SSettings& s, const SCapabilities& caps, const CWaterRendering& params,
	                               bool hasVisibleWater);

	/// What the definition block is built from.
	struct SDefineInput {
		SOptions options;
		int mapx = 0;
		int mapy = 0;
		int pwr2mapx = 0;
		int pwr2mapy = 0;
		int viewSizeX = 1;
		int viewSizeY = 1;
		int viewPosX = 0;
		int viewPosY = 0;
		int screenTexX = 1;
		int screenTexY = 1;
		float3 sunDir;
		float shadowDensity = 0.0f;
	};
	static std::string MakeDefinitions(const SDefineInput& in, const CWaterRendering& params);

	/// The event client's name, order and the coast map's margin and batch limit.
	static constexpr int EventOrder = 271923;
	static constexpr int CoastMargin = 15;
	static constexpr int CoastBatchArea = 512 * 512;
	static constexpr int MaxSurfaceVertices = 486;

	CBumpWater();
	~CBumpWater() override;

	void InitResources(bool loadShader) override;
	void FreeResources() override;
	void Draw(const SEnvDrawHooks& env) override;
	void Update() override;
	void UpdateWater(const SEnvDrawHooks& env) override;
	int GetID() const override { return 4; }
	bool CanDrawReflectionPass() const override { return true; }
	bool CanDrawRefractionPass() const override { return true; }

	bool WantsEvent(const std::string& eventName) override;
	void UnsyncedHeightMapUpdate(const SRectangle& rect) override;

	/// Takes queued rectangles (at most CoastBatchArea squares unless forceFull) into the update atlas.
	void UploadCoastline(bool forceFull);
	/// Copies the atlas into the coast map and blurs the areas that hold a coast.
	void UpdateCoastmap(bool initialize);
	/// Blends the re-tiled source normal map over the dynamic one (fully when initialize).
	void UpdateDynWaves(bool initialize);

	/// Surface geometry: the endless ocean's four rings as one strip, or a 9 x 9 grid of triangles.
	static void BuildSurface(bool endlessOcean, int mapx, int mapy, std::vector<float3>& out);
	/// The single-precision fast sine the rings are laid out with.
	static float FastSin(float x);
	/// (1 / W, 1 / H, rx / W, rz / H): world position to the map-wide repeat of the water textures.
	static float4 TexGenPlane(int mapx, int mapy);
	/// The smallest power of two not below v (v at most 1 gives 1).
	static int NextPowerOfTwo(int v);
	/// Classifies the corner heights of `r` into sqWidth * sqHeight RGBA texels; the count of heights above 0.
	static int FillCoastTile(const float* cornerHeights, int mapxp1, const CoastAtlasRect& r, std::uint8_t* rgba);
	/// Every entry gets a source tile other than its own index, drawn from rng.
	static void ReshuffleTiles(std::vector<std::uint8_t>& table, int numTiles, CGlobalUnsyncedRNG& rng);
	/// The blend weight of a dynamic-waves step at a frame; 1 for the first, full step.
	static float DynWavesWeight(int frameNum, bool initialize);
	static bool IsReshuffleFrame(int frameNum) { return ((frameNum + 1) % 60) == 0; }
	/// The caustic texture shown at a frame, the frame widened with its sign to 64 bits unsigned.
	static std::size_t CausticIndex(int frameNum, std::size_t count);
	/// The "frame" uniform.
	static float FrameUniform(int frameNum, float timeOffset);

	const SOptions& GetOptions() const { return opts; }
	const std::vector<std::uint8_t>& GetTileOffsets() const { return tileOffsets; }
	const std::vector<CoastAtlasRect>& GetCoastRects() const { return coastmapAtlasRects; }
	const CRectangleOverlapHandler& GetHeightmapUpdates() const { return heightmapUpdates; }
	const std::string& GetDefinitions() const { return definitions; }
	std::uint32_t GetCoastTexture() const { return coastTexture; }
	std::uint32_t GetNormalTexture() const { return normalTexture; }
	std::uint32_t GetSourceNormalTexture() const { return normalTexture2; }
	std::uint32_t GetReflectTexture() const { return reflectTexture; }
	std::uint32_t GetRefractTexture() const { return refractTexture; }
	std::uint32_t GetCoastUpdateTexture() const;
	std::size_t NumCausticTextures() const { return caustTextures.size(); }
	const TypedRenderBuffer<VA_TYPE_0>* GetSurfaceBuffer() const { return waterPlaneBuffer.get(); }
	Shader::IProgramObject* GetProgram() const { return waterShader; }

private:
	bool IsDrawable() const;
	void CreateCoastResources();
	void CreateScreenTextures();
	void CreateDynWaveTextures();
	void SetupFramebuffers();
	void CreateWaterProgram();
	void DrawReflection(const SEnvDrawHooks& env);
	void BindDrawTextures(std::size_t caustic);
	void DrawCoastQuads(bool toAtlas, bool onlyCoasts);
	/// A mipmapped texture of the file; throws content_error when it cannot be read.
	static std::uint32_t LoadTexture(const std::string& filename, float anisotropy, int* sizeX = nullptr,
	                                 int* sizeY = nullptr);

	SOptions opts;
	std::vector<std::uint8_t> tileOffsets;
	int normalTextureX = 0;
	int normalTextureY = 0;
	std::uint32_t screenTextureTarget = 0;
	int screenTextureX = 0;
	int screenTextureY = 0;

	FBO reflectFBO;
	FBO refractFBO;
	FBO coastFBO;
	FBO dynWavesFBO;
	std::unique_ptr<TypedRenderBuffer<VA_TYPE_0>> waterPlaneBuffer;

	std::uint32_t normalTexture = 0;
	std::uint32_t normalTexture2 = 0;
	std::uint32_t foamTexture = 0;
	std::uint32_t reflectTexture = 0;
	std::uint32_t refractTexture = 0;
	std::uint32_t depthTexture = 0;
	std::uint32_t coastTexture = 0;
	std::uint32_t waveRandTexture = 0;
	std::vector<std::uint32_t> caustTextures;

	Shader::IProgramObject* waterShader = nullptr;
	Shader::IProgramObject* blurShader = nullptr;
	std::string definitions;

	std::vector<CoastAtlasRect> coastmapAtlasRects;
	CRectangleOverlapHandler heightmapUpdates;
	/// Owns the update texture between an upload and the coast-map update that uses it.
	std::unique_ptr<CTextureAtlas> coastUpdateAtlas;
	int atlasX = 0;
	int atlasY = 0;
};
