/*
 * Turns a reader's tree of pieces into a flat list with rest poses and copies those poses into the
 * model's block of the shared transform storage. FlattenPieceTree must run before
 * SetPieceMatrices, because it fixes both the piece order and the block size: element j of the
 * block belongs to pieceObjects[j]. The model owns its block and gives it back on destruction,
 * while pieces are only pointed to and never deleted here.
 */
#include "Sim/Models/3DModel.h"

#include "Sim/Models/ModelsLock.h"
#include "Sim/Models/ModelsMemStorage.h"

#include <stdexcept>
#include <utility>

S3DModelPiece::AddFlyingPieceFunc S3DModelPiece::addFlyingPiece = nullptr;

// Child pieces are only unlinked, not destroyed. The bounds return to their inverted defaults, so
// that UpdatePiecesMinMaxExtents can grow them again from nothing.
void S3DModelPiece::Clear()
{
	name.clear();
	children.clear();
	for (std::vector<ShatterGroup>& groups : shatterGroups)
		groups.clear();
	parent = nullptr;
	colvol = CollisionVolume();
	bposeTransform = Transform();
	offset = ZeroVector;
	goffset = ZeroVector;
	scale = 1.0f;
	mins = DefaultMins;
	maxs = DefaultMaxs;
	vertStart = NoIndex;
	indxStart = NoIndex;
	indxCount = NoIndex;
	shatterIndxStart = NoIndex;
	vertices.clear();
	indices.clear();
	shatterIndices.clear();
}

float3 S3DModelPiece::GetEmitPos() const
{
	if (vertices.size() < 2)
		return ZeroVector;
	return vertices[0].pos;
}

float3 S3DModelPiece::GetEmitDir() const
{
	switch (vertices.size()) {
	case 0:
		return {0.0f, 0.0f, 1.0f};
	// A lone vertex is read as a direction from the origin, which matches GetEmitPos returning the
	// origin in that case.
	case 1:
		return vertices[0].pos;
	default:
		return vertices[1].pos - vertices[0].pos;
	}
}

void S3DModelPiece::PostProcessGeometry(std::uint32_t pieceIndex)
{
	if (!HasGeometry() || vertices.empty())
		return;
	constexpr std::array<std::uint8_t, 4> noBones = {SVertexData::NoBone, SVertexData::NoBone, SVertexData::NoBone,
	                                                 SVertexData::NoBone};
	for (SVertexData& v : vertices) {
		if (v.boneIDsLow != noBones || v.boneIDsHigh != noBones)
			continue;
		// The 16-bit index is split over two bytes: piece 300 gives low 44 and high 1. Only slot 0
		// is bound, the one that carries the full default weight of 255.
		v.boneIDsLow[0] = static_cast<std::uint8_t>(pieceIndex & 0xFFu);
		v.boneIDsHigh[0] = static_cast<std::uint8_t>((pieceIndex >> 8) & 0xFFu);
	}
}

Transform S3DModelPiece::ComposeTransform(const float3& t, const float3& r, float s) const
{
	Transform tra(CQuaternion(), t, 1.0f);
	if (hasBakedMat)
		tra = tra * bakedTransform;
	return tra * Transform(CQuaternion::FromEulerYPR(r), ZeroVector, s);
}

void S3DModelPiece::SetPieceTransform(const Transform& parentTra)
{
	// The rest pose has no rotation of its own. It must be set before the children are visited,
	// since each child builds on its parent's finished pose.
	bposeTransform = parentTra * ComposeTransform(offset, ZeroVector, scale);
	for (S3DModelPiece* child : children)
		child->SetPieceTransform(bposeTransform);
}

void S3DModelPiece::Shatter(float pieceChance, int modelType, int texType, int team, const float3& pos,
                            const float3& speed, const CMatrix44f& m) const
{
	if (addFlyingPiece == nullptr)
		return;
	// Length of the largest absolute extent per axis, a bound around the piece's origin: mins (-1,
	// -2, 0) and maxs (3, 1, 4) give (3, 2, 4), so about 5.39.
	const float radius = float3::max(float3::fabs(maxs), float3::fabs(mins)).Length();
	addFlyingPiece(modelType, this, m, pos, speed, float2(radius, pieceChance), int2(texType, team));
}

void S3DModelPiece::ReleaseShatterIndices()
{
	shatterIndices.clear();
}

S3DModel::S3DModel() : transformsOffset(transformsMemStorage.Allocate(0)) {}

S3DModel::~S3DModel()
{
	ReleaseTransformBlock();
}

void S3DModel::ReleaseTransformBlock()
{
	// NoBlock marks a block already given back, so a repeated call does not free it twice.
	if (transformsOffset == NoBlock)
		return;
	transformsMemStorage.Free(transformsOffset, transformsCount, Transform::Zero());
	transformsOffset = NoBlock;
	transformsCount = 0;
}

