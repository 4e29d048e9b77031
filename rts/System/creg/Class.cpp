/*
 * Keeps the class registry and answers queries from it. The constructor of a Class enters the
 * object in three function-local registries (a list, a name map and a map from base to direct
 * subclasses), settles its pool functions with its relatives and then lets the registrator fill in
 * the members. Searches for subclasses walk down through the subclass map, while member lookups,
 * checksums and the dropping of references walk up the base pointers. Instances are made and
 * destroyed through the stored callbacks, and DeleteInstance has to release memory the way
 * CreateInstance obtained it.
 */
#include "System/creg/Class.h"

#include "System/HashMap.h"

#include <strings.h>
#include <xxhash.h>

#include <new>

namespace creg {
namespace {
	// Function-local statics: classes register during static initialisation in
	// any order, so each registry is built on its first use.
	std::vector<Class*>& ClassList()
	{
		static std::vector<Class*> classes;
		return classes;
	}
	emilib::HashMap<std::string, Class*>& NameToClass()
	{
		static emilib::HashMap<std::string, Class*> mapNameToClass;
		return mapNameToClass;
	}
	emilib::HashMap<const Class*, std::vector<Class*>>& DerivedClasses()
	{
		static emilib::HashMap<const Class*, std::vector<Class*>> derivedClasses;
		return derivedClasses;
	}

