// Deliberately broken registrations: the self-test must find each one and say
// what is wrong in its own words.
#include "System/Log/Level.h"
#include "System/creg/Creg.h"
#include "System/creg/RuntimeTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace broken {
// The metadata below lists x, y and x again. The repeated entries are not neighbours, so comparing
// adjacent members would miss them.
struct DuplicateMember {
	CR_DECLARE_STRUCT(DuplicateMember)
	float x = 0.0f;
	float y = 0.0f;
};

struct TwoReserved {
	CR_DECLARE_STRUCT(TwoReserved)
	float x = 0.0f;
};

/// Has a virtual table; its first member is not registered.
class MissingFirst {
	CR_DECLARE(MissingFirst)
	virtual ~MissingFirst() = default;
	// Left out of the metadata. After an eight-byte virtual-table pointer it fills bytes 8 to 15
	// and second starts at 16, which is the gap of about 8 bytes named in the expected finding.
	std::int64_t first = 0;
	std::int64_t second = 0;
};
// Gives MissingFirst a subclass. Without one it would also draw the finding that LonelyRoot gets,
// a virtual table that nothing derives from.
class MissingFirstChild : public MissingFirst {
	CR_DECLARE_DERIVED(MissingFirstChild)
};

// Three 32-bit integers make up the real size of 12 in the expected finding.
struct NothingRegistered {
	CR_DECLARE_STRUCT(NothingRegistered)
	std::int32_t a = 0;
	std::int32_t b = 0;
	std::int32_t c = 0;
};

// Its own member is registered properly; it is reported only because PlainDerived names it as a
// base.
struct PlainBase {
	CR_DECLARE_STRUCT(PlainBase)
	float a = 0.0f;
};
/// A plain struct that names a registered base.
struct PlainDerived : PlainBase {
	CR_DECLARE_STRUCT(PlainDerived)
};

/// A polymorphic root without subclasses.
class LonelyRoot {
	CR_DECLARE(LonelyRoot)
	virtual ~LonelyRoot() = default;
	// Registered below, so the missing subclass is the one thing left to report about this class.
	std::int64_t v = 0;
};

// The registry objects defined from here on are static and join the program-wide registry. That is
// why RuntimeTest without arguments fails in this program.
CR_BIND(DuplicateMember)
CR_REG_METADATA(DuplicateMember, (CR_MEMBER(x), CR_MEMBER(y), CR_MEMBER(x)))
CR_BIND(TwoReserved)
CR_REG_METADATA(TwoReserved, (CR_MEMBER(x), CR_FAKE(Reserved), CR_FAKE(Reserved)))
CR_BIND(MissingFirst)
CR_REG_METADATA(MissingFirst, (CR_MEMBER(second)))
CR_BIND_DERIVED(MissingFirstChild, MissingFirst)
CR_REG_METADATA(MissingFirstChild, )
CR_BIND(NothingRegistered)
CR_REG_METADATA(NothingRegistered, )
CR_BIND(PlainBase)
CR_REG_METADATA(PlainBase, (CR_MEMBER(a)))
// Registered with a base although declared as a plain struct.
creg::Class PlainDerived::creg_class("PlainDerived", creg::CF_None, &PlainBase::creg_class,
                                     &PlainDerived::_CregRegisterMembers, sizeof(PlainDerived), alignof(PlainDerived),
                                     false, true, nullptr, nullptr, nullptr, nullptr);
CR_REG_METADATA(PlainDerived, )
CR_BIND(LonelyRoot)
CR_REG_METADATA(LonelyRoot, (CR_MEMBER(v)))
} // namespace broken

namespace {
struct Line {
	int level;
	std::string text;
};

// Tests only the given classes and collects what the self-test logs, in order. The callback refers
// to the local vector, which is alive for the whole call. The pointer result is written
// unconditionally and must not be null.
std::vector<Line> RunSelfTest(const std::vector<creg::Class*>& classes, bool* result)
{
	std::vector<Line> lines;
	*result = creg::RuntimeTest(classes, [&](int level, const std::string& text) { lines.push_back({level, text}); });
	return lines;
}

std::vector<std::string> Findings(const std::vector<Line>& lines)
{
	std::vector<std::string> found;
	for (const Line& l : lines) {
		// rfind with position 0 can match only at the start, so this is a prefix test. The summary
		// line "CREG Results" is logged as a warning too, so the level alone would not single out
		// the findings.
		if (l.level == LOG_LEVEL_WARNING && l.text.rfind("CREG Results", 0) != 0)
			found.push_back(l.text);
	}
	return found;
}
} // namespace

