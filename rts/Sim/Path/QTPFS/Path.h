// The quad-tree finder's path record (`IPath`): waypoints, the nodes the path
// passes, its flags, bounding box and re-search points; and `PathHashType`,
// the key under which equal searches share a result. Records are components of
// the finder's registry, owned by it; a search thread writes only the record
// it was given, the simulation thread the rest. Synced (except the records of
// unsynced requests).
#pragma once

#include "System/Misc/TarnelTime.h"
#include "System/float3.h"
#include "System/type2.h"

#include <cstdint>
#include <utility>
#include <vector>

class CSolidObject;

namespace QTPFS {
/// (key, path type); `None` has every bit of both set.
struct PathHashType {
	uint64_t key = ~uint64_t(0);
	int64_t pathType = -1;

	static constexpr PathHashType None() { return {}; }
	constexpr bool IsNone() const { return key == ~uint64_t(0) && pathType == -1; }
	constexpr bool operator==(const PathHashType&) const = default;
};

class IPath {
public:
	struct PathNodeData {
		uint32_t nodeIndex = 0xFFFFFFFF;
		uint32_t nodeNumber = 0xFFFFFFFF;
		/// Where the path enters the node (x, z in world units).
		float2 netPoint;
		/// The waypoint of the node; -1 for the start node and goal-side nodes.
		int pathPointIndex = -1;
		int xmin = 0;
		int zmin = 0;
		int xmax = 0;
		int zmax = 0;
		/// A goal-side node of a partial path, which the path does not pass.
		bool offPathNode = false;
	};

	IPath() = default;
	IPath(const IPath&) = default;
	IPath& operator=(const IPath&) = default;
	IPath(IPath&& o) noexcept { *this = std::move(o); }
	/// Takes over every field; the source is left without points and nodes.
	IPath& operator=(IPath&& o) noexcept
	{
		if (this == &o)
			return *this;
		std::vector<float3> p = std::move(o.points);
		std::vector<PathNodeData> n = std::move(o.nodes);
		o.points.clear();
		o.nodes.clear();
		*this = static_cast<const IPath&>(o);
		points = std::move(p);
		nodes = std::move(n);
		return *this;
	}

	void AllocPoints(std::size_t n) { points.assign(n, ZeroVector); }
	void AllocNodes(std::size_t n) { nodes.assign(n, PathNodeData{}); }

	int pathId = 0;
	int pathType = 0;
	unsigned nextPointIndex = 0;
	unsigned repathTriggerIndex = 0;
	int numPathUpdates = 0;
	unsigned repairPointIndex = 0;
	PathHashType hash;
	PathHashType virtualHash;
	float radius = 0.0f;
	bool synced = false;
	bool haveFullPath = true;
	bool havePath = true;
	bool boundingBoxFromNodes = false;
	bool isRawPath = false;
	bool repathRequested = false;
	std::vector<float3> points;
	std::vector<PathNodeData> nodes;
	float3 boundingBoxMins;
	float3 boundingBoxMaxs;
	float3 goalPosition;
	const CSolidObject* owner = nullptr;
	tarnel_time searchTime;
};
} // namespace QTPFS
