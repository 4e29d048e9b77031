// The declaration pattern of every class whose instances go into save games:
// CR_DECLARE (CR_DECLARE_DERIVED below a registered polymorphic base) or
// CR_DECLARE_STRUCT in the class, one CR_BIND form and one
// CR_REG_METADATA in its source file. The registry objects are built during
// static initialisation; see Class.h for their thread rules.
#pragma once

#include "System/creg/Class.h"
#include "System/creg/TypeDeduction.h"

#include <bit>
#include <cstddef>
#include <new>
#include <type_traits>

namespace creg::detail {
/// Byte offset of a data member, read from the member pointer itself: no
/// object is needed, so it works for abstract and polymorphic classes.
template <typename T, typename M, typename C> std::uint32_t MemberOffset(M C::*member)
{
	M T::*own = member;
	static_assert(sizeof(own) == sizeof(std::ptrdiff_t), "data member pointers are plain offsets on this ABI");
	return static_cast<std::uint32_t>(std::bit_cast<std::ptrdiff_t>(own));
}

template <typename T, typename M, typename C>
void AddMember(Class* c, const char* name, M C::*member, ClassMemberFlag flags)
{
	c->AddMember(name, MakeType<M>(), MemberOffset<T>(member), alignof(M), flags);
}

template <typename T, typename M, typename C>
void AddIgnored(Class* c, const char* name, M C::*member, std::uint32_t flags = CM_None)
{
	c->AddMember(name, IType::CreateIgnoredType(sizeof(M)), MemberOffset<T>(member), alignof(M),
	             static_cast<ClassMemberFlag>(flags));
}

/// A removed member, registered where it stood: `Saved` for a member that was saved, false for
/// an ignored one. Only plain values, whose zero bytes are a value.
template <typename M, bool Saved> void AddRetired(Class* c, const char* name)
{
	static_assert((std::is_arithmetic_v<M> || std::is_enum_v<M>)&&sizeof(M) <= 16,
	              "only a plain value retires without a trace");
	c->AddMember(name, IType::CreateRetiredType(Saved ? MakeType<M>() : IType::CreateIgnoredType(sizeof(M))), 0, 0,
	             CM_None);
}

template <typename T> constexpr Class::PoolAllocFunc PoolAllocOf()
{
	if constexpr (requires { T::_Alloc(std::size_t{}); })
		return &T::_Alloc;
	else
		return nullptr;
}
template <typename T> constexpr Class::PoolFreeFunc PoolFreeOf()
{
	if constexpr (requires(void* p) { T::_Free(p); })
		return &T::_Free;
	else
		return nullptr;
}
} // namespace creg::detail

#define CR_DECLARE_STATICS_(TCls, isStruct)                                                                            \
	static creg::Class creg_class;                                                                                     \
	static constexpr bool cregIsStruct = isStruct;                                                                     \
	static void _CregRegisterMembers(creg::Class* cregClass);                                                          \
	static void _ConstructInstance(void* memory);                                                                      \
	static void _DestructInstance(void* instance);

/// In a root class with virtual members (or one that should get a virtual
/// table). Leaves the access at public.
#define CR_DECLARE(TCls)                                                                                               \
public:                                                                                                                \
	virtual creg::Class* GetClass() const                                                                              \
	{                                                                                                                  \
		return &TCls::creg_class;                                                                                      \
	}                                                                                                                  \
	CR_DECLARE_STATICS_(TCls, false)

/// CR_DECLARE in a class derived from one declared with it: the same members,
/// with GetClass marked as the override it is.
#define CR_DECLARE_DERIVED(TCls)                                                                                       \
public:                                                                                                                \
	creg::Class* GetClass() const override                                                                             \
	{                                                                                                                  \
		return &TCls::creg_class;                                                                                      \
	}                                                                                                                  \
	CR_DECLARE_STATICS_(TCls, false)

/// In a plain struct without a virtual table. Leaves the access at public.
#define CR_DECLARE_STRUCT(TCls)                                                                                        \
public:                                                                                                                \
	CR_DECLARE_STATICS_(TCls, true)

#define CR_BIND_REGISTRY(TCls, base, flags, construct, destruct)                                                       \
	creg::Class TCls::creg_class(#TCls, flags, base, &TCls::_CregRegisterMembers, sizeof(TCls), alignof(TCls),         \
	                             !TCls::cregIsStruct, TCls::cregIsStruct, construct, destruct,                         \
	                             creg::detail::PoolAllocOf<TCls>(), creg::detail::PoolFreeOf<TCls>());

#define CR_BIND_LIFETIME(TCls)                                                                                         \
	void TCls::_ConstructInstance(void* memory)                                                                        \
	{                                                                                                                  \
		::new (memory) TCls();                                                                                         \
	}                                                                                                                  \
	void TCls::_DestructInstance(void* instance)                                                                       \
	{                                                                                                                  \
		static_cast<TCls*>(instance)->~TCls();                                                                         \
	}

