/*
 * Checks how creg handles single member types: the names they compose, the bytes they write, what
 * reading does to an earlier value, and how definition pointers travel as ids. Write and Read take
 * the type from creg::MakeType and run it against MemberSerializer, which keeps its bytes in
 * memory, so expected bytes can be spelled out without package headers or tables. The definition
 * test redirects global handlers and lookup hooks to its own locals and has to point them
 * elsewhere before it returns. The last test sends all the kinds through a whole package instead.
 */
#include "CregTestClasses.h"
#include "CregTestUtil.h"

#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Exceptions.h"
#include "System/creg/DefTypes.h"
#include "System/creg/ISerializer.h"
#include "System/creg/TypeDeduction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace creg_test;

namespace {
/// Writes or reads a single member the way the package serializer does for
/// numbers (LEB128 through creg::WriteUInt/ReadUInt); pointers only as null.
class MemberSerializer : public creg::ISerializer {
public:
	explicit MemberSerializer(bool writing) : writing(writing) {}
	MemberSerializer(const Bytes& input) : writing(false), stream(std::string(input.begin(), input.end())) {}

	bool IsWriting() override { return writing; }
	void Serialize(void* data, int byteSize) override
	{
		if (writing)
			stream.write(static_cast<const char*>(data), byteSize);
		else
			stream.read(static_cast<char*>(data), byteSize);
	}
	void SerializeInt(void* data, int byteSize) override
	{
		// Starts at zero because a write fills only the low byteSize bytes; leftover high bytes
		// would change the encoding. The copy relies on little-endian order. A 4-byte -1 becomes
		// 0xFFFFFFFF and is not sign-extended to 64 bits.
		std::uint64_t v = 0;
		if (writing) {
			std::memcpy(&v, data, byteSize);
			creg::WriteUInt(&stream, v);
		} else {
			creg::ReadUInt(&stream, &v);
			// Keeps the low byteSize bytes and drops whatever the encoded number held above them.
			std::memcpy(data, &v, byteSize);
		}
	}
	void SerializeObjectPtr(void** ptr, creg::Class*) override
	{
		// Null takes one zero byte. Reading consumes one byte too, so the members that follow stay
		// aligned with the stream, but its value is ignored.
		std::uint8_t zero = 0;
		Serialize(&zero, 1);
		*ptr = nullptr;
	}
	void SerializeObjectInstance(void*, creg::Class*) override {}
	void AddPostLoadCallback(void (*)(void*), void*) override {}

	Bytes Written() const
	{
		const std::string s = stream.str();
		return Bytes(s.begin(), s.end());
	}

private:
	bool writing;
	std::stringstream stream;
};

/// A fixed array kind over elements without storage.
struct FakeArray : creg::StaticArrayBaseType {
	// The array claims 12 bytes while its element type has no storage, and it must still compose a
	// name: the test below expects a count of 0.
	FakeArray() : creg::StaticArrayBaseType(creg::IType::CreateFakeType(), 12) {}
	void Serialize(creg::ISerializer*, void*) override {}
};

// Taking the member by reference keeps a built-in array's extent in T, so MakeType sees int32_t[2]
// and not a pointer. It cannot be const, since Serialize uses one untyped pointer for both
// directions.
template <typename T> Bytes Write(T& member)
{
	MemberSerializer s(true);
	creg::MakeType<T>()->Serialize(&s, &member);
	return s.Written();
}

// A content_error from the type passes through to the caller, which the variant case below relies
// on.
template <typename T> void Read(const Bytes& input, T& member)
{
	MemberSerializer s(input);
	creg::MakeType<T>()->Serialize(&s, &member);
}
} // namespace

TEST(MemberType, ComposedNamesAreExact)
{
	struct Case {
		std::string name;
		std::string expected;
	};
	// Names do not carry signedness or width: bool and unsigned both come out as int.
	const Case cases[] = {
	    {creg::MakeType<std::vector<std::vector<CObject*>>>()->GetName(), "CObject*[][]"},
	    {creg::MakeType<float[25]>()->GetName(), "float[25]"},
	    {creg::MakeType<std::vector<std::string>>()->GetName(), "string[]"},
	    {creg::MakeType<CObject::DepTable>()->GetName(), "map<int, int>"},
	    {creg::MakeType<std::pair<int, unsigned>>()->GetName(), "pair<int,int>"},
	    {creg::MakeType<std::variant<bool, float, std::string>>()->GetName(), "variant<int,float,string>"},
	    {creg::MakeType<std::tuple<int, float>>()->GetName(), "tuple<int,float>"},
	    {creg::MakeType<std::vector<bool>>()->GetName(), "int[]"},
	    {creg::MakeType<bool>()->GetName(), "int"},
	    {creg::MakeType<emilib::HashSet<int>>()->GetName(), "set<int>"},
	    {creg::MakeType<std::priority_queue<int>>()->GetName(), "priority_queue<int>"},
	    {creg::MakeType<const UnitDef*>()->GetName(), "UnitDef*"},
	    {creg::MakeType<float3>()->GetName(), "float3"},
	    {creg::IType::CreateBasicType(static_cast<creg::BasicTypeID>(7), 4)->GetName(), ""},
	    {FakeArray().GetName(), "fake[0]"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.expected);
		EXPECT_EQ(c.name, c.expected);
	}
}

