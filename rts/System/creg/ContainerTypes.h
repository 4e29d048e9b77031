// Member types for pointers to registered objects and for standard and hash
// containers, pairs, tuples, variants and priority queues. Each composes its
// name from its element types (names enter the layout checksum). Built during
// static initialisation by the member registrators, then only read.
#pragma once

#include "System/creg/Class.h"
#include "System/creg/ISerializer.h"
#include "System/creg/Type.h"
#include "System/Exceptions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <queue>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace creg {
/// The member type of a declared C++ type; specialised in TypeDeduction.h.
template <typename T, typename Enable = void> struct DeduceType;

// The constructors of the container types below call this for their element types, so a nested
// container builds a tree of types from the outside in. DeduceType is resolved when a template is
// instantiated, which lets this header come before the specialisations.
template <typename T> std::unique_ptr<IType> MakeType()
{
	return DeduceType<T>::Get();
}

namespace detail {
	/// Writes a container's element count as a 4-byte int; reads it back and
	/// checks it against the stored data.
	inline std::uint32_t SerializeCount(ISerializer* s, std::size_t count)
	{
		// A fixed width keeps the stored layout independent of the size of size_t.
		std::uint32_t stored = static_cast<std::uint32_t>(count);
		s->SerializeInt(&stored, sizeof(stored));
		if (!s->IsWriting())
			s->CheckElementCount(stored);
		// When reading, the stored number has replaced the argument, so callers must size their
		// container from this result and not from what they passed in.
		return stored;
	}

	/// Forgets inside each element, in place.
	template <typename Range> void ForgetEach(IType& type, Range&& elements, const DoomedObjects& doomed)
	{
		// The type gets only an untyped address and casts it back, so it must have been made for
		// exactly the element type of the range.
		for (auto& element : elements)
			type.Forget(&element, doomed);
	}
	/// Whether any element names a doomed object.
	template <typename Range> bool AnyNames(const IType& type, const Range& elements, const DoomedObjects& doomed)
	{
		for (const auto& element : elements) {
			if (type.Names(&element, doomed))
				return true;
		}
		return false;
	}

	// Joins with a bare comma: names a and b give "a,b", and an empty list gives an empty string.
	// The separator ends up in the checksum of every class that has such a member, so changing it
	// changes the layout checksum.
	inline std::string JoinNames(const std::vector<std::unique_ptr<IType>>& types)
	{
		std::string joined;
		for (const auto& t : types) {
			if (!joined.empty())
				joined += ",";
			joined += t->GetName();
		}
		return joined;
	}
} // namespace detail

template <typename T> class ObjectPointerType : public ObjectPointerBaseType {
public:
	// Only the address of creg_class is taken, so the class pointed to may register after this
	// type is built.
	ObjectPointerType() : ObjectPointerBaseType(&T::creg_class) {}

	void Serialize(ISerializer* s, void* instance) override
	{
		void** slot = static_cast<void**>(instance);
		if (!s->IsWriting()) {
			// The class of the stored object is not known yet; the declared class is passed as
			// what the slot can hold.
			s->SerializeObjectPtr(slot, objectClass);
			return;
		}
		const T* object = static_cast<const T*>(*slot);
		Class* actual = nullptr;
		if (object != nullptr) {
			// A polymorphic object is asked for its own class, so a Derived held through a Base
			// pointer is written as Derived. Without virtual functions the declared class is the
			// only one known, and a null pointer goes out with a null class.
			if constexpr (std::is_polymorphic_v<T>)
				actual = object->GetClass();
			else
				actual = objectClass;
		}
		s->SerializeObjectPtr(slot, actual);
	}
};

/// A standard vector or deque.
template <typename C> class DynamicArrayType : public DynamicArrayBaseType {
public:
	DynamicArrayType() : DynamicArrayBaseType(MakeType<typename C::value_type>(), sizeof(C)) {}

	void Serialize(ISerializer* s, void* instance) override
	{
		C& c = *static_cast<C*>(instance);
		const std::uint32_t count = detail::SerializeCount(s, c.size());
		if (!s->IsWriting()) {
			// Clearing first makes every element a fresh default one instead of reusing old
			// contents. The full size is set before any element is read, because growing during
			// the loop could move pointer slots that the reader fills in later.
			c.clear();
			c.resize(count);
		}
		for (auto& element : c)
			elementType->Serialize(s, &element);
	}
	void Forget(void* instance, const DoomedObjects& doomed) override
	{
		// In place: many of these lists are indexed by object id, so a pointer becomes null.
		detail::ForgetEach(*elementType, *static_cast<C*>(instance), doomed);
	}
	bool Names(const void* instance, const DoomedObjects& doomed) const override
	{
		return detail::AnyNames(*elementType, *static_cast<const C*>(instance), doomed);
	}
};

