/*
 * Tests marking a directory as a cache through its CACHEDIR.TAG file: writing the tag, leaving or
 * replacing one that exists, and removing it. Each test works in a temporary directory and
 * compares the tag's text afterwards, since the return value does not tell whether the file was
 * rewritten.
 */
#include "System/FileSystem/CacheDir.h"

#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
const std::string Signature = CacheDir::tagFile_content;
}

TEST(CacheDir, TaggingWritesTheSignatureAndTheAdditionalText)
{
	CTempDir dir;
	EXPECT_FALSE(CacheDir::IsCacheDir(dir.Dir()));
	EXPECT_TRUE(CacheDir::SetCacheDir(dir.Dir(), true, CacheDir::defaultAdditionalText, false));
	const std::string tag = ReadFileText(dir.Path("CACHEDIR.TAG"));
	EXPECT_EQ(tag, Signature + "\n" + CacheDir::defaultAdditionalText);
	EXPECT_EQ(tag.back(), '/') << "no line feed of its own at the end";
	EXPECT_TRUE(CacheDir::IsCacheDir(dir.Dir()));
}

TEST(CacheDir, ExistingTagIsRewrittenOnlyWhenForcedOrInvalid)
{
	// The tag's text before the call, whether a rewrite is forced, and the text expected after it.
	const struct {
		std::string content;
		bool force;
		std::string expected;
		const char* why;
	} cases[] = {
	    {Signature + "\n# mine", false, Signature + "\n# mine", "a valid tag is left alone"},
	    {Signature + "\n# mine", true, Signature + "\nnew", "a forced rewrite replaces it"},
	    {"", false, "", "an empty tag file counts as a tag"},
	    {"Signature: 8a47", false, "Signature: 8a47", "a leading part of the signature counts as a tag"},
	    {"Signature: 0000", false, Signature + "\nnew", "a different first line is replaced"},
	    {"Signature: 8a477f597d28d172789f06886806bc5\xff", false, Signature + "\nnew", "every byte is compared"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CTempDir dir;
		WriteFileText(dir.Path("CACHEDIR.TAG"), c.content);
		// True both when the tag is kept and when it is replaced; only the content read below
		// tells them apart.
		EXPECT_TRUE(CacheDir::SetCacheDir(dir.Dir(), true, "new", c.force));
		EXPECT_EQ(ReadFileText(dir.Path("CACHEDIR.TAG")), c.expected);
	}
}

TEST(CacheDir, RemovingTheMark)
{
	CTempDir dir;
	EXPECT_TRUE(CacheDir::SetCacheDir(dir.Dir(), false, "", false)) << "nothing to remove is fine";
	// Written directly, so the removal does not depend on SetCacheDir having written a tag.
	WriteFileText(dir.Path("CACHEDIR.TAG"), Signature);
	EXPECT_TRUE(CacheDir::SetCacheDir(dir.Dir(), false, "", false));
	EXPECT_FALSE(std::filesystem::exists(dir.Path("CACHEDIR.TAG")));
}

TEST(CacheDir, UnwritableDirectoryAnswersFalse)
{
	// The directory is not created for the tag, and the failure comes back as false rather than as
	// an exception.
	EXPECT_FALSE(CacheDir::SetCacheDir("/nonexistent-dir-for-tarnel-tests", true, "", false));
}
