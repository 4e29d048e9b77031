/*
 * Checks how the version texts are composed and that their getters return stable objects. The sync
 * text is built from version, hash and branch, and the full text equals it as long as there is no
 * additional text.
 */
#include "System/GameVersion/TarnelVersion.h"

#include <gtest/gtest.h>

TEST(TarnelVersion, SyncVersionIsTheVersionHashAndBranch)
{
	EXPECT_EQ(TarnelVersion::Get(), "2026.07.01-102");
	EXPECT_EQ(TarnelVersion::Get().size(), 14u);
	EXPECT_EQ(TarnelVersion::GetSync(),
	          TarnelVersion::Get() + "-g" + TarnelVersion::GetHash() + " " + TarnelVersion::GetBranch());
	// 14 characters of version, 2 for "-g" and 1 for the space leave 33 for hash and branch
	// together.
	EXPECT_EQ(TarnelVersion::GetSync().size(), 50u);
	EXPECT_EQ(TarnelVersion::Get().find(TarnelVersion::GetHash()), std::string::npos);
}

TEST(TarnelVersion, FullVersionEqualsSyncVersionWithoutAdditionalText)
{
	ASSERT_TRUE(TarnelVersion::GetAdditional().empty());
	EXPECT_EQ(TarnelVersion::GetFull(), TarnelVersion::GetSync());
	EXPECT_FALSE(TarnelVersion::IsMarovine());
}

TEST(TarnelVersion, RepeatedCallsReturnTheSameObject)
{
	// Equal addresses mean that the text is not rebuilt on each call, so a reference to it stays
	// usable.
	EXPECT_EQ(&TarnelVersion::Get(), &TarnelVersion::Get());
	EXPECT_EQ(&TarnelVersion::GetSync(), &TarnelVersion::GetSync());
	EXPECT_EQ(&TarnelVersion::GetFull(), &TarnelVersion::GetFull());
}

TEST(TarnelVersion, CompilerTextsNameTheBuild)
{
	EXPECT_NE(TarnelVersion::GetCompiler().find('-'), std::string::npos);
	EXPECT_NE(TarnelVersion::GetBuildEnvironment().find(" version "), std::string::npos);
}