// A std::vector<bool>, stored as one byte per bit. Its elements are proxies without an address, so
// the generic loop of DynamicArrayType, which hands out element addresses, cannot serve it.
class BitArrayType : public DynamicArrayBaseType {
public:
	BitArrayType() : DynamicArrayBaseType(IType::CreateBasicType(BasicInt, 1), sizeof(std::vector<bool>)) {}

	void Serialize(ISerializer* s, void* instance) override
	{
		std::vector<bool>& bits = *static_cast<std::vector<bool>*>(instance);
		const std::uint32_t count = detail::SerializeCount(s, bits.size());
		// No clear is needed, since the loop overwrites every bit.
		if (!s->IsWriting())
			bits.resize(count);
		for (std::size_t i = 0; i < count; ++i) {
			std::uint8_t bit = bits[i] ? 1 : 0;
			s->SerializeInt(&bit, 1);
			// When writing, this puts the same bit back. When reading, only the lowest bit counts:
			// a stored 1 or 3 gives true, 0 or 2 gives false.
			bits[i] = (bit & 1) != 0;
		}
	}
};

/// A built-in array T[N].
template <typename T, std::size_t N> class StaticArrayType : public StaticArrayBaseType {
public:
	StaticArrayType() : StaticArrayBaseType(MakeType<T>(), sizeof(T) * N) {}

	void Serialize(ISerializer* s, void* instance) override
	{
		T* elements = static_cast<T*>(instance);
		// No count goes into the data, because N is part of the type and both directions run the
		// same number of steps.
		for (std::size_t i = 0; i < N; ++i)
			elementType->Serialize(s, &elements[i]);
	}
	void Forget(void* instance, const DoomedObjects& doomed) override
	{
		// The untyped pointer has lost the array bound; the span restores it so that the range
		// loop works.
		detail::ForgetEach(*elementType, std::span<T, N>(static_cast<T*>(instance), N), doomed);
	}
	bool Names(const void* instance, const DoomedObjects& doomed) const override
	{
		return detail::AnyNames(*elementType, std::span<const T, N>(static_cast<const T*>(instance), N), doomed);
	}
};

/// A std::array.
template <typename A> class stlStaticArrayType : public StaticArrayBaseType {
public:
	// The size is that of the whole std::array object. As with built-in arrays, the element count
	// is fixed by the type and not stored.
	stlStaticArrayType() : StaticArrayBaseType(MakeType<typename A::value_type>(), sizeof(A)) {}

	void Serialize(ISerializer* s, void* instance) override
	{
		for (auto& element : *static_cast<A*>(instance))
			elementType->Serialize(s, &element);
	}
	void Forget(void* instance, const DoomedObjects& doomed) override
	{
		detail::ForgetEach(*elementType, *static_cast<A*>(instance), doomed);
	}
	bool Names(const void* instance, const DoomedObjects& doomed) const override
	{
		return detail::AnyNames(*elementType, *static_cast<const A*>(instance), doomed);
	}
};