S3DModel& S3DModel::operator=(S3DModel&& o) noexcept
{
	if (this == &o)
		return *this;
	name = std::move(o.name);
	// A moved-from string has an unspecified value; clearing makes it surely empty.
	o.name.clear();
	for (std::size_t i = 0; i < texs.size(); ++i) {
		texs[i] = std::move(o.texs[i]);
		o.texs[i].clear();
	}
	std::swap(pieceObjects, o.pieceObjects);
	// Offset and count must travel together, as Free needs both. After the swap each block still
	// has exactly one owner.
	std::swap(transformsOffset, o.transformsOffset);
	std::swap(transformsCount, o.transformsCount);

	id = o.id;
	numPieces = o.numPieces;
	textureType = o.textureType;
	indxStart = o.indxStart;
	indxCount = o.indxCount;
	modelType = o.modelType;
	radius = o.radius;
	height = o.height;
	mins = o.mins;
	maxs = o.maxs;
	relMidPos = o.relMidPos;
	loadStatus = o.loadStatus;
	uploaded = o.uploaded;

	// The pieces point back to their model, whose address has changed with the move.
	for (S3DModelPiece* piece : pieceObjects)
		piece->model = this;
	return *this;
}

S3DModelPiece* S3DModel::FindPiece(const std::string& pieceName)
{
	const std::size_t i = FindPieceOffset(pieceName);
	return (i == NoPiece) ? nullptr : pieceObjects[i];
}

const S3DModelPiece* S3DModel::FindPiece(const std::string& pieceName) const
{
	const std::size_t i = FindPieceOffset(pieceName);
	return (i == NoPiece) ? nullptr : pieceObjects[i];
}

std::size_t S3DModel::FindPieceOffset(const std::string& pieceName) const
{
	// Linear search with an exact, case-sensitive match; among pieces of the same name the first
	// in pre-order wins.
	for (std::size_t i = 0; i < pieceObjects.size(); ++i) {
		if (pieceObjects[i]->name == pieceName)
			return i;
	}
	return NoPiece;
}

void S3DModel::FlattenPieceTree(S3DModelPiece* root)
{
	// A negative count would become a huge size in the reserve below. Otherwise the count serves
	// only as a capacity hint.
	if (numPieces < 0)
		throw std::length_error("model \"" + name + "\": negative piece count " + std::to_string(numPieces));
	pieceObjects.clear();
	pieceObjects.reserve(static_cast<std::size_t>(numPieces));

	// pre-order with an explicit stack: children pushed last to first, so the
	// first child is visited next
	std::vector<S3DModelPiece*> stack;
	if (root != nullptr)
		stack.push_back(root);
	while (!stack.empty()) {
		S3DModelPiece* piece = stack.back();
		stack.pop_back();
		pieceObjects.push_back(piece);
		// For a root with children A and B, where A has a child C, the list becomes root, A, C, B.
		for (auto it = piece->children.rbegin(); it != piece->children.rend(); ++it)
			stack.push_back(*it);
	}

	// The block is sized from the list actually walked: a reader that
	// miscounted its pieces must not make SetPieceMatrices write past its block
	// into another owner's elements.
	numPieces = static_cast<int>(pieceObjects.size());
	// Taken before the old block is released, so if Allocate throws, the model still holds a block
	// that its destructor can free. A null root leads here with an empty list and a block of size
	// 0.
	const std::size_t newOffset = transformsMemStorage.Allocate(pieceObjects.size());
	ReleaseTransformBlock();
	transformsOffset = newOffset;
	transformsCount = pieceObjects.size();
}

void S3DModel::SetPieceMatrices()
{
	if (pieceObjects.empty())
		return;
	// Pre-order puts the root first, and the recursion from it reaches the whole tree. The poses
	// are computed before the lock is taken, which then covers only the copying.
	pieceObjects[0]->SetPieceTransform(Transform());
	// one hold for the model's block: models preloading on other threads wait
	// for the lock once a model rather than once a piece
	const auto lock = CModelsLock::GetScopedLock();
	// The second bound keeps writes inside the block should pieceObjects have grown since it was
	// allocated.
	for (std::size_t j = 0; j < pieceObjects.size() && j < transformsCount; ++j)
		transformsMemStorage.Set(transformsOffset + j, pieceObjects[j]->bposeTransform);
}

void S3DModel::UpdatePiecesMinMaxExtents()
{
	// Bounds are only widened, never reset. From the defaults, a first vertex at x = 3 sets both
	// ends to 3; a piece without vertices keeps the bounds it had.
	for (S3DModelPiece* piece : pieceObjects) {
		for (const SVertexData& v : piece->vertices) {
			piece->mins = float3::min(piece->mins, v.pos);
			piece->maxs = float3::max(piece->maxs, v.pos);
		}
	}
}
