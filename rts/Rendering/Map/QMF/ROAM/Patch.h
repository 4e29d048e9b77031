// ROAM patches: one 128 by 128 square piece of the map as two binary triangle
// trees split where the terrain is rough and near the camera, with the roughness
// (variance) per node, the index and skirt lists of the current split and their
// GPU buffers; and the node pools all patches of one kind of pass take their
// nodes from. Owned by the ROAM mesh drawer. Main (GL) thread, except that
// GenerateIndices and GenerateBorderVertices of different patches may run in
// parallel; the pools are process-wide (FreePools releases them).
#pragma once

#include "Rendering/Map/BaseGroundDrawer.h"
#include "Rendering/GL/VBO.h"
#include "System/GL/VertexArrayTypes.h"
#include "System/Rectangle.h"
#include "System/float3.h"
#include "System/type2.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CQMFGroundDrawer;
class Patch;
struct STerrainView;

struct TriTreeNode {
	/// Stands for "no node" in every link, so that no link is ever null.
	static TriTreeNode dummyNode;

	bool IsDummy() const { return this == &dummyNode; }
	bool IsLeaf() const { return LeftChild == &dummyNode; }
	bool IsBranch() const { return !IsLeaf(); }
	void Unlink() { LeftChild = RightChild = BaseNeighbor = LeftNeighbor = RightNeighbor = &dummyNode; }

	TriTreeNode* LeftChild = &dummyNode;
	TriTreeNode* RightChild = &dummyNode;
	TriTreeNode* BaseNeighbor = &dummyNode;
	TriTreeNode* LeftNeighbor = &dummyNode;
	TriTreeNode* RightNeighbor = &dummyNode;
	Patch* parentPatch = nullptr;
};

class CTriNodePool {
public:
	static constexpr size_t DefaultMaxPoolSize = 0x1000000;

	/// (Re)sizes pool `shadowPass` to newPoolSize rounded up to even and empties it; 0 does nothing.
	static void InitPools(bool shadowPass, size_t newPoolSize);
	/// Empties a pool before a new tessellation; grows it when the last one ran out.
	static void ResetAll(bool shadowPass);
	static CTriNodePool* GetPool(bool shadowPass) { return &pools[shadowPass]; }
	/// Releases both pools and restores the process-start sizes.
	static void FreePools();

	void Resize(size_t poolSize);
	/// Two fresh nodes; false (both the dummy node) with a warning when the pool is used up.
	bool Allocate(TriTreeNode*& left, TriTreeNode*& right);
	bool OutOfNodes() const { return nextTriNodeIdx >= pool.size(); }
	size_t GetPoolSize() const { return pool.size(); }
	size_t GetNextTriNodeIdx() const { return nextTriNodeIdx; }

	static inline size_t MAX_POOL_SIZE = DefaultMaxPoolSize;
	static inline size_t CUR_POOL_SIZE = 0;

private:
	static std::array<CTriNodePool, 2> pools;

	std::vector<TriTreeNode> pool;
	size_t nextTriNodeIdx = 0;
};

class Patch {
public:
	static constexpr int PATCH_SIZE = 128;
	static constexpr int VERTS_PER_SIDE = PATCH_SIZE + 1;
	static constexpr int VARIANCE_DEPTH = 12;
	static constexpr int VARIANCE_NODES = 1 << VARIANCE_DEPTH;

	Patch();
	~Patch();
	Patch(const Patch&) = delete;
	Patch& operator=(const Patch&) = delete;

	/// Places the patch at squares (x0, y0) and builds its vertices.
	void Init(CQMFGroundDrawer* drawer, int x0, int y0);
	/// Back to the two root triangles.
	void Reset();
	void UpdateHeightMap(const SRectangle& rect = SRectangle(0, 0, PATCH_SIZE, PATCH_SIZE));
	void ComputeVariance();
	/// Refines the trees for a camera position; false when the pool ran out.
	bool Tessellate(const float3& camPos, int viewRadius, bool shadowPass);
	bool Split(TriTreeNode* tri);
	void GenerateIndices();
	void GenerateBorderVertices();
	void Upload();
	void UploadVertices();
	void Draw() const;
	void DrawBorder() const;
	void SetSquareTexture(const DrawPass::e& drawPass) const;

	/// Stamps every patch the camera sees with the current draw frame.
	static void UpdateVisibility(const STerrainView& cam, std::vector<std::unique_ptr<Patch>>& patches,
	                             int numPatchesX);
	bool IsVisible(const STerrainView& cam) const;

	float GetHeight(int2 pos) const;
	int2 GetOffset() const { return patchOffset; }
	const float3& GetCenter() const { return patchCenter; }
	float GetTessCamDistance() const { return tessCamDistance; }
	float GetVariance(int tree, int node) const { return varianceTrees[tree][node]; }
	bool IsDirty() const { return isDirty; }
	bool IsChanged() const { return isChanged; }
	void SetChanged() { isChanged = true; }
	const std::vector<float3>& GetVertices() const { return vertices; }
	const std::vector<uint32_t>& GetIndices() const { return indices; }
	const std::vector<VA_TYPE_C>& GetBorderVertices() const { return borderVertices; }

	TriTreeNode* GetBaseLeft() { return &baseLeft; }
	TriTreeNode* GetBaseRight() { return &baseRight; }

	int lastDrawFrames[4] = {0, 0, 0, 0};

private:
	float RecursComputeVariance(int2 left, int2 right, int2 apex, float3 hs, int tree, int node);
	void RecursTessellate(TriTreeNode* tri, int2 left, int2 right, int2 apex, int tree, int node);
	void RecursRender(const TriTreeNode* tri, int2 left, int2 right, int2 apex);
	void RecursGenBorderVertices(const TriTreeNode* tri, int2 left, int2 right, int2 apex, int edge);
	void UploadIndices();
	void UploadBorderVertices();
	void InitMainVAO() const;
	void InitBorderVAO() const;
	float BlockMeanHeight() const;

	float tessCamDistance;
	CQMFGroundDrawer* groundDrawer = nullptr;
	CTriNodePool* curTriPool = nullptr;
	float3 patchCenter;
	bool regenBorderVertices = false;
	bool isDirty = true;
	bool isChanged = false;
	float varianceMaxLimit;
	float camDistLODFactor = 1.0f;
	int2 patchOffset = {-1, -1};

	TriTreeNode baseLeft;
	TriTreeNode baseRight;
	float varianceTrees[2][VARIANCE_NODES] = {};

	std::vector<float3> vertices;
	std::vector<uint32_t> indices;
	std::vector<VA_TYPE_C> borderVertices;

	VBO vertVBO{GL_ARRAY_BUFFER};
	VBO indxVBO{GL_ELEMENT_ARRAY_BUFFER};
	VBO borderVBO{GL_ARRAY_BUFFER};
	VAO mainVAO;
	VAO borderVAO;
};
