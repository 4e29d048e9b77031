// The simple shape (ellipsoid, cylinder, box or sphere) that stands for a solid
// object or a model piece in hit tests, with the derived values that let the
// per-frame tests reject without divisions or roots. A value owned by its
// object, piece or model; synced, and used on whichever thread uses its owner.
#pragma once

#include "System/Matrix44f.h"
#include "System/creg/Creg.h"
#include "System/float3.h"

#include <cstdint>

class CSolidObject;
class CUnit;
class CFeature;
struct LocalModelPiece;

/// What the volumes ask of the model library, which they cannot link: the model
/// library installs it while the program starts (LocalModel.cpp, linked whole);
/// without it a piece counts as sitting at its model's origin.
struct SCollisionVolumeHooks {
	/// Multiplies the owner's matrix by the piece's model-space matrix.
	void (*applyPieceMatrix)(CMatrix44f& mat, const LocalModelPiece* piece) = [](CMatrix44f&,
	                                                                                const LocalModelPiece*) {};
};
/// Null members take the defaults.
void InstallCollisionVolumeHooks(const SCollisionVolumeHooks& hooks);
/// The installed hooks.
const SCollisionVolumeHooks& CollisionVolumeHooks();

class CollisionVolume {
	CR_DECLARE_STRUCT(CollisionVolume)

public:
	enum {
		COLVOL_TYPE_ELLIPSOID = 0,
		COLVOL_TYPE_CYLINDER = 1,
		COLVOL_TYPE_BOX = 2,
		COLVOL_TYPE_SPHERE = 3,
	};
	enum {
		COLVOL_AXIS_X = 0,
		COLVOL_AXIS_Y = 1,
		COLVOL_AXIS_Z = 2,
	};
	enum {
		COLVOL_HITTEST_DISC = 0,
		COLVOL_HITTEST_CONT = 1,
	};

	/// A sphere of diameter 2 at the owner's centre, tested continuously.
	CollisionVolume() = default;
	/// From a shape letter (e/E ellipsoid, b/B box, c/C cylinder, anything else a
	/// sphere) and, for cylinders, an axis letter (x/X, y/Y, anything else z), as
	/// model files and definitions name them. Continuous hit test.
	CollisionVolume(char shapeLetter, char axisLetter, const float3& scales, const float3& offsets);
	CollisionVolume(const CollisionVolume&) = default;
	CollisionVolume& operator=(const CollisionVolume&) = default;

	/// (Re)defines the shape: scales below 1 are raised to 1, negative type and
	/// axis values count as 0, the axis wraps modulo 3 and the type keeps two bits.
	/// tType COLVOL_HITTEST_CONT selects the continuous test, anything else the discrete one.
	void InitShape(const float3& scales, const float3& offsets, int vType, int tType, int pAxis);
	/// Recomputes the half scales, their squares and reciprocals and the bounding
	/// radius from `fullAxisScales` (after loading a saved game).
	void PostLoad();

	void SetBoundingRadius();
	/// Sets the full scales and the derived half values; the bounding radius is the caller's.
	void SetAxisScales(const float3& scales);
	/// Scales every axis by the factors; the bounding radius is the caller's.
	void RescaleAxes(const float3& factors);
	void SetOffsets(const float3& offsets) { axisOffsets = offsets; }
	void SetIgnoreHits(bool b) { ignoreHits = b; }
	void SetUseContHitTest(bool b) { useContHitTest = b; }
	void SetDefaultToFootPrint(bool b) { defaultToFootPrint = b; }
	void SetDefaultToPieceTree(bool b) { defaultToPieceTree = b; }

	int GetVolumeType() const { return volumeType; }
	int GetPrimaryAxis() const { return volumeAxes[0]; }
	int GetSecondaryAxis(int n) const { return volumeAxes[(n & 1) + 1]; }
	float GetBoundingRadius() const { return volumeBoundingRadius; }
	float GetBoundingRadiusSq() const { return volumeBoundingRadiusSq; }
	const float3& GetScales() const { return fullAxisScales; }
	const float3& GetHScales() const { return halfAxisScales; }
	const float3& GetHSqScales() const { return halfAxisScalesSqr; }
	const float3& GetHIScales() const { return halfAxisScalesInv; }
	const float3& GetOffsets() const { return axisOffsets; }
	bool IgnoreHits() const { return ignoreHits; }
	bool UseContHitTest() const { return useContHitTest; }
	bool DefaultToFootPrint() const { return defaultToFootPrint; }
	bool DefaultToPieceTree() const { return defaultToPieceTree; }

	/// World position of the shape's centre (plus a further offset in the owner's frame).
	float3 GetWorldSpacePos(const CSolidObject* owner, const float3& extOffset = float3()) const;

	/// Distance from a world point to the surface, 0 inside; `volMat` maps world
	/// space into the shape's own frame.
	float GetPointSurfaceDistance(const CMatrix44f& volMat, const float3& pos) const;
	/// The same for the volume of `owner` (piece null) or of one of its pieces,
	/// with the owner's world transform.
	float GetPointSurfaceDistance(const CSolidObject* owner, const LocalModelPiece* lmp, const CMatrix44f& ownerMat,
	                              const float3& pos) const;
	/// With the unit's synced transform.
	float GetPointSurfaceDistance(const CUnit* owner, const LocalModelPiece* lmp, const float3& pos) const;
	/// With the feature's synced transform.
	float GetPointSurfaceDistance(const CFeature* owner, const LocalModelPiece* lmp, const float3& pos) const;

	/// Shape-specific distances of a point given in the shape's own frame.
	float GetCylinderDistance(const float3& pv, int pAxis, int sAxisA, int sAxisB) const;
	float GetEllipsoidDistance(const float3& pv) const;

private:
	void FixTypeAndScale(float3& scales);

	// What a query reads to drop an object without a hit test comes first: with the
	// owner's fields before it, one cache line answers for most objects a query passes.
	float3 axisOffsets;

	float volumeBoundingRadius = 1.0f;
	float volumeBoundingRadiusSq = 1.0f;

	std::int8_t volumeType = COLVOL_TYPE_SPHERE;
	std::int8_t volumeAxes[3] = {COLVOL_AXIS_Z, COLVOL_AXIS_X, COLVOL_AXIS_Y};

	bool ignoreHits = false;
	bool useContHitTest = true;
	bool defaultToFootPrint = false;
	bool defaultToPieceTree = false;

	float3 fullAxisScales = {2.0f, 2.0f, 2.0f};
	float3 halfAxisScales = {1.0f, 1.0f, 1.0f};
	float3 halfAxisScalesSqr = {1.0f, 1.0f, 1.0f};
	float3 halfAxisScalesInv = {1.0f, 1.0f, 1.0f};
};