	std::uint32_t HashText(const std::string& text, std::uint32_t seed)
	{
		// Keeps the low 32 bits of the hash. The running checksum goes in as the seed, so the
		// order of the hashed texts matters.
		return static_cast<std::uint32_t>(XXH3_64bits_withSeed(text.data(), text.size(), seed));
	}
} // namespace

Class::Class(const char* name, ClassFlags flags, Class* base, MemberRegistrator memberRegistrator, int size,
             int alignment, bool declaredWithVTable, bool declaredAsStruct, ConstructFunc constructFunc,
             DestructFunc destructFunc, PoolAllocFunc poolAllocFunc, PoolFreeFunc poolFreeFunc)
    : base(base), flags(flags), declaredWithVTable(declaredWithVTable), declaredAsStruct(declaredAsStruct), name(name),
      size(size), alignment(alignment), constructFunc(constructFunc), destructFunc(destructFunc),
      poolAllocFunc(poolAllocFunc), poolFreeFunc(poolFreeFunc)
{
	System::AddClass(this);

	// The base may register later: its entry keys on its address, which is
	// already fixed, and it picks up this class when it propagates its pools.
	if (base != nullptr)
		DerivedClasses()[base].push_back(this);

	if (poolAllocFunc != nullptr && poolFreeFunc != nullptr) {
		PropagatePoolFuncs();
	} else if (poolAllocFunc == nullptr && poolFreeFunc == nullptr && base != nullptr) {
		// A base that has not registered yet is still zero-initialised static storage, so both
		// pointers read as null here and the class waits for PropagatePoolFuncs of that base.
		this->poolAllocFunc = base->poolAllocFunc;
		this->poolFreeFunc = base->poolFreeFunc;
		if (this->poolAllocFunc != nullptr && this->poolFreeFunc != nullptr)
			PropagatePoolFuncs();
	}

	memberRegistrator(this);
}

void Class::AddMember(const char* memberName, std::unique_ptr<IType> type, std::uint32_t offset, int memberAlignment,
                      ClassMemberFlag memberFlags)
{
	members.push_back(Member{memberName, std::move(type), offset, memberAlignment, memberFlags});
}

Class::Member* Class::FindMember(const char* memberName, bool inherited)
{
	for (Class* c = this; c != nullptr; c = inherited ? c->base : nullptr) {
		for (Member& m : c->members) {
			// The result points into the members vector, so a later AddMember on that class may
			// invalidate it.
			if (strcasecmp(m.name, memberName) == 0)
				return &m;
		}
	}
	return nullptr;
}

void Class::SetMemberFlag(const char* memberName, ClassMemberFlag flag)
{
	for (Member& m : members) {
		if (std::string_view(m.name) == memberName) {
			m.flags |= flag;
			return;
		}
	}
}

bool Class::IsSubclassOf(const Class* other) const
{
	for (const Class* c = this; c != nullptr; c = c->base) {
		if (c == other)
			return true;
	}
	return false;
}

std::vector<Class*> Class::GetDerivedClasses() const
{
	// Returned as a copy, so the recursive walks can look up further classes in the map while they
	// loop over this list.
	return DerivedClasses()[this];
}

std::vector<Class*> Class::GetImplementations() const
{
	std::vector<Class*> result;
	for (Class* derived : GetDerivedClasses()) {
		// An abstract class is left out itself, but its descendants still count: with children B
		// (abstract, child D) and C the result is D, C.
		if (!derived->IsAbstract())
			result.push_back(derived);
		const std::vector<Class*> below = derived->GetImplementations();
		result.insert(result.end(), below.begin(), below.end());
	}
	return result;
}

void* Class::CreateInstance(std::size_t allocSize)
{
	void* memory = nullptr;
	if (poolAllocFunc != nullptr) {
		memory = poolAllocFunc(allocSize);
	} else {
		memory = ::operator new(allocSize, std::align_val_t(alignment));
		// Memory from aligned new must go back through aligned delete, which DeleteInstance
		// chooses by this flag.
		usedAlignedNew = true;
	}
	if (constructFunc != nullptr)
		constructFunc(memory);
	return memory;
}

void* Class::CreateInstance(std::size_t, void* memory)
{
	if (constructFunc != nullptr)
		constructFunc(memory);
	return memory;
}

void Class::DeleteInstance(void* instance)
{
	if (destructFunc != nullptr)
		destructFunc(instance);
	if (poolFreeFunc != nullptr)
		poolFreeFunc(instance);
	else if (usedAlignedNew)
		::operator delete(instance, std::align_val_t(alignment));
	else
		::operator delete(instance);
}

void Class::Forget(void* instance, const DoomedObjects& doomed)
{
	for (Class* c = this; c != nullptr; c = c->base) {
		for (Member& m : c->members) {
			if ((m.flags & MemberNotSaved) == 0)
				m.type->Forget(static_cast<char*>(instance) + m.offset, doomed);
		}
	}
}

bool Class::Names(const void* instance, const DoomedObjects& doomed) const
{
	for (const Class* c = this; c != nullptr; c = c->base) {
		for (const Member& m : c->members) {
			if ((m.flags & MemberNotSaved) == 0 && m.type->Names(static_cast<const char*>(instance) + m.offset, doomed))
				return true;
		}
	}
	return false;
}

// Written by one program and compared by another: every step here is format.
void Class::CalculateChecksum(std::uint32_t& checksum, bool olderLayout) const
{
	for (const Class* c = this; c != nullptr; c = c->base) {
		for (const Member& m : c->members) {
			if (olderLayout && (m.flags & MemberAddedLater) != 0)
				continue;
			// MemberAddedLater is masked out: flags 6 (configurable and added later) add 2, the
			// same as a member that is only configurable.
			checksum += m.flags & ~std::uint32_t{MemberAddedLater};
			checksum = HashText(m.name, checksum);
			checksum = HashText(m.type->GetName(), checksum);
			checksum += static_cast<std::uint32_t>(m.type->size);
		}
	}
}

void Class::PropagatePoolFuncs()
{
	for (Class* derived : GetDerivedClasses()) {
		// A class with a pool function of its own keeps it, and the walk stops there, since its
		// descendants take theirs from it.
		if (derived->poolAllocFunc != nullptr || derived->poolFreeFunc != nullptr)
			continue;
		derived->poolAllocFunc = poolAllocFunc;
		derived->poolFreeFunc = poolFreeFunc;
		derived->PropagatePoolFuncs();
	}
}

const std::vector<Class*>& System::GetClasses()
{
	return ClassList();
}

Class* System::GetClass(const std::string& name)
{
	Class* const* c = NameToClass().try_get(name);
	return (c != nullptr) ? *c : nullptr;
}

void System::AddClass(Class* c)
{
	ClassList().push_back(c);
	// A repeated name replaces the earlier entry here, while the list above keeps both classes.
	NameToClass().insert_or_assign(c->name, c);
}
} // namespace creg
