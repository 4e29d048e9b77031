/*
 * Drives one text input line with the commands, keys and text a player would produce and checks
 * its text, its cursor (counted in bytes) and its flags. The fixture fills the line's hooks with
 * lambdas, so offered commands, sent labels and the label-waiting state end up in fixture members.
 * A test usually opens the line with Open, types with Type and edits with Edit. History, word
 * completion and key bindings are globals, so they have to be set up again before a test relies on
 * them. The caret and drawing tests use a font with fixed widths, which lets pixel positions be
 * worked out by hand.
 */
#include "Game/GameControllerTextInput.h"

#include "Game/ConsoleHistory.h"
#include "Interface/UI/KeyBindings.h"
#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/ScanCodes.h"
#include "Game/WordCompletion.h"
#include "Net/Protocol/Action.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
/// Runs a line as the game does: one leading "/" on a line of more than two bytes.
bool RunsAsCommand(const std::string& line)
{
	// "/a" has only two bytes and "//a" has a second slash, so both count as chat.
	return line.size() > 2 && line[0] == '/' && line[1] != '/';
}

class GameControllerTextInputTest : public ::testing::Test {
protected:
	// Also called by hand when a test replaces the line, since the hooks live in the line and go
	// with it.
	void SetUp() override
	{
		keyCodes.Reset();
		scanCodes.Reset();
		gameConsoleHistory.Init();
		wordCompletion.Init();
		// Words are added raw, then sorted and filtered once, before any completion is asked for.
		wordCompletion.AddWordRaw("/say ", true, false, false);
		wordCompletion.AddWordRaw("/set ", true, false, false);
		wordCompletion.Sort();
		wordCompletion.Filter();
		// Records the text whether or not it is a command; the return value tells the line which
		// of the two it was.
		line.hooks.processCommandText = [this](const std::string& text) {
			offered.push_back(text);
			return RunsAsCommand(text);
		};
		line.hooks.startTextInput = [this] { ++started; };
		line.hooks.stopTextInput = [this] { ++stopped; };
		line.hooks.clipboardContents = [] { return std::string("clip"); };
		line.hooks.isWaitingForLabel = [this] { return waitingForLabel; };
		line.hooks.clearWaitingForLabel = [this] { waitingForLabel = false; };
		line.hooks.sendWaitingInput = [this](const std::string& text) { labels.push_back(text); };
	}

	/// As the chat action opens the line.
	void Open(const std::string& text = "")
	{
		line.isWriting = true;
		line.isPromptMode = true;
		line.promptText = "Say: ";
		line.inputText = text;
		line.cursorPos = static_cast<int>(text.size());
		// Makes the next step back in the history start from its newest line again.
		gameConsoleHistory.ResetPosition();
	}
	void Type(const std::string& text) { line.SetInputText(text); }
	bool Edit(const std::string& command) { return line.HandleEditCommand(command); }

	GameControllerTextInput line;
	std::vector<std::string> offered;
	std::vector<std::string> labels;
	int started = 0;
	int stopped = 0;
	bool waitingForLabel = false;
};
} // namespace

TEST_F(GameControllerTextInputTest, ReturnRunsCommandsAndLeavesChatPending)
{
	struct Case {
		const char* typed;
		bool command;
		// Null for a command, which leaves nothing to send.
		const char* sent;
	};
	const Case cases[] = {
	    {"/say hi", true, nullptr}, {"a:/say hi", true, nullptr}, {"/a", false, "/a"},
	    {"//a", false, "/a"},       {"s://a", false, "s:/a"},     {"hello", false, "hello"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.typed);
		// Cleared for each case so that the last history line checked below comes from this case.
		gameConsoleHistory.Init();
		offered.clear();
		Open();
		Type(c.typed);
		EXPECT_TRUE(Edit("edit_return"));
		EXPECT_FALSE(line.isWriting);
		EXPECT_EQ(line.cursorPos, 0);
		// The two-byte destination prefix is cut before the text is offered, so "a:/say hi" runs
		// as "/say hi".
		const std::string withoutPrefix = HasChatDestinationPrefix(c.typed) ? std::string(c.typed).substr(2) : c.typed;
		EXPECT_EQ(offered, (std::vector<std::string>{withoutPrefix}));
		if (c.command) {
			EXPECT_FALSE(line.isPromptMode);
			EXPECT_EQ(line.inputText, "");
			EXPECT_EQ(gameConsoleHistory.GetLines().back(), "/say hi");
			// The command has already closed the prompt, so there is no chat left to send.
			EXPECT_FALSE(line.SendPromptInput());
		} else {
			EXPECT_TRUE(line.isPromptMode);
			EXPECT_TRUE(line.SendPromptInput());
			EXPECT_EQ(line.inputText, c.sent);
		}
	}
}

