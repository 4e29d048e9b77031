// The class registry: one static creg::Class per class whose instances go into
// save games, with its members, their types and the callbacks of the package
// serializer. Registration happens during static initialisation, in any order;
// afterwards everything here is only read, from any thread, without locks.
#pragma once

#include "System/creg/Type.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace creg {
class ISerializer;

enum ClassFlags : std::uint32_t { CF_None = 0, ClassAbstract = 4, ClassSynced = 8 };
/// MemberAddedLater: a member that packages of the older layout lack. A reader told it reads
/// such a package leaves it out of the layout checksum and the data, and the member keeps
/// what it held; the flag itself is no part of any checksum.
enum ClassMemberFlag : std::uint32_t { CM_None = 0, MemberNotSaved = 1, MemberConfigurable = 2, MemberAddedLater = 4 };

class Class {
public:
	using MemberRegistrator = void (*)(Class*);
	using ConstructFunc = void (*)(void* memory);
	using DestructFunc = void (*)(void* instance);
	using PoolAllocFunc = void* (*)(std::size_t size);
	using PoolFreeFunc = void (*)(void* memory);
	using SerializeFunc = void (*)(void* instance, ISerializer* s);
	using PostLoadFunc = void (*)(void* instance);
	using LoadCheckFunc = void (*)(const void* instance);
	using GetSizeFunc = std::size_t (*)(void* instance);
	using GetContainerFunc = void* (*)(void* instance);

	struct Member {
		const char* name;
		std::unique_ptr<IType> type;
		std::uint32_t offset;
		int alignment; ///< 0 for a placeholder without storage
		std::uint32_t flags;
	};

	/// Registers the class (see the .cpp for the steps); `name` must outlive the program.
	Class(const char* name, ClassFlags flags, Class* base, MemberRegistrator memberRegistrator, int size, int alignment,
	      bool declaredWithVTable, bool declaredAsStruct, ConstructFunc constructFunc, DestructFunc destructFunc,
	      PoolAllocFunc poolAllocFunc, PoolFreeFunc poolFreeFunc);
	Class(const Class&) = delete;
	Class& operator=(const Class&) = delete;

	/// Appends a member and takes ownership of its type; duplicate names are accepted.
	void AddMember(const char* memberName, std::unique_ptr<IType> type, std::uint32_t offset, int alignment,
	               ClassMemberFlag memberFlags);
	/// First member named `memberName` ignoring ASCII case; with `inherited` the base chain too.
	Member* FindMember(const char* memberName, bool inherited = true);
	/// Ors `flag` into the first own member named exactly `memberName`.
	void SetMemberFlag(const char* memberName, ClassMemberFlag flag);
	void SetFlag(ClassFlags flag) { flags = static_cast<ClassFlags>(flags | flag); }

	bool IsAbstract() const { return (flags & ClassAbstract) != 0; }
	/// A class is a subclass of itself.
	bool IsSubclassOf(const Class* other) const;
	/// Direct subclasses in registration order.
	std::vector<Class*> GetDerivedClasses() const;
	/// Every descendant that is not abstract: each subclass, then its own implementations.
	std::vector<Class*> GetImplementations() const;

	/// Allocates (pool or aligned heap) and constructs an instance of `allocSize` bytes.
	void* CreateInstance(std::size_t allocSize);
	/// Constructs an instance in `memory`, which the caller owns.
	void* CreateInstance(std::size_t allocSize, void* memory);
	/// Destroys and frees an instance made by CreateInstance(size).
	void DeleteInstance(void* instance);

	/// Drops the references to doomed objects from the saved members of the instance and of
	/// its base chain (see IType::Forget).
	void Forget(void* instance, const DoomedObjects& doomed);
	/// Whether a saved member of the instance or of its base chain names a doomed object.
	bool Names(const void* instance, const DoomedObjects& doomed) const;
	/// Folds the members of this class and its base chain into `checksum`.
	void CalculateChecksum(std::uint32_t& checksum, bool olderLayout = false) const;
	/// Hands the pool functions down to descendants that have none.
	void PropagatePoolFuncs();

	Class* base = nullptr;
	ClassFlags flags = CF_None;
	bool declaredWithVTable = false;
	bool declaredAsStruct = false;
	bool usedAlignedNew = false;
	std::vector<Member> members;
	const char* name = nullptr;
	int size = 0;
	int alignment = 0;

	ConstructFunc constructFunc = nullptr;
	DestructFunc destructFunc = nullptr;
	PoolAllocFunc poolAllocFunc = nullptr;
	PoolFreeFunc poolFreeFunc = nullptr;

	SerializeFunc serializeFunc = nullptr;
	PostLoadFunc postLoadFunc = nullptr;
	LoadCheckFunc loadCheckFunc = nullptr;
	GetSizeFunc getSizeFunc = nullptr;
	GetContainerFunc getContainerFunc = nullptr;
};

class System {
public:
	/// Every registered class in registration order.
	static const std::vector<Class*>& GetClasses();
	/// The class registered last under exactly `name`, or null.
	static Class* GetClass(const std::string& name);
	static void AddClass(Class* c);
};
} // namespace creg
