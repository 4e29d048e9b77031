#include "System/Object.h"

#include "System/ContainerUtil.h"

CR_BIND(CObject)
CR_REG_METADATA(CObject, (CR_MEMBER(sync_id), CR_MEMBER(detached), CR_MEMBER(listening), CR_MEMBER(listeners),
                          CR_MEMBER(listenersDepTbl), CR_MEMBER(listeningDepTbl), CR_POSTLOAD(PostLoad)))

std::atomic<std::int64_t> CObject::cur_sync_id{0};

namespace {
// A type, not a function: the searches below then compare inline instead of calling
// through a pointer for every step.
struct SSyncIDLess {
	bool operator()(const CObject* a, const CObject* b) const { return a->GetSyncID() < b->GetSyncID(); }
};
constexpr SSyncIDLess SyncIDLess;

// Objects are made in rising sync ids and lists are often filled and emptied in that
// order (a selection of a thousand units, cleared last first): the end is then the
// place, found without a search.
void InsertSorted(std::vector<CObject*>& v, CObject* obj)
{
	if (v.empty() || SyncIDLess(v.back(), obj)) {
		v.push_back(obj);
		return;
	}
	tarnel::VectorInsertUniqueSorted(v, obj, SyncIDLess);
}

void EraseSorted(std::vector<CObject*>& v, CObject* obj)
{
	if (!v.empty() && v.back() == obj) {
		v.pop_back();
		return;
	}
	tarnel::VectorEraseUniqueSorted(v, obj, SyncIDLess);
}

/// The vector of `dep`, or null when the table has none. The bounds check
/// keeps a damaged saved table from reaching past the vectors.
std::vector<CObject*>* FindVector(const CObject::DepTable& table, std::vector<std::vector<CObject*>>& vectors,
                                  DependenceType dep)
{
	const std::size_t* index = table.try_get(dep);
	if (index == nullptr || *index >= vectors.size())
		return nullptr;
	return &vectors[*index];
}

// A thousand objects linked or unlinked in one go each cost a chain of reads (the object,
// its table, the table's slot, its list): staged ahead, the chains of the objects further on
// overlap instead of each waiting for the last.
constexpr std::size_t AheadFar = 16;
constexpr std::size_t AheadNear = 8;

/// The first stage: the object's own fields that lead to its table and lists.
void PrefetchTableOf(const CObject::DepTable& table, const std::vector<std::vector<CObject*>>& vectors)
{
	__builtin_prefetch(&table);
	__builtin_prefetch(&vectors);
}

/// The second stage, once those fields are read: the table's slot for `dep` and the lists.
void PrefetchSlotOf(const CObject::DepTable& table, const std::vector<std::vector<CObject*>>& vectors,
                    DependenceType dep)
{
	table.PrefetchKey(dep);
	__builtin_prefetch(vectors.data());
}

std::vector<CObject*>& FindOrAddVector(CObject::DepTable& table, std::vector<std::vector<CObject*>>& vectors,
                                       DependenceType dep)
{
	if (std::vector<CObject*>* v = FindVector(table, vectors, dep))
		return *v;
	table.insert_or_assign(dep, vectors.size());
	return vectors.emplace_back();
}
} // namespace

CObject::CObject() : sync_id(cur_sync_id.fetch_add(1, std::memory_order_acq_rel) + 1) {}

CObject::~CObject()
{
	detached = true;

	// Listeners learn of the death by type ascending, then by sync id: the same
	// order everywhere, whatever the tables' bucket order.
	for (int t = 0; t < NumDependenceTypes; ++t) {
		const DependenceType dep = static_cast<DependenceType>(t);
		// Re-found each step: a handler may destroy another listener, which
		// erases it from this vector.
		for (std::size_t i = 0;; ++i) {
			const std::vector<CObject*>* deps = FindVector(listenersDepTbl, listeners, dep);
			if (deps == nullptr || i >= deps->size())
				break;
			CObject* listener = (*deps)[i];
			if (listener == nullptr)
				continue;
			listener->DependentDied(this);
			if (std::vector<CObject*>* v = FindVector(listener->listeningDepTbl, listener->listening, dep))
				EraseSorted(*v, static_cast<CObject*>(this));
		}
	}
	for (const auto& [dep, index] : listeningDepTbl) {
		if (index >= listening.size())
			continue;
		for (CObject* target : listening[index]) {
			if (target == nullptr)
				continue;
			if (std::vector<CObject*>* v = FindVector(target->listenersDepTbl, target->listeners, dep))
				EraseSorted(*v, static_cast<CObject*>(this));
		}
	}
}