TEST_F(GameControllerTextInputTest, ChatSwitchesMoveTheCursorWithThePrefix)
{
	struct Case {
		const char* command;
		const char* before;
		int cursorBefore;
		const char* after;
		int cursorAfter;
		const char* prefix;
	};
	// The cursor keeps its place in the message. Dropping a prefix moves it two bytes left but not
	// below 0, so 4 becomes 2 and 1 becomes 0. Adding one moves it right, 5 to 7, and swapping
	// "S:" for "a:" leaves it alone. Choosing the destination already set goes back to no prefix,
	// in either letter case.
	const Case cases[] = {
	    {"chatswitchally", "a:hello", 4, "hello", 2, ""},
	    {"chatswitchally", "a:hello", 1, "hello", 0, ""},
	    {"chatswitchally", "S:hello", 3, "a:hello", 3, "a:"},
	    {"chatswitchally", "hello", 5, "a:hello", 7, "a:"},
	    {"chatswitchspec", "A:hello", 0, "s:hello", 0, "s:"},
	    {"chatswitchspec", "s:hi", 4, "hi", 2, ""},
	    {"chatswitchall", "s:hi", 1, "hi", 0, ""},
	    {"chatswitchall", "hi", 1, "hi", 1, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.command) + " " + c.before);
		line.inputText = c.before;
		line.cursorPos = c.cursorBefore;
		// A value no case expects, so a switch that forgets to write the prefix fails.
		line.inputPrefix = "x:";
		EXPECT_TRUE(line.HandleChatCommand(c.command));
		EXPECT_EQ(line.inputText, c.after);
		EXPECT_EQ(line.cursorPos, c.cursorAfter);
		EXPECT_EQ(line.inputPrefix, c.prefix);
	}
	EXPECT_FALSE(line.HandleChatCommand("chatswitch"));
}

TEST_F(GameControllerTextInputTest, EditingStepsOverWholeCharacters)
{
	Open();
	// Byte offsets: "ab " takes 0 to 2, the two-byte character 3 and 4, the three-byte one 5 to 7,
	// the blank 8 and "x9" 9 and 10, which puts the end at 11.
	Type("ab \xC3\xA4\xE2\x82\xAC x9");
	const int end = static_cast<int>(line.inputText.size());
	struct Step {
		const char* command;
		int cursor;
	};
	// Word steps pass over the non-ASCII characters as if they were blanks, hence 9 to 0 and 2 to
	// 11. Character steps cross each of them in one go: 8 to 5, then 5 to 3.
	const Step steps[] = {
	    {"edit_prev_word", 9}, {"edit_prev_word", 0}, {"edit_next_word", 2}, {"edit_next_word", 11},
	    {"edit_home", 0},      {"edit_next_char", 1}, {"edit_end", end},     {"edit_prev_char", 10},
	    {"edit_prev_char", 9}, {"edit_prev_char", 8}, {"edit_prev_char", 5}, {"edit_prev_char", 3},
	    {"edit_next_char", 5},
	};
	for (const Step& s : steps) {
		SCOPED_TRACE(s.command);
		EXPECT_TRUE(Edit(s.command));
		EXPECT_EQ(line.cursorPos, s.cursor);
	}
	// The cursor stands at 5, right behind the two-byte character, so both its bytes go and the
	// cursor drops to 3.
	EXPECT_TRUE(Edit("edit_backspace"));
	EXPECT_EQ(line.inputText, "ab \xE2\x82\xAC x9");
	EXPECT_EQ(line.cursorPos, 3);
	// Takes the three bytes after the cursor as one character and leaves the two blanks around it.
	EXPECT_TRUE(Edit("edit_delete"));
	EXPECT_EQ(line.inputText, "ab  x9");
	EXPECT_TRUE(Edit("edit_home"));
	// At the start there is nothing to delete, yet the command still counts as handled; the same
	// goes for delete at the end.
	EXPECT_TRUE(Edit("edit_backspace"));
	EXPECT_EQ(line.inputText, "ab  x9");
	EXPECT_TRUE(Edit("edit_end"));
	EXPECT_TRUE(Edit("edit_delete"));
	EXPECT_EQ(line.inputText, "ab  x9");
	EXPECT_FALSE(Edit("edit_nothing"));
	EXPECT_FALSE(Edit(""));
}

