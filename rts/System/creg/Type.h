// Member types: how one member of a registered class is written and read.
// Each type is owned by its member record or by the type that contains it and
// is never shared. Built during static initialisation, then only read, from
// any thread. Their names enter the layout checksum, so they are format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace creg {
class Class;
class ISerializer;

/// The allocations of a package whose reading was refused: the objects the reader made,
/// about to be deleted. Nothing may reach them once they are gone.
class DoomedObjects {
public:
	void Add(const void* object, std::size_t size);
	/// Sorts the ranges; call once, after the last Add.
	void Seal();
	bool Contains(const void* p) const;

private:
	std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
};

enum BasicTypeID : int { BasicInt = 0, BasicFloat = 1, BasicSyncedInt = 2, BasicSyncedFloat = 3, BasicBool = 4 };

class IType {
public:
	explicit IType(std::size_t size) : size(size) {}
	virtual ~IType() = default;

	/// Writes or reads the member at `instance` in the serializer's direction.
	virtual void Serialize(ISerializer* s, void* instance) = 0;
	virtual std::string GetName() const = 0;
	/// After a refused package: drops every reference the value holds to a doomed object
	/// (a pointer becomes null, a map or set loses the entries that name one). What a half-read
	/// world keeps is then only fit for its teardown, and that never meets a deleted object.
	virtual void Forget(void* instance, const DoomedObjects& doomed) { (void)instance, (void)doomed; }
	/// A value that only points somewhere (a pointer; a pair, tuple or variant): a map drops an
	/// entry whose value is such a reference to a doomed object, and a priority queue such an
	/// element; arrays keep their shape (a pointer in one becomes null).
	virtual bool IsReference() const { return false; }
	/// Whether the value names a doomed object: keys and set elements cannot change in place,
	/// so their containers drop them whole.
	virtual bool Names(const void* instance, const DoomedObjects& doomed) const
	{
		(void)instance, (void)doomed;
		return false;
	}

	static std::unique_ptr<IType> CreateBasicType(BasicTypeID id, std::size_t size);
	static std::unique_ptr<IType> CreateStringType();
	static std::unique_ptr<IType> CreateObjInstanceType(Class* objectClass, std::size_t size);
	static std::unique_ptr<IType> CreateIgnoredType(std::size_t size);
	static std::unique_ptr<IType> CreateFakeType();
	/// Stands in for a removed member of type `former` (see RetiredType).
	static std::unique_ptr<IType> CreateRetiredType(std::unique_ptr<IType> former);

	/// Bytes the member occupies in its instance.
	std::size_t size;
};

class BasicType : public IType {
public:
	BasicType(BasicTypeID id, std::size_t size) : IType(size), id(id) {}
	void Serialize(ISerializer* s, void* instance) override;
	std::string GetName() const override;

	BasicTypeID id;
};

class StringType : public IType {
public:
	StringType();
	void Serialize(ISerializer* s, void* instance) override;
	std::string GetName() const override { return "string"; }

	std::unique_ptr<IType> elementType;
};

class ObjectInstanceType : public IType {
public:
	ObjectInstanceType(Class* objectClass, std::size_t size) : IType(size), objectClass(objectClass) {}
	void Serialize(ISerializer* s, void* instance) override;
	std::string GetName() const override;
	void Forget(void* instance, const DoomedObjects& doomed) override;
	bool Names(const void* instance, const DoomedObjects& doomed) const override;

	Class* objectClass;
};

class IgnoredType : public IType {
public:
	explicit IgnoredType(std::size_t size) : IType(size) {}
	void Serialize(ISerializer* s, void* instance) override;
	std::string GetName() const override { return "ignored"; }
};

/// A member the class no longer has: no storage in the instance, but the same place in
/// the stream and in the class checksum as the member it was. It writes the form its
/// former type writes for a zero value, and reads that form into scratch and drops it,
/// so that removing a member moves no saved byte. Only for plain values of at most 16
/// bytes, whose zero bytes are a value.
class RetiredType : public IType {
public:
	explicit RetiredType(std::unique_ptr<IType> former) : IType(former->size), former(std::move(former)) {}
	void Serialize(ISerializer* s, void* instance) override;
	std::string GetName() const override { return former->GetName(); }

private:
	std::unique_ptr<IType> former;
};

class FakeType : public IType {
public:
	FakeType() : IType(0) {}
	void Serialize(ISerializer*, void*) override {}
	std::string GetName() const override { return "fake"; }
};

class ObjectPointerBaseType : public IType {
public:
	explicit ObjectPointerBaseType(Class* objectClass) : IType(sizeof(void*)), objectClass(objectClass) {}
	std::string GetName() const override;
	void Forget(void* instance, const DoomedObjects& doomed) override;
	bool Names(const void* instance, const DoomedObjects& doomed) const override;
	bool IsReference() const override { return true; }

	Class* objectClass;
};

class DynamicArrayBaseType : public IType {
public:
	DynamicArrayBaseType(std::unique_ptr<IType> elementType, std::size_t size)
	    : IType(size), elementType(std::move(elementType))
	{
	}
	std::string GetName() const override { return elementType->GetName() + "[]"; }

	std::unique_ptr<IType> elementType;
};

class StaticArrayBaseType : public IType {
public:
	/// `size` is the whole array's.
	StaticArrayBaseType(std::unique_ptr<IType> elementType, std::size_t size)
	    : IType(size), elementType(std::move(elementType))
	{
	}
	std::string GetName() const override;

	std::unique_ptr<IType> elementType;
};
} // namespace creg
