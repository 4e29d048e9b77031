// The grass drawer: turns the synced grass map (Map/GrassMap.h) into turfs of
// 3D blades near the camera and camera-facing billboards farther away, sorted
// by distance each time the player camera moves, with far billboards cached per
// block of 4 x 4 cells. One instance, `grassDrawer`, made and deleted by the
// world drawer. Main thread (billboard vertices are also written by pool
// workers inside the drawing passes); unsynced.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Map/ReadMap.h"
#include "System/GL/VertexArrayTypes.h"
#include "Rendering/Map/ViewGround.h"
#include "System/GlobalRNG.h"
#include "System/float3.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Shader {
class IProgramObject;
}

/// The generator of turf placement: PCG32 on the reference's default stream, so
/// a cell's turfs depend only on its index.
using CGrassRNG = CGlobalRNG<PCG32, true, false>;

class CGrassBlockDrawer;

class CGrassDrawer : public CEventClient {
public:
	/// A visible cell near the camera.
	struct InviewNearGrass {
		int cellX = 0;
		int cellZ = 0;
		float distance = 0.0f;
	};

	/// One block's far billboards, 4 vertices a turf.
	struct GrassStruct {
		std::vector<VA_TYPE_TN> vertices;
		int blockX = 0;
		int blockZ = 0;
		/// Draw frame at which the block was last seen as a far block.
		uint32_t lastVisibleFrame = 0;
		/// Draw frame of the first build of its billboards; 0: not built or invalidated.
		uint32_t billboardFrame = 0;
		/// Squared camera distance of the block centre at the last build; -1 forces one.
		float billboardDistSq = 0.0f;
	};

	enum GrassShaderProgram {
		GRASS_PROGRAM_NEAR = 0,
		GRASS_PROGRAM_DIST = 1,
		GRASS_PROGRAM_SHADOW_GEN = 2,
		GRASS_PROGRAM_LAST = 3,
	};

	static constexpr const char* GrassDrawerClass = "[GrassDrawer]";
	static constexpr int GrassDrawerOrder = 199992;

	/// Height-map squares along one side of a grass cell, and cells along a block's side.
	static constexpr int GrassSquareSize = 4;
	static constexpr int BlockCells = 4;
	static constexpr int BlockSquares = GrassSquareSize * BlockCells;
	static constexpr float CellWorldSize = 32.0f;
	/// Collection leaves a block's billboards alone while it was seen this recently.
	static constexpr uint32_t KeepUnseenFrames = 50;

	CGrassDrawer();
	~CGrassDrawer() override;
	CGrassDrawer(const CGrassDrawer&) = delete;
	CGrassDrawer& operator=(const CGrassDrawer&) = delete;

	void Update() override;
	void UnsyncedHeightMapUpdate(const SRectangle& rect) override;
	/// A cell of the synced grass map changed: its block is drawn anew.
	void GrassChanged(const float3& pos) override { ResetPos(pos); }

	// The grass map at a world position (y ignored), kept in the synced grass store.
	void AddGrass(const float3& pos, uint8_t type);
	void RemoveGrass(const float3& pos);
	uint8_t GetGrass(const float3& pos) const;

	/// Has the block's far billboards built anew and the visible sets recomputed.
	void ResetPos(int blockX, int blockZ);
	void ResetPos(const float3& pos);
	/// Derives the distances and counts of the level, rebuilds the turf and the
	/// billboard texture and invalidates every block.
	void ChangeDetail(int detail);
	/// The distances and counts of a detail level alone, without GL work.
	void SetDetailValues(int detail);
	void ConfigNotify(const std::string& key, const std::string& value);

	/// One frame of grass, from the opaque pass.
	void Draw();
	/// Grass casts no shadows.
	void DrawShadow() {}

	/// The cell's 4 * turfsPerCell billboard vertices; any thread.
	void DrawBillboard(int cellX, int cellZ, float distance, VA_TYPE_TN* out) const;
	void DrawNear(const std::vector<InviewNearGrass>& cells);
	void DrawNearBillboards(const std::vector<InviewNearGrass>& cells);
	void DrawFarBillboards(const std::vector<GrassStruct*>& blocks);
	/// The vertex halves of the two billboard passes: the near cells' vertices
	/// (when emptied since the last walk) and the far blocks' when dirty.
	void FillNearBillboards(const std::vector<InviewNearGrass>& cells);
	void UpdateFarBlocks(const std::vector<GrassStruct*>& blocks);
	/// Brings one far block's billboards up to date for the camera at camPos.
	void UpdateFarBlock(GrassStruct& g, const float3& camPos) const;

