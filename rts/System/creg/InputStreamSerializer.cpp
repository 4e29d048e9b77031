/*
 * Rebuilds a graph of objects from a binary package. LoadPackage views the stream's bytes, and
 * ReadPackage checks the header, reads the class table, compares the layout checksum and creates
 * the objects of the object table before it fills in any member. The data pass walks each class's
 * members, and their types call back into the serializer; a pointer to an embedded object not yet
 * placed waits in the fix-up list. After fix-ups and load checks the reader gives up the objects,
 * then runs the post-load steps. A failure before that point deletes what the reader allocated.
 */
#include "System/Exceptions.h"
#include "System/creg/Class.h"
#include "System/creg/PackageFormat.h"
#include "System/creg/Serializer.h"

#include <cstring>
#include <istream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace creg {
void package::Damaged(const std::string& what)
{
	throw content_error("object package is damaged: " + what);
}

// Where an object goes that lives inside another object's memory. The offset counts in bytes from
// the start of the container, whose address may not be known when the entry is read.
struct CInputStreamSerializer::PreallocObj {
	std::size_t size;
	int containerID;
	std::size_t containerOffset;
};

namespace {
	// Placed in a pointer slot whose target has no address yet; the fix-up
	// pass replaces it.
	void* const PlaceholderAddress = reinterpret_cast<void*>(1);

	using package::Damaged;

	// Keeps the low bytes of the value, so signed members work too: 4294967295 stored into a
	// 4-byte int reads back as -1.
	void StoreUnsigned(void* data, int byteSize, std::uint64_t value)
	{
		switch (byteSize) {
		case 1:
			*static_cast<std::uint8_t*>(data) = static_cast<std::uint8_t>(value);
			return;
		case 2: {
			const std::uint16_t v = static_cast<std::uint16_t>(value);
			std::memcpy(data, &v, 2);
			return;
		}
		case 4: {
			const std::uint32_t v = static_cast<std::uint32_t>(value);
			std::memcpy(data, &v, 4);
			return;
		}
		case 8:
			std::memcpy(data, &value, 8);
			return;
		}
		// The size comes from the calling code, not from the package, hence a logic_error instead
		// of a content_error.
		throw std::logic_error("Unknown int type");
	}

	// Seven bits per byte, lowest group first, with the high bit set while more bytes follow: 0xAC
	// 0x02 gives 44 + (2 << 7) = 300. The stream is left just behind the number.
	std::uint64_t DecodeVarUInt(std::istream& s)
	{
		std::uint64_t value = 0;
		for (int i = 0; i < package::MaxVarUIntBytes; ++i) {
			const int byte = s.get();
			if (byte == std::char_traits<char>::eof())
				Damaged("the stream ends inside a number");
			value |= std::uint64_t(byte & 0x7F) << (7 * i);
			if ((byte & 0x80) == 0)
				return value;
		}
		Damaged("a number runs past 10 bytes");
	}
} // namespace

// After a successful load the object table is empty, so this deletes nothing that was handed over.
CInputStreamSerializer::~CInputStreamSerializer()
{
	DeleteOwnedObjects();
}

// A target that never got an address leaves null in the slot, not the placeholder.
void CInputStreamSerializer::ApplyFixups()
{
	for (const PointerFixup& f : fixups)
		*f.ptrAddr = objects[f.objID].obj;
	fixups.clear();
}

// Only forgets, never deletes: objects still owned by the reader must be deleted or handed over
// first.
void CInputStreamSerializer::ClearReadState()
{
	objects.clear();
	placedEmbedded.clear();
	callbacks.clear();
	checks.clear();
	streamBytes = nullptr;
	copied = std::string();
}

// Pending fix-ups are applied first, so no destructor follows a placeholder.
void CInputStreamSerializer::DeleteOwnedObjects()
{
	ApplyFixups();
	for (StoredObject& o : objects) {
		// Embedded objects and those built in a container's memory have no allocation of their
		// own, so they are not deleted here.
		if (o.ownedHere && o.obj != nullptr)
			classes[o.classIndex]->DeleteInstance(o.obj);
		o.obj = nullptr;
	}
	objects.clear();
}