TEST(RuntimeTest, FailsOverAProgramWithBrokenRegistrations)
{
	EXPECT_FALSE(creg::RuntimeTest());
}

TEST(RuntimeTest, NamesEachBrokenRegistration)
{
	struct Case {
		creg::Class* cls;
		std::vector<std::string> expected;
		const char* why;
	};
	// The findings are compared as a whole and in order, so an extra complaint from another of the
	// self-tests fails the row. PlainBase is reported even though PlainDerived is not in the list
	// passed, so the relation is taken from the class itself and not from that list.
	const Case cases[] = {
	    {&broken::DuplicateMember::creg_class,
	     {"  Duplicated member registration DuplicateMember::x DuplicateMember"},
	     "a member registered twice"},
	    {&broken::TwoReserved::creg_class, {}, "placeholders named Reserved may repeat"},
	    {&broken::MissingFirst::creg_class,
	     {"  Missing member(s) in class MissingFirst, before second, ~8 byte(s)"},
	     "bytes after the virtual-table pointer that no member covers"},
	    {&broken::NothingRegistered::creg_class,
	     {"  Missing member(s) in class NothingRegistered, real size 12, creg size 4",
	      "  Missing member(s) in class NothingRegistered: none member is creg'ed"},
	     "a struct without registered members"},
	    {&broken::PlainDerived::creg_class,
	     {"  Class PlainDerived hasn't a vTable but is derived from PlainBase (should use CR_DECLARE)"},
	     "a plain struct that names a base"},
	    {&broken::PlainBase::creg_class,
	     {"  Class PlainBase hasn't a vTable but is derived by PlainDerived (should use CR_DECLARE)"},
	     "a plain struct named as a base"},
	    {&broken::LonelyRoot::creg_class,
	     {"  Class LonelyRoot has a vTable but isn't derived (should use CR_DECLARE_STRUCT)"},
	     "a polymorphic root without subclasses"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		bool result = true;
		const std::vector<Line> lines = RunSelfTest({c.cls}, &result);
		EXPECT_EQ(Findings(lines), c.expected);
		// A class without findings must pass, and one finding is enough to fail the run.
		EXPECT_EQ(result, c.expected.empty());
	}
}

TEST(RuntimeTest, CountsABrokenClassOncePerTest)
{
	bool result = true;
	// One broken class and one sound class give "1 of 2". The second test then reports that
	// everything is fine, so the count starts afresh for each test and does not carry the
	// duplicate along.
	const std::vector<Line> lines =
	    RunSelfTest({&broken::DuplicateMember::creg_class, &broken::TwoReserved::creg_class}, &result);
	EXPECT_FALSE(result);
	const std::vector<std::string> expected = {
	    "CREG: Test1 (Duplicated Members)",
	    "  Duplicated member registration DuplicateMember::x DuplicateMember",
	    "CREG Results: 1 of 2 classes are broken",
	    "CREG: Test2 (Class' Sizes)",
	    "CREG: Everything fine",
	};
	// Guards the indexing below. Only the first five lines are fixed here; further tests may log
	// more.
	ASSERT_GE(lines.size(), expected.size());
	for (std::size_t i = 0; i < expected.size(); ++i)
		EXPECT_EQ(lines[i].text, expected[i]);
	EXPECT_EQ(lines[0].level, LOG_LEVEL_NOTICE);
	EXPECT_EQ(lines[2].level, LOG_LEVEL_WARNING);
	EXPECT_EQ(lines[4].level, LOG_LEVEL_NOTICE);
}

TEST(RuntimeTest, ExplainsTheDeclarationFormsBeforeTheLastTest)
{
	bool result = false;
	// With no classes the titles and the help text are still logged, which makes the wording easy
	// to check without findings in between.
	const std::vector<Line> lines = RunSelfTest({}, &result);
	EXPECT_TRUE(result) << "no classes, nothing broken";
	const auto title = std::find_if(lines.begin(), lines.end(), [](const Line& l) {
		return l.text == "CREG: Test4 (Incorrect Usage of CR_DECLARE vs. CR_DECLARE_STRUCT)";
	});
	ASSERT_NE(title, lines.end());
	// The nine lines are the title, seven lines of help and the closing line. This has to hold
	// before title + 8 is read, and it also shows that Test4 comes last.
	ASSERT_EQ(lines.end() - title, 9);
	EXPECT_EQ((title + 1)->text, "  CR_DECLARE_STRUCT is for plain structs without a vTable while");
	EXPECT_EQ((title + 7)->text, "  register the members of their baseclass, too.");
	EXPECT_EQ((title + 8)->text, "CREG: Everything fine");
}