	/// The blades of one turf as triangle strips (turf frame), drawn from `grng` reseeded with 15.
	void MakeTurfBlades(std::vector<VA_TYPE_TN>& outVerts, std::vector<uint32_t>& outStripEnds) const;
	/// One generated 16 x 64 blade image at data, rows 1024 bytes apart; one draw from `grng`.
	void CreateGrassBladeTex(uint8_t* data) const;
	void CreateGrassDispList(unsigned listId);
	void CreateFarTex();
	void LoadGrassShaders();
	void EnableShader(GrassShaderProgram program);

	bool IsGrassDisabled() const { return grassDisabled; }
	/// Billboards are skipped altogether with shadows on the work-around drivers.
	static bool BillboardsAreDrawn();

	/// Index of a cell in the grass map.
	static int CellIndex(int cellX, int cellZ);
	/// A turf of the cell: x, z in world units and a rotation in degrees; three draws.
	static float3 GetTurfParams(CGrassRNG& rng, int cellX, int cellZ);
	/// Camera distance of the low corner of grass cell (gx, gz) on the ground.
	static float GetGrassBlockCamDist(int gx, int gz, bool squared);
	/// The same from a camera position the caller read once for a whole pass.
	static float GetGrassBlockCamDist(int gx, int gz, bool squared, const float3& camPos);
	/// The active camera's position, or the origin before there are cameras.
	static float3 ActiveCameraPos();
	/// The cell's transition end: blades end and billboards are fully faded in.
	float TransitionEnd(float u) const { return (u * 0.5f + 1.0f) * 128.0f + bladeDistance; }

	/// Back to the program-start state, for tests and a second game.
	static void ResetStatics();

	/// Shared by every drawer: turf placement and the visible sets. Main thread only.
	static inline CGrassRNG grng;
	static CGrassBlockDrawer blockDrawer;

	// What the drawing passes and the grid walk read.
	int blockCountX = 0;
	int blockCountZ = 0;

	unsigned bladeListId = 0;
	unsigned bladeTexture = 0;
	unsigned billboardTexture = 0;

	std::vector<VA_TYPE_TN> nearBillboardVertices;
	std::vector<GrassStruct> blocks;

	std::array<Shader::IProgramObject*, GRASS_PROGRAM_LAST> programs = {};
	Shader::IProgramObject* activeProgram = nullptr;

	float drawDistance = 0.0f;
	float bladeDistance = 0.0f;
	int bladeBlockRadius = 0;
	int turfsPerCell = 0;
	int bladesPerTurf = 0;

	float3 lastCameraPos;
	float3 lastCameraDir;
	uint32_t visibilityFrame = 0;

	bool grassDisabled = false;
	bool billboardsDirty = false;
	bool visibilityDirty = false;

private:
	/// The map's blade image, or 16 generated ones.
	unsigned CreateBladeTexture() const;
	void SetupGlStateNear();
	void ResetGlStateNear();
	void SetupGlStateFar();
	void ResetGlStateFar();
	void CollectUnusedBlocks();

	/// Events and the settings observer were registered (construction ran through).
	bool registered = false;
};

/// Receives the visible blocks of the grid walk and sorts them into blade
/// cells, near billboard cells and far blocks.
class CGrassBlockDrawer : public ViewGround::IQuadDrawer {
public:
	using InviewNearGrass = CGrassDrawer::InviewNearGrass;
	using GrassStruct = CGrassDrawer::GrassStruct;

	void ResetState() override;
	void DrawQuad(int blockX, int blockZ) override;
	void DrawDetailQuad(int blockX, int blockZ);

	std::vector<InviewNearGrass> bladeCells;
	std::vector<InviewNearGrass> billboardCells;
	std::vector<GrassStruct*> farBlocks;
	int cameraBlockX = 0;
	int cameraBlockZ = 0;
	/// The active camera's position during the walk.
	float3 cameraPos;
	CGrassDrawer* owner = nullptr;
};

inline CGrassDrawer* grassDrawer = nullptr;

/// Far to near by the squared camera distance of the block centres.
bool GrassSort(const CGrassDrawer::GrassStruct* a, const CGrassDrawer::GrassStruct* b);
bool GrassSortNear(const CGrassDrawer::InviewNearGrass& a, const CGrassDrawer::InviewNearGrass& b);
