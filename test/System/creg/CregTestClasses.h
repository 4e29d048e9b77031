// Registered classes shared by the registry and serializer tests. They are
// well-formed registrations: the self-test runs over all of them.
#pragma once

#include "System/HashSet.h"
#include "System/Object.h"
#include "System/creg/Creg.h"
#include "System/float3.h"
#include "System/float4.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

struct UnitDef;
struct WeaponDef;
struct FeatureDef;

namespace creg_test {
// The engine's own vectors: registering look-alikes under the same class
// names would make name lookups ambiguous.
using ::float3;
using ::float4;

struct Leaf {
	CR_DECLARE_STRUCT(Leaf)
	std::int32_t value = 0;
};

/// Same layout as Leaf under another name, so the layout checksum matches.
struct Look {
	CR_DECLARE_STRUCT(Look)
	std::int32_t value = 0;
};

/// A bool between two ints, so its byte is easy to find in the data.
struct Switch {
	CR_DECLARE_STRUCT(Switch)
	std::int32_t before = 0;
	bool on = false;
	std::int32_t after = 0;
};

struct LeafRef {
	CR_DECLARE_STRUCT(LeafRef)
	Leaf* leaf = nullptr;
};

struct Box {
	CR_DECLARE_STRUCT(Box)
	Leaf inner;
};

/// Root of small graphs: pointers met before or after embedded objects.
struct Graph {
	CR_DECLARE_STRUCT(Graph)
	Leaf* first = nullptr;
	Leaf* second = nullptr;
	Box* box = nullptr;
	Leaf own;
};

/// Thousands of objects, shared and embedded: boxes whose leaf lies at the box's own
/// address, pointers into them met after them, standalone leaves each named twice.
struct Forest {
	CR_DECLARE_STRUCT(Forest)
	Forest() = default;
	Forest(const Forest&) = delete;
	Forest& operator=(const Forest&) = delete;
	~Forest();
	std::vector<Leaf*> loose;
	std::vector<Box> boxes;
	std::vector<Leaf*> into;
};

/// Embeds its leaf a second time from its custom serialization.
struct TwiceEmbedded {
	CR_DECLARE_STRUCT(TwiceEmbedded)
	Leaf leaf;
	void Serialize(creg::ISerializer* s);
};

class Animal : public CObject {
	CR_DECLARE_DERIVED(Animal)
	std::string name;
	Animal* friendOf = nullptr;
	int postLoads = 0;
	void PostLoad() { ++postLoads; }
};

class Dog : public Animal {
	CR_DECLARE_DERIVED(Dog)
	std::int32_t bones = 0;
};

/// Abstract middle class; only its concrete subclass is ever stored.
class Shape : public CObject {
	CR_DECLARE_DERIVED(Shape)
	virtual float Area() const = 0;
	float scale = 1.0f;
};

class Square : public Shape {
	CR_DECLARE_DERIVED(Square)
	float Area() const override { return side * side * scale; }
	float side = 0.0f;
};

struct Kennel {
	CR_DECLARE_STRUCT(Kennel)
	Animal* pet = nullptr;
	Dog dog;
};

/// One member of every container and reference kind.
struct Everything {
	CR_DECLARE_STRUCT(Everything)
	std::vector<std::int32_t> numbers;
	std::int32_t fixed[3] = {0, 0, 0};
	std::array<std::int16_t, 2> stlFixed = {0, 0};
	std::vector<bool> bits;
	std::map<std::int32_t, std::int32_t> ordered;
	emilib::HashMap<std::int32_t, std::string> hashed;
	emilib::HashSet<std::int32_t> set;
	std::pair<std::int32_t, std::uint32_t> pair = {0, 0};
	std::tuple<std::int8_t, float> tuple = {0, 0.0f};
	std::variant<bool, float, std::string> variant;
	std::deque<std::string> words;
	std::priority_queue<std::int32_t, std::vector<std::int32_t>, std::less<std::int32_t>> queue;
	const UnitDef* unitDef = nullptr;
	const WeaponDef* weaponDef = nullptr;
	const FeatureDef* featureDef = nullptr;
};

struct Owner;

/// Lives inside the memory of its owner, like a script inside its unit.
struct Part {
	CR_DECLARE_STRUCT(Part)
	Owner* owner = nullptr;
	std::int32_t v = 0;
	std::size_t GetSize() const { return sizeof(Part); }
};

struct Owner {
	CR_DECLARE_STRUCT(Owner)
	Owner() = default;
	Owner(const Owner&) = delete;
	Owner& operator=(const Owner&) = delete;
	~Owner()
	{
		if (part != nullptr)
			part->~Part();
	}
	Part* MakePart()
	{
		part = ::new (static_cast<void*>(storage)) Part();
		part->owner = this;
		return part;
	}
	Part* part = nullptr;
	alignas(Part) unsigned char storage[sizeof(Part)];
};

/// Has its own allocator, like units and features.
struct Pooled {
	CR_DECLARE_STRUCT(Pooled)
	static void* _Alloc(std::size_t size);
	static void _Free(void* memory);
	static inline int allocs = 0;
	static inline int frees = 0;
	std::int32_t v = 0;
};

/// Layouts that differ from Sum0 in one way each, under names of equal length.
struct Sum0 {
	CR_DECLARE_STRUCT(Sum0)
	std::int32_t a = 0;
	float b = 0.0f;
};
struct Sum1 { // member renamed
	CR_DECLARE_STRUCT(Sum1)
	std::int32_t a = 0;
	float c = 0.0f;
};
struct Sum2 { // members registered in the other order
	CR_DECLARE_STRUCT(Sum2)
	std::int32_t a = 0;
	float b = 0.0f;
};
struct Sum3 { // member retyped
	CR_DECLARE_STRUCT(Sum3)
	std::int32_t a = 0;
	std::int32_t b = 0;
};
struct Sum4 { // member flagged
	CR_DECLARE_STRUCT(Sum4)
	std::int32_t a = 0;
	float b = 0.0f;
};
struct Sum5 { // member added
	CR_DECLARE_STRUCT(Sum5)
	std::int32_t a = 0;
	float b = 0.0f;
	std::int32_t c = 0;
};

/// A class before and after two of its members went: a saved byte and an ignored flag.
struct GoneWas {
	CR_DECLARE_STRUCT(GoneWas)
	std::int32_t before = 0;
	std::uint8_t flag = 0;
	bool hidden = false;
	std::int32_t after = 0;
};
struct GoneNow {
	CR_DECLARE_STRUCT(GoneNow)
	std::int32_t before = 0;
	std::int32_t after = 0;
};
/// Owns its part, as a unit owns its weapons: deleting it deletes the part. A value of
/// 13 is refused by its load check; `alive` and `postLoads` count for the tests. Made
/// and deleted through its class, as the reader makes them.
struct Holder {
	CR_DECLARE_STRUCT(Holder)
	Holder() { ++alive; }
	Holder(const Holder&) = delete;
	Holder& operator=(const Holder&) = delete;
	~Holder();
	Holder* part = nullptr;
	std::int32_t value = 0;
	void CheckLoaded() const;
	void PostLoad() { ++postLoads; }
	static inline int alive = 0;
	static inline int postLoads = 0;
};

/// What a running world's handler is to a saved game: read in place, and its teardown
/// deletes the holders it lists by id.
struct HolderRegistry {
	CR_DECLARE_STRUCT(HolderRegistry)
	HolderRegistry() = default;
	HolderRegistry(const HolderRegistry&) = delete;
	HolderRegistry& operator=(const HolderRegistry&) = delete;
	~HolderRegistry();
	std::vector<Holder*> byId;
	std::map<std::int32_t, Holder*> byName;
	emilib::HashSet<Holder*> watched;
	Holder* first = nullptr;
};

/// A package root that reads `target` in place, as a saved game reads the running world.
struct InPlaceRoot {
	CR_DECLARE_STRUCT(InPlaceRoot)
	void Serialize(creg::ISerializer* s);
	static inline HolderRegistry* target = nullptr;
};
} // namespace creg_test
