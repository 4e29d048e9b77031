// The package writer and reader: a graph of registered objects as one "CRPK"
// package in a seekable stream (header, object data, class table, object
// table). A serializer object is used by one thread at a time; the objects a
// package creates belong to the caller of LoadPackage. Packages hold synced state.
#pragma once

#include "System/creg/ISerializer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <vector>

namespace creg {
class Class;
struct PackageHeader;

class COutputStreamSerializer : public ISerializer {
public:
	struct ObjectRef {
		void* ptr;
		int id;
		int classIndex;
		bool isEmbedded;
		Class* objectClass;
		/// Its data has been written (a standalone object of an earlier or the current pass).
		bool written = false;
	};
	struct ClassRef {
		int index;
		Class* objectClass;
	};

	bool IsWriting() override { return true; }
	void Serialize(void* data, int byteSize) override;
	/// Throws std::logic_error "Unknown int type" for widths other than 1, 2, 4, 8.
	void SerializeInt(void* data, int byteSize) override;
	void SerializeObjectPtr(void** ptr, Class* objectClass) override;
	/// Throws std::logic_error when the object was already written through a pointer or embedded:
	/// the class registrations describe the object graph wrongly.
	void SerializeObjectInstance(void* inst, Class* objectClass) override;
	void AddPostLoadCallback(void (*)(void*), void*) override {}

	/// Writes one package at the stream's position and leaves the stream at its
	/// end. Throws std::length_error when the package would reach 2^31 bytes.
	void SavePackage(std::ostream* s, void* rootObj, Class* rootObjClass);

private:
	ObjectRef* FindObjectRef(void* inst, Class* objectClass, bool embedded);
	ObjectRef* AddObjectRef(void* inst, Class* objectClass, bool embedded);
	void SerializeObject(Class* c, void* ptr);
	void WritePendingObjects();
	std::vector<Class*> BuildClassTable();
	void WriteObjectTable();
	void Reset();

	std::ostream* stream = nullptr;
	std::map<void*, std::vector<ObjectRef*>> objects;
	std::deque<ObjectRef> objectRefs;
	std::vector<ObjectRef*> pendingObjects;
};

class CInputStreamSerializer : public ISerializer {
public:
	struct StoredObject {
		void* obj = nullptr;
		int classIndex = 0;
		bool isEmbedded = false;
		/// Allocated by this reader (not embedded, not placed in a container).
		bool ownedHere = false;
		/// A pointer in the package names it; an object nothing names would be lost.
		bool referenced = false;
		std::size_t allocSize = 0;
	};
	struct PointerFixup {
		void** ptrAddr;
		int objID;
	};
	struct PostLoadCallback {
		void (*func)(void*);
		void* userData;
	};

	CInputStreamSerializer() = default;
	CInputStreamSerializer(const CInputStreamSerializer&) = delete;
	CInputStreamSerializer& operator=(const CInputStreamSerializer&) = delete;
	/// Deletes the objects of a package whose loading failed.
	~CInputStreamSerializer() override;

	bool IsWriting() override { return false; }
	void Serialize(void* data, int byteSize) override;
	void SerializeInt(void* data, int byteSize) override;
	void SerializeObjectPtr(void** ptr, Class* objectClass) override;
	void SerializeObjectInstance(void* inst, Class* objectClass) override;
	void AddPostLoadCallback(void (*func)(void*), void* userData) override;
	void CheckElementCount(std::uint64_t count) override;
	TemporaryMark BeginTemporary() override { return {fixups.size(), placedEmbedded.size()}; }
	void EndTemporary(TemporaryMark mark) noexcept override;

	/// Reads one package from the stream's position and leaves the stream at its
	/// end; the caller owns every object created. Throws content_error for a
	/// package that is damaged, truncated or written with other class layouts.
	void LoadPackage(std::istream* s, void*& root, Class*& rootClass);
	/// The same for a package whose root must be of `expectedRoot` (exactly): a package
	/// with another root is refused before any of its objects is built.
	void LoadPackage(std::istream* s, void*& root, Class*& rootClass, Class* expectedRoot);

private:
	struct PreallocObj;

	void ReadBytes(void* data, std::size_t count);
	std::uint64_t ReadVarUInt();
	void SeekTo(std::uint64_t position, std::uint64_t limit);
	void ReadClassTable(const PackageHeader& h);
	void ReadObjectTable(const PackageHeader& h);
	std::size_t ReadObjectEntry(int id, std::map<int, PreallocObj>& waiting);
	void ConstructWaitingObjects(std::map<int, PreallocObj>& waiting);
	void SerializeObject(Class* c, void* ptr);
	void CallPostLoad(Class* c, void* ptr);
	const StoredObject& CheckedObject(std::uint64_t id) const;
	void DeleteOwnedObjects();

	std::istream* stream = nullptr;
	std::uint64_t position = 0;
	std::uint64_t readLimit = 0;
	std::uint64_t streamEnd = 0;
	std::vector<Class*> classes;
	std::vector<PointerFixup> fixups;
	std::vector<StoredObject> objects;
	std::vector<int> placedEmbedded;
	std::vector<PostLoadCallback> callbacks;
	Class* expectedRootClass = nullptr;
};

/// One LEB128 number, for callers that frame their own data.
void WriteUInt(std::ostream* s, std::uint64_t value);
/// Throws content_error when the stream ends inside the number or it runs past 10 bytes.
void ReadUInt(std::istream* s, std::uint64_t* value);
} // namespace creg
