/*
 * Pins the binary form of creg object packages and checks that a saved object graph comes back
 * with the same shape and values. Tests of the writer compare bytes or decoded numbers with
 * results worked out by hand; tests of the reader load a package, often after a small change, and
 * inspect the rebuilt objects or the error text. Objects refer to each other by id: 0 is null, 1
 * the root, and the others follow in the order in which they are first named. What a test loads it
 * also has to give back through DeleteInstance of the object's class.
 */
#include "CregTestClasses.h"
#include "CregTestUtil.h"

#include "System/Exceptions.h"
#include "System/creg/Serializer.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace creg_test;

namespace {
// The layout checksum written out by hand: for each member, its flags, the
// XXH3 of its name, the XXH3 of its type name, then its size.
std::uint32_t Float3Checksum()
{
	std::uint32_t sum = 0;
	for (const char* name : {"x", "y", "z"}) {
		sum += 0;
		// Each hash is seeded with the running sum, so every step depends on all earlier ones and
		// swapping two members changes the result. The cast keeps the low 32 bits as the next
		// seed.
		sum = static_cast<std::uint32_t>(XXH3_64bits_withSeed(name, 1, sum));
		sum = static_cast<std::uint32_t>(XXH3_64bits_withSeed("float", 5, sum));
		sum += 4;
	}
	return sum;
}

Bytes Le32(std::uint32_t v)
{
	// Low byte first, whatever the byte order of the machine: 28 becomes 1C 00 00 00.
	return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// Decodes one number and moves `at` past it, so repeated calls walk through the data. AC 02 gives
// 0x2C + (2 << 7) = 300. If the data ends before a byte without the high bit, the failure is
// recorded and the part read so far is returned.
std::uint64_t NextVarUInt(const Bytes& b, std::size_t& at)
{
	std::uint64_t value = 0;
	for (int shift = 0; at < b.size(); shift += 7) {
		const std::uint8_t byte = b[at++];
		value |= std::uint64_t(byte & 0x7F) << shift;
		if ((byte & 0x80) == 0)
			return value;
	}
	ADD_FAILURE() << "the data ends inside a number";
	return value;
}

/// `n` standalone leaves (named in order, then in reverse) and `n` boxes, whose leaves
/// are named again in a scattered order.
void Plant(Forest& forest, int n)
{
	for (int i = 0; i < n; ++i) {
		auto* leaf = static_cast<Leaf*>(Leaf::creg_class.CreateInstance(sizeof(Leaf)));
		// Values from 100000 up keep these leaves apart from the boxed ones, whose values start at
		// 0.
		leaf->value = 100000 + i;
		forest.loose.push_back(leaf);
	}
	// For n = 3 the list becomes 0 1 2 2 1 0, so each leaf is named twice and the second naming
	// must find the id given by the first.
	for (int i = n - 1; i >= 0; --i)
		forest.loose.push_back(forest.loose[static_cast<std::size_t>(i)]);
	// The boxes need their final number before their addresses are taken, since growing the
	// container could move them and leave the pointers in `into` dangling.
	forest.boxes.resize(static_cast<std::size_t>(n));
	// With n = 3000, which 7 does not divide, (i * 7) % n reaches each box exactly once.
	for (int i = 0; i < n; ++i) {
		forest.boxes[static_cast<std::size_t>(i)].inner.value = i;
		forest.into.push_back(&forest.boxes[static_cast<std::size_t>((i * 7) % n)].inner);
	}
}

/// A string buffer of another type: the reader cannot take its bytes in place.
class CopiedStringbuf : public std::stringbuf {
public:
	using std::stringbuf::stringbuf;
};
} // namespace

TEST(COutputStreamSerializer, Float3PackageHasTheDocumentedBytes)
{
	float3 v;
	v.x = 1.0f;
	const Bytes package = SavePackage(v);

	Bytes expected = {'C', 'R', 'P', 'K'};
	// After the four letters come the data start 28 (4 + 6 * 4), the object table at 42, 2
	// objects, the class table at 35, 1 class and the checksum. The data takes 7 bytes, so 28 + 7
	// = 35, and the class name with its zero takes 7 more, which gives 42.
	for (std::uint32_t field : {28u, 42u, 2u, 35u, 1u, Float3Checksum()}) {
		const Bytes le = Le32(field);
		expected.insert(expected.end(), le.begin(), le.end());
	}
	// 1.0f has the bit pattern 0x3F800000, which takes five bytes as a number; y and z are one
	// zero byte each. Behind the class name stand two bytes per object: null with class 0 and flag
	// 1, then the root with class 0 and flag 0.
	const Bytes rest = {0x80, 0x80, 0x80, 0xFC, 0x03, 0x00, 0x00, 'f',  'l',
	                    'o',  'a',  't',  '3',  0x00, 0x00, 0x01, 0x00, 0x00};
	expected.insert(expected.end(), rest.begin(), rest.end());
	EXPECT_EQ(package, expected);

	// CalculateChecksum takes a running value, so it has to start from 0 as the sum in
	// Float3Checksum does.
	std::uint32_t checksum = 0;
	float3::creg_class.CalculateChecksum(checksum);
	EXPECT_EQ(checksum, Float3Checksum());
}

TEST(COutputStreamSerializer, IntegersAreStoredAsUnsignedLeb128OfTheirWidth)
{
	struct Case {
		std::int32_t value;
		Bytes expected;
		const char* why;
	};
	// 300 is 0x2C + (2 << 7), hence AC 02. The 32 bits of -1 fill four groups of seven and leave
	// four bits, 0F; sign extension to 64 bits would take ten bytes.
	const Case cases[] = {
	    {0, {0x00}, "zero is one byte"},
	    {300, {0xAC, 0x02}, "seven bits per byte, low group first"},
	    {-1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "a negative 4-byte value is widened without sign extension"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Leaf leaf;
		leaf.value = c.value;
		const Bytes package = SavePackage(leaf);
		EXPECT_EQ(DataSection(package), c.expected);
		Leaf* loaded = LoadPackage<Leaf>(package);
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(loaded->value, c.value);
		Leaf::creg_class.DeleteInstance(loaded);
	}
}

TEST(COutputStreamSerializer, EightByteMinusOneTakesTenBytes)
{
	std::stringstream stream;
	creg::WriteUInt(&stream, ~std::uint64_t(0));
	const std::string bytes = stream.str();
	// Nine bytes carry 63 bits, and the tenth carries the last one.
	EXPECT_EQ(bytes, std::string(9, '\xFF') + '\x01');

	std::uint64_t back = 0;
	creg::ReadUInt(&stream, &back);
	EXPECT_EQ(back, ~std::uint64_t(0));
}

TEST(CInputStreamSerializer, RejectsAWrongFileId)
{
	Leaf leaf;
	Bytes package = SavePackage(leaf);
	package[0] = 'X';
	// Everything behind the first letter is still valid, so only the check of the file ID can
	// refuse this package.
	try {
		LoadPackage<Leaf>(package);
		FAIL() << "loaded a package without its magic";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "Incorrect object package file ID");
	}
}

TEST(CInputStreamSerializer, RejectsAnUnknownClass)
{
	Leaf leaf;
	// The new name is as long as the old one, so the offsets in the header still hold and only the
	// lookup by name fails.
	const Bytes package = RenameClass(SavePackage(leaf), "Leaf", "Lxaf");
	try {
		LoadPackage<Leaf>(package);
		FAIL() << "loaded a package of an unregistered class";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "Package file contains reference to unknown class Lxaf");
	}
}

