/*
 * Builds collision shapes and measures how far a world point lies from their surface. The letter
 * constructor hands over to InitShape, which settles type and axes, corrects the scales, then
 * derives the half scales and last the bounding radius; each step reads what the one before it
 * wrote. Distance queries for a unit or feature pass through the owner overload, which builds the
 * matrix from world to shape space, and end in the overload that picks a formula by shape type.
 * Piece placement goes through a hook kept in one file-wide variable.
 */
#include "Sim/World/CollisionVolume.h"

#include "Sim/Features/Feature.h"
#include "Records/GlobalConstants.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Units/Unit.h"
#include "streflop/streflop_math.h"

#include <algorithm>

CR_BIND(CollisionVolume)
// The derived half scales, squares, reciprocals and bounding radius are rebuilt
// by PostLoad from the full scales instead of being stored.
CR_REG_METADATA(CollisionVolume,
                (CR_MEMBER(fullAxisScales), CR_IGNORED(halfAxisScales), CR_IGNORED(halfAxisScalesSqr),
                 CR_IGNORED(halfAxisScalesInv), CR_MEMBER(axisOffsets), CR_IGNORED(volumeBoundingRadius),
                 CR_IGNORED(volumeBoundingRadiusSq), CR_MEMBER(volumeType), CR_MEMBER(volumeAxes),
                 CR_MEMBER(ignoreHits), CR_MEMBER(useContHitTest), CR_MEMBER(defaultToFootPrint),
                 CR_MEMBER(defaultToPieceTree), CR_POSTLOAD(PostLoad)))

namespace {
// Constant-initialised: the model library installs its hook during static initialisation.
constinit SCollisionVolumeHooks collisionVolumeHooks{};

// Keeps an angle of the ellipsoid search between 0 and HALFPI, the octant in which the mirrored
// point lies. A NaN becomes 0.
float ClampAngle(float a)
{
	// NaN compares false both ways and would pass a min/max pair unchanged.
	if (!(a > 0.0f))
		return 0.0f;
	return std::min(a, math::HALFPI);
}

float MaxComponent(const float3& v)
{
	return std::max(v.x, std::max(v.y, v.z));
}
} // namespace

void InstallCollisionVolumeHooks(const SCollisionVolumeHooks& hooks)
{
	// A null member is replaced by the default from a fresh struct, so the stored pointer can be
	// called without a check.
	collisionVolumeHooks.applyPieceMatrix = (hooks.applyPieceMatrix != nullptr)
	                                            ? hooks.applyPieceMatrix
	                                            : SCollisionVolumeHooks{}.applyPieceMatrix;
}

const SCollisionVolumeHooks& CollisionVolumeHooks()
{
	return collisionVolumeHooks;
}

CollisionVolume::CollisionVolume(char shapeLetter, char axisLetter, const float3& scales, const float3& offsets)
{
	int vType = COLVOL_TYPE_SPHERE;
	int pAxis = COLVOL_AXIS_Z;

	switch (shapeLetter) {
	case 'E':
	case 'e':
		vType = COLVOL_TYPE_ELLIPSOID;
		break;
	case 'C':
	case 'c':
		vType = COLVOL_TYPE_CYLINDER;
		break;
	case 'B':
	case 'b':
		vType = COLVOL_TYPE_BOX;
		break;
	default:
		break;
	}

	if (vType == COLVOL_TYPE_CYLINDER) {
		switch (axisLetter) {
		case 'X':
		case 'x':
			pAxis = COLVOL_AXIS_X;
			break;
		case 'Y':
		case 'y':
			pAxis = COLVOL_AXIS_Y;
			break;
		default:
			break;
		}
	}

	InitShape(scales, offsets, vType, COLVOL_HITTEST_CONT, pAxis);
}

