// Picks the member type of a registered member from its declared C++ type.
// Compile-time only; used by the member registrators of Creg.h during static
// initialisation. A declared type without a rule here fails to compile.
#pragma once

#include "System/HashMap.h"
#include "System/HashSet.h"
#include "System/creg/ContainerTypes.h"
#include "System/creg/DefTypes.h"

#include <array>
#include <deque>
#include <map>
#include <queue>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// Declarations are enough here, since the rules below handle only pointers to these types.
struct UnitDef;
struct WeaponDef;
struct FeatureDef;

namespace creg {
// Holds for a type in which T::creg_class can be named, whether it is the type's own or inherited.
template <typename T>
concept Registered = requires
{
	T::creg_class;
};

// Every integer and enum of these four widths becomes a BasicInt. The width decides how many bytes
// are serialized, but not the name: a one-byte enum and an eight-byte integer both enter the
// checksum as "int". Changing a member between them therefore leaves its type name the same.
template <typename T>
requires((std::is_integral_v<T> || std::is_enum_v<T>)&&(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 ||
                                                        sizeof(T) == 8)) struct DeduceType<T, void> {
	static std::unique_ptr<IType> Get() { return IType::CreateBasicType(BasicInt, sizeof(T)); }
};

// bool is an integral type as well, but a full specialisation wins over the constrained rule
// above. That gives it BasicBool, whose reading accepts only 0 and 1.
template <> struct DeduceType<bool, void> {
	static std::unique_ptr<IType> Get() { return IType::CreateBasicType(BasicBool, sizeof(bool)); }
};

template <> struct DeduceType<float, void> {
	static std::unique_ptr<IType> Get() { return IType::CreateBasicType(BasicFloat, sizeof(float)); }
};

template <> struct DeduceType<std::string, void> {
	static std::unique_ptr<IType> Get() { return IType::CreateStringType(); }
};

template <Registered T> struct DeduceType<T, void> {
	// Only the address of creg_class is taken and stored, so the rule works during static
	// initialisation even if that object is not constructed yet. sizeof(T) is the size of the
	// member as declared.
	static std::unique_ptr<IType> Get() { return IType::CreateObjInstanceType(&T::creg_class, sizeof(T)); }
};

// Foo* and const Foo* both end as ObjectPointerType<Foo>, because const is stripped before the
// class is looked up. Adding or removing const on the pointee thus keeps the member type.
template <typename T>
requires Registered<std::remove_const_t<T>>
struct DeduceType<T*, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<ObjectPointerType<std::remove_const_t<T>>>(); }
};

// Definitions are matched by these exact pointer types, const included, and get their own member
// types instead of the object pointer rule. A pointer to a non-const UnitDef does not match here.
template <> struct DeduceType<const UnitDef*, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<UnitDefType>(); }
};
template <> struct DeduceType<const WeaponDef*, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<WeaponDefType>(); }
};
template <> struct DeduceType<const FeatureDef*, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<FeatureDefType>(); }
};

// The allocator is left open, so a vector with a custom one follows the same rule.
template <typename V, typename A> struct DeduceType<std::vector<V, A>, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<DynamicArrayType<std::vector<V, A>>>(); }
};
template <typename V, typename A> struct DeduceType<std::deque<V, A>, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<DynamicArrayType<std::deque<V, A>>>(); }
};
// The elements of vector<bool> are packed bits without addresses of their own, so they cannot be
// handed one by one to an element type that takes a pointer. This full specialisation takes
// precedence over the general vector rule.
template <> struct DeduceType<std::vector<bool>, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<BitArrayType>(); }
};

// The length is part of the C++ type, so it is fixed at compile time, unlike that of the vector
// and deque above.
template <typename T, std::size_t N> struct DeduceType<T[N], void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<StaticArrayType<T, N>>(); }
};
template <typename T, std::size_t N> struct DeduceType<std::array<T, N>, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<stlStaticArrayType<std::array<T, N>>>(); }
};

// Hash maps and ordered maps share MapType, which receives the whole container type, hasher or
// comparator included.
template <typename K, typename V, typename H, typename E> struct DeduceType<emilib::HashMap<K, V, H, E>, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<MapType<emilib::HashMap<K, V, H, E>>>(); }
};
template <typename K, typename V, typename C, typename A> struct DeduceType<std::map<K, V, C, A>, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<MapType<std::map<K, V, C, A>>>(); }
};
template <typename K, typename H, typename E> struct DeduceType<emilib::HashSet<K, H, E>, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<SetType<emilib::HashSet<K, H, E>>>(); }
};

template <typename A, typename B> struct DeduceType<std::pair<A, B>, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<PairType<std::pair<A, B>>>(); }
};
// Tuple and variant pass on their list of alternatives or elements, where the pair rule passes the
// whole pair type.
template <typename... Ts> struct DeduceType<std::tuple<Ts...>, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<TupleType<Ts...>>(); }
};
template <typename... Ts> struct DeduceType<std::variant<Ts...>, void> {
	static std::unique_ptr<IType> Get() { return std::make_unique<VariantType<Ts...>>(); }
};
// Matches only queues that keep their elements in a std::vector. The comparator is free, but a
// queue over a deque has no rule here.
template <typename E, typename C> struct DeduceType<std::priority_queue<E, std::vector<E>, C>, void> {
	static std::unique_ptr<IType> Get()
	{
		return std::make_unique<PQueueType<std::priority_queue<E, std::vector<E>, C>>>();
	}
};
} // namespace creg
