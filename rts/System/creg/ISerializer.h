// The interface through which registered member types write and read
// themselves. Implemented by the package writer and reader; one serializer is
// used by one thread at a time. Serialized data is synced state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace creg {
class Class;

class ISerializer {
public:
	virtual ~ISerializer() = default;

	virtual bool IsWriting() = 0;
	/// Raw bytes.
	virtual void Serialize(void* data, int byteSize) = 0;
	/// An integer of 1, 2, 4 or 8 bytes.
	virtual void SerializeInt(void* data, int byteSize) = 0;
	/// A pointer to a registered object. Writing: the object's actual class
	/// (null for a null pointer); reading: the declared class.
	virtual void SerializeObjectPtr(void** ptr, Class* objectClass) = 0;
	/// An object of `objectClass` embedded at `inst`.
	virtual void SerializeObjectInstance(void* inst, Class* objectClass) = 0;
	/// Reading: calls `func(userData)` once loading has finished; writing: nothing.
	virtual void AddPostLoadCallback(void (*func)(void*), void* userData) = 0;
	/// Reading: calls `func(userData)` once the package is read and its pointers are
	/// filled in, before any post-load step; a content_error it throws refuses the
	/// package as damaged. Writing: nothing.
	virtual void AddLoadCheck(void (*func)(void*), void* userData) { (void)func, (void)userData; }

	/// Reading: throws content_error when `count` elements, each stored in at
	/// least one byte, cannot fit in what is left of the data; writing: nothing.
	virtual void CheckElementCount(std::uint64_t count) { (void)count; }
	/// Reading: whether the package is of the older layout, which lacks the members added
	/// later and whatever a class's own serializer added with them; writing: false.
	virtual bool ReadsOlderLayout() { return false; }

	/// Brackets the reading of a value into a temporary that is copied and
	/// then destroyed (map keys, set elements, variant values): the reader
	/// forgets the pointer slots and embedded objects inside the temporary,
	/// so nothing writes into it once it is gone.
	struct TemporaryMark {
		std::size_t fixups = 0;
		std::size_t placed = 0;
	};
	virtual TemporaryMark BeginTemporary() { return {}; }
	virtual void EndTemporary(TemporaryMark mark) noexcept { (void)mark; }
};

/// Holds a temporary's bracket open for the scope, also when reading throws.
class TemporaryScope {
public:
	explicit TemporaryScope(ISerializer* s) : serializer(s), mark(s->BeginTemporary()) {}
	~TemporaryScope() { serializer->EndTemporary(mark); }
	TemporaryScope(const TemporaryScope&) = delete;
	TemporaryScope& operator=(const TemporaryScope&) = delete;

private:
	ISerializer* serializer;
	ISerializer::TemporaryMark mark;
};
} // namespace creg
