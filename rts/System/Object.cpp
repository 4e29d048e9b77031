#include "System/Object.h"

#include "System/ContainerUtil.h"

CR_BIND(CObject)
CR_REG_METADATA(CObject, (CR_MEMBER(sync_id), CR_MEMBER(detached), CR_MEMBER(listening), CR_MEMBER(listeners),
                          CR_MEMBER(listenersDepTbl), CR_MEMBER(listeningDepTbl), CR_IGNORED_ADDED(listenersTypes),
                          CR_IGNORED_ADDED(listeningTypes), CR_POSTLOAD(PostLoad)))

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
// place, found without a search. That case inline, the searches out of line: a call for
// each of a thousand objects cost the batches about two fifths of their time.
[[gnu::noinline]] void InsertSortedSearching(std::vector<CObject*>& v, CObject* obj)
{
	tarnel::VectorInsertUniqueSorted(v, obj, SyncIDLess);
}

[[gnu::noinline]] void EraseSortedSearching(std::vector<CObject*>& v, CObject* obj)
{
	tarnel::VectorEraseUniqueSorted(v, obj, SyncIDLess);
}

[[gnu::always_inline]] inline void InsertSorted(std::vector<CObject*>& v, CObject* obj)
{
	if (v.empty() || SyncIDLess(v.back(), obj))
		v.push_back(obj);
	else
		InsertSortedSearching(v, obj);
}

[[gnu::always_inline]] inline void EraseSorted(std::vector<CObject*>& v, CObject* obj)
{
	if (!v.empty() && v.back() == obj)
		v.pop_back();
	else
		EraseSortedSearching(v, obj);
}

} // namespace

/// The sides of an object, for the helpers below.
struct CObjectSides {
	using Types = CObject::InlineTypeArray;
	/// A side: its lists, the table from type to list, and the types of its first lists.
	struct Side {
		std::vector<std::vector<CObject*>>& vectors;
		CObject::DepTable& table;
		Types& types;
	};
	static Side Listeners(CObject* o) { return {o->listeners, o->listenersDepTbl, o->listenersTypes}; }
	static Side Listening(CObject* o) { return {o->listening, o->listeningDepTbl, o->listeningTypes}; }
};
using CObjectSide = CObjectSides::Side;

namespace {
/// The index of `dep`'s list among the first ones, whose types the object keeps inline;
/// NotInline when it is none of them (it may still be in the table: a loaded object, or a
/// later list).
constexpr std::size_t NotInline = ~std::size_t(0);
[[gnu::always_inline]] inline std::size_t InlineIndex(const CObjectSides::Types& types, DependenceType dep)
{
	const auto t = static_cast<std::uint8_t>(dep);
	for (std::size_t i = 0; i < types.size(); ++i) {
		if (types[i] == t)
			return i;
	}
	return NotInline;
}

/// The vector of `dep`, or null when the side has none. The bounds check keeps a damaged
/// saved table from reaching past the vectors.
[[gnu::always_inline]] inline std::vector<CObject*>* FindVector(const CObjectSide& side, DependenceType dep)
{
	if (const std::size_t i = InlineIndex(side.types, dep); i != NotInline && i < side.vectors.size())
		return &side.vectors[i];
	const std::size_t* index = side.table.try_get(dep);
	if (index == nullptr || *index >= side.vectors.size())
		return nullptr;
	return &side.vectors[*index];
}

std::vector<CObject*>& FindOrAddVector(const CObjectSide& side, DependenceType dep)
{
	if (std::vector<CObject*>* v = FindVector(side, dep))
		return *v;
	const std::size_t index = side.vectors.size();
	side.table.insert_or_assign(dep, index);
	if (index < side.types.size())
		side.types[index] = static_cast<std::uint8_t>(dep);
	return side.vectors.emplace_back();
}

// A thousand objects linked or unlinked in one go each cost a chain of reads (the object's
// first line, the list among its lists, the list's storage): staged ahead, the chains of
// the objects further on overlap instead of each waiting for the last.
constexpr std::size_t AheadFar = 16;
constexpr std::size_t AheadMid = 10;
constexpr std::size_t AheadNear = 5;

/// The object's line holding its flag, its inline types and its list of lists.
void PrefetchHeadOf(const CObject* obj)
{
	__builtin_prefetch(obj);
}

/// Once that line is read: the list of `dep` among its lists (or the table, for a list
/// whose type is not inline).
void PrefetchListOf(const CObjectSide& side, DependenceType dep)
{
	const std::size_t i = InlineIndex(side.types, dep);
	if (i != NotInline && i < side.vectors.size())
		__builtin_prefetch(&side.vectors[i]);
	else
		side.table.PrefetchKey(dep);
}

/// Once that is read: the list's last entry, where a new one goes and a recent one leaves.
void PrefetchEndOf(const CObjectSide& side, DependenceType dep)
{
	const std::size_t i = InlineIndex(side.types, dep);
	if (i != NotInline && i < side.vectors.size() && !side.vectors[i].empty())
		__builtin_prefetch(&side.vectors[i].back());
}

/// The three stages for the objects further on in `objs` than `i`, each at its distance.
void PrefetchAheadOf(std::span<CObject* const> objs, std::size_t i, DependenceType dep)
{
	if (i + AheadFar < objs.size() && objs[i + AheadFar] != nullptr)
		PrefetchHeadOf(objs[i + AheadFar]);
	if (i + AheadMid < objs.size() && objs[i + AheadMid] != nullptr)
		PrefetchListOf(CObjectSides::Listeners(objs[i + AheadMid]), dep);
	if (i + AheadNear < objs.size() && objs[i + AheadNear] != nullptr)
		PrefetchEndOf(CObjectSides::Listeners(objs[i + AheadNear]), dep);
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
			const std::vector<CObject*>* deps = FindVector(CObjectSides::Listeners(this), dep);
			if (deps == nullptr || i >= deps->size())
				break;
			CObject* listener = (*deps)[i];
			if (listener == nullptr)
				continue;
			listener->DependentDied(this);
			if (std::vector<CObject*>* v = FindVector(CObjectSides::Listening(listener), dep))
				EraseSorted(*v, static_cast<CObject*>(this));
		}
	}
	for (const auto& [dep, index] : listeningDepTbl) {
		if (index >= listening.size())
			continue;
		for (CObject* target : listening[index]) {
			if (target == nullptr)
				continue;
			if (std::vector<CObject*>* v = FindVector(CObjectSides::Listeners(target), dep))
				EraseSorted(*v, static_cast<CObject*>(this));
		}
	}
}

