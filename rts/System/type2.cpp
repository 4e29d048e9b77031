/*
 * Builds one creg class object for each of int2, float2, short2 and ushort2, wired to templated
 * functions that register, construct and destroy the value.
 */
#include "System/type2.h"

#include <new>

// The template's registry objects, one per instance in use; each registers x and y.
namespace {
template <typename T> void RegisterXY(creg::Class* cregClass)
{
	using CregThis = T;
	CR_MEMBER(x);
	CR_MEMBER(y);
}

template <typename T> void Construct(void* memory)
{
	::new (memory) T();
}

template <typename T> void Destruct(void* instance)
{
	// Runs the destructor without freeing anything, because Construct builds in memory the caller
	// supplies.
	static_cast<T*>(instance)->~T();
}

template <typename T> creg::Class MakeClass(const char* name)
{
	return creg::Class(name, creg::CF_None, nullptr, &RegisterXY<T>, sizeof(T), alignof(T), false, true, &Construct<T>,
	                   &Destruct<T>, nullptr, nullptr);
}
} // namespace

template <> creg::Class int2::creg_class = MakeClass<int2>("int2");
template <> creg::Class float2::creg_class = MakeClass<float2>("float2");
template <> creg::Class short2::creg_class = MakeClass<short2>("short2");
template <> creg::Class ushort2::creg_class = MakeClass<ushort2>("ushort2");
