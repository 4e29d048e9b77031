/*
 * Moves single members between memory and the saved stream, one class per kind of value, each
 * working in whichever direction the serializer runs. Strings and retired members pass their work
 * on to an inner type, object instances to the serializer and their registered class. After a
 * refused package, DoomedObjects holds the address ranges about to be deleted, and Forget and
 * Names test pointers against them. The factory functions at the end create the concrete types
 * behind the IType interface.
 */
#include "System/creg/Type.h"

#include "System/creg/Class.h"
#include "System/creg/ISerializer.h"
#include "System/creg/PackageFormat.h"

#include <algorithm>
#include <cstdint>

namespace creg {
namespace {
	// Stored as the one-byte int it always was; on reading, any other number than 0
	// or 1 is damage, since a bool holding another byte is undefined to use.
	void SerializeBool(ISerializer* s, bool* b)
	{
		if (s->IsWriting()) {
			std::uint8_t byte = *b ? 1 : 0;
			s->SerializeInt(&byte, 1);
			return;
		}
		// Eight bytes wide, so that a number too large for one byte can still be seen by the check
		// below.
		std::uint64_t value = 0;
		s->SerializeInt(&value, sizeof(value));
		if (value > 1)
			package::Damaged("a bool holds " + std::to_string(value));
		*b = (value == 1);
	}
} // namespace

void BasicType::Serialize(ISerializer* s, void* instance)
{
	if (id == BasicBool) {
		SerializeBool(s, static_cast<bool*>(instance));
		return;
	}
	s->SerializeInt(instance, static_cast<int>(size));
}

std::string BasicType::GetName() const
{
	switch (id) {
	case BasicInt:
	case BasicBool: // the layout checksum of saved files names bools as ints
		return "int";
	case BasicFloat:
		return "float";
	case BasicSyncedInt:
		return "synced int";
	case BasicSyncedFloat:
		return "synced float";
	}
	// Reached only when id holds a number outside the enumerators.
	return "";
}

StringType::StringType() : IType(sizeof(std::string)), elementType(CreateBasicType(BasicInt, 1)) {}

void StringType::Serialize(ISerializer* s, void* instance)
{
	std::string& str = *static_cast<std::string*>(instance);
	if (s->IsWriting()) {
		std::int32_t length = static_cast<std::int32_t>(str.size());
		s->SerializeInt(&length, sizeof(length));
		// The characters go one at a time through the one-byte int type, with no terminator; an
		// empty string is just its length.
		for (char& c : str)
			elementType->Serialize(s, &c);
		return;
	}
	std::uint32_t length = 0;
	s->SerializeInt(&length, sizeof(length));
	// The count comes from the stream, so it is checked before it decides how much memory to
	// allocate.
	s->CheckElementCount(length);
	str.assign(length, '\0');
	for (char& c : str)
		elementType->Serialize(s, &c);
}

void ObjectInstanceType::Serialize(ISerializer* s, void* instance)
{
	s->SerializeObjectInstance(instance, objectClass);
}

void ObjectInstanceType::Forget(void* instance, const DoomedObjects& doomed)
{
	objectClass->Forget(instance, doomed);
}

bool ObjectInstanceType::Names(const void* instance, const DoomedObjects& doomed) const
{
	return objectClass->Names(instance, doomed);
}

std::string ObjectInstanceType::GetName() const
{
	return objectClass->name;
}

void IgnoredType::Serialize(ISerializer* s, void*)
{
	// On writing this puts out `size` zero bytes. On reading, each byte lands in the local and is
	// dropped, so the instance is never touched.
	for (std::size_t i = 0; i < size; ++i) {
		std::uint8_t zero = 0;
		s->Serialize(&zero, 1);
	}
}

void RetiredType::Serialize(ISerializer* s, void*)
{
	// Zeroed so that writing gives the zero value's form. The former type treats it as a real
	// member, hence the 16-byte alignment and the size limit.
	alignas(16) std::uint8_t scratch[16] = {};
	former->Serialize(s, scratch);
}

std::string ObjectPointerBaseType::GetName() const
{
	return std::string(objectClass->name) + "*";
}

void ObjectPointerBaseType::Forget(void* instance, const DoomedObjects& doomed)
{
	void** slot = static_cast<void**>(instance);
	// Contains tests ranges, so a pointer into the middle of a doomed object is cleared too.
	if (doomed.Contains(*slot))
		*slot = nullptr;
}

bool ObjectPointerBaseType::Names(const void* instance, const DoomedObjects& doomed) const
{
	return doomed.Contains(*static_cast<void* const*>(instance));
}

void DoomedObjects::Add(const void* object, std::size_t size)
{
	const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(object);
	// The end is exclusive. An object of size 0 still takes one byte, or its own address would not
	// be found.
	ranges.emplace_back(begin, begin + std::max<std::size_t>(size, 1));
}

void DoomedObjects::Seal()
{
	std::sort(ranges.begin(), ranges.end());
}

bool DoomedObjects::Contains(const void* p) const
{
	const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
	// the last range starting at or before a; allocations never overlap
	auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(a, UINTPTR_MAX));
	// With ranges [100,140) and [200,201), address 139 finds the first range and is inside it,
	// while 140 finds the same range and is outside. Addresses below every range, or an empty
	// list, stop at the first test. The search needs the order Seal makes.
	return it != ranges.begin() && a < std::prev(it)->second;
}

std::string StaticArrayBaseType::GetName() const
{
	const std::size_t elementSize = elementType->size;
	// An array of 48 bytes with 4-byte ints is named "int[12]". Elements of size 0, such as
	// FakeType's, would divide by zero, so they count as 0.
	const int count = (elementSize == 0) ? 0 : static_cast<int>(size / elementSize);
	return elementType->GetName() + "[" + std::to_string(count) + "]";
}

std::unique_ptr<IType> IType::CreateBasicType(BasicTypeID id, std::size_t size)
{
	return std::make_unique<BasicType>(id, size);
}
std::unique_ptr<IType> IType::CreateStringType()
{
	return std::make_unique<StringType>();
}
std::unique_ptr<IType> IType::CreateObjInstanceType(Class* objectClass, std::size_t size)
{
	return std::make_unique<ObjectInstanceType>(objectClass, size);
}
std::unique_ptr<IType> IType::CreateIgnoredType(std::size_t size)
{
	return std::make_unique<IgnoredType>(size);
}
std::unique_ptr<IType> IType::CreateRetiredType(std::unique_ptr<IType> former)
{
	return std::make_unique<RetiredType>(std::move(former));
}
std::unique_ptr<IType> IType::CreateFakeType()
{
	return std::make_unique<FakeType>();
}
} // namespace creg