TEST(CInputStreamSerializer, RejectsEveryLayoutChange)
{
	struct Case {
		const char* readAs;
		const char* why;
	};
	const Case cases[] = {
	    {"Sum1", "a member renamed"},         {"Sum2", "members reordered"}, {"Sum3", "a member retyped"},
	    {"Sum4", "a member's flags changed"}, {"Sum5", "a member added"},
	};
	Sum0 original;
	const Bytes package = SavePackage(original);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		try {
			// The package keeps the checksum of Sum0 but now names another registered class. The
			// reader thus compares it with the checksum of a layout that differs in the one
			// respect named by the case.
			LoadPackage<Sum0>(RenameClass(package, "Sum0", c.readAs));
			FAIL() << "loaded a package written with another layout";
		} catch (const content_error& e) {
			EXPECT_STREQ(e.what(), "Metadata checksum error: Package file was saved with a different version");
		}
	}
	// The untouched package has to load, otherwise the refusals above would say nothing about the
	// layouts.
	Sum0* same = LoadPackage<Sum0>(package);
	ASSERT_NE(same, nullptr);
	Sum0::creg_class.DeleteInstance(same);
}

TEST(COutputStreamSerializer, NullPointersAreOneZeroByteAndReadBackAsNull)
{
	Graph g;
	g.own.value = 5;
	const Bytes package = SavePackage(g);
	// first, second, box (null), then the embedded leaf's id and value
	EXPECT_EQ(DataSection(package), (Bytes{0x00, 0x00, 0x00, 0x02, 0x05}));
	// Null pointers add no entries: the null object, the root and the embedded leaf make 3, which
	// is why the leaf has id 2 in the data.
	EXPECT_EQ(ObjectCount(package), 3u);

	Graph* loaded = LoadPackage<Graph>(package);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->first, nullptr);
	EXPECT_EQ(loaded->box, nullptr);
	EXPECT_EQ(loaded->own.value, 5);
	Graph::creg_class.DeleteInstance(loaded);
}

