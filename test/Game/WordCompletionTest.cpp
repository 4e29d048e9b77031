/*
 * Checks how a chat line's last word is completed from a sorted dictionary, and how that
 * dictionary takes and drops words. Each test starts from the built-in words plus a few raw ones,
 * whose three flags tie a word to the line's start, to "/give " or to "/minimap ".
 */
#include "Game/WordCompletion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class WordCompletionTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		dictionary.Init();
		dictionary.AddWordRaw("/say ", true, false, false);
		dictionary.AddWordRaw("/set ", true, false, false);
		dictionary.AddWordRaw("/give ", true, false, false);
		dictionary.AddWordRaw("/minimap ", true, false, false);
		dictionary.AddWordRaw("tank ", false, true, false);
		dictionary.AddWordRaw("tower ", false, true, false);
		dictionary.AddWordRaw("Tom", false, false, false);
		// A second "/say " on purpose: after Sort and Filter just one may remain.
		dictionary.AddWordRaw("/say ", true, false, false);
		dictionary.Sort();
		dictionary.Filter();
	}

	CWordCompletion dictionary;
};
} // namespace

TEST_F(WordCompletionTest, CompletesAsFarAsTheCandidatesAgree)
{
	struct Case {
		const char* line;
		const char* completed;
		std::vector<std::string> listed;
	};
	// "S:/se" matches "/set ", "/setmaxspeed " and "/setminspeed ", which agree up to "/set", so
	// the line grows by one letter and all three are listed. Matching heeds case, so "/SA" finds
	// nothing.
	const Case cases[] = {
	    {"/s", "/s", {"/say ", "/set ", "/setmaxspeed ", "/setminspeed "}},
	    {"/sa", "/say ", {}},
	    {"a:/sa", "a:/say ", {}},
	    {"S:/se", "S:/set", {"/set ", "/setmaxspeed ", "/setminspeed "}},
	    {"/SA", "/SA", {}},
	    {"hello /sa", "hello /sa", {}},
	    {"/give t", "/give t", {"tank ", "tower "}},
	    {"/give ta", "/give tank ", {}},
	    {"/say ta", "/say ta", {}},
	    {"/give 5 T", "/give 5 Tom", {}},
	    {"/minimap dr", "/minimap draw", {"drawcommands ", "drawpings ", "drawprojectiles "}},
	    {"dr", "dr", {}},
	    {"", "", {}},
	    {"a:", "a:", {}},
	    {"/zz", "/zz", {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		std::string line = c.line;
		// Complete edits the line in place. An empty list means either one match, already filled
		// in, or none, so the line is checked too.
		EXPECT_EQ(dictionary.Complete(line), c.listed);
		EXPECT_EQ(line, c.completed);
	}

	// An empty last word matches every word allowed there; "Tom" leads because capitals sort
	// first.
	std::string line = "/give ";
	EXPECT_EQ(dictionary.Complete(line), (std::vector<std::string>{"Tom", "tank ", "tower "}));
}

TEST_F(WordCompletionTest, KeepsOneSortedEntryPerWord)
{
	const auto& words = dictionary.GetWords();
	EXPECT_TRUE(
	    std::is_sorted(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));
	EXPECT_EQ(std::count_if(words.begin(), words.end(), [](const auto& w) { return w.first == "/say "; }), 1);

	EXPECT_FALSE(dictionary.AddWord("tank ", false, false, false));
	EXPECT_FALSE(dictionary.AddWord("", false, false, false));
	EXPECT_FALSE(dictionary.AddWordRaw("", false, false, false));
	// No Sort follows, so AddWord itself must insert in order.
	EXPECT_TRUE(dictionary.AddWord("Bob", false, false, false));
	EXPECT_TRUE(
	    std::is_sorted(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.first < b.first; }));

	// The old flags stay: "tank " is still offered only after "/give ".
	std::string line = "x ta";
	EXPECT_TRUE(dictionary.Complete(line).empty());
	EXPECT_EQ(line, "x ta");

	EXPECT_TRUE(dictionary.RemoveWord("Bob"));
	EXPECT_FALSE(dictionary.RemoveWord("Bob"));
	// A mere prefix of "/say " removes nothing.
	EXPECT_FALSE(dictionary.RemoveWord("/sa"));
}
