// Shared, read-only model records: S3DModel with its flattened piece tree,
// bounds and transform block, S3DModelPiece (the base of every format's piece
// type) and the 76-byte vertex SVertexData that the GPU buffers store as is.
// Models are owned by the model loader, pieces by their reader's pool; a model
// is filled by the one thread that loads it and only read afterwards.
#pragma once

#include "Sim/World/CollisionVolume.h"
#include "System/Matrix44f.h"
#include "System/Transform.h"
#include "System/float3.h"
#include "System/type2.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct S3DModel;

struct SVertexData {
	static constexpr std::uint8_t NoBone = 255;

	SVertexData() = default;
	SVertexData(const float3& p, const float3& n, const float3& st, const float3& tt, const float2& uv0,
	            const float2& uv1)
	    : pos(p), normal(n), sTangent(st), tTangent(tt), texCoords{uv0, uv1}
	{
	}

	/// Position as a point, normal and tangents as directions (not re-normalised).
	void TransformBy(const Transform& transform);

	float3 pos;
	float3 normal = {0.0f, 1.0f, 0.0f};
	float3 sTangent = {1.0f, 0.0f, 0.0f};
	float3 tTangent;
	float2 texCoords[2];
	std::array<std::uint8_t, 4> boneIDsLow = {NoBone, NoBone, NoBone, NoBone};
	std::array<std::uint8_t, 4> boneWeights = {255, 0, 0, 0};
	std::array<std::uint8_t, 4> boneIDsHigh = {NoBone, NoBone, NoBone, NoBone};
};

static_assert(sizeof(SVertexData) == 76, "the vertex buffer binds SVertexData with stride 76");
static_assert(offsetof(SVertexData, pos) == 0);
static_assert(offsetof(SVertexData, normal) == 12);
static_assert(offsetof(SVertexData, sTangent) == 24);
static_assert(offsetof(SVertexData, tTangent) == 36);
static_assert(offsetof(SVertexData, texCoords) == 48);
static_assert(offsetof(SVertexData, boneIDsLow) == 64);
static_assert(offsetof(SVertexData, boneWeights) == 68);
static_assert(offsetof(SVertexData, boneIDsHigh) == 72);

/// One debris group of a shatter variation: indices [indxStart, indxStart +
/// indxCount) of the piece's shatter indices, flying along dir.
struct ShatterGroup {
	float3 dir;
	std::uint32_t indxStart = 0;
	std::uint32_t indxCount = 0;
};

struct S3DModelPiece {
	static constexpr std::uint32_t NoIndex = 0xFFFFFFFFu;
	static constexpr int ShatterVariations = 2;
	static constexpr int ShatterGroupsPerVariation = 10;

	/// The projectile handler's debris spawn (model type, piece, world matrix,
	/// position, speed, (radius, piece chance), (texture type, team)); without
	/// it a shattered piece spawns nothing.
	using AddFlyingPieceFunc = void (*)(int, const S3DModelPiece*, const CMatrix44f&, const float3&, const float3&,
	                                    const float2&, const int2&);
	static AddFlyingPieceFunc addFlyingPiece;

	S3DModelPiece() = default;
	S3DModelPiece(const S3DModelPiece&) = delete;
	S3DModelPiece& operator=(const S3DModelPiece&) = delete;
	virtual ~S3DModelPiece() = default;

	/// Resets the piece for reuse; keeps bakedTransform, hasBakedMat and model.
	virtual void Clear();
	/// Vertex 0 with at least two vertices, else the origin.
	virtual float3 GetEmitPos() const;
	/// Vertex 1 minus vertex 0 (not normalised); the one vertex; or +z.
	virtual float3 GetEmitDir() const;
	/// Binds every vertex that names no bone to this piece (its index).
	virtual void PostProcessGeometry(std::uint32_t pieceIndex);

	/// At least one complete triangle.
	bool HasGeometry() const { return indices.size() >= 3; }
	/// Piece space: scaled and rotated (Euler yaw-pitch-roll) first, then the
	/// baked transform when there is one, then translated by t.
	Transform ComposeTransform(const float3& t, const float3& r, float s) const;
	/// Sets the rest pose of this piece and its subtree under parentTra.
	void SetPieceTransform(const Transform& parentTra);