// With 2 bytes left and a read of 4, the message says the stream ends 2 bytes into a read of 4.
void CInputStreamSerializer::ReadPastEnd(std::size_t count) const
{
	Damaged("the stream ends " + std::to_string(readLimit - position) + " bytes into a read of " +
	        std::to_string(count));
}

void CInputStreamSerializer::ReadBytes(void* to, std::size_t count)
{
	// Compared with what is left, since position + count could wrap around for a huge count.
	if (count > readLimit - position)
		ReadPastEnd(count);
	// The copy is skipped for zero bytes because memcpy must not be given a null pointer even
	// then.
	if (count != 0)
		std::memcpy(to, streamBytes + position, count);
	position += count;
}

// The same encoding as DecodeVarUInt, but taken from the viewed bytes and bounded by the current
// section's limit.
std::uint64_t CInputStreamSerializer::ReadVarUInt()
{
	std::uint64_t value = 0;
	for (int i = 0; i < package::MaxVarUIntBytes; ++i) {
		if (position == readLimit)
			ReadPastEnd(1);
		const std::uint8_t byte = streamBytes[position++];
		value |= std::uint64_t(byte & 0x7F) << (7 * i);
		if ((byte & 0x80) == 0)
			return value;
	}
	Damaged("a number runs past 10 bytes");
}

// Keeps position <= readLimit <= streamEnd, which lets the other methods compute readLimit -
// position without wrapping. Nothing changes when the target is refused.
void CInputStreamSerializer::SeekTo(std::uint64_t target, std::uint64_t limit)
{
	if (target > streamEnd || limit > streamEnd || target > limit)
		Damaged("cannot seek to position " + std::to_string(target));
	position = target;
	readLimit = limit;
}

// A string stream is read in its own buffer; any other stream is copied once. Bytes
// are taken from the stream's beginning, as the package's positions count from there.
void CInputStreamSerializer::ViewStream(std::istream& s)
{
	copied.clear();
	// A stream with its fail bit set would report -1 as its position.
	s.clear();
	const std::streamoff start = s.tellg();
	std::streambuf* buf = s.rdbuf();
	// An exact type match: a class derived from stringbuf takes the copying path. The view points
	// into the stream's own buffer, so the stream must stay unchanged until the load is done.
	if (buf != nullptr && typeid(*buf) == typeid(std::stringbuf)) {
		const std::string_view bytes = static_cast<std::stringbuf*>(buf)->view();
		streamBytes = reinterpret_cast<const unsigned char*>(bytes.data());
		streamEnd = bytes.size();
	} else {
		s.seekg(0, std::ios::beg);
		if (s.good())
			copied.assign(std::istreambuf_iterator<char>(s), std::istreambuf_iterator<char>());
		s.clear();
		streamBytes = reinterpret_cast<const unsigned char*>(copied.data());
		streamEnd = copied.size();
	}
	if (start < 0 || static_cast<std::uint64_t>(start) > streamEnd)
		Damaged("the stream cannot be positioned");
	SeekTo(static_cast<std::uint64_t>(start), streamEnd);
}

void CInputStreamSerializer::Serialize(void* data, int byteSize)
{
	// A negative size turns into a huge count, which ReadBytes refuses.
	ReadBytes(data, static_cast<std::size_t>(byteSize));
}

void CInputStreamSerializer::SerializeInt(void* data, int byteSize)
{
	StoreUnsigned(data, byteSize, ReadVarUInt());
}

// Lets a container be refused before it makes room for its elements: a count of 1000 with 40 bytes
// left throws.
void CInputStreamSerializer::CheckElementCount(std::uint64_t count)
{
	if (count > readLimit - position)
		Damaged("a container of " + std::to_string(count) + " elements in the last " +
		        std::to_string(readLimit - position) + " bytes of data");
}

// Id 0 passes, so callers handle null first. The reference stays valid during the data pass
// because the table is not resized then.
const CInputStreamSerializer::StoredObject& CInputStreamSerializer::CheckedObject(std::uint64_t id) const
{
	if (id >= objects.size())
		Damaged("object id " + std::to_string(id) + " outside the table of " + std::to_string(objects.size()));
	return objects[id];
}

