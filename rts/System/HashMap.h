// Open-addressing hash map with linear probing, for small keys looked up often
// (class registry, dependence tables). The map owns its entries; one thread at
// a time. Iteration follows the bucket order, which depends only on the hash
// and the history of insertions and erasures: with a synced hash it is the
// same on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

namespace emilib {
namespace detail {
	enum class SlotState : std::uint8_t { Empty, Filled, Erased };

	/// Shared open-addressing table of `Entry` values found by `KeyOf(entry)`.
	template <typename Key, typename Entry, typename KeyOf, typename Hash, typename Eq> class OpenTable {
	public:
		template <bool IsConst> class Iter {
		public:
			using TablePtr = std::conditional_t<IsConst, const OpenTable*, OpenTable*>;
			using iterator_category = std::forward_iterator_tag;
			using difference_type = std::ptrdiff_t;
			using value_type = Entry;
			using reference = std::conditional_t<IsConst, const Entry&, Entry&>;
			using pointer = std::conditional_t<IsConst, const Entry*, Entry*>;

			Iter() = default;
			Iter(TablePtr t, std::size_t b) : table(t), bucket(b) { SkipFree(); }
			operator Iter<true>() const { return Iter<true>(table, bucket); }

			reference operator*() const { return *table->EntryAt(bucket); }
			pointer operator->() const { return table->EntryAt(bucket); }
			Iter& operator++()
			{
				++bucket;
				SkipFree();
				return *this;
			}
			Iter operator++(int)
			{
				Iter old = *this;
				++*this;
				return old;
			}
			bool operator==(const Iter& o) const { return bucket == o.bucket; }
			bool operator!=(const Iter& o) const { return bucket != o.bucket; }
			std::size_t Bucket() const { return bucket; }

		private:
			void SkipFree()
			{
				while (bucket < table->capacity && table->states[bucket] != SlotState::Filled)
					++bucket;
			}
			TablePtr table = nullptr;
			std::size_t bucket = 0;
		};

		using iterator = Iter<false>;
		using const_iterator = Iter<true>;

		OpenTable() = default;
		OpenTable(const OpenTable& o) { CopyFrom(o); }
		OpenTable(OpenTable&& o) noexcept { Steal(o); }
		OpenTable& operator=(const OpenTable& o)
		{
			if (this != &o) {
				Release();
				CopyFrom(o);
			}
			return *this;
		}
		OpenTable& operator=(OpenTable&& o) noexcept
		{
			if (this != &o) {
				Release();
				Steal(o);
			}
			return *this;
		}
		~OpenTable() { Release(); }

		void swap(OpenTable& o) noexcept
		{
			OpenTable tmp(std::move(o));
			o = std::move(*this);
			*this = std::move(tmp);
		}

		iterator begin() { return iterator(this, 0); }
		iterator end() { return iterator(this, capacity); }
		const_iterator begin() const { return const_iterator(this, 0); }
		const_iterator end() const { return const_iterator(this, capacity); }
		const_iterator cbegin() const { return begin(); }
		const_iterator cend() const { return end(); }

		std::size_t size() const { return numFilled; }
		bool empty() const { return numFilled == 0; }
		std::size_t bucket_count() const { return capacity; }

		iterator find(const Key& key)
		{
			const std::size_t b = FindBucket(key);
			return (b == NotFound) ? end() : iterator(this, b);
		}
		const_iterator find(const Key& key) const
		{
			const std::size_t b = FindBucket(key);
			return (b == NotFound) ? end() : const_iterator(this, b);
		}
		bool contains(const Key& key) const { return FindBucket(key) != NotFound; }
		/// Asks for the cache lines where a search for `key` starts, ahead of the search.
		void PrefetchKey(const Key& key) const
		{
			if (capacity == 0)
				return;
			const std::size_t b = Hash{}(key) & (capacity - 1);
			__builtin_prefetch(&states[b]);
			__builtin_prefetch(EntryAt(b));
		}
		std::size_t count(const Key& key) const { return contains(key) ? 1 : 0; }

		/// Removes the entry of `key`; returns whether there was one.
		bool erase(const Key& key)
		{
			const std::size_t b = FindBucket(key);
			if (b == NotFound)
				return false;
			EraseBucket(b);
			return true;
		}
		/// Removes the entry at `it` and returns the iterator to the next one;
		/// the other iterators stay valid (erasure never moves entries).
		iterator erase(const_iterator it)
		{
			EraseBucket(it.Bucket());
			return iterator(this, it.Bucket() + 1);
		}

		void clear()
		{
			for (std::size_t b = 0; b < capacity; ++b) {
				if (states[b] == SlotState::Filled)
					EntryAt(b)->~Entry();
				states[b] = SlotState::Empty;
			}
			numFilled = 0;
			numErased = 0;
		}

		/// Makes room for `n` entries without further rehashing.
		void reserve(std::size_t n)
		{
			if (NeedsGrowth(n))
				Rehash(CapacityFor(n));
		}

	protected:
		static constexpr std::size_t NotFound = ~std::size_t(0);

		Entry* EntryAt(std::size_t b) { return std::launder(reinterpret_cast<Entry*>(slots.get()) + b); }
		const Entry* EntryAt(std::size_t b) const
		{
			return std::launder(reinterpret_cast<const Entry*>(slots.get()) + b);
		}

		std::size_t FindBucket(const Key& key) const
		{
			if (capacity == 0)
				return NotFound;
			const std::size_t mask = capacity - 1;
			for (std::size_t b = Hash{}(key)&mask, probes = 0; probes < capacity; b = (b + 1) & mask, ++probes) {
				if (states[b] == SlotState::Empty)
					return NotFound;
				if (states[b] == SlotState::Filled && Eq{}(KeyOf{}(*EntryAt(b)), key))
					return b;
			}
			return NotFound;
		}

		/// Finds `key` or constructs a new entry from `args`; returns the bucket
		/// and whether it inserted.
		template <typename... Args> std::pair<std::size_t, bool> FindOrEmplace(const Key& key, Args&&... args)
		{
			if (const std::size_t b = FindBucket(key); b != NotFound)
				return {b, false};
			if (NeedsGrowth(numFilled + 1))
				Rehash(CapacityFor(numFilled + 1));
			const std::size_t b = FreeBucketFor(key);
			::new (static_cast<void*>(EntryAt(b))) Entry(std::forward<Args>(args)...);
			if (states[b] == SlotState::Erased)
				--numErased;
			states[b] = SlotState::Filled;
			++numFilled;
			return {b, true};
		}

	private:
		static std::size_t CapacityFor(std::size_t n)
		{
			std::size_t c = 8;
			while (c < n * 2)
				c *= 2;
			return c;
		}
		// Erased slots count against the load so probe chains stay short.
		bool NeedsGrowth(std::size_t n) const { return (n + numErased) * 2 > capacity; }

		std::size_t FreeBucketFor(const Key& key) const
		{
			const std::size_t mask = capacity - 1;
			std::size_t b = Hash{}(key)&mask;
			while (states[b] == SlotState::Filled)
				b = (b + 1) & mask;
			return b;
		}

		void EraseBucket(std::size_t b)
		{
			EntryAt(b)->~Entry();
			states[b] = SlotState::Erased;
			--numFilled;
			++numErased;
		}

		void Rehash(std::size_t newCapacity)
		{
			OpenTable bigger;
			bigger.Allocate(newCapacity);
			for (std::size_t b = 0; b < capacity; ++b) {
				if (states[b] != SlotState::Filled)
					continue;
				const std::size_t nb = bigger.FreeBucketFor(KeyOf{}(*EntryAt(b)));
				::new (static_cast<void*>(bigger.EntryAt(nb))) Entry(std::move(*EntryAt(b)));
				bigger.states[nb] = SlotState::Filled;
				++bigger.numFilled;
			}
			Release();
			Steal(bigger);
		}

		void Allocate(std::size_t n)
		{
			slots.reset(static_cast<std::byte*>(::operator new(n * sizeof(Entry), std::align_val_t(alignof(Entry)))));
			states = std::make_unique<SlotState[]>(n);
			capacity = n;
		}

		void Release()
		{
			clear();
			slots.reset();
			states.reset();
			capacity = 0;
		}

		// The copy keeps every slot state, so each key sits in the same bucket
		// and both tables iterate in the same order.
		void CopyFrom(const OpenTable& o)
		{
			if (o.capacity == 0)
				return;
			Allocate(o.capacity);
			for (std::size_t b = 0; b < capacity; ++b) {
				if (o.states[b] == SlotState::Filled)
					::new (static_cast<void*>(EntryAt(b))) Entry(*o.EntryAt(b));
				states[b] = o.states[b];
			}
			numFilled = o.numFilled;
			numErased = o.numErased;
		}

		void Steal(OpenTable& o) noexcept
		{
			slots = std::move(o.slots);
			states = std::move(o.states);
			capacity = std::exchange(o.capacity, 0);
			numFilled = std::exchange(o.numFilled, 0);
			numErased = std::exchange(o.numErased, 0);
		}

		struct SlotDeleter {
			void operator()(std::byte* p) const { ::operator delete(p, std::align_val_t(alignof(Entry))); }
		};

		std::unique_ptr<std::byte, SlotDeleter> slots;
		std::unique_ptr<SlotState[]> states;
		std::size_t capacity = 0;
		std::size_t numFilled = 0;
		std::size_t numErased = 0;
	};

