#include "Sim/Misc/CollisionHandler.h"

// Solid objects carry no model instance yet, so no piece can be hit.
bool CCollisionHandler::IntersectPieceTree(const CSolidObject* o, const CMatrix44f& m, const float3& p0,
                                           const float3& p1, CollisionQuery* q)
{
	return IntersectPiecesHelper(o, m, p0, p1, q);
}

bool CCollisionHandler::IntersectPiecesHelper(const CSolidObject* o, const CMatrix44f& m, const float3& p0,
                                              const float3& p1, CollisionQuery* q)
{
	(void)o, (void)m, (void)p0, (void)p1, (void)q;
	return false;
}
