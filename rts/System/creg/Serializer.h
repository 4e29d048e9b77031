// The package writer and reader: a graph of registered objects as one "CRPK"
// package in a seekable stream (header, object data, class table, object
// table). A serializer object is used by one thread at a time; the objects a
// package creates belong to the caller of LoadPackage. Packages hold synced state.
#pragma once

#include "System/creg/ISerializer.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace creg {
class Class;
struct PackageHeader;

class COutputStreamSerializer : public ISerializer {
public:
	struct ObjectRef {
		void* ptr;
		Class* objectClass;
		int id;
		int classIndex;
		/// The next record of the same address (by id), or -1.
		int nextAtAddress = -1;
		bool isEmbedded;
		/// Its data has been written (a standalone object of an earlier or the current pass).
		bool written = false;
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
	/// The same package appended to `bytes`, whose start is position 0: the bytes are
	/// written where they end up. A package that throws leaves `bytes` as it was.
	void SavePackage(std::string& bytes, void* rootObj, Class* rootObjClass);

private:
	/// The first record of each address, by id; open addressing, so that the many
	/// embedded objects of a large package cost no node allocations.
	class CAddressIndex {
	public:
		/// The id of the first record of `ptr`, or -1.
		int Find(const void* ptr) const;
		/// Where the first record's id of `ptr` is kept: -1 when `ptr` is new.
		int& Insert(void* ptr);
		void Clear();

	private:
		struct SEntry {
			void* ptr = nullptr;
			int first = -1;
		};
		std::size_t SlotOf(const void* ptr) const;
		void Grow();

		std::vector<SEntry> entries;
		std::size_t used = 0;
		/// 64 minus the log2 of the table size: slots are the top bits of a hash.
		int shift = 64;
	};

	ObjectRef* FindObjectRef(void* inst, Class* objectClass, bool embedded);
	ObjectRef* AddObjectRef(void* inst, Class* objectClass, bool embedded);
	void SerializeObject(Class* c, void* ptr);
	void WritePendingObjects();
	std::vector<Class*> BuildClassTable();
	void WriteObjectTable();
	/// Writes the package at the end of `out`, whose first byte is at stream position `outBase`.
	void WritePackage(void* rootObj, Class* rootObjClass);
	/// Where the next byte goes in the stream; throws std::length_error at the position limit.
	std::uint64_t Position() const;
	void Reset();

	/// Where the package goes: `ownBytes`, handed to a stream in one write (a package is
	/// millions of small writes, each of which a stream would guard on its own), or the
	/// caller's string.
	std::string* out = &ownBytes;
	std::string ownBytes;
	/// The stream position of out's first byte.
	std::uint64_t outBase = 0;
	CAddressIndex addresses;
	std::vector<ObjectRef> objectRefs;
	std::vector<int> pendingObjects;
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
	void AddLoadCheck(void (*func)(void*), void* userData) override;
	void CheckElementCount(std::uint64_t count) override;
	TemporaryMark BeginTemporary() override { return {fixups.size(), placedEmbedded.size()}; }
	void EndTemporary(TemporaryMark mark) noexcept override;
	bool ReadsOlderLayout() override { return olderLayout; }
	/// The packages this reader reads from now on are of the older layout (see MemberAddedLater).
	void SetOlderLayout(bool older) { olderLayout = older; }

	/// Reads one package from the stream's position and leaves the stream at its
	/// end; the caller owns every object created. Throws content_error for a
	/// package that is damaged, truncated or written with other class layouts, or
	/// that a class's load check refuses; then the objects it made are deleted,
	/// and every reference to them is dropped from the objects it was read into,
	/// which are left fit only for their teardown. A post-load step that throws
	/// finds every object whole: `root` is set, and everything is the caller's.
	void LoadPackage(std::istream* s, void*& root, Class*& rootClass);
	/// The same for a package whose root must be of `expectedRoot` (exactly): a package
	/// with another root is refused before any of its objects is built.
	void LoadPackage(std::istream* s, void*& root, Class*& rootClass, Class* expectedRoot);

private:
	bool olderLayout = false;
	struct PreallocObj;

	void ReadBytes(void* to, std::size_t count);
	[[noreturn]] void ReadPastEnd(std::size_t count) const;
	std::uint64_t ReadVarUInt();
	void ViewStream(std::istream& s);
	void SeekTo(std::uint64_t position, std::uint64_t limit);
	void ReadClassTable(const PackageHeader& h);
	void ReadObjectTable(const PackageHeader& h);
	std::size_t ReadObjectEntry(int id, std::map<int, PreallocObj>& waiting);
	void ConstructWaitingObjects(std::map<int, PreallocObj>& waiting);
	void SerializeObject(Class* c, void* ptr);
	void CallPostLoad(Class* c, void* ptr);
	const StoredObject& CheckedObject(std::uint64_t id) const;
	/// Everything of LoadPackage up to the post-load steps.
	void ReadPackage(std::istream* s);
	/// Fills every pointer slot still waiting for its target.
	void ApplyFixups();
	/// Forgets the package just read (its objects are someone's or gone by now).
	void ClearReadState();
	void DeleteOwnedObjects();
	void DiscardRefusedObjects();

	/// The stream's bytes from its beginning, read in place (a string stream's own
	/// buffer) or copied into `copied`; positions in the package are stream positions.
	const unsigned char* streamBytes = nullptr;
	std::string copied;
	std::uint64_t position = 0;
	std::uint64_t readLimit = 0;
	std::uint64_t streamEnd = 0;
	std::vector<Class*> classes;
	std::vector<PointerFixup> fixups;
	std::vector<StoredObject> objects;
	std::vector<int> placedEmbedded;
	std::vector<PostLoadCallback> callbacks;
	std::vector<PostLoadCallback> checks;
	Class* expectedRootClass = nullptr;
};

/// One LEB128 number, for callers that frame their own data.
void WriteUInt(std::ostream* s, std::uint64_t value);
/// Throws content_error when the stream ends inside the number or it runs past 10 bytes.
void ReadUInt(std::istream* s, std::uint64_t* value);
} // namespace creg