	struct FirstOfPair {
		template <typename P> const auto& operator()(const P& p) const { return p.first; }
	};
} // namespace detail

/// Map from `Key` to `Value`; entries are `std::pair<const Key, Value>`.
template <typename Key, typename Value, typename Hash = std::hash<Key>, typename Eq = std::equal_to<Key>>
class HashMap : public detail::OpenTable<Key, std::pair<const Key, Value>, detail::FirstOfPair, Hash, Eq> {
	using Base = detail::OpenTable<Key, std::pair<const Key, Value>, detail::FirstOfPair, Hash, Eq>;

public:
	using key_type = Key;
	using mapped_type = Value;
	using value_type = std::pair<const Key, Value>;
	using hasher = Hash;
	using key_equal = Eq;
	using typename Base::const_iterator;
	using typename Base::iterator;

	HashMap() = default;
	HashMap(std::initializer_list<value_type> init)
	{
		this->reserve(init.size());
		for (const value_type& v : init)
			insert(v);
	}

	/// Inserts unless the key is present; returns the entry and whether it inserted.
	std::pair<iterator, bool> insert(const Key& key, const Value& value)
	{
		const auto [b, inserted] = this->FindOrEmplace(key, key, value);
		return {iterator(this, b), inserted};
	}
	std::pair<iterator, bool> insert(const value_type& v) { return insert(v.first, v.second); }
	template <typename... Args> std::pair<iterator, bool> emplace(const Key& key, Args&&... args)
	{
		const auto [b, inserted] = this->FindOrEmplace(key, std::piecewise_construct, std::forward_as_tuple(key),
		                                               std::forward_as_tuple(std::forward<Args>(args)...));
		return {iterator(this, b), inserted};
	}
	/// Inserts or overwrites the value of `key`.
	std::pair<iterator, bool> insert_or_assign(const Key& key, const Value& value)
	{
		auto result = emplace(key, value);
		if (!result.second)
			result.first->second = value;
		return result;
	}

	/// The value of `key`, default-constructed and inserted when absent.
	Value& operator[](const Key& key) { return emplace(key).first->second; }

	/// The value of `key`, or null when absent.
	Value* try_get(const Key& key)
	{
		const auto it = this->find(key);
		return (it == this->end()) ? nullptr : &it->second;
	}
	const Value* try_get(const Key& key) const
	{
		const auto it = this->find(key);
		return (it == this->end()) ? nullptr : &it->second;
	}
};
} // namespace emilib
