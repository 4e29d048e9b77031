// Requests, waypoints, the path queries and deletion of the quad-tree manager.
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Path/QTPFS/Components.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Path/QTPFS/PathSearch.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/float3.h"

#include <cmath>

namespace QTPFS {
namespace {
	// Marks every refusal of NextWayPoint: layers not ready, an unknown id, a synced flag that
	// differs from the path's, an empty waypoint list or a direction that is not finite.
	const float3 InvalidWaypoint(-1.0f, -0.0f, -1.0f);

	bool IsFinite(const float3& p)
	{
		return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
	}

	/// Whether an id can name an entity of its registry at all.
	bool IdInRange(unsigned int id)
	{
		return !IsNullEntity(id) && ecs::entity::Index(UntagId(id)) < MaxRegistryIndex;
	}

	// The range test comes first, so a null or oversized id never reaches the registry's own
	// lookup. The id is untagged for both tests, while RegistryOf needs the tagged one to choose
	// the registry.
	bool ValidId(unsigned int id)
	{
		return IdInRange(id) && RegistryOf(id).Valid(UntagId(id));
	}

	int NumTeamSlots()
	{
		return teamHandler.TeamCount();
	}

} // namespace

PathManager* GetQuadTreeManager()
{
	if (pathManager == nullptr || pathManager->GetPathFinderType() != IPathManager::QuadTreePathFinder)
		return nullptr;
	// The cast itself checks nothing; the type number compared above is what makes it valid.
	return static_cast<PathManager*>(pathManager);
}

ecs::Registry& RegistryOf(unsigned int id)
{
	return IsUnsyncedId(id) ? unsyncedRegistry : registry;
}

// A live id alone is not enough: the id of a search entity passes ValidId but has no path
// component, and the result is null.
IPath* GetPath(unsigned int id)
{
	if (!ValidId(id))
		return nullptr;
	const ecs::Entity e = UntagId(id);
	if (IsUnsyncedId(id))
		return unsyncedRegistry.TryGet<UnsyncedIPath>(e);
	if (IPath* p = registry.TryGet<IPath>(e))
		return p;
	return registry.TryGet<ExternallyManagedSyncedIPath>(e);
}

// QueueSearch adds the working copy to unit paths only, not to synced immediate ones.
IPath* GetSearchPath(unsigned int id)
{
	if (!ValidId(id))
		return nullptr;
	const ecs::Entity e = UntagId(id);
	if (IsUnsyncedId(id))
		return unsyncedRegistry.TryGet<UnsyncedIPath>(e);
	return registry.TryGet<SearchModeIPath>(e);
}

PathSearch* GetSearch(unsigned int id)
{
	if (!ValidId(id))
		return nullptr;
	const ecs::Entity e = UntagId(id);
	if (IsUnsyncedId(id))
		return unsyncedRegistry.TryGet<UnsyncedPathSearch>(e);
	if (PathSearch* s = registry.TryGet<PathSearch>(e))
		return s;
	return registry.TryGet<ExternallyManagedPathSearch>(e);
}

unsigned int PathManager::RequestPath(CSolidObject* caller, const MoveDef* moveDef, float3 start, float3 goal,
                                      float goalRadius, bool synced, bool immediate)
{
	if (!layersReady || moveDef == nullptr)
		return 0;
	// Lua and AIs may pass anything; a non-finite point would poison every search after it.
	if (!IsFinite(start) || !IsFinite(goal) || !std::isfinite(goalRadius))
		return 0;
	// The path type is the index of the node layer, so it must be in range before a search is made
	// with it.
	if (moveDef->pathType < 0 || std::size_t(moveDef->pathType) >= layers.size())
		return 0;
	const unsigned int id =
	    QueueSearch(caller, moveDef, start, goal, goalRadius, synced, immediate, caller != nullptr && synced);
	// A queued unit path returns its id before any search has run, and NextWayPoint steers
	// provisionally until then. The other kinds are searched within this call, and the caller gets
	// whatever id that search returns.
	if (id != 0 && (immediate || !synced))
		return ExecuteImmediateSearch(id);
	return id;
}

unsigned int PathManager::QueueSearch(const CSolidObject* object, const MoveDef* moveDef, const float3& start,
                                      const float3& goal, float radius, bool synced, bool immediate, bool rawCheck)
{
	// The two flags select one of three component sets: synced and not immediate is a unit path,
	// synced and immediate an externally managed one, and unsynced the third kind whatever
	// `immediate` says.
	const bool unitPath = synced && !immediate;
	ecs::Registry& reg = synced ? registry : unsyncedRegistry;
	const ecs::Entity pe = reg.Create();
	const ecs::Entity se = reg.Create();
	// Both entities are given back, so a refused request leaves nothing alive, and the caller sees
	// 0 as for any other refusal.
	if (ecs::entity::Index(pe) >= MaxRegistryIndex || ecs::entity::Index(se) >= MaxRegistryIndex) {
		reg.Destroy(se);
		reg.Destroy(pe);
		return 0;
	}
	const unsigned int p = synced ? pe : TagUnsynced(pe);
	const unsigned int s = synced ? se : TagUnsynced(se);
	// Only unit paths keep an owner and a raw check. The others therefore get the team value
	// NumTeamSlots() and, with rawCheck cleared, may share paths.
	if (!unitPath) {
		object = nullptr;
		rawCheck = false;
	}

	IPath* path = nullptr;
	PathSearch* search = nullptr;
	if (unitPath) {
		path = &reg.Emplace<IPath>(pe);
		reg.Emplace<PathRequeueSearch>(pe);
		reg.Emplace<SearchModeIPath>(pe);
		search = &reg.Emplace<PathSearch>(se);
	} else if (synced) {
		path = &reg.Emplace<ExternallyManagedSyncedIPath>(pe);
		search = &reg.Emplace<ExternallyManagedPathSearch>(se);
	} else {
		path = &reg.Emplace<UnsyncedIPath>(pe);
		search = &reg.Emplace<UnsyncedPathSearch>(se);
	}
	search->searchType = 0;
	search->synced = synced;

	float3 s0 = start;
	float3 g0 = goal;
	s0.ClampInBounds();
	g0.ClampInBounds();
	path->pathId = int(p);
	path->synced = synced;
	path->radius = radius;
	// Start and goal stand in for the waypoints until a search delivers some; while PathIsTemp is
	// set, NextWayPoint heads for the last of them.
	path->points = {s0, g0};
	path->nodes.clear();
	path->owner = object;
	path->goalPosition = g0;
	path->pathType = moveDef->pathType;

	reg.Emplace<PathIsTemp>(pe);
	reg.Emplace<PathSearchRef>(pe, PathSearchRef{s});

	search->pathId = int(p);
	search->team = (object != nullptr) ? object->team : NumTeamSlots();
	search->pathType = moveDef->pathType;
	search->rawPathCheck = rawCheck;
	search->allowPathSharing = !rawCheck;
	search->initialised = false;
	search->goalDistance = radius;
	return p;
}

// Not a plain query: a call normally advances nextPointIndex and may flag the path for a new
// search, so calling twice can skip a waypoint.
float3 PathManager::NextWayPoint(const CSolidObject*, unsigned int pathID, unsigned int, float3 pos, float,
                                 bool synced)
{
	if (!layersReady)
		return InvalidWaypoint;
	IPath* path = GetPath(pathID);
	if (path == nullptr || path->synced != synced || path->points.empty())
		return InvalidWaypoint;
	const ecs::Entity e = UntagId(pathID);
	ecs::Registry& reg = RegistryOf(pathID);

	if (reg.Has<PathIsTemp>(e)) {
		float3 d = path->points.back() - pos;
		// Heights are not clamped to the map: a huge one squares past the float range.
		// Scaling by a power of two keeps the direction exactly.
		if (!std::isfinite(d.x * d.x + d.y * d.y + d.z * d.z)) {
			if (!IsFinite(d))
				return InvalidWaypoint;
			// The largest float lies just below 2^128; scaled by 2^-70 it is below 2^58 and its
			// square below 2^116, so the sum of three squares stays finite.
			d *= 0x1p-70f;
		}
		const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
		// Skips the division when the caller is practically at the goal. Height counts in the
		// length: a difference of (30, 0, 40) gives a step of about (4.8, 6.4), while (30, 40, 0)
		// moves only about 4.8 along x.
		if (sq > 1e-12f) {
			const float inv = FastInvSqrt(sq);
			d.x *= inv;
			d.z *= inv;
		}
		return {pos.x + ProvisionalStep * d.x, -1.0f, pos.z + ProvisionalStep * d.z};
	}

	const unsigned last = unsigned(path->points.size() - 1);
	unsigned i = path->nextPointIndex;
	// Index 0 means no waypoint has been stored yet, so the caller is first located along the
	// path; later calls just step on by one.
	if (i == 0) {
		bool taken = false;
		for (unsigned j = 0; j != last; ++j) {
			const float3& pa = path->points[j];
			const float3& pb = path->points[std::min(j + 1, last)];
			const float ax = pa.x - pos.x;
			const float az = pa.z - pos.z;
			const float bx = pb.x - pos.x;
			const float bz = pb.z - pos.z;
			if (ax * ax + az * az < WaypointReachedSq) {
				i = j + 1;
			} else if (bx * bx + bz * bz < WaypointReachedSq) {
				// This can be one past the last point; the clamp below catches it.
				i = j + 2;
			} else if (ax * bx + az * bz <= 0.0f) {
				// The dot product is zero or negative when the caller sees the two points at least
				// 90 degrees apart, so it is between them. With points at x = 0 and 100 and the
				// caller at x = 40, it is -40 * 60 = -2400, and the second point is taken.
				i = j + 1;
			} else {
				continue;
			}
			taken = true;
			break;
		}
		if (!taken) {
			if (last == 0)
				return path->points[0];
			i = 1;
		}
	} else {
		++i;
	}
	// Past the end the last point is returned but the stored index stays as it was, so further
	// calls keep returning that point.
	if (i > last)
		i = last;
	else
		path->nextPointIndex = i;

	// The subtraction is unsigned: a trigger of 0 wraps to the largest value and never fires,
	// while a trigger of 5 fires from waypoint 5 on. repathRequested limits it to one request, and
	// only unit paths carry the flag component.
	if (i > path->repathTriggerIndex - 1u && !path->repathRequested) {
		if (PathRequeueSearch* flag = reg.TryGet<PathRequeueSearch>(e)) {
			flag->value = true;
			path->repathRequested = true;
		}
	}
	return path->points[std::min(i, last)];
}

void PathManager::DeletePath(unsigned int pathID, bool force)
{
	if (!ValidId(pathID))
		return;
	if (IsUnsyncedId(pathID)) {
		// nothing shares, searches or marks an unsynced path: it goes at once
		DeletePathEntity(pathID);
		return;
	}
	const ecs::Entity e = pathID;
	// The first mark stands: a later call, forced or not, does not move the delete frame.
	if (registry.Has<PathDelayedDelete>(e))
		return;
	// Only a path in a sharing chain that is neither dirty nor waiting for a search is kept on.
	// Deleted in frame 100, it is marked for frame 130, any other for frame 100.
	const bool delay = registry.Has<SharedPathChain>(e) && !force && !registry.Has<PathIsDirty>(e) &&
	                   !registry.Has<PathSearchRef>(e);
	registry.Emplace<PathDelayedDelete>(e, PathDelayedDelete{gs->frameNum + (delay ? SharedDeleteDelay : 0)});
	// the unit may die before the path goes; nothing may reach it through the path
	// (a running search's working copy keeps its owner until it is applied)
	if (IPath* path = GetPath(pathID))
		path->owner = nullptr;
}

bool PathManager::PathUpdated(unsigned int pathID)
{
	if (!ValidId(pathID) || IsUnsyncedId(pathID))
		return false;
	const IPath* path = registry.TryGet<IPath>(pathID);
	return path != nullptr && path->numPathUpdates != 0;
}

void PathManager::ClearPathUpdated(unsigned int pathID)
{
	if (!ValidId(pathID) || IsUnsyncedId(pathID))
		return;
	if (IPath* path = registry.TryGet<IPath>(pathID))
		path->numPathUpdates = 0;
}

bool PathManager::CurrentWaypointIsUnreachable(unsigned int pathID)
{
	const IPath* path = (ValidId(pathID) && !IsUnsyncedId(pathID)) ? registry.TryGet<IPath>(pathID) : nullptr;
	if (path == nullptr)
		return true;
	// Only the last waypoint can be out of reach, and only on a partial path: with 3 points that
	// is index 2.
	if (path->nextPointIndex + 1u == unsigned(path->points.size()))
		return !path->haveFullPath;
	return false;
}

bool PathManager::NextWayPointIsUnreachable(unsigned int pathID)
{
	const IPath* path = (ValidId(pathID) && !IsUnsyncedId(pathID)) ? registry.TryGet<IPath>(pathID) : nullptr;
	if (path == nullptr)
		return true;
	// Signed 64-bit arithmetic turns an empty list into -1 instead of a huge count. With 4 points,
	// index 1 gives 3 > 2 and returns false; from index 2 on, haveFullPath decides.
	if (int64_t(path->points.size()) - 1 > int64_t(path->nextPointIndex) + 1)
		return false;
	return !path->haveFullPath;
}

void PathManager::GetPathWayPoints(unsigned int pathID, std::vector<float3>& outPoints,
                                   std::vector<int>& outStarts) const
{
	if (!layersReady)
		return;
	const IPath* path = GetPath(pathID);
	if (path == nullptr)
		return;
	outPoints = path->points;
	outStarts.resize(3, 0);
}

// The order matters: leaving the chains needs the path's hashes and links, and finding the search
// needs its PathSearchRef, all of which go with the entity.
void PathManager::DeletePathEntity(unsigned int pathID)
{
	if (!ValidId(pathID))
		return;
	if (!IsUnsyncedId(pathID)) {
		RemovePathFromShared(pathID);
		RemovePathFromPartialShared(pathID);
	}
	RemovePathSearch(pathID);
	RegistryOf(pathID).Destroy(UntagId(pathID));
}

void PathManager::RemovePathSearch(unsigned int pathID)
{
	if (!ValidId(pathID))
		return;
	ecs::Registry& reg = RegistryOf(pathID);
	const ecs::Entity e = UntagId(pathID);
	const PathSearchRef* ref = reg.TryGet<PathSearchRef>(e);
	if (ref == nullptr)
		return;
	const unsigned int s = ref->value;
	if (ValidId(s))
		RegistryOf(s).Destroy(UntagId(s));
	reg.Remove<PathSearchRef>(e);
}

namespace {
	// The chain is a ring of prev and next links, and the map names its head. Removing head A from
	// A, B, C makes B the head and links C and B to each other. The hash serves only to find the
	// head; the unlinking works from the links alone.
	template <typename Chain>
	void RemoveFromChain(ecs::Entity id, std::map<std::pair<uint64_t, int64_t>, ecs::Entity>& heads,
	                     const PathHashType& hash)
	{
		Chain* link = registry.TryGet<Chain>(id);
		if (link == nullptr)
			return;
		const auto it = heads.find({hash.key, hash.pathType});
		if (it != heads.end() && it->second == id) {
			// A link that points to itself is the last of its chain, so the map entry goes too.
			if (link->next == id)
				heads.erase(it);
			else
				it->second = link->next;
		}
		const ecs::Entity prev = link->prev;
		const ecs::Entity next = link->next;
		if (Chain* p = registry.TryGet<Chain>(prev))
			p->next = next;
		if (Chain* n = registry.TryGet<Chain>(next))
			n->prev = prev;
		// Removed last, because the neighbours are mended from this link; in a chain of one, those
		// writes land on the link itself.
		registry.Remove<Chain>(id);
	}
} // namespace

void PathManager::RemovePathFromShared(ecs::Entity id)
{
	if (IsUnsyncedId(id) || !registry.Valid(id))
		return;
	const IPath* path = GetPath(id);
	RemoveFromChain<SharedPathChain>(id, sharedPaths, path != nullptr ? path->hash : PathHashType::None());
}

// Works like RemovePathFromShared, but these chains are keyed by virtualHash and have their own
// map, so a path can be in both kinds and must be taken out of each.
void PathManager::RemovePathFromPartialShared(ecs::Entity id)
{
	if (IsUnsyncedId(id) || !registry.Valid(id))
		return;
	const IPath* path = GetPath(id);
	RemoveFromChain<PartialSharedPathChain>(id, partialSharedPaths,
	                                        path != nullptr ? path->virtualHash : PathHashType::None());
}
} // namespace QTPFS