TEST(COutputStreamSerializer, TwoPointersToOneObjectShareOneRecord)
{
	Leaf shared;
	shared.value = 9;
	Graph g;
	g.first = &shared;
	g.second = &shared;
	const Bytes package = SavePackage(g);
	EXPECT_EQ(ObjectCount(package), 4u); // null, root, embedded leaf, shared leaf

	Graph* loaded = LoadPackage<Graph>(package);
	ASSERT_NE(loaded, nullptr);
	ASSERT_NE(loaded->first, nullptr);
	EXPECT_EQ(loaded->first, loaded->second);
	EXPECT_EQ(loaded->first->value, 9);
	// Both pointers lead to one leaf, so it is deleted once, through first alone, and before the
	// Graph that holds the pointer.
	Leaf::creg_class.DeleteInstance(loaded->first);
	Graph::creg_class.DeleteInstance(loaded);
}

TEST(COutputStreamSerializer, PointerMetBeforeItsEmbeddedTargetPointsIntoTheContainer)
{
	Graph g;
	// first is written ahead of own, so the leaf gets its id as a pointer target and the embedded
	// member has to take over that id. Two ids for one address would raise the count to 4 and
	// bring back a separate leaf.
	g.first = &g.own;
	g.own.value = 3;
	const Bytes package = SavePackage(g);
	EXPECT_EQ(ObjectCount(package), 3u);

	Graph* loaded = LoadPackage<Graph>(package);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->first, &loaded->own);
	// first points into the Graph, so the leaf goes away with it and gets no DeleteInstance of its
	// own.
	Graph::creg_class.DeleteInstance(loaded);
}

TEST(COutputStreamSerializer, BasePointerToAnEmbeddedDerivedObjectUsesItsId)
{
	Kennel k;
	// Pointer and member have to settle on one id although their declared classes differ.
	// Otherwise pet would come back pointing to a second object instead of the dog inside the
	// kennel.
	k.pet = &k.dog;
	k.dog.bones = 4;
	const Bytes package = SavePackage(k);

	Kennel* loaded = LoadPackage<Kennel>(package);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->pet, &loaded->dog);
	EXPECT_EQ(loaded->dog.bones, 4);
	Kennel::creg_class.DeleteInstance(loaded);
}