void CInputStreamSerializer::SerializeObjectPtr(void** ptr, Class* objectClass)
{
	const std::uint64_t id = ReadVarUInt();
	if (id == 0) {
		*ptr = nullptr;
		return;
	}
	const StoredObject& target = CheckedObject(id);
	// The address is stored through a void pointer with no conversion, so a target of an unrelated
	// class would be used as the wrong type.
	if (!classes[target.classIndex]->IsSubclassOf(objectClass))
		Damaged(std::string("a pointer to ") + objectClass->name + " targets an object of class " +
		        classes[target.classIndex]->name);
	// ReadPackage later refuses a separately allocated object, other than the root, that lacks
	// this mark.
	objects[id].referenced = true;
	// Objects that are not embedded were all created with the object table, so only an embedded
	// one can still lack an address here.
	if (target.obj != nullptr) {
		*ptr = target.obj;
		return;
	}
	*ptr = PlaceholderAddress;
	// The slot's address is remembered, so the slot must not move before ApplyFixups; slots inside
	// a temporary are dropped by EndTemporary.
	fixups.push_back(PointerFixup{ptr, static_cast<int>(id)});
}

void CInputStreamSerializer::SerializeObjectInstance(void* inst, Class* objectClass)
{
	const std::uint64_t id = ReadVarUInt();
	// Id 0 means nothing was stored for this object, and it keeps its present contents.
	if (id == 0)
		return;
	CheckedObject(id);
	StoredObject& o = objects[id];
	// The class must match exactly, as the memory at inst holds just the declared class. An object
	// that already has an address would be placed twice.
	if (!o.isEmbedded || o.obj != nullptr || classes[o.classIndex] != objectClass)
		Damaged("embedded object id " + std::to_string(id) + " does not name an unplaced " + objectClass->name);
	// Set before the members are read, so a pointer back to this object from inside it resolves at
	// once.
	o.obj = inst;
	placedEmbedded.push_back(static_cast<int>(id));
	SerializeObject(objectClass, inst);
}

// Both lists only grow while data is read, so cutting them back to the mark removes just the
// temporary's entries. With a mark of 3 fix-ups and 5 now, entries 3 and 4 go. Its embedded
// objects become unplaced again.
void CInputStreamSerializer::EndTemporary(TemporaryMark mark) noexcept
{
	fixups.resize(mark.fixups);
	for (std::size_t i = mark.placed; i < placedEmbedded.size(); ++i)
		objects[placedEmbedded[i]].obj = nullptr;
	placedEmbedded.resize(mark.placed);
}

void CInputStreamSerializer::AddPostLoadCallback(void (*func)(void*), void* userData)
{
	callbacks.push_back(PostLoadCallback{func, userData});
}

// Run by ReadPackage after the classes' own load checks, while a throw can still discard the whole
// package.
void CInputStreamSerializer::AddLoadCheck(void (*func)(void*), void* userData)
{
	checks.push_back(PostLoadCallback{func, userData});
}

// The data carries no member names or sizes, so the order here must match the writer's: base
// class, members in table order, then the class's own serializer, which can use the members
// already read.
void CInputStreamSerializer::SerializeObject(Class* c, void* ptr)
{
	if (c->base != nullptr)
		SerializeObject(c->base, ptr);
	for (Class::Member& m : c->members) {
		// A skipped member takes no bytes from the data and keeps the value it already has.
		if ((m.flags & MemberNotSaved) == 0 && !(olderLayout && (m.flags & MemberAddedLater) != 0))
			m.type->Serialize(this, static_cast<char*>(ptr) + m.offset);
	}
	if (c->serializeFunc != nullptr)
		c->serializeFunc(ptr, this);
}

void CInputStreamSerializer::CallPostLoad(Class* c, void* ptr)
{
	if (c->base != nullptr)
		CallPostLoad(c->base, ptr);
	if (c->postLoadFunc != nullptr)
		c->postLoadFunc(ptr);
}

