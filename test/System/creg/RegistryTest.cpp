/*
 * Checks what registration records about a class and how the registry uses it: member names,
 * types, offsets and flags, base classes, the dynamic class of an object, and the choice of
 * allocator. The first test runs creg's own self-test over all registered classes; the others
 * compare chosen classes with known layouts. Instances are made and deleted through their
 * creg_class, so allocation and release take the same route.
 */
#include "CregTestClasses.h"
#include "CregTestUtil.h"

#include "System/Log/Level.h"
#include "System/Misc/TarnelTime.h"
#include "System/creg/RuntimeTest.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace creg_test;

TEST(RuntimeTest, PassesOverEveryClassOfThisProgram)
{
	// Reference the classes of other units so that the linker keeps them.
	const creg::Class* engineClasses[] = {&CObject::creg_class, &tarnel_time::creg_class, &float3::creg_class};
	const auto& all = creg::System::GetClasses();
	for (const creg::Class* c : engineClasses)
		EXPECT_NE(std::find(all.begin(), all.end(), c), all.end()) << c->name;

	std::vector<std::string> findings;
	// Lines at warning level or above are gathered, so a failure prints the findings themselves
	// and not just a false result.
	const bool fine = creg::RuntimeTest(all, [&](int level, const std::string& line) {
		if (level >= LOG_LEVEL_WARNING)
			findings.push_back(line);
	});
	EXPECT_TRUE(fine);
	EXPECT_EQ(findings, std::vector<std::string>{});
	EXPECT_TRUE(creg::RuntimeTest());
}

TEST(Registration, DeducesMemberTypesOffsetsAndAlignments)
{
	const creg::Class& object = CObject::creg_class;
	// Fatal on mismatch, because the loop below indexes members by the position of each case.
	ASSERT_EQ(object.members.size(), 8u);
	struct Case {
		const char* name;
		const char* type;
		std::size_t size;
		int alignment;
		std::uint32_t flags;
	};
	// The type name alone does not give the width: sync_id and detached are both int, with sizes 8
	// and 1. The 24 bytes of a vector are three 8-byte pointers on a 64-bit platform.
	const Case cases[] = {
	    {"sync_id", "int", 8, 8, 0},
	    {"detached", "int", 1, 1, 0},
	    {"listening", "CObject*[][]", 24, 8, 0},
	    {"listeners", "CObject*[][]", 24, 8, 0},
	    {"listenersDepTbl", "map<int, int>", sizeof(CObject::DepTable), 8, 0},
	    {"listeningDepTbl", "map<int, int>", sizeof(CObject::DepTable), 8, 0},
	    // the inline types of the first lists: left out of saves and of older layouts' checks
	    {"listenersTypes", "ignored", 3, 1, creg::MemberAddedLater},
	    {"listeningTypes", "ignored", 3, 1, creg::MemberAddedLater},
	};
	for (std::size_t i = 0; i < std::size(cases); ++i) {
		SCOPED_TRACE(cases[i].name);
		const creg::Class::Member& m = object.members[i];
		EXPECT_STREQ(m.name, cases[i].name);
		EXPECT_EQ(m.type->GetName(), cases[i].type);
		EXPECT_EQ(m.type->size, cases[i].size);
		EXPECT_EQ(m.alignment, cases[i].alignment);
		EXPECT_EQ(m.flags, cases[i].flags);
	}
	EXPECT_EQ(object.members[0].offset, 8u) << "after the virtual-table pointer";
	EXPECT_TRUE(object.declaredWithVTable);
	EXPECT_FALSE(object.declaredAsStruct);

	const creg::Class& vec = float3::creg_class;
	EXPECT_EQ(vec.size, 12);
	EXPECT_EQ(vec.alignment, 4);
	EXPECT_TRUE(vec.declaredAsStruct);
	// Three packed floats lie at 0, 4 and 8, which accounts for the size of 12.
	for (unsigned i = 0; i < 3; ++i)
		EXPECT_EQ(vec.members[i].offset, 4 * i);

	EXPECT_EQ(Dog::creg_class.base, &Animal::creg_class);
	EXPECT_EQ(Shape::creg_class.constructFunc, nullptr) << "abstract classes are never built by the registry";
	EXPECT_NE(Square::creg_class.constructFunc, nullptr);
	EXPECT_EQ(tarnel_time::creg_class.members[0].type->GetName(), "ignored");
	EXPECT_EQ(tarnel_time::creg_class.size, 8);
}

TEST(Registration, PolymorphicObjectsReportTheirOwnClass)
{
	Dog dog;
	Animal* asAnimal = &dog;
	CObject* asObject = &dog;
	EXPECT_EQ(asAnimal->GetClass(), &Dog::creg_class);
	EXPECT_EQ(asObject->GetClass(), &Dog::creg_class);
	// A lower bound, since the total depends on what else is linked in. Animal, Dog and Square
	// already make three.
	EXPECT_EQ(CObject::creg_class.GetImplementations().size() >= 3, true);
}

TEST(Registration, ClassesWithTheirOwnAllocatorUseIt)
{
	// The counters are static and outlive a test, so they are reset before the counts of 1 are
	// checked.
	Pooled::allocs = 0;
	Pooled::frees = 0;
	creg::Class& c = Pooled::creg_class;
	ASSERT_EQ(c.poolAllocFunc, &Pooled::_Alloc);
	ASSERT_EQ(c.poolFreeFunc, &Pooled::_Free);
	void* instance = c.CreateInstance(sizeof(Pooled));
	EXPECT_EQ(Pooled::allocs, 1);
	// The flag sits on the class and reflects how an instance was allocated, so it is read after
	// CreateInstance.
	EXPECT_FALSE(c.usedAlignedNew);
	c.DeleteInstance(instance);
	EXPECT_EQ(Pooled::frees, 1);

	EXPECT_EQ(Leaf::creg_class.poolAllocFunc, nullptr);
	void* plain = Leaf::creg_class.CreateInstance(sizeof(Leaf));
	EXPECT_TRUE(Leaf::creg_class.usedAlignedNew);
	Leaf::creg_class.DeleteInstance(plain);
}

TEST(Registration, PlainStructsRegisterTheirInheritedMembersFirst)
{
	const creg::Class& c = float4::creg_class;
	// With no registered base, the inherited x, y and z have to appear among the class's own
	// members, or they would be missing from saves. They come first, which puts w at offset 12.
	EXPECT_EQ(c.base, nullptr);
	ASSERT_EQ(c.members.size(), 4u);
	const char* names[] = {"x", "y", "z", "w"};
	for (unsigned i = 0; i < 4; ++i) {
		EXPECT_STREQ(c.members[i].name, names[i]);
		EXPECT_EQ(c.members[i].offset, 4 * i);
	}
	float4 v;
	// One inherited and one own member are set, so the round trip covers both.
	v.x = 2.0f;
	v.w = 5.0f;
	float4* loaded = LoadPackage<float4>(SavePackage(v));
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->x, 2.0f);
	EXPECT_EQ(loaded->w, 5.0f);
	float4::creg_class.DeleteInstance(loaded);
}