/// An emilib::HashMap (bucket order) or a std::map (ascending keys).
template <typename M> class MapType : public IType {
public:
	MapType()
	    : IType(sizeof(M)), keyType(MakeType<typename M::key_type>()), valueType(MakeType<typename M::mapped_type>())
	{
	}

	void Serialize(ISerializer* s, void* instance) override
	{
		M& map = *static_cast<M*>(instance);
		if (s->IsWriting()) {
			detail::SerializeCount(s, map.size());
			for (auto& entry : map) {
				// Keys are const inside the map, but Serialize takes a mutable address for both
				// directions. This branch only writes, so the key keeps its value and its place.
				keyType->Serialize(s, const_cast<typename M::key_type*>(&entry.first));
				valueType->Serialize(s, &entry.second);
			}
			return;
		}
		map.clear();
		// The 0 is a placeholder that the stored count replaces.
		const std::uint32_t count = detail::SerializeCount(s, 0);
		// Values are read in place and may hold pointer slots that the reader
		// fills in later, so a hash map must not move them by rehashing.
		if constexpr (requires { map.reserve(count); })
			map.reserve(count);
		for (std::uint32_t i = 0; i < count; ++i) {
			typename M::mapped_type* value = nullptr;
			{
				// The key is a local that is copied into the map and dies with this block, so the
				// temporary scope covers it alone. The value is read after the scope has ended, at
				// its final address in the map.
				TemporaryScope scope(s);
				typename M::key_type key{};
				keyType->Serialize(s, &key);
				// Creates a default value for a new key. A key that occurs twice in the data leads
				// to the same value, which is then read again, so the map can end up smaller than
				// count.
				value = &map[key];
			}
			valueType->Serialize(s, value);
		}
	}
	std::string GetName() const override { return "map<" + keyType->GetName() + ", " + valueType->GetName() + ">"; }
	// An entry goes whole when its key names a doomed object, or its value is a reference to one.
	void Forget(void* instance, const DoomedObjects& doomed) override
	{
		M& map = *static_cast<M*>(instance);
		// Erasing inside the loop would disturb the iteration, so doomed keys are collected first.
		// Keys are never changed in place, because their value determines where the entry sits.
		// For example, a map from int to a pair loses the whole entry when either half of the pair
		// names a doomed object, while a value that is not a reference is cleaned in place and
		// stays.
		std::vector<typename M::key_type> gone;
		for (auto& entry : map) {
			if (keyType->Names(&entry.first, doomed) ||
			    (valueType->IsReference() && valueType->Names(&entry.second, doomed)))
				gone.push_back(entry.first);
			else
				valueType->Forget(&entry.second, doomed);
		}
		for (const auto& key : gone)
			map.erase(key);
	}
	bool Names(const void* instance, const DoomedObjects& doomed) const override
	{
		// some of the maps here iterate only mutably; nothing is changed
		for (const auto& entry : *const_cast<M*>(static_cast<const M*>(instance))) {
			// Looks inside every value, whether or not it is a reference, so it also reports
			// objects that Forget would clear without erasing the entry.
			if (keyType->Names(&entry.first, doomed) || valueType->Names(&entry.second, doomed))
				return true;
		}
		return false;
	}

	std::unique_ptr<IType> keyType;
	std::unique_ptr<IType> valueType;
};

/// An emilib::HashSet, in its iteration order.
template <typename S> class SetType : public IType {
public:
	SetType() : IType(sizeof(S)), elementType(MakeType<typename S::key_type>()) {}

	void Serialize(ISerializer* s, void* instance) override
	{
		S& set = *static_cast<S*>(instance);
		if (s->IsWriting()) {
			detail::SerializeCount(s, set.size());
			for (const auto& element : set)
				elementType->Serialize(s, const_cast<typename S::key_type*>(&element));
			return;
		}
		set.clear();
		const std::uint32_t count = detail::SerializeCount(s, 0);
		for (std::uint32_t i = 0; i < count; ++i) {
			// Each element is read into a local and then copied into the set, so the whole step is
			// temporary. No address inside the set is handed out, which is why no reserve is
			// needed here, unlike in MapType.
			TemporaryScope scope(s);
			typename S::key_type element{};
			elementType->Serialize(s, &element);
			set.insert(element);
		}
	}
	std::string GetName() const override { return "set<" + elementType->GetName() + ">"; }
	// Changing an element in place would leave it under the wrong hash, so an element that names a
	// doomed object is removed whole. Removal waits until the iteration is over.
	void Forget(void* instance, const DoomedObjects& doomed) override
	{
		S& set = *static_cast<S*>(instance);
		std::vector<typename S::key_type> gone;
		for (const auto& element : set) {
			if (elementType->Names(&element, doomed))
				gone.push_back(element);
		}
		for (const auto& element : gone)
			set.erase(element);
	}
	bool Names(const void* instance, const DoomedObjects& doomed) const override
	{
		// some of the sets here iterate only mutably; nothing is changed
		return detail::AnyNames(*elementType, *const_cast<S*>(static_cast<const S*>(instance)), doomed);
	}

	std::unique_ptr<IType> elementType;
};