TEST(MemberType, ContainersHaveTheirByteForms)
{
	std::vector<std::int32_t> empty;
	// 300 needs two bytes: its low seven bits are 44, written as 0xAC with the continuation bit,
	// and the remaining 2 follows as 0x02.
	std::array<std::int32_t, 3> three = {1, 2, 300};
	std::int32_t builtin[2] = {5, 6};
	std::vector<bool> bits(10, false);
	bits[1] = true;
	// Listed out of order on purpose for the check: key 1 has to be written before key 5.
	std::map<std::int32_t, std::int32_t> ordered = {{5, 50}, {1, 10}};
	// The bits of 1.0f are 0x3F800000 and go through the same integer encoding: three groups of
	// zero bits give 0x80 each, then come 0xFC and 0x03. The leading 0x01 is the index of float in
	// the variant.
	std::variant<bool, float, std::string> second = 1.0f;
	std::pair<std::int32_t, std::uint32_t> pair = {3, 4};
	// Id -1 has 32 set bits: four groups of seven give 0xFF each, and the four bits left over give
	// 0x0F.
	const UnitDef* none = nullptr;
	std::string text = "ab";

	struct Case {
		Bytes written;
		Bytes expected;
		const char* why;
	};
	const Case cases[] = {
	    {Write(empty), {0x00}, "an empty vector is its count 0"},
	    {Write(three), {0x01, 0x02, 0xAC, 0x02}, "a std::array has no count"},
	    {Write(builtin), {0x05, 0x06}, "a built-in array has no count"},
	    {Write(bits), {0x0A, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, "a bit vector is its count and a byte per bit"},
	    {Write(ordered), {0x02, 0x01, 0x0A, 0x05, 0x32}, "an ordered map stores ascending keys, key before value"},
	    {Write(second), {0x01, 0x80, 0x80, 0x80, 0xFC, 0x03}, "a variant stores its index, then the value"},
	    {Write(pair), {0x03, 0x04}, "a pair stores first, then second"},
	    {Write(none), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "a null definition is id -1 as a 4-byte int"},
	    {Write(text), {0x02, 'a', 'b'}, "a string is its length and its characters"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.written, c.expected);
	}
}

TEST(MemberType, ReadingReplacesWhatTheMemberHeld)
{
	// Three old elements must give way to a count of 1 and the value 4, so appending or
	// overwriting in place would both show.
	std::vector<std::int32_t> longer = {7, 8, 9};
	Read(Bytes{0x01, 0x04}, longer);
	EXPECT_EQ(longer, std::vector<std::int32_t>{4});

	std::map<std::int32_t, std::int32_t> other = {{9, 90}};
	Read(Bytes{0x02, 0x01, 0x0A, 0x05, 0x32}, other);
	EXPECT_EQ(other, (std::map<std::int32_t, std::int32_t>{{1, 10}, {5, 50}}));

	std::vector<bool> bits(20, true);
	// 0x02 is nonzero yet clears its bit, since the lowest bit alone decides. The size also
	// shrinks from 20 to 3.
	Read(Bytes{0x03, 0x01, 0x02, 0x03}, bits);
	EXPECT_EQ(bits, (std::vector<bool>{true, false, true})) << "a bit is set when its byte is odd";

	std::variant<bool, float, std::string> variant = std::string("kept");
	// The variant has indices 0 to 2, so 7 is refused, and this must happen before the held string
	// is touched.
	EXPECT_THROW(Read(Bytes{0x07}, variant), content_error) << "an unknown index is a damaged package";
	EXPECT_EQ(std::get<std::string>(variant), "kept");

	std::priority_queue<std::int32_t> queue;
	Read(Bytes{0x03, 0x09, 0x04, 0x07}, queue);
	EXPECT_EQ(queue.top(), 9);
}

namespace {
/// Unit definitions of the test below: their handler lives in a library that links the
/// loaded map, whose classes this program does not register, so the test installs the
/// same id lookup over its own array.
const std::vector<UnitDef>* memberTypeUnitDefs = nullptr;
} // namespace

TEST(MemberType, DefinitionIdsResolveThroughTheirHandlers)
{
	std::vector<UnitDef> units(2);
	units[1].id = 1;
	units[1].name = "tank";
	memberTypeUnitDefs = &units;
	// The hooks capture nothing and reach the array through memberTypeUnitDefs, so that pointer
	// must name a live vector whenever a unit id is looked up.
	creg::InstallDefLookupHooks<UnitDef>({
	    [](const UnitDef& def) { return def.id; },
	    [](int id) -> const UnitDef* {
		    // With two units only id 1 resolves: 0 is the empty entry, 2 equals the size, and -1
		    // fails the lower bound.
		    const bool valid = (id >= 1 && id < static_cast<int>(memberTypeUnitDefs->size()));
		    return valid ? &(*memberTypeUnitDefs)[id] : nullptr;
	    },
	});
	LuaMemPool::InitStatic(true);
	CWeaponDefHandler weapons;
	CFeatureDefHandler features;
	{
		// The inner block ends the parser's life before KillStatic runs at the end of the test.
		LuaParser defs("return {WeaponDefs = {laser = {}}, FeatureDefs = {rock = {}}}", "", 0);
		ASSERT_TRUE(defs.Execute()) << defs.GetErrorLog();
		weapons.Init(&defs);
		features.Init(&defs);
	}
	// Weapon and feature ids resolve through these global pointers, so they have to name the
	// filled handlers before the first Read.
	weaponDefHandler = &weapons;
	featureDefHandler = &features;

	struct Case {
		Bytes input;
		bool unitFound;
		bool weaponFound;
		bool featureFound;
		const char* why;
	};
	const Case cases[] = {
	    {{0x00}, false, true, false, "id 0 is the empty unit and feature entry, a real weapon"},
	    {{0x01}, true, false, true, "id 1 is past the weapons"},
	    {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, false, false, false, "-1 is none"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Starts non-null, so a null result for ids 0 and -1 shows that reading cleared the
		// pointer. The other two start null and show the opposite.
		const UnitDef* unit = &units[0];
		const WeaponDef* weapon = nullptr;
		const FeatureDef* feature = nullptr;
		Read(c.input, unit);
		Read(c.input, weapon);
		Read(c.input, feature);
		EXPECT_EQ(unit != nullptr, c.unitFound);
		EXPECT_EQ(weapon != nullptr, c.weaponFound);
		EXPECT_EQ(feature != nullptr, c.featureFound);
	}
	const UnitDef* tank = &units[1];
	EXPECT_EQ(Write(tank), Bytes{0x01});

	// The local handlers die with this scope, so the globals are pointed back first.
	weaponDefHandler = &gWeaponDefHandler;
	featureDefHandler = &gFeatureDefHandler;
	// The unit hooks stay installed after the test. Being static, this empty array outlives it,
	// and with size 0 it turns each id into null where the dead local vector would otherwise be
	// read.
	static const std::vector<UnitDef> noUnitDefs;
	memberTypeUnitDefs = &noUnitDefs;
	LuaMemPool::KillStatic();
}

TEST(MemberType, EveryKindSurvivesAPackageRoundTrip)
{
	Everything e;
	e.numbers = {1, -2, 3};
	e.fixed[2] = 30;
	e.stlFixed = {-1, 2};
	e.bits = {true, false, true};
	e.ordered = {{2, 20}, {1, 10}};
	e.hashed[7] = "seven";
	e.hashed[70] = "seventy";
	e.set.insert(11);
	e.pair = {-5, 5u};
	e.tuple = {std::int8_t(-3), 0.5f};
	e.variant = std::string("text");
	// The empty string in the middle checks that a zero length does not shift the words after it.
	e.words = {"a", "", "c"};
	for (int v : {4, 9, 1})
		e.queue.push(v);

	Everything* loaded = LoadPackage<Everything>(SavePackage(e));
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->numbers, e.numbers);
	EXPECT_EQ(loaded->fixed[2], 30);
	EXPECT_EQ(loaded->stlFixed, e.stlFixed);
	EXPECT_EQ(loaded->bits, e.bits);
	EXPECT_EQ(loaded->ordered, e.ordered);
	// The size is checked first because operator[] below would insert a missing key.
	ASSERT_EQ(loaded->hashed.size(), 2u);
	EXPECT_EQ(loaded->hashed[70], "seventy");
	EXPECT_TRUE(loaded->set.contains(11));
	EXPECT_EQ(loaded->pair, e.pair);
	EXPECT_EQ(loaded->tuple, e.tuple);
	EXPECT_EQ(loaded->variant, e.variant);
	EXPECT_EQ(loaded->words, e.words);
	// std::priority_queue has no equality operator, so the largest of 4, 9 and 1 is compared
	// instead.
	EXPECT_EQ(loaded->queue.top(), 9);
	// The definition pointers were left null, which lets this test run without any handler set up.
	EXPECT_EQ(loaded->unitDef, nullptr);
	Everything::creg_class.DeleteInstance(loaded);
}
