/*
 * Pins down the exact values of uniform name hashes, uniform check values, and the text, hash and
 * change count of shader flags. None of the cases needs a GL context. Flags of different types
 * share one object, whose change count moves with each changed value while its hash depends only
 * on the current contents.
 */
#include "Rendering/Shaders/ShaderStates.h"

#include <gtest/gtest.h>

#include <string>

using Shader::ShaderFlags;
using Shader::UniformState;

TEST(UniformState, NameHashIsSignedDjb2)
{
	struct {
		std::string name;
		std::uint32_t hash;
		const char* why;
	} const cases[] = {
	    {"", 5381u, "the empty name is the start value"},
	    {"a", 177670u, "5381 * 33 + 97"},
	    {"\xE9", 177550u, "a character above 127 counts as negative"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Shader::HashName(c.name), c.hash);
	}
}

TEST(UniformState, CheckValueOfFourIntsEqualsArrayForm)
{
	const UniformState u("x");
	const int zeros[4] = {0, 0, 0, 0};
	// -1336336 is -1 multiplied by 34 four times. The array form has to give the same number, and
	// a count of zero or below gives the bare start value -1.
	EXPECT_EQ(u.Hash(0, 0, 0, 0), -1336336);
	EXPECT_EQ(u.Hash(zeros, 4), -1336336);
	EXPECT_EQ(u.Hash(zeros, 0), -1);
	EXPECT_EQ(u.Hash(zeros, -3), -1);
}

TEST(UniformState, StartsNeverSetAndCutsLongNames)
{
	const std::string longName(130, 'q');
	const UniformState u(longName.c_str());
	EXPECT_TRUE(u.IsNeverSet());
	EXPECT_EQ(u.GetLocation(), -1);
	// The stored name keeps 127 of the 130 characters.
	EXPECT_EQ(std::string(u.GetName()), longName.substr(0, 127));
	EXPECT_EQ(u.GetIntValues()[0], static_cast<std::int32_t>(0xFF000001u));
	EXPECT_EQ(u.GetIntValues()[4], 0);
	// The hash covers the whole name, not the stored part.
	EXPECT_NE(Shader::HashName(longName), Shader::HashName(longName.substr(0, 127)));
}

TEST(ShaderFlags, TextHasOneLinePerSetFlag)
{
	ShaderFlags flags;
	flags.Set("OFF", false);
	flags.Set("ON", true);
	flags.Set("ZERO", 0);
	flags.Set("NUM", 7);
	flags.Set("F", 0.5f);
	// A false flag writes no line, while an integer 0 does. NUM stands before ZERO although it was
	// set later, so the text does not follow the order of the calls.
	EXPECT_EQ(flags.GetString(), "#define ON\n#define NUM 7\n#define ZERO 0\n#define F 0.500000\n");
}

TEST(ShaderFlags, ChangeCountFollowsValueChanges)
{
	ShaderFlags flags;
	flags.Set("A", true);
	flags.Set("A", true);
	EXPECT_EQ(flags.GetChangeCount(), 1) << "an unchanged value counts once";
	flags.Set("NEW", false);
	EXPECT_EQ(flags.GetChangeCount(), 2) << "a new false flag counts although it writes nothing";
	flags.Set("N", 0);
	flags.Set("N", 0);
	EXPECT_EQ(flags.GetChangeCount(), 3);

	const std::uint32_t before = flags.CalcHash();
	flags.Set("A", false);
	EXPECT_NE(flags.CalcHash(), before);
	flags.Set("A", true);
	EXPECT_EQ(flags.GetChangeCount(), 5);
	EXPECT_EQ(flags.CalcHash(), before) << "off and on again gives the hash of before";
}

TEST(ShaderFlags, EqualSetsInAnyOrderGiveEqualTextAndHash)
{
	ShaderFlags a;
	a.Set("X", 1);
	a.Set("B", true);
	a.Set("Y", 2);
	ShaderFlags b;
	b.Set("Y", 2);
	b.Set("B", true);
	b.Set("X", 1);
	EXPECT_EQ(a.GetString(), b.GetString());
	EXPECT_EQ(a.CalcHash(), b.CalcHash());
}

// The 400 lines would come to 14980 characters, well beyond the limit. The text is cut at exactly
// 8191, even in the middle of a line, and keeps its beginning.
TEST(ShaderFlags, LongTextStopsAt8191Characters)
{
	ShaderFlags flags;
	for (int i = 0; i < 400; i++)
		flags.Set(("FLAG_WITH_A_LONG_NAME_" + std::to_string(i)).c_str(), i);
	const std::string text = flags.GetString();
	EXPECT_EQ(text.size(), 8191u);
	EXPECT_EQ(text.rfind("#define FLAG_WITH_A_LONG_NAME_", 0), 0u);
}

TEST(ShaderFlags, ClearForgetsFlagsAndCounters)
{
	ShaderFlags flags;
	flags.Set("A", true);
	// Records a reload first, so that the zero hash checked below comes from Clear and not from a
	// fresh object.
	flags.MarkReloaded(flags.CalcHash());
	flags.Clear();
	EXPECT_EQ(flags.GetString(), "");
	EXPECT_EQ(flags.GetChangeCount(), 0);
	EXPECT_EQ(flags.GetLastHash(), 0u);
	EXPECT_FALSE(flags.HasChangedSinceReload());
}
