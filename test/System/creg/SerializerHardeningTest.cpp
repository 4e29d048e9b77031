/*
 * Feeds damaged object packages to creg's reader and requires each to be refused with
 * content_error, neither loading nor failing in another way. A typical test saves a small graph,
 * pins the bytes it is about to change with an assertion or a search, changes one spot and hands
 * the result to ExpectContentError or its own try block. A package is a 28-byte header, then data,
 * class names and object table, so SpliceData has to shift the last two when the data grows.
 * FarStreambuf serves the one test of the writer, which must refuse positions it cannot store.
 */
#include "CregTestClasses.h"
#include "CregTestUtil.h"

#include "System/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <streambuf>

using namespace creg_test;

namespace {
/// Replaces the data byte at `at` with `bytes`, moving the tables to match.
Bytes SpliceData(Bytes b, std::size_t at, const Bytes& bytes)
{
	b.erase(b.begin() + at);
	b.insert(b.begin() + at, bytes.begin(), bytes.end());
	// Fields 8 and 16 hold the offsets of the object table and the class table, which both lie
	// behind the data. Five bytes in place of one raise both by 4, while the data start in field 4
	// stays as it is.
	for (std::size_t field : {8u, 16u}) {
		const std::uint32_t v = HeaderField(b, field) + std::uint32_t(bytes.size()) - 1;
		for (int i = 0; i < 4; ++i)
			b[field + i] = std::uint8_t(v >> (8 * i));
	}
	return b;
}

// Works on its own copy, so one saved package can serve many cases. at() throws on an offset past
// the end instead of writing outside the bytes.
Bytes Patch(Bytes b, std::size_t at, std::uint8_t value)
{
	b.at(at) = value;
	return b;
}

/// Deletes whatever a load that should have failed produced.
template <typename T> void ExpectContentError(const Bytes& package)
{
	// Only content_error is caught. Any other exception leaves the function and fails the test,
	// and so does a load that returns normally, even with null.
	try {
		T* loaded = LoadPackage<T>(package);
		if (loaded != nullptr)
			T::creg_class.DeleteInstance(loaded);
		ADD_FAILURE() << "a damaged package loaded";
	} catch (const content_error&) {
	}
}

/// Pretends the stream already holds 2 GiB.
class FarStreambuf : public std::streambuf {
protected:
	// The stream buffer has no put area, so single characters arrive here and blocks in xsputn.
	// Both drop the bytes, count them and report success, which keeps the stream good.
	int_type overflow(int_type ch) override
	{
		++written;
		return ch;
	}
	std::streamsize xsputn(const char*, std::streamsize n) override
	{
		written += n;
		return n;
	}
	pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
	{
		// tellp() asks for offset 0 from the current position, the one request answered here. The
		// answer starts at 2147483648, one more than a signed 32-bit number can hold. Real seeks
		// get -1, the failure value.
		if (dir == std::ios_base::cur && off == 0)
			return pos_type(off_type(1) << 31) + off_type(written);
		return pos_type(off_type(-1));
	}

private:
	std::streamsize written = 0;
};
} // namespace

TEST(CInputStreamSerializer, APackageCutShortAnywhereFailsAsContent)
{
	Dog rex;
	rex.name = "rex";
	Animal cat;
	rex.friendOf = &cat;
	cat.AddDeathDependence(&rex, DependenceType::Attacker);
	const Bytes package = SavePackage(rex);

	// Stops one byte short of the full length, since the whole package is valid. Length 0 covers
	// an empty stream.
	for (std::size_t length = 0; length < package.size(); ++length) {
		SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
		ExpectContentError<Dog>(Bytes(package.begin(), package.begin() + length));
	}
	// The class table begins where the data ends, so the difference is the size of the data
	// section, and the last round cuts by all of it.
	const std::uint32_t dataBytes = ClassTableStart(package) - DataStart(package);
	for (std::uint32_t cut = 1; cut <= dataBytes; ++cut) {
		SCOPED_TRACE("data short by " + std::to_string(cut) + " bytes");
		ExpectContentError<Dog>(ShortenData(package, cut));
	}
}