TEST(COutputStreamSerializer, RefusesGraphsThatStoreAnObjectTwice)
{
	Graph afterPointer;
	Box box;
	// The leaf is first written as an object of its own, as the target of first. Then box is
	// written and reaches the same leaf as its embedded member, which would give one id two
	// records.
	afterPointer.first = &box.inner;
	afterPointer.box = &box;
	TwiceEmbedded twice;

	struct Case {
		// Saving is put off in a function, because both graphs throw and the exception has to
		// arise inside the try block below.
		std::function<void()> save;
		std::string expected;
		const char* why;
	};
	const Case cases[] = {
	    {[&] { SavePackage(afterPointer); }, "Object pointer was serialized (Leaf)",
	     "written through a pointer, then embedded in an object of the same pass"},
	    {[&] { SavePackage(twice); }, "Reserialization of embedded object (Leaf)", "embedded twice"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		try {
			c.save();
			FAIL() << "wrote a graph that stores one object twice";
		} catch (const std::logic_error& e) {
			EXPECT_EQ(e.what(), c.expected);
		}
	}
}

TEST(COutputStreamSerializer, SecondPackageRestartsIdsAtAbsolutePositions)
{
	std::stringstream stream;
	creg::COutputStreamSerializer writer;
	Leaf first;
	first.value = 1;
	Leaf second;
	second.value = 2;
	writer.SavePackage(&stream, &first, &Leaf::creg_class);
	const std::streamoff secondStart = stream.tellp();
	writer.SavePackage(&stream, &second, &Leaf::creg_class);

	const std::string text = stream.str();
	const Bytes all(text.begin(), text.end());
	const Bytes tail(all.begin() + secondStart, all.end());
	// The first package has 28 bytes of header, 1 of data, 5 for the name with its zero and 4 for
	// two objects. The second therefore starts at 38 and its data at 66.
	EXPECT_EQ(HeaderField(tail, 4), std::uint32_t(secondStart) + 28) << "data start is absolute";

	creg::CInputStreamSerializer reader;
	for (int expected : {1, 2}) {
		void* root = nullptr;
		creg::Class* rootClass = nullptr;
		// Nothing seeks between the two loads, so the first one has to leave the stream exactly at
		// the start of the second package.
		reader.LoadPackage(&stream, root, rootClass);
		ASSERT_EQ(rootClass, &Leaf::creg_class);
		EXPECT_EQ(static_cast<Leaf*>(root)->value, expected);
		Leaf::creg_class.DeleteInstance(root);
	}
}

TEST(CInputStreamSerializer, RebuildsObjectsWithTheirDependencesAndPostLoads)
{
	Dog rex;
	rex.name = "rex";
	rex.bones = 2;
	Animal cat;
	cat.name = "cat";
	rex.friendOf = &cat;
	// The cat listens for the death of rex, while rex points to the cat through friendOf. The two
	// form a cycle, and the link has to be restored in the lists of both ends.
	cat.AddDeathDependence(&rex, DependenceType::Attacker);
	const std::int64_t catID = cat.GetSyncID();

	const Bytes package = SavePackage(rex);
	Dog* loaded = LoadPackage<Dog>(package);
	ASSERT_NE(loaded, nullptr);
	Animal* loadedCat = loaded->friendOf;
	ASSERT_NE(loadedCat, nullptr);
	EXPECT_EQ(loaded->name, "rex");
	EXPECT_EQ(loaded->bones, 2);
	EXPECT_EQ(loadedCat->name, "cat");
	EXPECT_EQ(loadedCat->GetSyncID(), catID) << "a loaded object keeps its stored id";
	EXPECT_EQ(loaded->GetListeners(DependenceType::Attacker), std::vector<CObject*>{loadedCat});
	EXPECT_EQ(loadedCat->GetListening(DependenceType::Attacker), std::vector<CObject*>{loaded});
	// The work after loading must run once per object, even though the two objects refer to each
	// other.
	EXPECT_EQ(loaded->postLoads, 1);
	EXPECT_EQ(loadedCat->postLoads, 1);
	// the loaded lists are found through the loaded tables, beside a list added after the load
	loadedCat->AddDeathDependence(loaded, DependenceType::Selection);
	EXPECT_EQ(loaded->GetListeners(DependenceType::Selection), std::vector<CObject*>{loadedCat});
	EXPECT_EQ(loaded->GetListeners(DependenceType::Attacker), std::vector<CObject*>{loadedCat});
	// Removing one type of dependence must leave the list of the other type alone, on both sides.
	loadedCat->DeleteDeathDependence(loaded, DependenceType::Attacker);
	EXPECT_TRUE(loaded->GetListeners(DependenceType::Attacker).empty());
	EXPECT_EQ(loadedCat->GetListening(DependenceType::Selection), std::vector<CObject*>{loaded});
	// Puts the removed link back, so that deleting the dog has two lists to clear in the cat.
	loadedCat->AddDeathDependence(loaded, DependenceType::Attacker);

	// The dog goes first, while the cat is alive to show that no pointer to the dead dog stays in
	// its lists. friendOf does not own the cat, which therefore needs a DeleteInstance of its own.
	Dog::creg_class.DeleteInstance(loaded);
	EXPECT_TRUE(loadedCat->GetListening(DependenceType::Attacker).empty());
	EXPECT_TRUE(loadedCat->GetListening(DependenceType::Selection).empty());
	Animal::creg_class.DeleteInstance(loadedCat);
}

TEST(CInputStreamSerializer, ObjectsMadeAfterALoadGetIdsPastTheLoadedOnes)
{
	// Ids restart as in a fresh process, which has made fewer objects than the package's game.
	CObject::cur_sync_id.store(0);
	Animal saved;
	const Bytes package = SavePackage(saved);
	// Pretend the package came from a longer game than this process has run.
	Bytes patched = package;
	const Bytes data = DataSection(package);
	ASSERT_EQ(data[0] & 0x80, 0) << "the stored sync id of a fresh object is one byte";
	// 0x7F is 127, the largest number that fits in one byte, so the id changes without moving any
	// section.
	patched[DataStart(package)] = 0x7F;

	Animal* loaded = LoadPackage<Animal>(patched);
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->GetSyncID(), 0x7F);
	Animal fresh;
	// Loading has to push the counter beyond 127. If it stayed near 0, new objects would in time
	// receive an id that a loaded one already has.
	EXPECT_GT(fresh.GetSyncID(), loaded->GetSyncID());
	Animal::creg_class.DeleteInstance(loaded);
}

