/*
 * Registers the test classes with creg and defines the bodies that go with them: destructors,
 * custom serialization, a load check and a counting allocator. Objects a class owns through plain
 * pointers are released with DeleteInstance, which matches how the reader makes them. Other
 * pointers to the same objects are left alone, so each destructor depends on one list or member
 * being the sole owner.
 */
#include "CregTestClasses.h"

#include "System/Exceptions.h"
#include "System/creg/ISerializer.h"

namespace creg_test {
CR_BIND(Leaf)
CR_REG_METADATA(Leaf, (CR_MEMBER(value)))

CR_BIND(Look)
CR_REG_METADATA(Look, (CR_MEMBER(value)))

CR_BIND(Switch)
CR_REG_METADATA(Switch, (CR_MEMBER(before), CR_MEMBER(on), CR_MEMBER(after)))

CR_BIND(LeafRef)
CR_REG_METADATA(LeafRef, (CR_MEMBER(leaf)))

CR_BIND(Box)
CR_REG_METADATA(Box, (CR_MEMBER(inner)))

CR_BIND(Forest)
CR_REG_METADATA(Forest, (CR_MEMBER(loose), CR_MEMBER(boxes), CR_MEMBER(into)))

// Each standalone leaf is named twice in `loose`; only the first half owns them.
Forest::~Forest()
{
	// With six entries, indices 0 to 2 are deleted and 3 to 5 are skipped as repeats. The second
	// half must therefore name the same leaves as the first: a, a, b, b would delete a twice and
	// leak b.
	for (std::size_t i = 0; i < loose.size() / 2; ++i)
		Leaf::creg_class.DeleteInstance(loose[i]);
}

// The three pointers are registered ahead of own, so one aimed at own is met before the embedded
// object it names.
CR_BIND(Graph)
CR_REG_METADATA(Graph, (CR_MEMBER(first), CR_MEMBER(second), CR_MEMBER(box), CR_MEMBER(own)))

CR_BIND(TwiceEmbedded)
CR_REG_METADATA(TwiceEmbedded, (CR_MEMBER(leaf), CR_SERIALIZER(Serialize)))
void TwiceEmbedded::Serialize(creg::ISerializer* s)
{
	// The leaf is a registered member too, so the serializer meets the same address and class
	// twice.
	s->SerializeObjectInstance(&leaf, &Leaf::creg_class);
}

CR_BIND_DERIVED(Animal, CObject)
CR_REG_METADATA(Animal, (CR_MEMBER(name), CR_MEMBER(friendOf), CR_MEMBER_UN(postLoads), CR_POSTLOAD(PostLoad)))

CR_BIND_DERIVED(Dog, Animal)
CR_REG_METADATA(Dog, (CR_MEMBER(bones)))

CR_BIND_DERIVED_ABSTRACT(Shape, CObject)
CR_REG_METADATA(Shape, (CR_MEMBER(scale)))

CR_BIND_DERIVED(Square, Shape)
CR_REG_METADATA(Square, (CR_MEMBER(side)))

CR_BIND(Kennel)
CR_REG_METADATA(Kennel, (CR_MEMBER(pet), CR_MEMBER(dog)))

CR_BIND(Everything)
CR_REG_METADATA(Everything,
                (CR_MEMBER(numbers), CR_MEMBER(fixed), CR_MEMBER(stlFixed), CR_MEMBER(bits), CR_MEMBER(ordered),
                 CR_MEMBER(hashed), CR_MEMBER(set), CR_MEMBER(pair), CR_MEMBER(tuple), CR_MEMBER(variant),
                 CR_MEMBER(words), CR_MEMBER(queue), CR_MEMBER(unitDef), CR_MEMBER(weaponDef), CR_MEMBER(featureDef)))

CR_BIND(Part)
CR_REG_METADATA(Part, (CR_MEMBER(owner), CR_MEMBER(v), CR_GETSIZE(GetSize), CR_CONTAINER(owner)))

CR_BIND(Owner)
CR_REG_METADATA(Owner, (CR_MEMBER(part), CR_IGNORED(storage)))

CR_BIND(Pooled)
CR_REG_METADATA(Pooled, (CR_MEMBER(v)))
void* Pooled::_Alloc(std::size_t size)
{
	// Counted so that a test can tell the registry came through here and not through its default
	// allocation.
	++allocs;
	return ::operator new(size);
}
void Pooled::_Free(void* memory)
{
	++frees;
	::operator delete(memory);
}

// Sum2 and Sum4 keep the members of Sum0, so their difference lies in these registrations: Sum2
// lists b before a, and Sum4 registers b with CR_MEMBER_UN.
CR_BIND(Sum0)
CR_REG_METADATA(Sum0, (CR_MEMBER(a), CR_MEMBER(b)))
CR_BIND(Sum1)
CR_REG_METADATA(Sum1, (CR_MEMBER(a), CR_MEMBER(c)))
CR_BIND(Sum2)
CR_REG_METADATA(Sum2, (CR_MEMBER(b), CR_MEMBER(a)))
CR_BIND(Sum3)
CR_REG_METADATA(Sum3, (CR_MEMBER(a), CR_MEMBER(b)))
CR_BIND(Sum4)
CR_REG_METADATA(Sum4, (CR_MEMBER(a), CR_MEMBER_UN(b)))
CR_BIND(Sum5)
CR_REG_METADATA(Sum5, (CR_MEMBER(a), CR_MEMBER(b), CR_MEMBER(c)))
CR_BIND(GoneWas)
CR_REG_METADATA(GoneWas, (CR_MEMBER(before), CR_MEMBER(flag), CR_IGNORED(hidden), CR_MEMBER(after)))
CR_BIND(GoneNow)
CR_REG_METADATA(GoneNow, (CR_MEMBER(before), CR_RETIRED("flag", std::uint8_t), CR_RETIRED_IGNORED("hidden", bool),
                          CR_MEMBER(after)))

CR_BIND(Holder)
CR_REG_METADATA(Holder, (CR_MEMBER(part), CR_MEMBER(value), CR_LOADCHECK(CheckLoaded), CR_POSTLOAD(PostLoad)))
Holder::~Holder()
{
	// A part is a Holder as well and runs this destructor in turn, so deleting a holder with one
	// part lowers the count by two.
	--alive;
	if (part != nullptr)
		creg_class.DeleteInstance(part);
}
void Holder::CheckLoaded() const
{
	// The exception refuses the whole package, and its text is what the refusal test searches for.
	if (value == 13)
		throw content_error("a holder of 13");
}

CR_BIND(HolderRegistry)
CR_REG_METADATA(HolderRegistry, (CR_MEMBER(byId), CR_MEMBER(byName), CR_MEMBER(watched), CR_MEMBER(first)))
HolderRegistry::~HolderRegistry()
{
	// Only byId owns. The other members name the same holders, so deleting through them as well
	// would free a holder twice.
	for (Holder* h : byId) {
		// A refused load leaves null entries here, because the list keeps its length.
		if (h != nullptr)
			Holder::creg_class.DeleteInstance(h);
	}
}

CR_BIND(InPlaceRoot)
CR_REG_METADATA(InPlaceRoot, (CR_SERIALIZER(Serialize)))
void InPlaceRoot::Serialize(creg::ISerializer* s)
{
	// The registry is serialized where it already lies, so loading fills the live object. The
	// static target has to be set before a root is saved or loaded.
	s->SerializeObjectInstance(target, &HolderRegistry::creg_class);
}
} // namespace creg_test
