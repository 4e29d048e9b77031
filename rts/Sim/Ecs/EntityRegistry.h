// A small entity-component registry: 32-bit entity identifiers (20 index bits,
// 12 version bits), one pointer-stable paged storage per component type with
// deterministic swap-and-pop removal, views that walk a storage from its
// last entry to its first, and owning groups that keep the holders of several
// components packed at the front of those storages, addressed by position. The order of every storage follows from the history
// of changes alone, so it is the same on every machine. A registry belongs to
// its creator; it takes no locks (one thread changes it at a time; components
// may be read and written in place from several threads when none is added or
// removed meanwhile). Synced.
#pragma once

#include "System/TarnelAssert.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

namespace ecs {
using Entity = uint32_t;

namespace entity {
	constexpr uint32_t IndexBits = 20;
	constexpr uint32_t IndexMask = 0xFFFFF;
	constexpr uint32_t VersionMask = 0xFFF;
	/// The null index ends the free list; a full null identifier is all ones.
	constexpr uint32_t NullIndex = IndexMask;
	constexpr Entity Null = 0xFFFFFFFF;
	/// A version of all ones marks a removed entry and is never given to an entity.
	constexpr uint32_t TombstoneVersion = VersionMask;
	/// Slots an index can name (the null index excluded).
	constexpr uint32_t MaxSlots = IndexMask;

	constexpr uint32_t Index(Entity e)
	{
		return e & IndexMask;
	}
	constexpr uint32_t Version(Entity e)
	{
		return e >> IndexBits;
	}
	constexpr Entity Make(uint32_t index, uint32_t version)
	{
		return (index & IndexMask) | (version << IndexBits);
	}
	/// The version after a release: +1, skipping the tombstone (0xFFE is followed by 0).
	constexpr uint32_t NextVersion(uint32_t v)
	{
		const uint32_t n = (v + 1) & VersionMask;
		return n == TombstoneVersion ? 0 : n;
	}
} // namespace entity

/// The owner of a storage's order: told of every change before the storage acts on it.
class IOwningGroup {
public:
	virtual ~IOwningGroup() = default;
	virtual void OnAdded(Entity e) = 0;
	virtual void OnRemoving(Entity e) = 0;
	virtual void OnCleared() = 0;
};

class IStorage {
public:
	virtual ~IStorage() = default;
	virtual bool Contains(Entity e) const = 0;
	virtual void Remove(Entity e) = 0;
	virtual void Clear() = 0;
	/// Exchanges the entries at two packed positions (components move, pointers to them do not follow).
	virtual void SwapPositions(uint32_t a, uint32_t b) = 0;
	/// Packed position of e; Absent when e holds no component here.
	uint32_t PositionOf(Entity e) const { return Position(e); }
	IOwningGroup* Owner() const { return owner; }
	void SetOwner(IOwningGroup* g) { owner = g; }

	static constexpr uint32_t Absent = 0xFFFFFFFF;
	/// The entities holding the component, in packed order.
	const std::vector<Entity>& Packed() const { return packed; }
	std::size_t Size() const { return packed.size(); }

protected:
	uint32_t Position(Entity e) const
	{
		const uint32_t i = entity::Index(e);
		if (i >= sparse.size() || sparse[i] == Absent || packed[sparse[i]] != e)
			return Absent;
		return sparse[i];
	}