void CInputStreamSerializer::ReadClassTable(const PackageHeader& h)
{
	SeekTo(h.classTableStart, h.objectTableStart);
	// Each name takes at least its terminating zero byte, so a larger count is refused before the
	// table is allocated.
	if (h.classCount > readLimit - position)
		Damaged(std::to_string(h.classCount) + " class names in a table of " + std::to_string(readLimit - position) +
		        " bytes");
	classes.assign(h.classCount, nullptr);
	for (Class*& c : classes) {
		std::string name;
		for (char ch = 0;; name.push_back(ch)) {
			ReadBytes(&ch, 1);
			if (ch == '\0')
				break;
			// Tested after the terminator, so a name of exactly the maximum length is accepted.
			if (name.size() == package::MaxClassNameLength)
				Damaged("a class name longer than 1023 characters");
		}
		c = System::GetClass(name);
		if (c == nullptr)
			throw content_error("Package file contains reference to unknown class " + name);
	}
}

void CInputStreamSerializer::ReadObjectTable(const PackageHeader& h)
{
	SeekTo(h.objectTableStart, streamEnd);
	// Every entry takes at least two bytes; entry 0 is null, entry 1 the root.
	if (h.objectCount < 2 || h.objectCount > (readLimit - position) / 2)
		Damaged(std::to_string(h.objectCount) + " objects in a table of " + std::to_string(readLimit - position) +
		        " bytes");
	// Sized in full before any entry is read, so an entry may name a container with a higher id.
	objects.assign(h.objectCount, StoredObject{});
	std::map<int, PreallocObj> waiting;
	for (std::uint32_t id = 0; id < h.objectCount; ++id)
		ReadObjectEntry(static_cast<int>(id), waiting);
	ConstructWaitingObjects(waiting);
}

// An entry holds the class index and the embedded flag, then the stored size for variable-size
// classes, then container id and offset for classes placed in a container.
std::size_t CInputStreamSerializer::ReadObjectEntry(int id, std::map<int, PreallocObj>& waiting)
{
	StoredObject& o = objects[id];
	const std::uint64_t classIndex = ReadVarUInt();
	std::uint8_t embedded = 0;
	ReadBytes(&embedded, 1);
	if (embedded > 1 || (id == 0 && embedded != 1) || (id == 1 && embedded != 0))
		Damaged("object " + std::to_string(id) + " has the embedded flag " + std::to_string(embedded));
	if (id == 0)
		return 0;
	if (classIndex >= classes.size())
		Damaged("object " + std::to_string(id) + " names class index " + std::to_string(classIndex) + " of " +
		        std::to_string(classes.size()));
	// Entry 1 is the first that can create an object, so a package with the wrong root is refused
	// before anything is built.
	if (id == 1 && expectedRootClass != nullptr && classes[classIndex] != expectedRootClass)
		throw content_error(std::string("the package's root is a ") + classes[classIndex]->name + ", not a " +
		                    expectedRootClass->name);
	o.classIndex = static_cast<int>(classIndex);
	o.isEmbedded = (embedded == 1);
	if (o.isEmbedded)
		return 0;

	Class* c = classes[classIndex];
	if (c->constructFunc == nullptr)
		Damaged(std::string("object ") + std::to_string(id) + " is of the abstract class " + c->name);
	o.allocSize = static_cast<std::size_t>(c->size);
	if (c->getSizeFunc != nullptr) {
		// A class of 100 bytes in a 5000-byte stream may declare 100 to 5100 bytes.
		const std::uint64_t stored = ReadVarUInt();
		// A variable-size instance carries its extra bytes in the package.
		if (stored < o.allocSize || stored > o.allocSize + streamEnd)
			Damaged(std::string("object ") + std::to_string(id) + " of " + c->name + " declares " +
			        std::to_string(stored) + " bytes");
		o.allocSize = static_cast<std::size_t>(stored);
	}
	if (c->getContainerFunc != nullptr) {
		const std::uint64_t containerID = ReadVarUInt();
		const std::uint64_t offset = ReadVarUInt();
		if (containerID >= objects.size() || containerID == static_cast<std::uint64_t>(id) || containerID == 0)
			Damaged("object " + std::to_string(id) + " names container " + std::to_string(containerID));
		// ownedHere stays false: the memory belongs to the container.
		waiting[id] = PreallocObj{o.allocSize, static_cast<int>(containerID), static_cast<std::size_t>(offset)};
		return o.allocSize;
	}
	o.obj = c->CreateInstance(o.allocSize);
	o.ownedHere = true;
	return o.allocSize;
}