	/// Builds both shatter variations; nothing for a piece without geometry.
	void CreateShatterPieces();
	/// The same from directions drawn beforehand: variation 0's groups, then
	/// variation 1's (ShatterDirections of them, as RollShatterDirections gives).
	void CreateShatterPieces(const float3* dirs);
	static constexpr int ShatterDirections = ShatterVariations * ShatterGroupsPerVariation;
	/// Draws count random group directions (unit vectors) from the calling
	/// thread's own generator, in the order the pieces' own draws would take them.
	static void RollShatterDirections(float3* dirs, std::size_t count);
	void CreateShatterPiecesVariation(int variation);
	/// Spawns this piece's debris through addFlyingPiece.
	void Shatter(float pieceChance, int modelType, int texType, int team, const float3& pos, const float3& speed,
	             const CMatrix44f& m) const;
	/// Empties the CPU copy of the shatter indices; the groups stay.
	void ReleaseShatterIndices();

	std::string name;
	std::vector<S3DModelPiece*> children;
	std::array<std::vector<ShatterGroup>, ShatterVariations> shatterGroups;
	S3DModelPiece* parent = nullptr;
	CollisionVolume colvol;

	Transform bposeTransform;
	Transform bakedTransform = Transform::Zero();
	bool hasBakedMat = false;

	float3 offset;
	float3 goffset;
	float scale = 1.0f;
	float3 mins = DefaultMins;
	float3 maxs = DefaultMaxs;

	std::uint32_t vertStart = NoIndex;
	std::uint32_t indxStart = NoIndex;
	std::uint32_t indxCount = NoIndex;
	/// Where the piece's shatter indices lie in the global index buffer (its
	/// groups' starts are relative to it); NoIndex until the buffers took them.
	std::uint32_t shatterIndxStart = NoIndex;

	std::vector<SVertexData> vertices;
	std::vector<std::uint32_t> indices;
	std::vector<std::uint32_t> shatterIndices;

	S3DModel* model = nullptr;

	static constexpr float3 DefaultMins = {10000.0f, 10000.0f, 10000.0f};
	static constexpr float3 DefaultMaxs = {-10000.0f, -10000.0f, -10000.0f};
};

enum ModelType { MODELTYPE_3DO = 0, MODELTYPE_Q3O = 1, MODELTYPE_ASS = 2, MODELTYPE_NONE = 3 };
enum ModelLoadStatus { NOTLOADED = 0, LOADING = 1, LOADED = 2 };

struct S3DModel {
	static constexpr std::size_t NoBlock = 0xFFFFFFFFu;
	static constexpr std::size_t NoPiece = static_cast<std::size_t>(-1);

	/// Takes an empty transform block.
	S3DModel();
	S3DModel(const S3DModel&) = delete;
	S3DModel& operator=(const S3DModel&) = delete;
	/// Takes over o's strings, pieces and values; exchanges piece lists and
	/// transform blocks, so o releases this model's former block.
	S3DModel& operator=(S3DModel&& o) noexcept;
	/// Releases the transform block; the pieces belong to their reader.
	~S3DModel();

	S3DModelPiece* FindPiece(const std::string& pieceName);
	const S3DModelPiece* FindPiece(const std::string& pieceName) const;
	/// Index in pieceObjects, or NoPiece.
	std::size_t FindPieceOffset(const std::string& pieceName) const;
	S3DModelPiece* GetRootPiece() const { return pieceObjects.empty() ? nullptr : pieceObjects[0]; }
	S3DModelPiece* GetPiece(std::size_t i) const { return pieceObjects[i]; }
	std::size_t GetPieceCount() const { return pieceObjects.size(); }

	/// Rebuilds pieceObjects in pre-order from root and takes a transform block
	/// sized from that list (numPieces is set to its length). Throws
	/// std::length_error for a negative numPieces.
	void FlattenPieceTree(S3DModelPiece* root);
	/// Rest-pose transforms of every piece, written into the transform block.
	void SetPieceMatrices();
	void UpdatePiecesMinMaxExtents();

	std::string name;
	std::array<std::string, 2> texs;
	std::vector<S3DModelPiece*> pieceObjects;

	int id = -1;
	int numPieces = 0;
	int textureType = -1;
	int indxStart = -1;
	int indxCount = 0;
	int modelType = MODELTYPE_NONE;

	float radius = 0.0f;
	float height = 0.0f;
	float3 mins = S3DModelPiece::DefaultMins;
	float3 maxs = S3DModelPiece::DefaultMaxs;
	float3 relMidPos;

	int loadStatus = NOTLOADED;
	bool uploaded = false;

	std::uint64_t transformsOffset = NoBlock;
	std::uint64_t transformsCount = 0;

private:
	void ReleaseTransformBlock();
};