/// A concrete class without a registered base.
#define CR_BIND(TCls)                                                                                                  \
	CR_BIND_LIFETIME(TCls)                                                                                             \
	CR_BIND_REGISTRY(TCls, nullptr, creg::CF_None, &TCls::_ConstructInstance, &TCls::_DestructInstance)

/// A concrete class derived from the registered class `TBase`.
#define CR_BIND_DERIVED(TCls, TBase)                                                                                   \
	CR_BIND_LIFETIME(TCls)                                                                                             \
	CR_BIND_REGISTRY(TCls, &TBase::creg_class, creg::CF_None, &TCls::_ConstructInstance, &TCls::_DestructInstance)

/// An abstract class: the registry never constructs or destroys it itself.
#define CR_BIND_ABSTRACT(TCls) CR_BIND_REGISTRY(TCls, nullptr, creg::ClassAbstract, nullptr, nullptr)
#define CR_BIND_DERIVED_ABSTRACT(TCls, TBase)                                                                          \
	CR_BIND_REGISTRY(TCls, &TBase::creg_class, creg::ClassAbstract, nullptr, nullptr)

/// Defines the member registrator; `Members` is a parenthesised, comma-separated
/// list of the CR_ items below (or nothing).
#define CR_REG_METADATA(TCls, Members)                                                                                 \
	void TCls::_CregRegisterMembers(creg::Class* cregClass)                                                            \
	{                                                                                                                  \
		using CregThis [[maybe_unused]] = TCls;                                                                        \
		(void)cregClass;                                                                                               \
		Members;                                                                                                       \
	}

#define CR_MEMBER(name) creg::detail::AddMember<CregThis>(cregClass, #name, &CregThis::name, creg::CM_None)
/// Registered (checksum, self-test) but kept out of saves.
#define CR_MEMBER_UN(name) creg::detail::AddMember<CregThis>(cregClass, #name, &CregThis::name, creg::MemberNotSaved)
/// A member that effect definitions may set.
#define CR_MEMBER_CFG(name)                                                                                            \
	creg::detail::AddMember<CregThis>(cregClass, #name, &CregThis::name, creg::MemberConfigurable)
/// Covers the member's bytes with zeros in the package; its value is not kept.
#define CR_IGNORED(name) creg::detail::AddIgnored<CregThis>(cregClass, #name, &CregThis::name)
/// CR_MEMBER and CR_IGNORED of a member that packages of the older layout lack.
#define CR_MEMBER_ADDED(name) creg::detail::AddMember<CregThis>(cregClass, #name, &CregThis::name, creg::MemberAddedLater)
#define CR_IGNORED_ADDED(name)                                                                                         \
	creg::detail::AddIgnored<CregThis>(cregClass, #name, &CregThis::name, creg::MemberAddedLater)
/// A named placeholder without storage.
/// A member the class no longer has, which was registered with CR_MEMBER (or, the second
/// form, CR_IGNORED) and had that type: its saves keep their layout and their checksum.
/// The name is quoted, since no code names the member any more.
#define CR_RETIRED(name, type) creg::detail::AddRetired<type, true>(cregClass, name)
#define CR_RETIRED_IGNORED(name, type) creg::detail::AddRetired<type, false>(cregClass, name)

#define CR_FAKE(name) cregClass->AddMember(#name, creg::IType::CreateFakeType(), 0, 0, creg::CM_None)

/// `void fn(creg::ISerializer*)`, run after the members.
#define CR_SERIALIZER(fn)                                                                                              \
	(cregClass->serializeFunc = [](void* instance, creg::ISerializer* s) { static_cast<CregThis*>(instance)->fn(s); })
/// `void fn() const`, run on every loaded instance once the whole package is read, before
/// any post-load step: a content_error it throws refuses the package as damaged, and the
/// reader then discards what it made, which no post-load step has touched yet.
#define CR_LOADCHECK(fn)                                                                                               \
	(cregClass->loadCheckFunc = [](const void* instance) { static_cast<const CregThis*>(instance)->fn(); })
/// `void fn()`, run on every loaded instance once the whole package is read.
#define CR_POSTLOAD(fn) (cregClass->postLoadFunc = [](void* instance) { static_cast<CregThis*>(instance)->fn(); })
/// `std::size_t fn() const`, the allocation size of a variable-size instance.
#define CR_GETSIZE(fn)                                                                                                 \
	(cregClass->getSizeFunc = [](void* instance) -> std::size_t { return static_cast<CregThis*>(instance)->fn(); })
/// Pointer member naming the object in whose memory the instance is constructed.
#define CR_CONTAINER(member)                                                                                           \
	(cregClass->getContainerFunc = [](void* instance) -> void* {                                                       \
		return const_cast<void*>(static_cast<const void*>(static_cast<CregThis*>(instance)->member));                  \
	})
#define CR_SETFLAG(flag) cregClass->SetFlag(flag)
