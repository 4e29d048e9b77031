/*
 * Builds the shards of a shattered piece and works out where they are at any age. The constructor
 * fixes each shard's speed and spin; nothing is integrated afterwards. Update advances the age and
 * asks GetDragFactors for factors shared by all shards, which GetMatrixOf turns into one shard's
 * matrix.
 */
#include "Sim/Projectiles/FlyingPiece.h"

#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "System/GlobalRNG.h"
#include "streflop/streflop_math.h"

#include <functional>

namespace {
float Gravity()
{
	// Without map information there is no fall and shards only drift and slow down.
	return (mapInfo != nullptr) ? mapInfo->map.gravity : 0.0f;
}
} // namespace

FlyingPiece::FlyingPiece(const S3DModelPiece* p, const CMatrix44f& m, float3 position, float3 spd, float2 pieceParams,
                         int2 renderParams)
    : pos0(position), pos(position), speed(spd), pieceMatrix(m), team(renderParams.y), texType(renderParams.x),
      pieceRadius(pieceParams.x), drawRadius(pieceParams.x + 10.0f), piece(p)
{
	const std::vector<ShatterGroup>& groups = piece->shatterGroups[guRNG.NextInt(S3DModelPiece::ShatterVariations)];
	splitterParts.reserve(groups.size());
	for (const ShatterGroup& group : groups) {
		const float r = guRNG.NextFloat();
		// A skipped group leaves no shard; if all are skipped, the first Update reports the piece
		// finished.
		if (pieceParams.y < r)
			continue;
		const float3 d = (guRNG.NextVector(1.0f) * 0.3f + group.dir).SafeNormalize();
		SplitterData part;
		const float r1 = guRNG.NextFloat();
		// One to two units a frame outwards, on top of the piece's own speed.
		part.speed = d * (1.0f + r1) + speed;
		part.axis = guRNG.NextVector(1.0f).SafeNormalize();
		part.rotationSpeed = guRNG.NextFloat() * 0.1f;
		part.indexStart = group.indxStart;
		part.indexCount = group.indxCount;
		splitterParts.push_back(part);
	}
}

float3 FlyingPiece::GetDragFactors() const
{
	const float a = static_cast<float>(age) + CExpGenSpawnable::drawTimeOffset;
	// The first factor sums 0.995 to the powers 0 to a: age 0 gives 1, age 1 gives 1.995, and it
	// nears 200. The second does the same for gravity: 0 at age 0, 1 at age 1.
	const float c = math::pow(0.995f, a + 1.0f);
	const float x = (1.0f - c) * DragSum;
	const float y = x * a - ((c * 0.995f - c) * a - c + 0.995f) * DragSum * DragSum;
	return {x, y, a};
}

CMatrix44f FlyingPiece::GetMatrixOf(const SplitterData& part, float3 f) const
{
	// Starts from the untouched start matrix each time, so no error builds up over the frames.
	CMatrix44f m = pieceMatrix;
	m.SetPos(m.GetPos() + part.speed * f.x + float3(0.0f, Gravity() * f.y, 0.0f));
	m.Rotate(part.rotationSpeed * f.z, part.axis);
	return m;
}

bool FlyingPiece::Update()
{
	if (splitterParts.empty())
		return false;
	++age;
	const float3 f = GetDragFactors();
	pos = pos0 + speed * f.x + float3(0.0f, Gravity() * f.y, 0.0f);
	// Shards leave the piece at no more than 2 units a frame, so twice the distance factor bounds
	// their spread.
	drawRadius = pieceRadius + 2.0f * f.x + 10.0f;
	if ((age % 30) == 0)
		return true;
	// The shard's turn leaves its matrix's translation alone: the position alone is
	// the translation of GetMatrixOf, without the rotation's cost.
	const float3 fall(0.0f, Gravity() * f.y, 0.0f);
	for (const SplitterData& part : splitterParts) {
		const float3 p = pieceMatrix.GetPos() + part.speed * f.x + fall;
		// One shard not yet deeper than twice the piece's radius keeps the whole piece alive.
		if (p.y + 2.0f * pieceRadius >= CGround::GetApproximateHeight(p.x, p.z, false))
			return true;
	}
	return false;
}

bool FlyingPiece::operator<(const FlyingPiece& other) const
{
	if (texType != other.texType)
		return texType < other.texType;
	if (piece != other.piece)
		return std::less<const S3DModelPiece*>()(piece, other.piece);
	return team < other.team;
}
