#include "Sim/World/CollisionHandler.h"

#include "Sim/Models/LocalModel.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/World/CollisionVolume.h"

#include <limits>

bool CCollisionHandler::IntersectPieceTree(const CSolidObject* o, const CMatrix44f& m, const float3& p0,
                                           const float3& p1, CollisionQuery* q)
{
	const CollisionVolume& bv = o->localModel.boundingVolume;
	CMatrix44f bm = m;
	bm.Translate(bv.GetOffsets());
	if (!Intersect(&bv, bm, p0, p1, nullptr))
		return false;
	return IntersectPiecesHelper(o, m, p0, p1, q);
}

bool CCollisionHandler::IntersectPiecesHelper(const CSolidObject* o, const CMatrix44f& m, const float3& p0,
                                              const float3& p1, CollisionQuery* q)
{
	float best = std::numeric_limits<float>::max();
	CollisionQuery scratch;
	for (const LocalModelPiece& lmp : o->localModel.pieces) {
		const CollisionVolume* cv = lmp.colvol;
		if (!lmp.scriptSetVisible || cv == nullptr || cv->IgnoreHits())
			continue;
		CMatrix44f pm = m * lmp.GetModelSpaceMatrix();
		pm.Translate(cv->GetOffsets());
		scratch.Reset();
		// Piece matrices may carry scale: their inverse is the full affine one.
		if (!IntersectInv(cv, pm, InvertAffineFull(pm), p0, p1, &scratch))
			continue;
		// A segment that starts inside a piece is at distance 0 from it (the
		// inside hit carries no point to measure from).
		float dist = 0.0f;
		if (scratch.entryCode == 1)
			dist = (scratch.entryPos - p0).SqLength();
		else if (scratch.exitCode == 1)
			dist = (scratch.exitPos - p0).SqLength();
		if (dist >= best)
			continue;
		if (q == nullptr)
			return true;
		*q = scratch;
		q->hitPiece = &lmp;
		best = dist;
	}
	return q != nullptr && q->hitPiece != nullptr;
}