void CInputStreamSerializer::ConstructWaitingObjects(std::map<int, PreallocObj>& waiting)
{
	// Every placement is checked before the first object is built. In a 64-byte container, 16
	// bytes fit at offset 48 but not at 56, where only 8 are left.
	for (const auto& [id, p] : waiting) {
		const StoredObject& container = objects[p.containerID];
		const Class* c = classes[objects[id].classIndex];
		if (container.isEmbedded)
			continue; // never gets an address in time: reported below
		if (p.containerOffset > container.allocSize || p.size > container.allocSize - p.containerOffset ||
		    (c->alignment > 0 && p.containerOffset % static_cast<std::size_t>(c->alignment) != 0))
			Damaged("object " + std::to_string(id) + " of " + c->name + " does not fit at offset " +
			        std::to_string(p.containerOffset) + " of its container");
	}
	// A container may itself be waiting, so passes repeat while one of them builds something. If 3
	// lies in 5 and 5 in 2, the first pass skips 3 and builds 5, and the second builds 3.
	for (bool progress = true; progress && !waiting.empty();) {
		progress = false;
		for (auto it = waiting.begin(); it != waiting.end();) {
			void* container = objects[it->second.containerID].obj;
			if (container == nullptr) {
				++it;
				continue;
			}
			StoredObject& o = objects[it->first];
			o.obj = classes[o.classIndex]->CreateInstance(o.allocSize,
			                                              static_cast<char*>(container) + it->second.containerOffset);
			it = waiting.erase(it);
			progress = true;
		}
	}
	// What remains lies in an embedded object or in a ring of containers that wait for each other.
	if (!waiting.empty())
		throw content_error("Placement-new error: Referencing non-serialized container");
}

void CInputStreamSerializer::LoadPackage(std::istream* s, void*& root, Class*& rootClass, Class* expectedRoot)
{
	expectedRootClass = expectedRoot;
	// Clears the expectation on a throw as well, so a later load without an expected root accepts
	// any class.
	struct SReset {
		Class*& expected;
		~SReset() { expected = nullptr; }
	} reset{expectedRootClass};
	LoadPackage(s, root, rootClass);
}

void CInputStreamSerializer::LoadPackage(std::istream* s, void*& root, Class*& rootClass)
{
	DeleteOwnedObjects();
	ClearReadState();
	try {
		ReadPackage(s);
	} catch (...) {
		DiscardRefusedObjects();
		throw;
	}

	// Every object is whole and belongs to the objects that name it: from here on the
	// reader deletes none of them, whatever a post-load step does.
	std::vector<std::pair<Class*, void*>> loaded;
	// The list is copied out because the table is cleared before the post-load steps run.
	loaded.reserve(objects.size());
	for (const StoredObject& o : objects) {
		if (o.obj != nullptr)
			loaded.emplace_back(classes[o.classIndex], o.obj);
	}
	// Assigned only after a complete read; a refused package leaves the caller's root and class
	// untouched.
	root = objects[1].obj;
	rootClass = classes[objects[1].classIndex];
	// this package's callbacks only: a later package on the same reader runs its own
	const std::vector<PostLoadCallback> pending = std::move(callbacks);
	ClearReadState();
	// Registered callbacks run before the classes' own post-load functions.
	for (const PostLoadCallback& cb : pending)
		cb.func(cb.userData);
	for (const auto& [c, obj] : loaded)
		CallPostLoad(c, obj);
}

