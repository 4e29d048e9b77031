// Whether a point or a segment hits a solid object: discrete point tests and
// continuous segment tests against each collision-volume shape, against the
// volumes of an object's model pieces and by an object's footprint on the
// ground blocking map. All static; only the two test counters are state.
// Synced; main thread (the counters are not synchronised).
#pragma once

#include "System/Matrix44f.h"
#include "System/float3.h"

class CSolidObject;
class CollisionVolume;
struct LocalModelPiece;

/// The result of one hit test; the caller owns it.
struct CollisionQuery {
	void Reset() { *this = CollisionQuery(); }

	/// 0 no entry, 1 entry at entryPos, 2 the segment starts inside.
	int entryCode = 0;
	/// 0 no exit, 1 exit at exitPos, 2 the segment starts inside.
	int exitCode = 0;
	float entryT = 0.0f;
	float exitT = 0.0f;
	/// World space when the code is 1; zero when it is 2.
	float3 entryPos;
	float3 exitPos;
	/// The piece hit in piece-tree tests, else null.
	const LocalModelPiece* hitPiece = nullptr;
};

class CCollisionHandler {
public:
	/// Segment p0 -> p1 against object o with volume v; m is o's world transform.
	static bool DetectHit(const CSolidObject* o, const CollisionVolume* v, const CMatrix44f& m, float3 p0, float3 p1,
	                      CollisionQuery* q, bool forceTrace);
	static bool DetectHit(const CSolidObject* o, const CMatrix44f& m, float3 p0, float3 p1, CollisionQuery* q,
	                      bool forceTrace);
	/// DetectHit with m the translation by t (a shield's placement), with the same bits but
	/// without building the matrix: shots test every shield they pass each frame.
	static bool DetectHitTranslated(const CSolidObject* o, const CollisionVolume* v, const float3& t, float3 p0,
	                                float3 p1, CollisionQuery* q, bool forceTrace);
	/// Whether DetectHit takes its continuous tests of placed volumes with the processor's wide
	/// instructions (AVX2): the very operations, and so the very bits, in fewer instructions.
	[[nodiscard]] static bool HasWideTests();
	/// DetectHit's continuous test of volume v of o placed by m, taken with the plain
	/// instructions or, only where HasWideTests(), with the wide ones; q may be null.
	static bool PlacedSegmentTest(const CSolidObject* o, const CollisionVolume* v, const CMatrix44f& m,
	                              const float3& p0, const float3& p1, CollisionQuery* q, bool wide);
	/// A picking ray against volume v (normally the selection volume), always continuous.
	static bool MouseHit(const CSolidObject* o, const CMatrix44f& m, const float3& p0, const float3& p1,
	                     const CollisionVolume* v, CollisionQuery* q);

	/// One point against an object.
	static bool Collision(const CSolidObject* o, const CollisionVolume* v, const CMatrix44f& m, float3 p,
	                      CollisionQuery* q);
	/// One point against a volume placed by a volume-to-world matrix.
	static bool Collision(const CollisionVolume* v, const CMatrix44f& m, const float3& p);
	/// Whether o blocks the map square under p on the ground blocking map.
	static bool CollisionFootPrint(const CSolidObject* o, const float3& p);

	/// A segment against a volume placed by a volume-to-world matrix
	/// (rotation and translation only).
	static bool Intersect(const CollisionVolume* v, const CMatrix44f& m, const float3& p0, const float3& p1,
	                      CollisionQuery* q);
	/// Segment tests in the volume's own frame; q must not be null.
	static bool IntersectEllipsoid(const CollisionVolume* v, const float3& p0, const float3& p1, CollisionQuery* q);
	static bool IntersectCylinder(const CollisionVolume* v, const float3& p0, const float3& p1, CollisionQuery* q);
	static bool IntersectBox(const CollisionVolume* v, const float3& p0, const float3& p1, CollisionQuery* q);

	/// The segment against the volumes of o's visible model pieces, once it
	/// hits the model's bounding volume; q gets the nearest hit and its piece.
	static bool IntersectPieceTree(const CSolidObject* o, const CMatrix44f& m, const float3& p0, const float3& p1,
	                               CollisionQuery* q);
	/// Without the bounding-volume check. Without q: true at the first hit.
	static bool IntersectPiecesHelper(const CSolidObject* o, const CMatrix44f& m, const float3& p0, const float3& p1,
	                                  CollisionQuery* q);

	/// Logs the test counts.
	static void PrintStats();

	static int numDiscTests;
	static int numContTests;

private:
	/// The inverse of a matrix that may carry scale (piece matrices).
	static CMatrix44f InvertAffineFull(const CMatrix44f& m);
	/// Intersect with the world-to-volume matrix already formed.
	static bool IntersectInv(const CollisionVolume* v, const CMatrix44f& m, const CMatrix44f& inv, const float3& p0,
	                         const float3& p1, CollisionQuery* q);
};
