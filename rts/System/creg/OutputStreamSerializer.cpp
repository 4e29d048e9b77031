#include "System/creg/Class.h"
#include "System/creg/PackageFormat.h"
#include "System/creg/Serializer.h"

#include "System/Log/ILog.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

LOG_REGISTER_SECTION_GLOBAL("CregSerializer")

namespace creg {
namespace {
	std::uint64_t LoadUnsigned(const void* data, int byteSize)
	{
		switch (byteSize) {
		case 1:
			return *static_cast<const std::uint8_t*>(data);
		case 2: {
			std::uint16_t v;
			std::memcpy(&v, data, 2);
			return v;
		}
		case 4: {
			std::uint32_t v;
			std::memcpy(&v, data, 4);
			return v;
		}
		case 8: {
			std::uint64_t v;
			std::memcpy(&v, data, 8);
			return v;
		}
		}
		throw std::logic_error("Unknown int type");
	}

	// Which earlier record of the same address stands for this use of it.
	bool RecordMatches(const COutputStreamSerializer::ObjectRef& r, const Class* c, bool embedded)
	{
		if (r.objectClass == c)
			return true;
		if (r.isEmbedded)
			return !embedded && r.objectClass->IsSubclassOf(c);
		if (!embedded)
			return r.objectClass->IsSubclassOf(c) || c->IsSubclassOf(r.objectClass);
		return c->IsSubclassOf(r.objectClass);
	}