void CInputStreamSerializer::ReadPackage(std::istream* s)
{
	ViewStream(*s);

	unsigned char raw[package::HeaderSize];
	ReadBytes(raw, sizeof(raw));
	if (std::memcmp(raw, package::Magic, sizeof(package::Magic)) != 0)
		throw content_error("Incorrect object package file ID");
	const PackageHeader h = package::DecodeHeader(raw);
	if (h.dataStart < position || h.classTableStart < h.dataStart || h.objectTableStart < h.classTableStart ||
	    h.objectTableStart > streamEnd)
		Damaged("its sections lie outside the stream or out of order");

	ReadClassTable(h);
	std::uint32_t checksum = 0;
	// Compared before any object is created, since members are read by the current layout and a
	// mismatch would misplace them.
	for (const Class* c : classes)
		c->CalculateChecksum(checksum, olderLayout);
	if (checksum != h.layoutChecksum)
		throw content_error("Metadata checksum error: Package file was saved with a different version");

	ReadObjectTable(h);
	// the stream is left at the package's end, whatever follows
	s->seekg(static_cast<std::streamoff>(position));
	if (!s->good())
		Damaged("cannot seek to position " + std::to_string(position));
	// The data precedes both tables in the stream but is read last, when classes are known and
	// objects have addresses.
	SeekTo(h.dataStart, h.classTableStart);
	for (StoredObject& o : objects) {
		// Embedded objects are skipped, as SerializeObjectInstance reads them where their holder's
		// data reaches them.
		if (!o.isEmbedded && o.obj != nullptr)
			SerializeObject(classes[o.classIndex], o.obj);
	}
	// An object of its own that no pointer names would belong to nobody once loaded:
	// a saved game never holds one, so the package is damaged.
	for (std::size_t id = 2; id < objects.size(); ++id) {
		// The root is exempt because the caller receives it, and objects in a container because
		// they are not owned here.
		if (objects[id].ownedHere && objects[id].obj != nullptr && !objects[id].referenced)
			Damaged("object " + std::to_string(id) + " of " + classes[objects[id].classIndex]->name +
			        " is named by no pointer");
	}

	ApplyFixups();
	for (const StoredObject& o : objects) {
		if (o.obj == nullptr)
			continue;
		// Goes from the actual class up to its bases, the reverse of SerializeObject and
		// CallPostLoad.
		for (const Class* c = classes[o.classIndex]; c != nullptr; c = c->base) {
			if (c->loadCheckFunc != nullptr)
				c->loadCheckFunc(o.obj);
		}
	}
	for (const PostLoadCallback& check : checks)
		check.func(check.userData);
	checks.clear();
}

// A package refused part-way has written into the objects it was read into (the running
// world's, for a saved game) and into its own, which point at each other in any way. Its
// own are deleted, so first every reference to them is dropped, from both: then neither
// their destructors here nor the world's teardown later reaches a deleted object. What the
// world keeps is only fit for its teardown.
void CInputStreamSerializer::DiscardRefusedObjects()
{
	// Replaces placeholders first, so that Forget meets only real addresses or null.
	ApplyFixups();
	DoomedObjects doomed;
	for (const StoredObject& o : objects) {
		// Recorded with its full allocated size, extra bytes of a variable-size instance included.
		if (o.ownedHere && o.obj != nullptr)
			doomed.Add(o.obj, o.allocSize);
	}
	doomed.Seal();
	for (const StoredObject& o : objects) {
		if (o.obj != nullptr)
			classes[o.classIndex]->Forget(o.obj, doomed);
	}
	// An object made in its container's memory was the container's to destroy, through a
	// pointer that is null now: it is destroyed here, before its container goes.
	for (StoredObject& o : objects) {
		if (o.obj != nullptr && !o.ownedHere && !o.isEmbedded && classes[o.classIndex]->destructFunc != nullptr)
			classes[o.classIndex]->destructFunc(o.obj);
		// Leaves only the separately allocated objects for DeleteOwnedObjects; the memory of the
		// others goes with their holder.
		if (!o.ownedHere)
			o.obj = nullptr;
	}
	DeleteOwnedObjects();
	ClearReadState();
}

// Reads at the stream's current position, independent of any serializer and its section limits.
void ReadUInt(std::istream* s, std::uint64_t* value)
{
	*value = DecodeVarUInt(*s);
}
} // namespace creg