	/// Packed position per entity index.
	std::vector<uint32_t> sparse;
	std::vector<Entity> packed;
	IOwningGroup* owner = nullptr;
};

/// Components of one type in pages of PageSize: an insert never moves a
/// component that another thread holds a reference to.
template <typename T> class Storage final : public IStorage {
public:
	static constexpr uint32_t PageSize = 1024;

	~Storage() override { Clear(); }

	bool Contains(Entity e) const override { return Position(e) != Absent; }

	template <typename... Args> T& Emplace(Entity e, Args&&... args)
	{
		TARNEL_ASSERT_MSG(!Contains(e), "entity registry: component added twice");
		const uint32_t i = entity::Index(e);
		if (i >= sparse.size())
			sparse.resize(i + 1, Absent);
		const uint32_t pos = static_cast<uint32_t>(packed.size());
		if (pos / PageSize >= pages.size())
			pages.push_back(std::make_unique<Page>());
		T* slot = ::new (Slot(pos)) T{std::forward<Args>(args)...};
		packed.push_back(e);
		sparse[i] = pos;
		if (owner != nullptr) {
			owner->OnAdded(e);
			return *TryGet(e);
		}
		return *slot;
	}

	/// Moves the last entry into the gap.
	void Remove(Entity e) override
	{
		if (Position(e) == Absent)
			return;
		if (owner != nullptr)
			owner->OnRemoving(e);
		const uint32_t pos = Position(e);
		const uint32_t last = static_cast<uint32_t>(packed.size() - 1);
		T* gap = Get(pos);
		if (pos != last) {
			*gap = std::move(*Get(last));
			packed[pos] = packed[last];
			sparse[entity::Index(packed[pos])] = pos;
			gap = Get(last);
		}
		gap->~T();
		packed.pop_back();
		sparse[entity::Index(e)] = Absent;
	}

	void Clear() override
	{
		if (owner != nullptr)
			owner->OnCleared();
		for (uint32_t pos = 0; pos < packed.size(); ++pos)
			Get(pos)->~T();
		packed.clear();
		sparse.clear();
	}

	void SwapPositions(uint32_t a, uint32_t b) override
	{
		if (a == b)
			return;
		T tmp = std::move(*Get(a));
		*Get(a) = std::move(*Get(b));
		*Get(b) = std::move(tmp);
		std::swap(packed[a], packed[b]);
		sparse[entity::Index(packed[a])] = a;
		sparse[entity::Index(packed[b])] = b;
	}

	T* TryGet(Entity e)
	{
		const uint32_t pos = Position(e);
		return pos == Absent ? nullptr : Get(pos);
	}
	const T* TryGet(Entity e) const { return const_cast<Storage*>(this)->TryGet(e); }
	/// The component at packed position pos.
	T* Get(uint32_t pos) { return std::launder(reinterpret_cast<T*>(Slot(pos))); }
	const T* Get(uint32_t pos) const { return const_cast<Storage*>(this)->Get(pos); }

private:
	struct Page {
		alignas(T) std::byte bytes[sizeof(T) * PageSize];
	};
	std::byte* Slot(uint32_t pos) { return pages[pos / PageSize]->bytes + sizeof(T) * (pos % PageSize); }

	std::vector<std::unique_ptr<Page>> pages;
};

/// The entities that hold every one of the Owned components, kept at packed
/// positions 0..Size() - 1 of each owned storage in the same order. An entity
/// that gains its last owned component joins at the end; one that loses any
/// trades places with the last member and leaves. The order therefore follows
/// from the history of changes alone. A storage has at most one owning group.
template <typename... Owned> class OwningGroup final : public IOwningGroup {
	static_assert(sizeof...(Owned) >= 2, "an owning group owns at least two storages");

public:
	explicit OwningGroup(Storage<Owned>&... s) : storages(&s...) {}

	std::size_t Size() const { return count; }
	/// The member at position pos (below Size()).
	Entity At(std::size_t pos) const { return std::get<0>(storages)->Packed()[pos]; }
	template <typename T> T& Get(std::size_t pos) { return *std::get<Storage<T>*>(storages)->Get(uint32_t(pos)); }
	bool Contains(Entity e) const
	{
		const uint32_t p = std::get<0>(storages)->PositionOf(e);
		return p != IStorage::Absent && p < count;
	}

	void OnAdded(Entity e) override
	{
		if (Contains(e) || !(std::get<Storage<Owned>*>(storages)->Contains(e) && ...))
			return;
		(Move(*std::get<Storage<Owned>*>(storages), e, count), ...);
		++count;
	}
	void OnRemoving(Entity e) override
	{
		if (!Contains(e))
			return;
		--count;
		(Move(*std::get<Storage<Owned>*>(storages), e, count), ...);
	}
	void OnCleared() override { count = 0; }

private:
	static void Move(IStorage& s, Entity e, uint32_t to) { s.SwapPositions(s.PositionOf(e), to); }

	std::tuple<Storage<Owned>*...> storages;
	uint32_t count = 0;
};

class Registry {
public:
	Registry() = default;
	Registry(const Registry&) = delete;
	Registry& operator=(const Registry&) = delete;
	~Registry()
	{
		for (auto& s : storages) {
			if (s)
				s->SetOwner(nullptr);
		}
	}