TEST_F(GameControllerTextInputTest, HistoryAndCompletionWorkOnTheLine)
{
	gameConsoleHistory.AddLine("one");
	gameConsoleHistory.AddLine("two");
	Open("a:thr");
	// The history replaces only the message: the "a:" prefix stays and the cursor goes to the end,
	// 2 + 3 = 5. The unfinished "thr" is kept and comes back on the way forward.
	EXPECT_TRUE(Edit("edit_prev_line"));
	EXPECT_EQ(line.inputText, "a:two");
	EXPECT_EQ(line.cursorPos, 5);
	EXPECT_TRUE(Edit("edit_next_line"));
	EXPECT_EQ(line.inputText, "a:thr");

	line.inputText = "/s tail";
	// Only the text before the cursor, "/s", is completed; " tail" plays no part.
	line.cursorPos = 2;
	CLogCapture capture;
	EXPECT_TRUE(Edit("edit_complete"));
	EXPECT_EQ(line.inputText, "/s tail");
	// Several words match, so the line stays as it is and they are logged. An entry is two blanks
	// and the word with its own trailing blank. The two speed commands are not added by SetUp but
	// come with wordCompletion.Init.
	EXPECT_EQ(capture.AllText(), "  /say   /set   /setmaxspeed   /setminspeed \n");
	// One match only: "y " is added behind the prefix and the text, moving the cursor from 5 to 7.
	line.inputText = "a:/sa";
	line.cursorPos = 5;
	EXPECT_TRUE(Edit("edit_complete"));
	EXPECT_EQ(line.inputText, "a:/say ");
	EXPECT_EQ(line.cursorPos, 7);

	// A map label has no history.
	line.isPromptMode = false;
	EXPECT_FALSE(Edit("edit_prev_line"));
	EXPECT_EQ(line.inputText, "a:/say ");
}

TEST_F(GameControllerTextInputTest, EscapeKeepsTheAbandonedLineInTheHistory)
{
	Open();
	Type("half a thought");
	EXPECT_TRUE(Edit("edit_escape"));
	EXPECT_FALSE(line.isWriting);
	EXPECT_FALSE(line.isPromptMode);
	EXPECT_EQ(line.inputText, "");
	Open();
	// The line was never sent, so only escape can have put it in the history.
	EXPECT_TRUE(Edit("edit_prev_line"));
	EXPECT_EQ(line.inputText, "half a thought");

	// A label being written: the drawer stops waiting.
	line = GameControllerTextInput();
	SetUp();
	line.isWriting = true;
	waitingForLabel = true;
	line.inputText = "x";
	EXPECT_TRUE(Edit("edit_escape"));
	EXPECT_FALSE(waitingForLabel);
	EXPECT_EQ(line.inputText, "");
}