void CollisionVolume::InitShape(const float3& scales, const float3& offsets, int vType, int tType, int pAxis)
{
	axisOffsets = offsets;

	// no axis is shorter than one world unit
	float3 s = float3::max(scales, float3(1.0f, 1.0f, 1.0f));

	// An axis of -1 becomes 0 and 4 becomes 1; a type of 5 becomes 1, a cylinder.
	pAxis = std::max(pAxis, 0) % 3;
	volumeType = static_cast<std::int8_t>(std::max(vType, 0) & 3);
	volumeAxes[0] = static_cast<std::int8_t>(pAxis);
	// The secondary axes are the two remaining ones in ascending order: X leaves Y and Z, Y leaves
	// X and Z, Z leaves X and Y.
	volumeAxes[1] = static_cast<std::int8_t>((pAxis == COLVOL_AXIS_X) ? COLVOL_AXIS_Y : COLVOL_AXIS_X);
	volumeAxes[2] = static_cast<std::int8_t>((pAxis == COLVOL_AXIS_Z) ? COLVOL_AXIS_Y : COLVOL_AXIS_Z);

	// Needs volumeType and volumeAxes set already, and may itself change the type, so the bounding
	// radius can only be chosen after it.
	FixTypeAndScale(s);
	SetAxisScales(s);
	SetBoundingRadius();

	useContHitTest = (tType == COLVOL_HITTEST_CONT);
}

// Makes the scales fit the type by growing them, never shrinking. A cylinder along Z with scales
// 4, 10, 20 becomes 10, 10, 20, and a sphere takes its longest axis on all three. An ellipsoid of
// 100, 1, 50 has its shortest axis raised to 2, a fiftieth of the longest.
void CollisionVolume::FixTypeAndScale(float3& s)
{
	switch (volumeType) {
	case COLVOL_TYPE_CYLINDER: {
		// the cross-section becomes a circle
		const float r = std::max(s[volumeAxes[1]], s[volumeAxes[2]]);
		s[volumeAxes[1]] = r;
		s[volumeAxes[2]] = r;
	} break;
	case COLVOL_TYPE_SPHERE: {
		const float r = MaxComponent(s);
		s = float3(r, r, r);
	} break;
	case COLVOL_TYPE_ELLIPSOID: {
		// Three equal axes are a sphere, whose distance needs no iteration.
		if (s.x == s.y && s.y == s.z) {
			volumeType = COLVOL_TYPE_SPHERE;
			break;
		}
		// a nearly flat ellipsoid would make the distance iteration degenerate
		const float minLen = MaxComponent(s) * 0.02f;
		s = float3::max(s, float3(minLen, minLen, minLen));
	} break;
	default:
		break;
	}
}

void CollisionVolume::PostLoad()
{
	// The stored scales already went through FixTypeAndScale, so only the derived values are
	// rebuilt, half scales before the radius that reads them.
	SetAxisScales(fullAxisScales);
	SetBoundingRadius();
}

// Finds the radius of the sphere around the shape's centre that encloses it. A cylinder reaches
// farthest at its rim: half height 4 and radius 3 give 5. A box reaches farthest at a corner: half
// scales 2, 3, 6 give 7.
void CollisionVolume::SetBoundingRadius()
{
	switch (volumeType) {
	case COLVOL_TYPE_ELLIPSOID:
		volumeBoundingRadius = MaxComponent(halfAxisScales);
		break;
	case COLVOL_TYPE_CYLINDER: {
		const float h = halfAxisScales[volumeAxes[0]];
		const float r = std::max(halfAxisScales[volumeAxes[1]], halfAxisScales[volumeAxes[2]]);
		volumeBoundingRadius = math::sqrt(h * h + r * r);
	} break;
	case COLVOL_TYPE_BOX:
		volumeBoundingRadius = math::sqrt(halfAxisScalesSqr.x + halfAxisScalesSqr.y + halfAxisScalesSqr.z);
		break;
	default:
		volumeBoundingRadius = halfAxisScales.x;
		break;
	}
	volumeBoundingRadiusSq = volumeBoundingRadius * volumeBoundingRadius;
}