TEST(CInputStreamSerializer, RejectsNumbersLongerThanTenBytes)
{
	// At seven bits per byte, ten bytes are enough for 64 bits. Ten bytes with the continuation
	// bit and an eleventh to end them are one too many, while the three bytes further down promise
	// a fourth that never comes.
	std::stringstream tooLong(std::string(10, '\x80') + '\x01');
	std::uint64_t value = 0;
	EXPECT_THROW(creg::ReadUInt(&tooLong, &value), content_error);

	std::stringstream cut(std::string(3, '\x80'));
	EXPECT_THROW(creg::ReadUInt(&cut, &value), content_error);
}

TEST(CInputStreamSerializer, RejectsIdsAndClassesThatDoNotFit)
{
	Leaf leaf;
	Graph g;
	g.first = &leaf;
	// classes: Graph 0, Leaf 1; objects: 0 null, 1 root, 2 the leaf, 3 the embedded leaf
	const Bytes graph = SavePackage(g);
	const std::uint32_t objects = ObjectTableStart(graph);
	const std::uint32_t data = DataStart(graph);
	// Each object here takes two bytes, class index and embedded flag. The data holds first = 2,
	// two null pointers, the embedded leaf's id 3 and the two leaf values. If this layout moved,
	// the cases below would damage other bytes than they name, so the test stops here.
	ASSERT_EQ(ObjectTable(graph), (Bytes{0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01}));
	ASSERT_EQ(DataSection(graph), (Bytes{0x02, 0x00, 0x00, 0x03, 0x00, 0x00}));

	Square square;
	// classes: Square 0, Shape 1, CObject 2
	const Bytes squarePackage = SavePackage(square);

	struct Case {
		Bytes package;
		const char* why;
	};
	// objects + 2 and + 3 belong to the root, objects + 4 to leaf 2, and data + 3 is the embedded
	// id. Offsets 12 and 20 are the low bytes of the object and class counts, which 0xF0 raises
	// from 4 and 2 to 240.
	const Case cases[] = {
	    {Patch(graph, objects + 4, 0x00), "a pointer to Leaf whose target is stored as a Graph"},
	    {Patch(graph, data + 3, 0x02), "an embedded member naming an object that is not embedded"},
	    {Patch(graph, data + 3, 0x01), "an embedded member naming the root"},
	    {Patch(graph, data, 0x09), "a pointer to an id past the object table"},
	    {Patch(graph, objects + 2, 0x05), "a class index past the class table"},
	    {Patch(graph, objects + 3, 0x02), "an embedded flag other than 0 or 1"},
	    {Patch(graph, objects + 3, 0x01), "an embedded root"},
	    {Patch(graph, 12, 0xF0), "an object count larger than the table"},
	    {Patch(graph, 20, 0xF0), "a class count larger than the table"},
	    {Patch(squarePackage, ObjectTableStart(squarePackage) + 2, 0x01), "an object of an abstract class"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		ExpectContentError<Graph>(c.package);
	}

	// A class of the same layout under another name passes the checksum; the
	// pointer's declared class must still refuse it.
	LeafRef ref;
	ref.leaf = &leaf;
	const Bytes refPackage = SavePackage(ref);
	// The unchanged package has to load first, so that the refusal after the rename can only come
	// from the new name.
	LeafRef* loaded = LoadPackage<LeafRef>(refPackage);
	ASSERT_NE(loaded, nullptr);
	// The leaf goes first, while its pointer can still be read from the LeafRef.
	Leaf::creg_class.DeleteInstance(loaded->leaf);
	LeafRef::creg_class.DeleteInstance(loaded);
	ExpectContentError<LeafRef>(RenameClass(refPackage, "Leaf", "Look"));
}

TEST(CInputStreamSerializer, RejectsCountsLargerThanTheDataLeft)
{
	Everything e;
	const Bytes package = SavePackage(e);
	ExpectContentError<Everything>(Patch(package, DataStart(package), 0x7F));
	// Four billion elements would be allocated before the first one is read:
	// the count itself must be refused.
	try {
		Everything* loaded =
		    LoadPackage<Everything>(SpliceData(package, DataStart(package), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
		Everything::creg_class.DeleteInstance(loaded);
		ADD_FAILURE() << "a vector of four billion elements loaded";
	} catch (const content_error& e) {
		// The number in the message tells a refused count apart from a later failure to read some
		// element.
		EXPECT_NE(std::string(e.what()).find("4294967295 elements"), std::string::npos) << e.what();
	}

	Animal named;
	named.name = "abc";
	const Bytes animal = SavePackage(named);
	const Bytes data = DataSection(animal);
	// A string is stored as its length and then its letters, so 3 followed by 'a' finds the length
	// byte without a fixed offset. The patched length 0x70 asks for 112 letters and still fits in
	// one byte, so nothing moves.
	const Bytes length = {0x03, 'a'};
	const auto at = std::search(data.begin(), data.end(), length.begin(), length.end());
	ASSERT_NE(at, data.end());
	ExpectContentError<Animal>(Patch(animal, DataStart(animal) + (at - data.begin()), 0x70));
}

TEST(CInputStreamSerializer, RejectsPlacementsOutsideTheContainer)
{
	Owner owner;
	owner.MakePart();
	const Bytes package = SavePackage(owner);
	// objects: 0 null, 1 owner, 2 the part: class, embedded, size, container id, offset
	const std::uint32_t part = ObjectTableStart(package) + 4;
	// Null and owner take two bytes each, which puts the part's entry at 4. It is the last one and
	// reads: class 1, not embedded, 16 bytes, in object 1 at offset 8.
	ASSERT_EQ(Bytes(package.begin() + part, package.end()), (Bytes{0x01, 0x00, 0x10, 0x01, 0x08}));

	struct Case {
		Bytes package;
		const char* why;
	};
	// The part ends at 8 + 16 = 24. A size of 0x18 would end it at 32, an offset of 0x0C at 28.
	const Case cases[] = {
	    {Patch(package, part + 2, 0x08), "a stored size below the class size"},
	    {Patch(package, part + 2, 0x18), "a stored size past the container's end"},
	    {Patch(package, part + 4, 0x0C), "an offset that breaks the alignment and the bounds"},
	    {Patch(package, part + 4, 0x7F), "an offset past the container"},
	    {Patch(package, part + 3, 0x02), "the object as its own container"},
	    {Patch(package, part + 3, 0x00), "the null object as container"},
	    {Patch(package, part + 3, 0x05), "a container id past the table"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		ExpectContentError<Owner>(c.package);
	}
}

TEST(CInputStreamSerializer, BoolsKeepTheirByteAndRefuseAnyOtherNumber)
{
	for (const bool on : {false, true}) {
		Switch s;
		s.before = 5;
		s.on = on;
		s.after = 6;
		const Bytes package = SavePackage(s);
		const Bytes data = DataSection(package);
		const Bytes expected = {0x05, std::uint8_t(on ? 1 : 0), 0x06};
		ASSERT_NE(std::search(data.begin(), data.end(), expected.begin(), expected.end()), data.end())
		    << "a bool is one byte 0 or 1 between its neighbours";
		Switch* loaded = LoadPackage<Switch>(package);
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(loaded->on, on);
		EXPECT_EQ(loaded->after, 6);
		Switch::creg_class.DeleteInstance(loaded);
	}

	Switch s;
	s.before = 5;
	const Bytes package = SavePackage(s);
	const Bytes data = DataSection(package);
	const Bytes marker = {0x05, 0x00, 0x00};
	const auto at = std::search(data.begin(), data.end(), marker.begin(), marker.end());
	ASSERT_NE(at, data.end());
	// The marker starts at the byte of before, so the bool lies one further.
	const std::size_t boolAt = DataStart(package) + (at - data.begin()) + 1;
	struct Case {
		Bytes bytes;
		const char* why;
	};
	// 80 02 decodes to 0 + (2 << 7) = 256. A reader that narrowed the number to a byte before
	// testing it would take this for false, so the whole number has to be checked.
	const Case cases[] = {
	    {{0x02}, "the byte 2"},
	    {{0xFF, 0x01}, "the number 255"},
	    {{0x80, 0x02}, "the number 256, whose low byte is 0"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		try {
			Switch* loaded = LoadPackage<Switch>(SpliceData(package, boolAt, c.bytes));
			Switch::creg_class.DeleteInstance(loaded);
			ADD_FAILURE() << "a damaged bool loaded";
		} catch (const content_error& e) {
			EXPECT_NE(std::string(e.what()).find("object package is damaged"), std::string::npos) << e.what();
		}
	}
}

TEST(COutputStreamSerializer, RefusesPositionsPastTwoGibibytes)
{
	// The stream claims to stand at 2 GiB before the first byte is written, so even a single leaf
	// lies past the limit.
	FarStreambuf far;
	std::ostream stream(&far);
	Leaf leaf;
	creg::COutputStreamSerializer writer;
	EXPECT_THROW(writer.SavePackage(&stream, &leaf, &Leaf::creg_class), std::length_error);
}

// A saved game names its own root class, and a hostile one could name any registered
// class: the reader that knows what it expects refuses another root before it builds a
// single object (whose construction or post-load work would already have run).
TEST(CInputStreamSerializer, AnExpectedRootOfAnotherClassIsRefusedBeforeAnythingIsBuilt)
{
	Pooled pooled;
	pooled.v = 7;
	Dog dog;
	dog.name = "rex";
	Leaf leaf;
	leaf.value = 3;
	struct Case {
		Bytes package;
		creg::Class* expected;
		bool loads;
		const char* why;
	};
	const Case cases[] = {
	    {SavePackage(pooled), &Leaf::creg_class, false, "an unrelated class"},
	    {SavePackage(dog), &Animal::creg_class, false, "a class derived from the expected one"},
	    {SavePackage(leaf), &Look::creg_class, false, "a class of the same layout under another name"},
	    {SavePackage(leaf), &Leaf::creg_class, true, "the expected class"},
	    {SavePackage(pooled), &Pooled::creg_class, true, "the expected class with its own allocator"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// The counter is static and keeps its value between cases, so each round compares with its
		// own starting value.
		const int allocsBefore = Pooled::allocs;
		std::stringstream stream(std::string(c.package.begin(), c.package.end()));
		creg::CInputStreamSerializer reader;
		void* root = nullptr;
		creg::Class* rootClass = nullptr;
		if (!c.loads) {
			try {
				reader.LoadPackage(&stream, root, rootClass, c.expected);
				ADD_FAILURE() << "a package of another root loaded";
			} catch (const content_error& e) {
				EXPECT_NE(std::string(e.what()).find(std::string("not a ") + c.expected->name), std::string::npos)
				    << e.what();
			}
			EXPECT_EQ(root, nullptr);
			EXPECT_EQ(Pooled::allocs, allocsBefore) << "an object was built before the root was checked";
			continue;
		}
		reader.LoadPackage(&stream, root, rootClass, c.expected);
		ASSERT_EQ(rootClass, c.expected);
		// root is an untyped pointer, so the object is deleted through the class that the reader
		// reported.
		rootClass->DeleteInstance(root);
	}
	// The reader forgets the expectation: the next package may have any root.
	const Bytes dogPackage = SavePackage(dog);
	std::stringstream stream(std::string(dogPackage.begin(), dogPackage.end()));
	creg::CInputStreamSerializer reader;
	void* root = nullptr;
	creg::Class* rootClass = nullptr;
	const Bytes leafPackage = SavePackage(leaf);
	std::stringstream refused(std::string(leafPackage.begin(), leafPackage.end()));
	// The same reader refuses one package and then loads another, so a load that throws must leave
	// it ready for use.
	EXPECT_THROW(reader.LoadPackage(&refused, root, rootClass, &Dog::creg_class), content_error);
	reader.LoadPackage(&stream, root, rootClass);
	ASSERT_EQ(rootClass, &Dog::creg_class);
	EXPECT_EQ(static_cast<Dog*>(root)->name, "rex");
	rootClass->DeleteInstance(root);
}