TEST_F(GameControllerTextInputTest, OpenLineSwallowsKeysAndRunsOnlyLineCommands)
{
	keyBindings.Init();
	keyBindings.LoadDefaults();
	// Looks the key up in the bindings first and hands the resulting actions to the line, so
	// default and added bindings both take part.
	const auto press = [&](int keyCode, int scanCode, unsigned char modifiers) {
		return line.ConsumePressedKey(keyCode, scanCode, keyBindings.GetActionList(keyCode, scanCode, modifiers));
	};
	EXPECT_FALSE(press(0x71, 20, 0)) << "closed: the key goes on";

	Open("ab\xC3\xA4");
	EXPECT_TRUE(press(0x71, 20, 0)) << "q is bound to game actions only: swallowed";
	EXPECT_FALSE(line.skipNextChar);
	EXPECT_EQ(line.inputText, "ab\xC3\xA4");
	// The key reaches the line through its default binding to a line command, not as typed text.
	EXPECT_TRUE(press(0x08, 42, 0));
	EXPECT_EQ(line.inputText, "ab") << "backspace takes the whole character";
	EXPECT_FALSE(line.skipNextChar);

	// A printable key running a line command must not also type its character.
	ASSERT_TRUE(keyBindings.Bind("Ctrl+k", "edit_home"));
	EXPECT_TRUE(press(0x6B, 14, CKeySet::KS_CTRL));
	// The key press and the character it types arrive separately. The flag makes the line drop the
	// next character, so of "k!" only "!" goes in, at the cursor's new place 0.
	EXPECT_TRUE(line.skipNextChar);
	EXPECT_EQ(line.cursorPos, 0);
	Type("k!");
	EXPECT_EQ(line.inputText, "!ab");

	EXPECT_TRUE(line.ConsumeReleasedKey(0x6B, 14));
	EXPECT_TRUE(line.ConsumeReleasedKey(CKeyCodes::K(80), 80));
	// Some releases go on to the game even while the line is open; once it is closed, the release
	// of 0x6B swallowed above goes on as well.
	EXPECT_FALSE(line.ConsumeReleasedKey(CKeyCodes::K(82), 82));
	EXPECT_FALSE(line.ConsumeReleasedKey(0x1B, 41));
	line.isWriting = false;
	EXPECT_FALSE(line.ConsumeReleasedKey(0x6B, 14));
	// The bindings are global, so they are taken down for the tests that follow.
	keyBindings.Kill();
}

TEST_F(GameControllerTextInputTest, PasteInsertsTheArgumentOrTheClipboard)
{
	Open("ab");
	line.cursorPos = 1;
	// Inserts at the cursor rather than at the end: 11 bytes at position 1 put it at 12.
	EXPECT_TRUE(line.HandlePasteCommand("pastetext hello world"));
	EXPECT_EQ(line.inputText, "ahello worldb");
	EXPECT_EQ(line.cursorPos, 12);
	// With nothing after the blank the clipboard is used, so "clip" goes in at 12, before the "b".
	EXPECT_TRUE(line.HandlePasteCommand("pastetext "));
	EXPECT_EQ(line.inputText, "ahello worldclipb");
	line.isWriting = false;
	EXPECT_FALSE(line.CheckHandlePasteCommand("pastetext x"));
	EXPECT_EQ(line.inputText, "ahello worldclipb");
	EXPECT_FALSE(line.SetInputText("ignored"));
	EXPECT_EQ(line.inputText, "ahello worldclipb");
}

TEST_F(GameControllerTextInputTest, LabelsAreCutAtACharacterStart)
{
	struct Case {
		std::string text;
		size_t sentBytes;
	};
	const std::string longLabel(300, 'x');
	// 199 ASCII bytes and then a two-byte character that crosses the limit.
	const std::string crossing = std::string(199, 'x') + "\xC3\xA4" + "yz";
	// The limit is 200 bytes. In the second text the two-byte character fills bytes 199 and 200,
	// so a cut at 200 would split it and the label ends at 199 instead.
	for (const Case& c : {Case{longLabel, 200}, Case{crossing, 199}, Case{"short", 5}}) {
		SCOPED_TRACE(c.sentBytes);
		labels.clear();
		// A label is sent only once writing has ended; while isWriting is true the call does
		// nothing and returns false, as checked at the end.
		line.isWriting = false;
		line.inputText = c.text;
		EXPECT_TRUE(line.SendLabelInput());
		ASSERT_EQ(labels.size(), 1u);
		EXPECT_EQ(labels[0], c.text.substr(0, c.sentBytes));
	}
	line.isWriting = true;
	EXPECT_FALSE(line.SendLabelInput());
}