void CollisionVolume::SetAxisScales(const float3& scales)
{
	fullAxisScales = scales;
	halfAxisScales = fullAxisScales * 0.5f;
	halfAxisScalesSqr = halfAxisScales * halfAxisScales;
	// Scales must not be zero here. InitShape's floor of one unit keeps each reciprocal at 2 or
	// less.
	halfAxisScalesInv = float3(1.0f / halfAxisScales.x, 1.0f / halfAxisScales.y, 1.0f / halfAxisScales.z);
}

// Updates the derived values directly: a factor of 2 takes a half scale of 1 to 2, its square to 4
// and its reciprocal to 0.5. Factors must not be zero, since the reciprocals are divided by them.
void CollisionVolume::RescaleAxes(const float3& f)
{
	fullAxisScales *= f;
	halfAxisScales *= f;
	halfAxisScalesSqr *= (f * f);
	halfAxisScalesInv /= f;
}

float3 CollisionVolume::GetWorldSpacePos(const CSolidObject* o, const float3& extOffset) const
{
	const float3 off = axisOffsets + extOffset;
	float3 p = o->midPos;
	p += (o->rightdir * off.x);
	p += (o->updir * off.y);
	p += (o->frontdir * off.z);
	return p;
}

float CollisionVolume::GetPointSurfaceDistance(const CUnit* u, const LocalModelPiece* lmp, const float3& pos) const
{
	return GetPointSurfaceDistance(u, lmp, u->GetTransformMatrix(), pos);
}

float CollisionVolume::GetPointSurfaceDistance(const CFeature* f, const LocalModelPiece* lmp, const float3& pos) const
{
	return GetPointSurfaceDistance(f, lmp, f->GetTransformMatrix(), pos);
}

float CollisionVolume::GetPointSurfaceDistance(const CSolidObject* o, const LocalModelPiece* lmp,
                                               const CMatrix44f& ownerMat, const float3& pos) const
{
	CMatrix44f mat = ownerMat;

	// The object's own volume decides whether pieces count, not the volume being measured. The
	// offsets then start at the piece's origin, otherwise at the object's mid position.
	if (lmp != nullptr && o->collisionVolume.DefaultToPieceTree()) {
		collisionVolumeHooks.applyPieceMatrix(mat, lmp);
	} else {
		mat.Translate(o->relMidPos);
	}

	mat.Translate(axisOffsets);
	// Up to here the matrix leads from the shape to the world, so the inversion has to follow the
	// last translation.
	mat.InvertAffineInPlace();
	return GetPointSurfaceDistance(mat, pos);
}

float CollisionVolume::GetPointSurfaceDistance(const CMatrix44f& volMat, const float3& pos) const
{
	const float3 pv = volMat * pos;

	switch (volumeType) {
	case COLVOL_TYPE_SPHERE:
		return std::max(0.0f, pv.Length() - volumeBoundingRadius);
	case COLVOL_TYPE_BOX: {
		// Only the excess beyond each face counts. With half scales of 2, the point (5, 6, 1)
		// exceeds them by 3, 4 and 0, which gives a distance of 5.
		const float3 e = float3::max(float3::fabs(pv) - halfAxisScales, float3(0.0f, 0.0f, 0.0f));
		return e.Length();
	}
	case COLVOL_TYPE_CYLINDER:
		switch (volumeAxes[0]) {
		case COLVOL_AXIS_X:
			return GetCylinderDistance(pv, COLVOL_AXIS_X, COLVOL_AXIS_Y, COLVOL_AXIS_Z);
		case COLVOL_AXIS_Y:
			return GetCylinderDistance(pv, COLVOL_AXIS_Y, COLVOL_AXIS_X, COLVOL_AXIS_Z);
		default:
			return GetCylinderDistance(pv, COLVOL_AXIS_Z, COLVOL_AXIS_X, COLVOL_AXIS_Y);
		}
	case COLVOL_TYPE_ELLIPSOID:
		return GetEllipsoidDistance(pv);
	default:
		return 0.0f;
	}
}