void CObject::AddDeathDependence(CObject* obj, DependenceType dep)
{
	if (obj == nullptr || detached || obj->detached)
		return;
	InsertSorted(FindOrAddVector(listeningDepTbl, listening, dep), obj);
	InsertSorted(FindOrAddVector(obj->listenersDepTbl, obj->listeners, dep), static_cast<CObject*>(this));
}

void CObject::AddDeathDependences(std::span<CObject* const> objs, DependenceType dep)
{
	if (detached)
		return;
	std::vector<CObject*>& mine = FindOrAddVector(listeningDepTbl, listening, dep);
	for (std::size_t i = 0; i < objs.size(); ++i) {
		if (i + AheadFar < objs.size() && objs[i + AheadFar] != nullptr)
			PrefetchTableOf(objs[i + AheadFar]->listenersDepTbl, objs[i + AheadFar]->listeners);
		if (i + AheadNear < objs.size() && objs[i + AheadNear] != nullptr)
			PrefetchSlotOf(objs[i + AheadNear]->listenersDepTbl, objs[i + AheadNear]->listeners, dep);
		CObject* obj = objs[i];
		if (obj == nullptr || obj->detached)
			continue;
		InsertSorted(mine, obj);
		InsertSorted(FindOrAddVector(obj->listenersDepTbl, obj->listeners, dep), static_cast<CObject*>(this));
	}
}

void CObject::DeleteDeathDependence(CObject* obj, DependenceType dep)
{
	if (obj == nullptr || detached || obj->detached)
		return;
	if (std::vector<CObject*>* v = FindVector(listeningDepTbl, listening, dep))
		EraseSorted(*v, obj);
	if (std::vector<CObject*>* v = FindVector(obj->listenersDepTbl, obj->listeners, dep))
		EraseSorted(*v, static_cast<CObject*>(this));
}

void CObject::DeleteDeathDependences(DependenceType dep)
{
	if (detached)
		return;
	std::vector<CObject*>* v = FindVector(listeningDepTbl, listening, dep);
	if (v == nullptr)
		return;
	// what DeleteDeathDependence leaves (a null or detached object) stays, in its place
	std::size_t kept = 0;
	for (std::size_t i = 0; i < v->size(); ++i) {
		if (i + AheadFar < v->size() && (*v)[i + AheadFar] != nullptr)
			PrefetchTableOf((*v)[i + AheadFar]->listenersDepTbl, (*v)[i + AheadFar]->listeners);
		if (i + AheadNear < v->size() && (*v)[i + AheadNear] != nullptr)
			PrefetchSlotOf((*v)[i + AheadNear]->listenersDepTbl, (*v)[i + AheadNear]->listeners, dep);
		CObject* obj = (*v)[i];
		if (obj == nullptr || obj->detached) {
			(*v)[kept++] = obj;
			continue;
		}
		if (std::vector<CObject*>* theirs = FindVector(obj->listenersDepTbl, obj->listeners, dep))
			EraseSorted(*theirs, static_cast<CObject*>(this));
	}
	v->resize(kept);
}

void CObject::PostLoad()
{
	std::int64_t current = cur_sync_id.load();
	while (current < sync_id && !cur_sync_id.compare_exchange_weak(current, sync_id)) {
	}
}

const std::vector<CObject*>& CObject::GetListeners(DependenceType dep) const
{
	static const std::vector<CObject*> none;
	const std::size_t* index = listenersDepTbl.try_get(dep);
	return (index != nullptr && *index < listeners.size()) ? listeners[*index] : none;
}

const std::vector<CObject*>& CObject::GetListening(DependenceType dep) const
{
	static const std::vector<CObject*> none;
	const std::size_t* index = listeningDepTbl.try_get(dep);
	return (index != nullptr && *index < listening.size()) ? listening[*index] : none;
}