TEST(CInputStreamSerializer, PlacesObjectsInsideTheirContainer)
{
	Owner owner;
	owner.MakePart()->v = 8;
	const Bytes package = SavePackage(owner);

	Owner* loaded = LoadPackage<Owner>(package);
	ASSERT_NE(loaded, nullptr);
	// The part must be built inside the owner's storage and not in a block of its own, which is
	// why the test deletes only the owner.
	ASSERT_EQ(static_cast<void*>(loaded->part), static_cast<void*>(loaded->storage));
	EXPECT_EQ(loaded->part->v, 8);
	EXPECT_EQ(loaded->part->owner, loaded);
	Owner::creg_class.DeleteInstance(loaded);
}

TEST(CInputStreamSerializer, StoresAbstractClassesOnlyThroughConcreteOnes)
{
	Square square;
	square.side = 3.0f;
	square.scale = 2.0f;
	Square* loaded = LoadPackage<Square>(SavePackage(square));
	ASSERT_NE(loaded, nullptr);
	// 18 is 3 x 3 x 2, so both the side and the scale have to survive the trip.
	EXPECT_EQ(loaded->Area(), 18.0f);
	Square::creg_class.DeleteInstance(loaded);
}

// Far more objects than the writer's first index holds, several at one address: ids follow
// the order in which pointers first name their objects, whatever the addresses.
TEST(COutputStreamSerializer, ThousandsOfObjectsKeepFirstReferenceIdsAndRoundTrip)
{
	constexpr int n = 3000;
	Forest forest;
	Plant(forest, n);
	const Bytes package = SavePackage(forest);
	// null, root, the standalone leaves, then each box and the leaf at its address
	EXPECT_EQ(ObjectCount(package), 2u + 3u * n);
	// The data opens with the length of loose, followed by one id per pointer. Ids above 127 take
	// more than one byte, so they are decoded in sequence instead of being indexed.
	const Bytes data = DataSection(package);
	std::size_t at = 0;
	EXPECT_EQ(NextVarUInt(data, at), 2u * n);
	for (int i = 0; i < 2 * n; ++i) {
		// Ids start at 2, behind null and root. Pointers 0 to 2999 have the ids 2 to 3001; pointer
		// 3000 names the last leaf again, id 3001, and the row runs back to 2 at pointer 5999.
		const std::uint64_t expected = 2 + static_cast<std::uint64_t>((i < n) ? i : 2 * n - 1 - i);
		ASSERT_EQ(NextVarUInt(data, at), expected) << "pointer " << i << " of the standalone leaves";
	}
	EXPECT_EQ(SavePackage(forest), package) << "the same graph saved again";

	Forest* loaded = LoadPackage<Forest>(package);
	ASSERT_NE(loaded, nullptr);
	ASSERT_EQ(loaded->loose.size(), 2u * n);
	ASSERT_EQ(loaded->boxes.size(), std::size_t(n));
	ASSERT_EQ(loaded->into.size(), std::size_t(n));
	for (std::size_t i = 0; i < std::size_t(n); ++i) {
		EXPECT_EQ(loaded->loose[i]->value, 100000 + int(i));
		// 2 * n - 1 - i is the mirror place of i. The same address is required in both halves, as
		// a copy with the same value would not do.
		EXPECT_EQ(loaded->loose[2 * n - 1 - i], loaded->loose[i]);
		EXPECT_EQ(loaded->boxes[i].inner.value, int(i));
		EXPECT_EQ(loaded->into[i], &loaded->boxes[(i * 7) % n].inner);
	}
	Forest::creg_class.DeleteInstance(loaded);
}