	/// The owning group of the components, made on first use from the entities that
	/// already hold them all (in the first storage's order).
	template <typename... Owned> OwningGroup<Owned...>& Group()
	{
		using G = OwningGroup<Owned...>;
		const std::size_t id = TypeId<G>();
		if (id >= groups.size())
			groups.resize(id + 1);
		if (!groups[id]) {
			TARNEL_ASSERT_MSG(((Assure<Owned>().Owner() == nullptr) && ...),
			                  "entity registry: a storage belongs to one owning group");
			auto g = std::make_unique<G>(Assure<Owned>()...);
			(Assure<Owned>().SetOwner(g.get()), ...);
			const auto& first = *FindStorage<std::tuple_element_t<0, std::tuple<Owned...>>>();
			const std::vector<Entity> holders = first.Packed();
			for (Entity e : holders)
				g->OnAdded(e);
			groups[id] = std::move(g);
		}
		return static_cast<G&>(*groups[id]);
	}

	/// A new entity: the most recently released slot, else a new one.
	Entity Create();
	/// An entity with exactly this identifier, taking its slot off the free list
	/// (or adding slots up to its index). False, changing nothing, when the
	/// identifier is null, carries the tombstone version or its slot holds a
	/// live entity of another version.
	[[nodiscard]] bool CreateWith(Entity e);
	/// Removes every component of e, then releases it.
	void Destroy(Entity e);
	/// Releases e (its components must be gone): version + 1, slot onto the free list.
	void Release(Entity e);
	bool Valid(Entity e) const;

	template <typename T> Storage<T>& Assure()
	{
		const std::size_t id = TypeId<T>();
		if (id >= storages.size())
			storages.resize(id + 1);
		if (!storages[id])
			storages[id] = std::make_unique<Storage<T>>();
		return static_cast<Storage<T>&>(*storages[id]);
	}
	/// Null while no component of the type was ever added.
	template <typename T> Storage<T>* FindStorage() const
	{
		const std::size_t id = TypeId<T>();
		return id < storages.size() ? static_cast<Storage<T>*>(storages[id].get()) : nullptr;
	}

	template <typename T, typename... Args> T& Emplace(Entity e, Args&&... args)
	{
		TARNEL_ASSERT(Valid(e));
		return Assure<T>().Emplace(e, std::forward<Args>(args)...);
	}
	template <typename T, typename... Args> T& EmplaceOrReplace(Entity e, Args&&... args)
	{
		Storage<T>& s = Assure<T>();
		if (T* c = s.TryGet(e))
			return *c = T{std::forward<Args>(args)...};
		TARNEL_ASSERT(Valid(e));
		return s.Emplace(e, std::forward<Args>(args)...);
	}
	template <typename T> void Remove(Entity e)
	{
		if (Storage<T>* s = FindStorage<T>())
			s->Remove(e);
	}
	template <typename T> bool Has(Entity e) const
	{
		const Storage<T>* s = FindStorage<T>();
		return s != nullptr && s->Contains(e);
	}
	template <typename T> T* TryGet(Entity e)
	{
		Storage<T>* s = FindStorage<T>();
		return s == nullptr ? nullptr : s->TryGet(e);
	}

	/// Calls f(entity, component) for every holder of T, last packed entry
	/// first, so that f may remove the current entry.
	template <typename T, typename F> void Each(F&& f)
	{
		Storage<T>* s = FindStorage<T>();
		if (s == nullptr)
			return;
		for (std::size_t pos = s->Size(); pos-- > 0;)
			f(s->Packed()[pos], *s->Get(static_cast<uint32_t>(pos)));
	}

	/// Removes every component; storages stay registered.
	void ClearComponents();
	/// Removes every component, then releases every live entity from the last
	/// slot to the first, so that the lowest index is reused first.
	void Clear();
	/// Back to no slots at all.
	void Reset();

	const std::vector<Entity>& Slots() const { return slots; }
	Entity FreeListHead() const { return freeList; }
	/// Replaces slots and free-list head; the caller has checked them (see CheckEntityState).
	void SetEntityState(std::vector<Entity> newSlots, Entity head);
	/// Whether slots and head form a sound state: every live slot holds its own
	/// index with a real version, and the free list visits every released slot
	/// exactly once and nothing else.
	static bool CheckEntityState(const std::vector<Entity>& slots, Entity head);

private:
	static std::size_t NextTypeId();
	/// Storage keys are handed out on first use; they are never saved.
	template <typename T> static std::size_t TypeId()
	{
		static const std::size_t id = NextTypeId();
		return id;
	}
	bool IsLiveSlot(uint32_t i) const { return entity::Index(slots[i]) == i; }
	bool UnlinkFree(uint32_t index);

	std::vector<Entity> slots;
	Entity freeList = entity::Null;
	std::vector<std::unique_ptr<IStorage>> storages;
	std::vector<std::unique_ptr<IOwningGroup>> groups;
};
} // namespace ecs
