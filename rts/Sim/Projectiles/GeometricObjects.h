// Lines and curves drawn in the world for a while: figures skirmish AIs draw,
// and debugging marks of movement, weapons and ray tracing. Each line is made
// of textured strips that stay where they were created until their group is
// deleted; groups may be given a lifetime after which they are deleted. One
// instance, `geometricObjects`, created while rendering is prepared. Synced
// state; simulation thread only.
#pragma once

#include "System/HashMap.h"
#include "System/SyncedHash.h"
#include "System/creg/Creg.h"
#include "System/float3.h"

#include <vector>

class CGeoSquareProjectile;

class CGeometricObjects {
	CR_DECLARE_STRUCT(CGeometricObjects)

public:
	struct GeoGroup {
		CR_DECLARE_STRUCT(GeoGroup)
		/// Owned by the projectile handler; in creation order.
		std::vector<CGeoSquareProjectile*> squares;
	};

	CGeometricObjects() = default;
	CGeometricObjects(const CGeometricObjects&) = delete;
	CGeometricObjects& operator=(const CGeometricObjects&) = delete;
	/// Deletes every remaining group.
	~CGeometricObjects();

	/// Group 0 asks for a new group; a lifetime above 0 deletes the group that many frames
	/// from now. Returns the group id.
	int AddLine(const float3& start, const float3& end, float width, int arrow, int lifetime, int group);
	/// A cubic Bezier curve of 20 strips; only arrow 1 draws an arrowhead.
	int AddSpline(const float3& p1, const float3& p2, const float3& p3, const float3& p4, float width, int arrow,
	              int lifetime, int group);
	static float3 CalcSpline(float t, const float3& p1, const float3& p2, const float3& p3, const float3& p4);
	/// A group id never used leaves an empty group behind.
	void SetColor(int group, float r, float g, float b, float a);
	void DeleteGroup(int group);
	/// Deletes the groups whose lifetime ends in the current frame.
	void Update();

	const emilib::HashMap<int, GeoGroup, tarnel::synced_hash<int>>& GetGroups() const { return geoGroups; }
	const emilib::HashMap<int, std::vector<int>, tarnel::synced_hash<int>>& GetTimedGroups() const
	{
		return timedGroups;
	}
	int GetFirstFreeGroup() const { return firstFreeGroup; }

private:
	int TakeGroup(int group) { return (group == 0) ? firstFreeGroup++ : group; }
	void AddStrip(int group, const float3& p1, const float3& p2, const float3& v1, const float3& v2, float w1,
	              float w2);
	void SetLifetime(int group, int lifetime);

	emilib::HashMap<int, GeoGroup, tarnel::synced_hash<int>> geoGroups;
	emilib::HashMap<int, std::vector<int>, tarnel::synced_hash<int>> timedGroups;
	int firstFreeGroup = 1;
};

inline CGeometricObjects* geometricObjects = nullptr;