// A package between other data, in the kinds of stream the engine reads: the reader
// takes what belongs to the package and leaves the stream just behind it; a package cut
// short fails in each.
TEST(CInputStreamSerializer, ReadsAPackageBetweenOtherDataInAnyStream)
{
	Graph g;
	g.own.value = 11;
	g.first = &g.own;
	std::stringstream written;
	written << "prefix";
	creg::COutputStreamSerializer().SavePackage(&written, &g, &Graph::creg_class);
	// The copy is taken before the tail is added. Offsets inside a package are absolute, so this
	// one is right only behind six other bytes, which is why the cut stream below gets the prefix
	// too.
	const std::string package = written.str().substr(6);
	written << "tail";
	const std::string whole = written.str();

	struct Case {
		const char* kind;
		std::function<std::unique_ptr<std::istream>(const std::string&)> open;
	};
	// An istream does not own a buffer handed to it, so the buffers are kept here until the
	// streams over them are gone. Holding them by pointer keeps their addresses valid when the
	// vector grows.
	std::vector<std::unique_ptr<CopiedStringbuf>> buffers;
	const Case cases[] = {
	    {"string stream", [](const std::string& s) { return std::make_unique<std::stringstream>(s); }},
	    {"input string stream", [](const std::string& s) { return std::make_unique<std::istringstream>(s); }},
	    {"stream over another buffer",
	     [&buffers](const std::string& s) {
		     buffers.push_back(std::make_unique<CopiedStringbuf>(s, std::ios::in));
		     return std::make_unique<std::istream>(buffers.back().get());
	     }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.kind);
		const std::unique_ptr<std::istream> in = c.open(whole);
		in->seekg(6);
		creg::CInputStreamSerializer reader;
		void* root = nullptr;
		creg::Class* rootClass = nullptr;
		reader.LoadPackage(in.get(), root, rootClass, &Graph::creg_class);
		ASSERT_NE(root, nullptr);
		const auto* loaded = static_cast<Graph*>(root);
		EXPECT_EQ(loaded->first, &loaded->own);
		EXPECT_EQ(loaded->own.value, 11);
		Graph::creg_class.DeleteInstance(root);
		// Stream buffer iterators take the raw rest from the current position, whitespace
		// included, so a reader that stopped too early or too late would show up here.
		const std::string rest{std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>()};
		EXPECT_EQ(rest, "tail");

		// Just the last byte is missing, and no tail follows that could be read in its place.
		const std::unique_ptr<std::istream> cut = c.open("prefix" + package.substr(0, package.size() - 1));
		cut->seekg(6);
		EXPECT_THROW(reader.LoadPackage(cut.get(), root, rootClass), content_error);
	}
}