template <typename P> class PairType : public IType {
public:
	PairType()
	    : IType(sizeof(P)), firstType(MakeType<typename P::first_type>()),
	      secondType(MakeType<typename P::second_type>())
	{
	}

	void Serialize(ISerializer* s, void* instance) override
	{
		P& pair = *static_cast<P*>(instance);
		// First before second in both directions; the order is part of the stored format.
		firstType->Serialize(s, &pair.first);
		secondType->Serialize(s, &pair.second);
	}
	std::string GetName() const override { return "pair<" + firstType->GetName() + "," + secondType->GetName() + ">"; }
	void Forget(void* instance, const DoomedObjects& doomed) override
	{
		P& pair = *static_cast<P*>(instance);
		firstType->Forget(&pair.first, doomed);
		secondType->Forget(&pair.second, doomed);
	}
	bool Names(const void* instance, const DoomedObjects& doomed) const override
	{
		const P& pair = *static_cast<const P*>(instance);
		return firstType->Names(&pair.first, doomed) || secondType->Names(&pair.second, doomed);
	}
	// Makes the surrounding container treat the pair as one unit: MapType::Forget erases the entry
	// and PQueueType::Forget removes the element if either half names a doomed object. A vector of
	// pairs keeps its length, and only the inside of the pair is cleaned.
	bool IsReference() const override { return true; }

	std::unique_ptr<IType> firstType;
	std::unique_ptr<IType> secondType;
};

template <typename... Ts> class TupleType : public IType {
public:
	// The comma fold runs from left to right, so elementTypes[I] belongs to the tuple element I.
	// The helpers below rely on that match.
	TupleType() : IType(sizeof(std::tuple<Ts...>)) { (elementTypes.push_back(MakeType<Ts>()), ...); }

	void Serialize(ISerializer* s, void* instance) override
	{
		SerializeElements(s, *static_cast<std::tuple<Ts...>*>(instance), std::index_sequence_for<Ts...>{});
	}
	std::string GetName() const override { return "tuple<" + detail::JoinNames(elementTypes) + ">"; }
	void Forget(void* instance, const DoomedObjects& doomed) override
	{
		ForgetElements(*static_cast<std::tuple<Ts...>*>(instance), doomed, std::index_sequence_for<Ts...>{});
	}
	bool Names(const void* instance, const DoomedObjects& doomed) const override
	{
		return NamesAny(*static_cast<const std::tuple<Ts...>*>(instance), doomed, std::index_sequence_for<Ts...>{});
	}
	bool IsReference() const override { return true; }

	std::vector<std::unique_ptr<IType>> elementTypes;

private:
	// The index pack selects the type and the element together, and the fold visits them in
	// declaration order, which is the order in the data.
	template <std::size_t... I>
	void SerializeElements(ISerializer* s, std::tuple<Ts...>& tuple, std::index_sequence<I...>)
	{
		(elementTypes[I]->Serialize(s, &std::get<I>(tuple)), ...);
	}
	template <std::size_t... I>
	void ForgetElements(std::tuple<Ts...>& tuple, const DoomedObjects& doomed, std::index_sequence<I...>)
	{
		(elementTypes[I]->Forget(&std::get<I>(tuple), doomed), ...);
	}
	template <std::size_t... I>
	bool NamesAny(const std::tuple<Ts...>& tuple, const DoomedObjects& doomed, std::index_sequence<I...>) const
	{
		// Stops at the first hit; for an empty tuple the fold yields false.
		return (elementTypes[I]->Names(&std::get<I>(tuple), doomed) || ...);
	}
};