void CObject::AddDeathDependence(CObject* obj, DependenceType dep)
{
	if (obj == nullptr || detached || obj->detached)
		return;
	InsertSorted(FindOrAddVector(CObjectSides::Listening(this), dep), obj);
	InsertSorted(FindOrAddVector(CObjectSides::Listeners(obj), dep), static_cast<CObject*>(this));
}

void CObject::AddDeathDependences(std::span<CObject* const> objs, DependenceType dep)
{
	if (detached)
		return;
	std::vector<CObject*>& mine = FindOrAddVector(CObjectSides::Listening(this), dep);
	for (std::size_t i = 0; i < objs.size(); ++i) {
		PrefetchAheadOf(objs, i, dep);
		CObject* obj = objs[i];
		if (obj == nullptr || obj->detached)
			continue;
		InsertSorted(mine, obj);
		InsertSorted(FindOrAddVector(CObjectSides::Listeners(obj), dep), static_cast<CObject*>(this));
	}
}

void CObject::DeleteDeathDependence(CObject* obj, DependenceType dep)
{
	if (obj == nullptr || detached || obj->detached)
		return;
	if (std::vector<CObject*>* v = FindVector(CObjectSides::Listening(this), dep))
		EraseSorted(*v, obj);
	if (std::vector<CObject*>* v = FindVector(CObjectSides::Listeners(obj), dep))
		EraseSorted(*v, static_cast<CObject*>(this));
}

void CObject::DeleteDeathDependences(DependenceType dep)
{
	if (detached)
		return;
	std::vector<CObject*>* v = FindVector(CObjectSides::Listening(this), dep);
	if (v == nullptr)
		return;
	// what DeleteDeathDependence leaves (a null or detached object) stays, in its place
	std::size_t kept = 0;
	for (std::size_t i = 0; i < v->size(); ++i) {
		PrefetchAheadOf(*v, i, dep);
		CObject* obj = (*v)[i];
		if (obj == nullptr || obj->detached) {
			(*v)[kept++] = obj;
			continue;
		}
		if (std::vector<CObject*>* theirs = FindVector(CObjectSides::Listeners(obj), dep))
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
	const std::vector<CObject*>* v = FindVector(CObjectSides::Listeners(const_cast<CObject*>(this)), dep);
	return (v != nullptr) ? *v : none;
}

const std::vector<CObject*>& CObject::GetListening(DependenceType dep) const
{
	static const std::vector<CObject*> none;
	const std::vector<CObject*>* v = FindVector(CObjectSides::Listening(const_cast<CObject*>(this)), dep);
	return (v != nullptr) ? *v : none;
}
