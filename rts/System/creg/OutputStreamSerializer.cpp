#include "System/creg/Class.h"
#include "System/creg/PackageFormat.h"
#include "System/creg/Serializer.h"

#include "System/Log/ILog.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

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
	stream->write(static_cast<const char*>(data), byteSize);
}

void COutputStreamSerializer::SerializeInt(void* data, int byteSize)
{
	package::WriteVarUInt(*stream, LoadUnsigned(data, byteSize));
}

COutputStreamSerializer::ObjectRef* COutputStreamSerializer::FindObjectRef(void* inst, Class* objectClass,
                                                                           bool embedded)
{
	for (ObjectRef* r : objects[inst]) {
		if (RecordMatches(*r, objectClass, embedded))
			return r;
	}
	return nullptr;
}

COutputStreamSerializer::ObjectRef* COutputStreamSerializer::AddObjectRef(void* inst, Class* objectClass, bool embedded)
{
	const int id = static_cast<int>(objectRefs.size());
	ObjectRef* r = &objectRefs.emplace_back(ObjectRef{inst, id, 0, embedded, objectClass, false});
	objects[inst].push_back(r);
	return r;
}

void COutputStreamSerializer::SerializeObjectPtr(void** ptr, Class* objectClass)
{
	if (*ptr == nullptr) {
		stream->put(0);
		return;
	}
	ObjectRef* r = FindObjectRef(*ptr, objectClass, false);
	if (r == nullptr) {
		r = AddObjectRef(*ptr, objectClass, false);
		pendingObjects.push_back(r);
	}
	package::WriteVarUInt(*stream, static_cast<std::uint64_t>(r->id));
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
	package::WriteVarUInt(*stream, static_cast<std::uint64_t>(r->id));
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
	while (!pendingObjects.empty()) {
		const std::vector<ObjectRef*> pass = std::move(pendingObjects);
		pendingObjects.clear();
		for (ObjectRef* r : pass) {
			if (r->isEmbedded)
				continue; // embedded by an object written earlier in this pass
			r->written = true;
			SerializeObject(r->objectClass, r->ptr);
		}
	}
}

// A class is indexed before its bases, and every base of a stored class is in the table.
std::vector<Class*> COutputStreamSerializer::BuildClassTable()
{
	std::map<Class*, ClassRef> classRefs;
	std::vector<Class*> table;
	for (ObjectRef& r : objectRefs) {
		if (r.ptr == nullptr)
			continue;
		for (Class* c = r.objectClass; c != nullptr; c = c->base) {
			if (classRefs.find(c) == classRefs.end()) {
				classRefs.emplace(c, ClassRef{static_cast<int>(table.size()), c});
				table.push_back(c);
			}
		}
		r.classIndex = classRefs[r.objectClass].index;
	}
	return table;
}

void COutputStreamSerializer::WriteObjectTable()
{
	for (const ObjectRef& r : objectRefs) {
		package::WriteVarUInt(*stream, static_cast<std::uint64_t>(r.classIndex));
		stream->put(r.isEmbedded ? 1 : 0);
		if (r.isEmbedded || r.objectClass == nullptr)
			continue;
		if (r.objectClass->getSizeFunc != nullptr)
			package::WriteVarUInt(*stream, r.objectClass->getSizeFunc(r.ptr));
		if (r.objectClass->getContainerFunc == nullptr)
			continue;
		void* container = r.objectClass->getContainerFunc(r.ptr);
		const auto it = (container != nullptr) ? objects.find(container) : objects.end();
		if (it == objects.end() || it->second.empty())
			throw std::logic_error(std::string("Preallocation container of (") + r.objectClass->name +
			                       ") doesn't exist");
		package::WriteVarUInt(*stream, static_cast<std::uint64_t>(it->second.front()->id));
		package::WriteVarUInt(*stream,
		                      static_cast<std::uint64_t>(static_cast<char*>(r.ptr) - static_cast<char*>(container)));
	}
}

void COutputStreamSerializer::SavePackage(std::ostream* s, void* rootObj, Class* rootObjClass)
{
	stream = s;
	Reset();
	const std::uint64_t packageStart = CheckedPosition(*stream);
	const unsigned char zeros[package::HeaderSize] = {};
	stream->write(reinterpret_cast<const char*>(zeros), sizeof(zeros));

	PackageHeader h;
	h.dataStart = static_cast<std::uint32_t>(CheckedPosition(*stream));
	AddObjectRef(nullptr, nullptr, true);
	pendingObjects.push_back(AddObjectRef(rootObj, rootObjClass, false));
	WritePendingObjects();

	const std::vector<Class*> classTable = BuildClassTable();
	h.classCount = static_cast<std::uint32_t>(classTable.size());
	h.classTableStart = static_cast<std::uint32_t>(CheckedPosition(*stream));
	for (const Class* c : classTable)
		stream->write(c->name, static_cast<std::streamsize>(std::strlen(c->name) + 1));

	h.objectTableStart = static_cast<std::uint32_t>(CheckedPosition(*stream));
	h.objectCount = static_cast<std::uint32_t>(objectRefs.size());
	WriteObjectTable();

	for (const Class* c : classTable)
		c->CalculateChecksum(h.layoutChecksum);

	const std::uint64_t packageEnd = CheckedPosition(*stream);
	unsigned char header[package::HeaderSize];
	package::EncodeHeader(h, header);
	stream->seekp(static_cast<std::streamoff>(packageStart));
	stream->write(reinterpret_cast<const char*>(header), sizeof(header));
	stream->seekp(static_cast<std::streamoff>(packageEnd));
	CheckedPosition(*stream);
	Reset();
}

void COutputStreamSerializer::Reset()
{
	objects.clear();
	objectRefs.clear();
	pendingObjects.clear();
}

void WriteUInt(std::ostream* s, std::uint64_t value)
{
	package::WriteVarUInt(*s, value);
}
} // namespace creg