TEST_F(GameControllerTextInputTest, GeometryGivesThePlatformRectangle)
{
	std::vector<GameControllerTextInput::SRect> set;
	line.hooks.viewSize = [] { return std::pair<int, int>{1920, 1080}; };
	// Collects the calls, so the comparison below also shows that one resize reports the rectangle
	// exactly once.
	line.hooks.setTextInputRect = [&](int x, int y, int w, int h) { set.push_back({x, y, w, h}); };
	line.ViewResize();
	const GameControllerTextInput::SRect expected{499, 291, 38, 30};
	EXPECT_EQ(line.textInputRect, expected);
	EXPECT_EQ(set, (std::vector<GameControllerTextInput::SRect>{expected}));

	struct Case {
		const char* text;
		float4 color;
	};
	// The colour follows the destination prefix in either letter case, even with no message behind
	// it; "x:" is not a destination and gets the default.
	for (const Case& c :
	     {Case{"hi", GameControllerTextInput::defColor}, Case{"A:hi", GameControllerTextInput::allyColor},
	      Case{"s:", GameControllerTextInput::specColor}, Case{"x:hi", GameControllerTextInput::defColor}}) {
		SCOPED_TRACE(c.text);
		line.inputText = c.text;
		const float4 color = line.GetTextColor();
		EXPECT_EQ(color.x, c.color.x);
		EXPECT_EQ(color.y, c.color.y);
		EXPECT_EQ(color.z, c.color.z);
	}
}

namespace {
/// Every byte half the font size wide, "W" a whole one; lines 1.25 high.
class CFixedMetrics : public GameControllerTextInput::IFontMetrics {
public:
	int GetSize() const override { return 20; }
	// Widths are in units of the font size, so with size 20 a byte is 10 pixels wide. Bytes are
	// counted, not characters.
	float GetTextWidth(const std::string& text) const override { return 0.5f * static_cast<float>(text.size()); }
	float GetCharacterWidth(char32_t c) const override { return (c == U'W') ? 1.0f : 0.5f; }
	float GetLineHeight() const override { return 1.25f; }
};
} // namespace

TEST_F(GameControllerTextInputTest, CaretCoversTheCharacterAtTheCursor)
{
	const CFixedMetrics font;
	line.inputPosX = 0.25f;
	line.inputPosY = 0.5f;
	line.promptText = "Say: ";
	line.inputText = "aWb";
	line.cursorPos = 1;
	// The view is 1000 by 500 pixels and the caret is given in fractions of it. The last argument
	// is the clock.
	const GameControllerTextInput::SCaret caret = line.GetCaret(font, 1000, 500, 0.0f);
	// Five prompt bytes and one typed byte before it, each 10 pixels; "W" is 20 wide.
	EXPECT_FLOAT_EQ(caret.x1, 0.25f + 60.0f / 1000.0f);
	EXPECT_FLOAT_EQ(caret.x2, caret.x1 + 20.0f / 1000.0f);
	EXPECT_FLOAT_EQ(caret.y1, 0.5f);
	// The line height is 1.25 * 20 = 25 pixels.
	EXPECT_FLOAT_EQ(caret.y2, 0.5f + 25.0f / 500.0f);
	// At clock 0 the pulse is halfway between dark and bright.
	EXPECT_FLOAT_EQ(caret.brightness, 0.5f);

	// At the end the block is as wide as a blank.
	line.cursorPos = 3;
	const GameControllerTextInput::SCaret end = line.GetCaret(font, 1000, 500, 0.0f);
	// Subtracting two close floats loses digits, so a fixed tolerance is used here.
	EXPECT_NEAR(end.x2 - end.x1, 10.0f / 1000.0f, 1e-6f);

	struct Case {
		float ms;
		float brightness;
	};
	// A quarter period (pi/2 / 0.015 ms) is the brightest, three quarters the darkest.
	for (const Case& c : {Case{104.71976f, 1.0f}, Case{314.15927f, 0.0f}, Case{418.87903f, 0.5f}}) {
		SCOPED_TRACE(c.ms);
		// The values fit 0.5 + 0.5 * sin(0.015 * ms). At 418.87903 ms the angle is a full turn, so
		// the brightness is back at 0.5.
		EXPECT_NEAR(GameControllerTextInput::CaretBrightness(c.ms), c.brightness, 1e-4f);
	}
}