template <typename... Ts> class VariantType : public IType {
public:
	using Variant = std::variant<Ts...>;

	// Filled in declaration order, so variant.index() selects the matching type even when two
	// alternatives have the same C++ type.
	VariantType() : IType(sizeof(Variant)) { (alternativeTypes.push_back(MakeType<Ts>()), ...); }

	void Serialize(ISerializer* s, void* instance) override
	{
		Variant& variant = *static_cast<Variant*>(instance);
		// Held in 64 bits so that the stored width does not depend on size_t.
		std::uint64_t index = variant.index();
		s->SerializeInt(&index, sizeof(index));
		if (s->IsWriting()) {
			// A variant left without a value by an exception has an index beyond the list, and
			// std::visit would throw on it.
			if (index < sizeof...(Ts))
				std::visit([&](auto& value) { alternativeTypes[index]->Serialize(s, &value); }, variant);
			return;
		}
		// An index the type does not have can only come from a damaged or forged package.
		if (index >= sizeof...(Ts))
			throw content_error("object package is damaged: variant alternative " + std::to_string(index));
		// The index is known only at run time, while emplace needs it at compile time; the helper
		// bridges the two.
		ReadAlternative(s, variant, index, std::index_sequence_for<Ts...>{});
	}
	std::string GetName() const override { return "variant<" + detail::JoinNames(alternativeTypes) + ">"; }
	void Forget(void* instance, const DoomedObjects& doomed) override
	{
		Variant& variant = *static_cast<Variant*>(instance);
		if (variant.index() < sizeof...(Ts))
			std::visit([&](auto& value) { alternativeTypes[variant.index()]->Forget(&value, doomed); }, variant);
	}
	bool Names(const void* instance, const DoomedObjects& doomed) const override
	{
		const Variant& variant = *static_cast<const Variant*>(instance);
		if (variant.index() >= sizeof...(Ts))
			return false;
		return std::visit([&](const auto& value) { return alternativeTypes[variant.index()]->Names(&value, doomed); },
		                  variant);
	}
	bool IsReference() const override { return true; }

	std::vector<std::unique_ptr<IType>> alternativeTypes;

private:
	template <std::size_t I> void ReadInto(ISerializer* s, Variant& variant)
	{
		// The alternative is read into a local and moved into place afterwards, so its address
		// during reading is not the final one. Until the emplace the variant keeps its former
		// value, also when reading throws.
		TemporaryScope scope(s);
		std::variant_alternative_t<I, Variant> value{};
		alternativeTypes[I]->Serialize(s, &value);
		variant.template emplace<I>(std::move(value));
	}
	// Compares the index with every position and reads for the one that matches: with three
	// alternatives and index 1, only ReadInto<1> runs. The caller has already checked the range,
	// so exactly one matches.
	template <std::size_t... I>
	void ReadAlternative(ISerializer* s, Variant& variant, std::uint64_t index, std::index_sequence<I...>)
	{
		((index == I ? ReadInto<I>(s, variant) : void()), ...);
	}
};

/// A std::priority_queue; its vector is stored as is, which keeps the heap order.
template <typename Q> class PQueueType : public IType {
public:
	PQueueType() : IType(sizeof(Q)), elementType(MakeType<typename Q::value_type>()) {}

	void Serialize(ISerializer* s, void* instance) override
	{
		auto& elements = Access::Elements(*static_cast<Q*>(instance));
		const std::uint32_t count = detail::SerializeCount(s, elements.size());
		if (!s->IsWriting()) {
			elements.clear();
			// Sized in one step before the elements are read, so that none of them moves
			// afterwards. The elements return in their stored positions, and no heap rebuild
			// follows.
			elements.resize(count);
		}
		for (auto& element : elements)
			elementType->Serialize(s, &element);
	}
	std::string GetName() const override { return "priority_queue<" + elementType->GetName() + ">"; }
	// A dropped element leaves the rest out of heap order: fit only for the teardown.
	void Forget(void* instance, const DoomedObjects& doomed) override
	{
		auto& elements = Access::Elements(*static_cast<Q*>(instance));
		// Reference elements that name a doomed object are removed whole, so the pass below has
		// doomed references left to clear only in elements of other kinds.
		if (elementType->IsReference())
			std::erase_if(elements, [&](const auto& element) { return elementType->Names(&element, doomed); });
		detail::ForgetEach(*elementType, elements, doomed);
	}
	bool Names(const void* instance, const DoomedObjects& doomed) const override
	{
		return detail::AnyNames(*elementType, Access::Elements(*const_cast<Q*>(static_cast<const Q*>(instance))), doomed);
	}

	std::unique_ptr<IType> elementType;

private:
	// The underlying container is a protected member; a derived type may name it.
	struct Access : Q {
		// The member c is declared in Q, so &Access::c is a pointer to a member of Q and applies
		// to any plain queue. Naming it through the derived type is what grants the access; no
		// Access object is ever created.
		static typename Q::container_type& Elements(Q& queue) { return queue.*(&Access::c); }
	};
};
} // namespace creg