	std::uint64_t CheckedPosition(std::ostream& s)
	{
		const std::streamoff pos = s.tellp();
		if (pos < 0 || !s.good())
			throw std::length_error("package stream cannot be written");
		if (static_cast<std::uint64_t>(pos) >= package::PositionLimit)
			throw std::length_error("package position " + std::to_string(pos) +
			                        " reaches the 2 GiB limit of its 32-bit positions; save less state");
		return static_cast<std::uint64_t>(pos);
	}
} // namespace

void COutputStreamSerializer::Serialize(void* data, int byteSize)
{
	out->append(static_cast<const char*>(data), static_cast<std::size_t>(byteSize));
}

void COutputStreamSerializer::SerializeInt(void* data, int byteSize)
{
	package::WriteVarUInt(*out, LoadUnsigned(data, byteSize));
}

// Slots follow the hash's top bits, so a table twice the size keeps the order of the
// entries: growing it reads the old table and writes the new one front to back.
std::size_t COutputStreamSerializer::CAddressIndex::SlotOf(const void* ptr) const
{
	std::uint64_t h = reinterpret_cast<std::uintptr_t>(ptr);
	h ^= h >> 29;
	h *= 0x9e3779b97f4a7c15ULL;
	return static_cast<std::size_t>(h >> shift);
}

int COutputStreamSerializer::CAddressIndex::Find(const void* ptr) const
{
	if (entries.empty())
		return -1;
	for (std::size_t i = SlotOf(ptr);; i = (i + 1) & (entries.size() - 1)) {
		const SEntry& e = entries[i];
		if (e.first < 0 || e.ptr == ptr)
			return e.first;
	}
}

int& COutputStreamSerializer::CAddressIndex::Insert(void* ptr)
{
	// at most three quarters full: a package of some 600,000 objects stays in 2^20 slots
	if (4 * (used + 1) > 3 * entries.size())
		Grow();
	for (std::size_t i = SlotOf(ptr);; i = (i + 1) & (entries.size() - 1)) {
		SEntry& e = entries[i];
		if (e.first < 0) {
			e.ptr = ptr;
			++used;
			return e.first;
		}
		if (e.ptr == ptr)
			return e.first;
	}
}

void COutputStreamSerializer::CAddressIndex::Grow()
{
	std::vector<SEntry> old = std::move(entries);
	const std::size_t size = std::max<std::size_t>(std::size_t(1) << 14, 2 * old.size());
	entries.assign(size, SEntry{});
	shift = 64 - std::countr_zero(size);
	for (const SEntry& e : old) {
		if (e.first < 0)
			continue;
		std::size_t i = SlotOf(e.ptr);
		while (entries[i].first >= 0)
			i = (i + 1) & (entries.size() - 1);
		entries[i] = e;
	}
}

void COutputStreamSerializer::CAddressIndex::Clear()
{
	entries.clear();
	used = 0;
}

// The records of one address in the order they were made: the first that fits wins.
COutputStreamSerializer::ObjectRef* COutputStreamSerializer::FindObjectRef(void* inst, Class* objectClass,
                                                                           bool embedded)
{
	for (int id = addresses.Find(inst); id >= 0; id = objectRefs[id].nextAtAddress) {
		if (RecordMatches(objectRefs[id], objectClass, embedded))
			return &objectRefs[id];
	}
	return nullptr;
}

COutputStreamSerializer::ObjectRef* COutputStreamSerializer::AddObjectRef(void* inst, Class* objectClass, bool embedded)
{
	const int id = static_cast<int>(objectRefs.size());
	int* link = &addresses.Insert(inst);
	while (*link >= 0)
		link = &objectRefs[*link].nextAtAddress;
	*link = id;
	return &objectRefs.emplace_back(ObjectRef{inst, objectClass, id, 0, -1, embedded, false});
}

void COutputStreamSerializer::SerializeObjectPtr(void** ptr, Class* objectClass)
{
	if (*ptr == nullptr) {
		out->push_back(0);
		return;
	}
	ObjectRef* r = FindObjectRef(*ptr, objectClass, false);
	if (r == nullptr) {
		r = AddObjectRef(*ptr, objectClass, false);
		pendingObjects.push_back(r->id);
	}
	package::WriteVarUInt(*out, static_cast<std::uint64_t>(r->id));
}

void COutputStreamSerializer::SerializeObjectInstance(void* inst, Class* objectClass)
{
	ObjectRef* r = FindObjectRef(inst, objectClass, true);
	if (r == nullptr) {
		r = AddObjectRef(inst, objectClass, true);
	} else if (!r->isEmbedded) {
		// A pointer met before the object's owner: the object becomes embedded,
		// whether it waits for the next pass or later in the current one.
		// Its entry in a pending list is skipped from now on.
		if (r->written)
			throw std::logic_error(std::string("Object pointer was serialized (") + objectClass->name + ")");
	} else {
		throw std::logic_error(std::string("Reserialization of embedded object (") + objectClass->name + ")");
	}
	r->isEmbedded = true;
	r->objectClass = objectClass;
	package::WriteVarUInt(*out, static_cast<std::uint64_t>(r->id));
	// the records move as the members add theirs
	SerializeObject(objectClass, inst);
}

void COutputStreamSerializer::SerializeObject(Class* c, void* ptr)
{
	if (c->base != nullptr)
		SerializeObject(c->base, ptr);
	for (Class::Member& m : c->members) {
		if ((m.flags & MemberNotSaved) == 0)
			m.type->Serialize(this, static_cast<char*>(ptr) + m.offset);
	}
	if (c->serializeFunc != nullptr)
		c->serializeFunc(ptr, this);
}

// Objects met during a pass wait for the next one, so the data holds the
// non-embedded objects in ascending id order.
void COutputStreamSerializer::WritePendingObjects()
{
	std::vector<int> pass;
	while (!pendingObjects.empty()) {
		pass.swap(pendingObjects);
		pendingObjects.clear();
		for (const int id : pass) {
			ObjectRef& r = objectRefs[id];
			if (r.isEmbedded)
				continue; // embedded by an object written earlier in this pass
			r.written = true;
			SerializeObject(r.objectClass, r.ptr);
		}
	}
}

// A class is indexed before its bases, and every base of a stored class is in the table.
std::vector<Class*> COutputStreamSerializer::BuildClassTable()
{
	std::unordered_map<Class*, int> classIndices;
	std::vector<Class*> table;
	Class* lastClass = nullptr;
	int lastIndex = 0;
	for (ObjectRef& r : objectRefs) {
		if (r.ptr == nullptr)
			continue;
		// neighbours are mostly of one class
		if (r.objectClass == lastClass && lastClass != nullptr) {
			r.classIndex = lastIndex;
			continue;
		}
		for (Class* c = r.objectClass; c != nullptr; c = c->base) {
			if (classIndices.emplace(c, static_cast<int>(table.size())).second)
				table.push_back(c);
		}
		lastClass = r.objectClass;
		lastIndex = classIndices[r.objectClass];
		r.classIndex = lastIndex;
	}
	return table;
}

void COutputStreamSerializer::WriteObjectTable()
{
	for (const ObjectRef& r : objectRefs) {
		package::WriteVarUInt(*out, static_cast<std::uint64_t>(r.classIndex));
		out->push_back(r.isEmbedded ? 1 : 0);
		if (r.isEmbedded || r.objectClass == nullptr)
			continue;
		if (r.objectClass->getSizeFunc != nullptr)
			package::WriteVarUInt(*out, r.objectClass->getSizeFunc(r.ptr));
		if (r.objectClass->getContainerFunc == nullptr)
			continue;
		void* container = r.objectClass->getContainerFunc(r.ptr);
		const int containerID = (container != nullptr) ? addresses.Find(container) : -1;
		if (containerID < 0)
			throw std::logic_error(std::string("Preallocation container of (") + r.objectClass->name +
			                       ") doesn't exist");
		package::WriteVarUInt(*out, static_cast<std::uint64_t>(containerID));
		package::WriteVarUInt(*out,
		                      static_cast<std::uint64_t>(static_cast<char*>(r.ptr) - static_cast<char*>(container)));
	}
}

std::uint64_t COutputStreamSerializer::Position() const
{
	const std::uint64_t pos = outBase + out->size();
	if (pos >= package::PositionLimit)
		throw std::length_error("package position " + std::to_string(pos) +
		                        " reaches the 2 GiB limit of its 32-bit positions; save less state");
	return pos;
}

void COutputStreamSerializer::WritePackage(void* rootObj, Class* rootObjClass)
{
	const std::size_t headerAt = out->size();
	Position();
	out->append(package::HeaderSize, '\0');

	PackageHeader h;
	h.dataStart = static_cast<std::uint32_t>(Position());
	AddObjectRef(nullptr, nullptr, true);
	pendingObjects.push_back(AddObjectRef(rootObj, rootObjClass, false)->id);
	WritePendingObjects();

	const std::vector<Class*> classTable = BuildClassTable();
	h.classCount = static_cast<std::uint32_t>(classTable.size());
	h.classTableStart = static_cast<std::uint32_t>(Position());
	for (const Class* c : classTable)
		out->append(c->name, std::strlen(c->name) + 1);

	h.objectTableStart = static_cast<std::uint32_t>(Position());
	h.objectCount = static_cast<std::uint32_t>(objectRefs.size());
	WriteObjectTable();

	for (const Class* c : classTable)
		c->CalculateChecksum(h.layoutChecksum);

	Position();
	package::EncodeHeader(h, reinterpret_cast<unsigned char*>(out->data() + headerAt));
}

void COutputStreamSerializer::SavePackage(std::ostream* s, void* rootObj, Class* rootObjClass)
{
	Reset();
	out = &ownBytes;
	outBase = CheckedPosition(*s);
	WritePackage(rootObj, rootObjClass);
	s->write(out->data(), static_cast<std::streamsize>(out->size()));
	CheckedPosition(*s);
	Reset();
}

void COutputStreamSerializer::SavePackage(std::string& bytes, void* rootObj, Class* rootObjClass)
{
	Reset();
	const std::size_t start = bytes.size();
	out = &bytes;
	outBase = 0;
	try {
		WritePackage(rootObj, rootObjClass);
	} catch (...) {
		bytes.resize(start);
		Reset();
		throw;
	}
	Reset();
}

// The own byte buffer keeps its room for the next package of this serializer.
void COutputStreamSerializer::Reset()
{
	ownBytes.clear();
	out = &ownBytes;
	addresses.Clear();
	objectRefs.clear();
	pendingObjects.clear();
}

void WriteUInt(std::ostream* s, std::uint64_t value)
{
	package::WriteVarUInt(*s, value);
}
} // namespace creg
