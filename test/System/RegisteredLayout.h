// Checks a class registration against the layout a test expects: size,
// alignment, no base, and each member's name, type, size and offset.
// Test-only; single-threaded.
#pragma once

#include "System/creg/Class.h"
#include "System/creg/Type.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct ExpectedMember {
	const char* name;
	std::string kind;
	size_t size;
	uint32_t offset;
	int alignment = -1; // -1: not checked
};

struct ExpectedClass {
	const creg::Class* registered;
	const char* name;
	int size;
	int alignment;
	std::vector<ExpectedMember> members;
};

inline void ExpectRegisteredLayout(const ExpectedClass& c)
{
	SCOPED_TRACE(c.name);
	const creg::Class* cls = creg::System::GetClass(c.name);
	ASSERT_EQ(c.registered, cls);
	EXPECT_EQ(c.size, cls->size);
	EXPECT_EQ(c.alignment, cls->alignment);
	EXPECT_EQ(nullptr, cls->base);
	ASSERT_EQ(c.members.size(), cls->members.size());
	for (size_t i = 0; i < c.members.size(); i++) {
		const creg::Class::Member& m = cls->members[i];
		EXPECT_STREQ(c.members[i].name, m.name);
		EXPECT_EQ(c.members[i].kind, m.type->GetName());
		EXPECT_EQ(c.members[i].size, m.type->size);
		EXPECT_EQ(c.members[i].offset, m.offset);
		if (c.members[i].alignment >= 0) {
			EXPECT_EQ(c.members[i].alignment, m.alignment);
		}
		EXPECT_EQ(0u, m.flags);
	}
}