// Splits the space outside into side wall, cap and rim. With radius 3 and half height 5, a point 6
// from the axis and 9 along it is 3 beyond the wall and 4 beyond the cap, so 5 from the rim.
float CollisionVolume::GetCylinderDistance(const float3& pv, int pAxis, int sAxisA, int sAxisB) const
{
	const float pSq = pv[sAxisA] * pv[sAxisA] + pv[sAxisB] * pv[sAxisB];
	const float rSq = (halfAxisScalesSqr[sAxisA] + halfAxisScalesSqr[sAxisB]) * 0.5f;
	const float h = halfAxisScales[pAxis];
	const float pp = pv[pAxis];
	const float radial = std::max(0.0f, math::sqrt(pSq) - math::sqrt(rSq));

	// beside the side wall
	if (pp >= -h && pp <= h)
		return radial;

	const float capDist = math::fabs(pp) - h;

	// above or below a cap, within its radius
	if (pSq <= rSq)
		return std::max(0.0f, capDist);

	// beyond a cap's rim
	return math::sqrt(radial * radial + capDist * capDist);
}

float CollisionVolume::GetEllipsoidDistance(const float3& pv) const
{
	// The ellipsoid is symmetric about its three planes, so mirroring the point into the positive
	// octant leaves the distance unchanged.
	const float x = math::fabs(pv.x);
	const float y = math::fabs(pv.y);
	const float z = math::fabs(pv.z);
	const float a = halfAxisScales.x;
	const float b = halfAxisScales.y;
	const float c = halfAxisScales.z;
	const float a2 = halfAxisScalesSqr.x;
	const float b2 = halfAxisScalesSqr.y;
	const float c2 = halfAxisScalesSqr.z;

	const float x2 = x * x, y2 = y * y, z2 = z * z;
	if ((x2 / a2 + y2 / b2 + z2 / c2) <= 1.0f)
		return 0.0f;

	// Newton's method on the two angles of the nearest surface point, started
	// from the point's own direction; the first octant suffices by symmetry.
	float theta = math::atan2(a * y, x * b);
	float phi = math::atan2(z, c * math::sqrt(x2 / a2 + y2 / b2));

	float d = 0.0f;
	float dPrev = 0.0f;

	for (int i = 0; i < 10; i++) {
		const float st = math::sin(theta), ct = math::cos(theta);
		const float sp = math::sin(phi), cp = math::cos(phi);

		const float3 s(a * ct * cp, b * st * cp, c * sp);
		d = (s - float3(x, y, z)).Length();

		// Stops once the distance changes by less than a thousandth of itself. The first pass
		// compares with 0 and so always goes on to try a step.
		if ((0.001f * d) > math::fabs(d - dPrev))
			break;

		dPrev = d;

		const float dd = a2 - b2;
		const float o = a2 * ct * ct + b2 * st * st - c2;
		const float p = x * a * ct + y * b * st;
		const float v = x * a * st - y * b * ct;

		// Up to common factors these are the slopes of the squared distance along the two angles;
		// both are zero at the nearest surface point.
		const float gTheta = dd * ct * st * cp - v;
		const float gPhi = o * sp * cp - p * sp + z * c * cp;

		const float jTT = (1.0f - 2.0f * st * st) * dd * cp - p;
		const float jTP = -dd * ct * st * sp;
		const float jPT = 2.0f * jTP * cp + v * sp;
		const float jPP = (1.0f - 2.0f * sp * sp) * o - p * cp - z * c;

		const float det = jTT * jPP - jTP * jPT;

		// a singular Jacobian gives no step; keep the best estimate so far
		if (det == 0.0f)
			break;

		const float w = 1.0f / det;
		// Solves the two-by-two system for both steps by Cramer's rule. Both new angles come from
		// the old pair, so neither is assigned until both are known.
		const float nTheta = theta + (gPhi * jTP - gTheta * jPP) * w;
		const float nPhi = phi + (gTheta * jPT - gPhi * jTT) * w;

		theta = ClampAngle(nTheta);
		phi = ClampAngle(nPhi);
	}

	// Belongs to the last surface point that was measured; a step taken in the tenth pass is not
	// evaluated.
	return d;
}