namespace {
/// The fixed metrics, recording what the line draws.
class CRecordingPainter : public GameControllerTextInput::IPainter {
public:
	int GetSize() const override { return metrics.GetSize(); }
	float GetTextWidth(const std::string& text) const override { return metrics.GetTextWidth(text); }
	float GetCharacterWidth(char32_t c) const override { return metrics.GetCharacterWidth(c); }
	float GetLineHeight() const override { return metrics.GetLineHeight(); }
	void FillBlock(const GameControllerTextInput::SCaret& block, const float4& color) override
	{
		// Blocks and texts are logged in the same list, which is what lets a test check their
		// order.
		drawn.push_back("block");
		blocks.push_back(block);
		blockColor = color;
	}
	void PrintText(const std::string& text, float x, float y, float size, const float4& color) override
	{
		drawn.push_back("text " + text);
		// Packs x, y and size into one vector so that they can be compared at once.
		textAt = {x, y, size};
		textColor = color;
	}
	float ClockMs() const override { return clockMs; }

	CFixedMetrics metrics;
	// A quarter period, so the caret is at full brightness and the expected colour is simple.
	float clockMs = 104.71976f;
	std::vector<std::string> drawn;
	std::vector<GameControllerTextInput::SCaret> blocks;
	float4 blockColor;
	float3 textAt;
	float4 textColor;
};
} // namespace

TEST_F(GameControllerTextInputTest, DrawnOnlyWhileWritingBlockFirstInTheDestinationsColour)
{
	CRecordingPainter painter;
	std::pair<int, int> view{1000, 500};
	// The hooks refer to locals of this test, so the line must not be drawn after the body ends.
	// Capturing the view by reference lets the test change its size later.
	line.hooks.painter = &painter;
	line.hooks.viewSize = [&view] { return view; };
	line.inputPosX = 0.25f;
	line.inputPosY = 0.5f;
	line.Draw();
	EXPECT_TRUE(painter.drawn.empty()) << "a closed line draws nothing";

	Open("a:hi");
	// Text still being composed is not part of inputText, yet it is drawn behind it.
	line.compositionText = "x";
	line.compositionLength = 1;
	line.cursorPos = 2;
	line.Draw();
	ASSERT_EQ(painter.drawn, (std::vector<std::string>{"block", "text Say: a:hix"}));
	// The composition's byte counts with the cursor: the block covers the "i".
	const GameControllerTextInput::SCaret expected = line.GetCaret(painter.metrics, 1000, 500, painter.clockMs);
	// Five prompt bytes, two before the cursor and one composed byte make 8 * 10 = 80 pixels.
	EXPECT_FLOAT_EQ(painter.blocks[0].x1, 0.25f + 80.0f / 1000.0f);
	EXPECT_FLOAT_EQ(painter.blocks[0].x1, expected.x1);
	EXPECT_FLOAT_EQ(painter.blocks[0].y2, expected.y2);
	EXPECT_NEAR(painter.blockColor.x, 1.0f, 1e-4f) << "a quarter period in: the brightest";
	EXPECT_EQ(painter.blockColor.x, painter.blockColor.z);
	EXPECT_EQ(painter.blockColor.w, 0.75f);
	EXPECT_EQ(painter.textAt, float3(0.25f, 0.5f, 20.0f));
	EXPECT_EQ(painter.textColor, GameControllerTextInput::allyColor);

	struct Case {
		const char* text;
		float4 color;
	};
	// A lone "a" has no colon, so it is a message and not a destination.
	for (const Case& c : {Case{"S:psst", GameControllerTextInput::specColor},
	                      Case{"x:hello", GameControllerTextInput::defColor}, Case{"a", GameControllerTextInput::defColor}}) {
		SCOPED_TRACE(c.text);
		Open(c.text);
		line.Draw();
		EXPECT_EQ(painter.textColor, c.color);
	}

	// A minimised window has no size to lay the caret out by.
	painter.drawn.clear();
	view = {0, 0};
	line.Draw();
	EXPECT_TRUE(painter.drawn.empty());
}
