/*
 * Checks which typed console lines the history stores and what stepping back and forth through it
 * returns. Init leaves one empty line at the front, which counts as the oldest entry. Stepping
 * also stores the text being edited, so the tests follow both the returned line and the stored
 * list.
 */
#include "Game/ConsoleHistory.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {
// Leaves the position where Init put it; tests that step from the newest line must call
// ResetPosition first.
CConsoleHistory Filled(std::initializer_list<const char*> lines)
{
	CConsoleHistory history;
	history.Init();
	for (const char* line : lines)
		history.AddLine(line);
	return history;
}
} // namespace

TEST(ConsoleHistory, StoresLinesWithoutPrefixOrRepeats)
{
	struct Case {
		const char* line;
		bool stored;
	};
	CConsoleHistory history;
	history.Init();
	// The cases share one history, so order matters: the second "A" repeats the newest line, but
	// the third follows "B" and is stored. "S:hello" is refused because it equals "hello" once its
	// prefix is gone.
	for (const Case& c :
	     {Case{"A", true}, Case{"A", false}, Case{"B", true}, Case{"A", true}, Case{"", false}, Case{"a:hello", true},
	      Case{"S:hello", false}, Case{"a:", false}, Case{"x:y", true}, Case{"s", true}}) {
		SCOPED_TRACE(c.line);
		EXPECT_EQ(history.AddLine(c.line), c.stored);
	}
	EXPECT_EQ(history.GetLines(), (std::deque<std::string>{"", "A", "B", "A", "hello", "x:y", "s"}));
	EXPECT_TRUE(history.AddLineRaw("a:raw"));
	EXPECT_EQ(history.GetLines().back(), "a:raw");
}

TEST(ConsoleHistory, KeepsTheNewest256Lines)
{
	CConsoleHistory history;
	history.Init();
	for (int i = 0; i < 300; ++i)
		ASSERT_TRUE(history.AddLine("line " + std::to_string(i)));
	EXPECT_EQ(history.GetLines().size(), CConsoleHistory::MaxLines);
	// The empty line and 300 added ones make 301, so the oldest 45 go: the empty one and 0 to 43.
	EXPECT_EQ(history.GetLines().front(), "line 44");
	EXPECT_EQ(history.GetLines().back(), "line 299");
}

TEST(ConsoleHistory, StepsKeepThePrefixAndStoreTypedText)
{
	CConsoleHistory history = Filled({"one", "two"});
	history.ResetPosition();
	EXPECT_EQ(history.PrevLine("a:thr"), "a:two");
	EXPECT_EQ(history.GetLines().back(), "thr");
	EXPECT_EQ(history.NextLine("a:two"), "a:thr");
	EXPECT_EQ(history.PrevLine("a:thr"), "a:two");
	EXPECT_EQ(history.PrevLine("a:two"), "a:one");
	EXPECT_EQ(history.PrevLine("a:one"), "a:");
	// The oldest line is the empty one: no further.
	EXPECT_EQ(history.PrevLine("a:"), "a:");
	EXPECT_EQ(history.GetPosition(), 0u);
	// The prefix comes from the text passed in, not from the earlier calls, so an empty argument
	// returns a bare "one".
	EXPECT_EQ(history.NextLine(""), "one");

	// Without the reset the position still points at the first added line.
	CConsoleHistory stale = Filled({"one", "two"});
	EXPECT_EQ(stale.PrevLine("a:thr"), "a:");
	EXPECT_EQ(stale.GetLines().back(), "thr");
}

TEST(ConsoleHistory, SteppingPastTheNewestLineEmptiesIt)
{
	CConsoleHistory history = Filled({"one", "two"});
	history.ResetPosition();
	EXPECT_EQ(history.NextLine("s:typed"), "s:");
	EXPECT_EQ(history.GetLines().back(), "typed");
	EXPECT_EQ(history.GetPosition(), history.GetLines().size());

	// An unchanged recalled newest line gives the bare prefix.
	EXPECT_EQ(history.PrevLine("s:"), "s:typed");
	EXPECT_EQ(history.NextLine("s:typed"), "s:");

	// An edited newest line is stored, and the line empties.
	EXPECT_EQ(history.PrevLine(""), "typed");
	EXPECT_EQ(history.NextLine("typed!"), "");
	EXPECT_EQ(history.GetLines().back(), "typed!");
}