// Appending to a string writes the bytes a stream at the same position gets; a graph
// the writer refuses leaves the string as it was.
TEST(COutputStreamSerializer, APackageAppendedToAStringIsTheStreamsPackage)
{
	Graph g;
	g.own.value = 5;
	g.first = &g.own;
	std::stringstream stream;
	stream << "head";
	creg::COutputStreamSerializer writer;
	writer.SavePackage(&stream, &g, &Graph::creg_class);
	writer.SavePackage(&stream, &g, &Graph::creg_class);

	// Starting behind four bytes shows that offsets count from the start of the string, and the
	// second package repeats this at a position that depends on the first.
	std::string bytes = "head";
	writer.SavePackage(bytes, &g, &Graph::creg_class);
	writer.SavePackage(bytes, &g, &Graph::creg_class);
	EXPECT_EQ(bytes, stream.str());

	TwiceEmbedded twice;
	EXPECT_THROW(writer.SavePackage(bytes, &twice, &TwiceEmbedded::creg_class), std::logic_error);
	EXPECT_EQ(bytes, stream.str());
}

TEST(CInputStreamSerializer, RetiredMembersKeepTheLayoutAndTheBytesOfTheMembersTheyWere)
{
	std::uint32_t gone = 0;
	std::uint32_t retired = 0;
	GoneWas::creg_class.CalculateChecksum(gone);
	GoneNow::creg_class.CalculateChecksum(retired);
	// The class name does not enter the checksum, so with equal sums a GoneWas package passes as
	// GoneNow once it is renamed.
	EXPECT_EQ(retired, gone);

	// a saved value that takes more than one byte is still skipped whole
	for (const std::uint8_t flag : {std::uint8_t(0), std::uint8_t(5), std::uint8_t(200)}) {
		SCOPED_TRACE(int(flag));
		GoneWas old;
		old.before = -7;
		// 200 is stored as C8 01. If the reader skipped a fixed single byte, it would take the 01
		// for the next member, and after would no longer be 123456.
		old.flag = flag;
		old.hidden = true;
		old.after = 123456;
		GoneNow* loaded = LoadPackage<GoneNow>(RenameClass(SavePackage(old), "GoneWas", "GoneNow"));
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(loaded->before, -7);
		EXPECT_EQ(loaded->after, 123456);
		GoneNow::creg_class.DeleteInstance(loaded);
	}
	GoneWas zero;
	zero.before = 3;
	zero.after = 4;
	GoneNow now;
	now.before = 3;
	now.after = 4;
	// This is the opposite direction: an object with retired members writes what the older layout
	// would, so packages can be exchanged both ways.
	EXPECT_EQ(SavePackage(now), RenameClass(SavePackage(zero), "GoneWas", "GoneNow"))
	    << "the retired members write what the members wrote for zero";
}
