/*
 * Checks key bindings as text: reading key files, running the key commands, and saving a table
 * that loads back unchanged. Tests write small files into one temporary data directory, run
 * commands through Load, ExecuteCommand or PushAction, and compare the resulting table, key names,
 * fake meta key and log output. The key and scan code names and the key set settings are global,
 * so the fixture resets them around each test and removes files left by earlier ones. The data
 * directory must be set before a file is read or written.
 */
#include "Interface/UI/KeyBindings.h"

#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/ScanCodes.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {
/// One isolated data directory for the whole program: the locator is set up once.
const CTempDir& KeyFilesDir()
{
	// Built on the first call and kept until the program ends, so every test shares one directory.
	// The isolation directory has to be set before LocateDataDirs, which uses it.
	static const std::unique_ptr<CTempDir> dir = [] {
		auto made = std::make_unique<CTempDir>();
		DataDirLocater::GetInstance()->SetIsolationModeDir(made->Dir());
		DataDirLocater::GetInstance()->LocateDataDirs();
		return made;
	}();
	return *dir;
}

std::string Saved(const CKeyBindings& bindings)
{
	FILE* file = std::tmpfile();
	EXPECT_TRUE(bindings.FileSave(file));
	// The position after saving equals the number of bytes written, which sizes the buffer. The
	// rewind is needed before reading back, and the final resize keeps only what fread delivered.
	std::string text(static_cast<size_t>(std::ftell(file)), '\0');
	std::rewind(file);
	text.resize(std::fread(text.data(), 1, text.size(), file));
	std::fclose(file);
	return text;
}

// The parts of an Action that the tests compare. The defaulted equality lets whole tables be
// checked with one EXPECT_EQ.
struct SBinding {
	std::string boundWith;
	std::string rawline;
	int bindingIndex;
	bool operator==(const SBinding&) const = default;
};

// GoogleTest finds this by its name and argument type, and prints a readable table instead of raw
// bytes when a comparison fails.
void PrintTo(const SBinding& b, std::ostream* out)
{
	*out << b.bindingIndex << ":" << b.boundWith << "=" << b.rawline;
}

/// The table in binding order, without the indices themselves.
std::vector<std::pair<std::string, std::string>> Order(const CKeyBindings& bindings)
{
	// Indices are left out because a reload may number the same bindings differently, although
	// their order is unchanged.
	std::vector<std::pair<std::string, std::string>> order;
	for (const Action& action : bindings.GetActionList())
		order.emplace_back(action.boundWith, action.rawline);
	return order;
}

std::vector<SBinding> Table(const CKeyBindings& bindings)
{
	std::vector<SBinding> table;
	for (const Action& action : bindings.GetActionList())
		table.push_back({action.boundWith, action.rawline, action.bindingIndex});
	return table;
}

class KeyBindingsFileTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Comes first because the data directory must exist before its leftover files can be
		// removed.
		KeyFilesDir();
		for (const char* name : {"uikeys.txt", "a.txt", "b.txt", "self.txt", "uikeys.tmp", "mine.txt"})
			std::filesystem::remove(KeyFilesDir().Path(name));
		keyCodes.Reset();
		scanCodes.Reset();
		bindings.Init();
	}
	void TearDown() override
	{
		bindings.Kill();
		keyCodes.Reset();
		scanCodes.Reset();
		// Assigned through the returned reference, so settings changed in one test do not reach
		// the next.
		KeySetSettings() = SKeySetSettings{};
	}

	static void Write(const std::string& name, const std::string& text) { KeyFilesDir().Write(name, text); }

	CKeyBindings bindings;
};
} // namespace

TEST_F(KeyBindingsFileTest, KeyFileLinesAreCommandsWithCommentsAndBlanks)
{
	// Mixes upper case, extra spaces, a carriage return, blank lines and comments. "bind Ctrl+w"
	// names no action and "nosuchcommand" is unknown: both are passed over without a log line and
	// use up no index, so the three good bindings get 1, 2 and 3.
	Write("uikeys.txt", "  BIND   Ctrl+q   quit   // leave\r\n"
	                    "bind Ctrl+w\n"
	                    "\t\n"
	                    "// only a comment\n"
	                    "bind Ctrl+a  select AllMap++_ClearSelection_SelectAll+  \n"
	                    "keysym zoom z\n"
	                    "bind zoom  zoomin\n"
	                    "fakemeta none\n"
	                    "nosuchcommand a b\n");
	CLogCapture capture;
	EXPECT_TRUE(bindings.Load());
	EXPECT_EQ(capture.AllText(), "");
	EXPECT_EQ(Table(bindings), (std::vector<SBinding>{{"Ctrl+q", "quit", 1},
	                                                  {"Ctrl+a", "select AllMap++_ClearSelection_SelectAll+", 2},
	                                                  {"zoom", "zoomin", 3}}));
	// 0x7A is the character code of "z". Once a user name is defined for it, lookups by code
	// return that name.
	EXPECT_EQ(keyCodes.GetName(0x7A), "zoom");
	EXPECT_EQ(bindings.GetFakeMetaKey(), -1);
	EXPECT_EQ(bindings.GetHotkeys("quit"), (std::vector<std::string>{"Ctrl+q"}));
}

TEST_F(KeyBindingsFileTest, CyclicInclusionWarnsAndTheOuterFileGoesOn)
{
	Write("a.txt", "bind a first\nkeyload b.txt\nbind a last\n");
	Write("b.txt", "bind b middle\nkeyload a.txt\nbind b after\n");
	CLogCapture capture;
	EXPECT_TRUE(bindings.Load("a.txt"));
	// After the headline comes the refused file, marked "!->", then the files still open,
	// innermost first: b.txt, then a.txt.
	EXPECT_EQ(capture.Texts(), (std::vector<std::string>{
	                               "[KeyBindings] Warning: [CKeyBindings::LoadInternal] Cyclic keys file inclusion: "
	                               "a.txt, load stack:",
	                               "[KeyBindings] Warning:  !-> a.txt", "[KeyBindings] Warning:   -> b.txt",
	                               "[KeyBindings] Warning:   -> a.txt"}));
	std::vector<std::string> lines;
	for (const SBinding& b : Table(bindings))
		lines.push_back(b.rawline);
	// Only the repeated inclusion is skipped. b.txt goes on with "after", and then a.txt resumes
	// with "last".
	EXPECT_EQ(lines, (std::vector<std::string>{"first", "middle", "after", "last"}));

	capture.Clear();
	Write("self.txt", "keyload self.txt\nbind c ok\n");
	EXPECT_TRUE(bindings.Load("self.txt"));
	// One open file makes one stack line: the headline, the refused self.txt and the open
	// self.txt.
	EXPECT_EQ(capture.Texts().size(), 3u);
	EXPECT_EQ(bindings.GetActionList().back().rawline, "ok");
}

TEST_F(KeyBindingsFileTest, UnbindAllLeavesEnterOnChatAndForgetsUserNames)
{
	bindings.LoadDefaults();
	ASSERT_TRUE(bindings.AddKeySymbol("zoom", "z"));
	bindings.ExecuteCommand("unbindall");
	// Numbering starts again at 1 although the defaults had used many indices before.
	EXPECT_EQ(Table(bindings), (std::vector<SBinding>{{"enter", "chat", 1}}));
	EXPECT_EQ(keyCodes.GetName(0x7A), "z");
	EXPECT_EQ(keyCodes.GetCode("zoom"), -1);
}

TEST_F(KeyBindingsFileTest, LoadAndReloadBindDefaultsOnlyFromOutside)
{
	Write("uikeys.txt", "bind Ctrl+k extra\nkeyload\n");
	bindings.ExecuteCommand("keyload");
	// The file's own "keyload" line does not add to the total, and neither does the second command
	// below: bindings that already exist are not entered twice.
	EXPECT_EQ(bindings.GetActionList().size(), 169u);
	bindings.ExecuteCommand("keyload");
	EXPECT_EQ(bindings.GetActionList().size(), 169u);

	// Would make 170 bindings; the reload must drop it, since it is in neither the defaults nor
	// the file.
	bindings.ExecuteCommand("bind Ctrl+j gone");
	bindings.ExecuteCommand("keyreload");
	EXPECT_EQ(bindings.GetActionList().size(), 169u);
	EXPECT_EQ(bindings.GetActionList().front().rawline, "quitmessage");
	// Index 1 went to the "enter" binding of "unbindall", which the reload removes again.
	EXPECT_EQ(bindings.GetActionList().front().bindingIndex, 2);
}

TEST_F(KeyBindingsFileTest, KeyDebugTogglesOrTakesLeadingDigits)
{
	struct Case {
		const char* line;
		bool enabled;
	};
	// The cases share one object and depend on their order: the first switches debugging on, the
	// second off again. "12x" is read as 12, which is not zero and so means on. Command words
	// match in any case.
	for (const Case& c : {Case{"keydebug", true}, Case{"keydebug", false}, Case{"keydebug 1", true},
	                      Case{"keydebug 0", false}, Case{"KEYDEBUG 12x", true}, Case{"keydebug yes", false}}) {
		SCOPED_TRACE(c.line);
		bindings.ExecuteCommand(c.line);
		EXPECT_EQ(bindings.IsDebugEnabled(), c.enabled);
	}
}

TEST_F(KeyBindingsFileTest, ConsoleActionsRunTheRawLineAndOnlyTheirOwnWords)
{
	bindings.PushAction(Action("bind Ctrl+q quit // note"));
	ASSERT_EQ(bindings.GetActionList().size(), 1u);
	// A line from the console keeps its trailing comment in rawline, unlike a line from a key
	// file, while the command is still just "quit".
	EXPECT_EQ(bindings.GetActionList()[0].rawline, "quit // note");
	EXPECT_EQ(bindings.GetActionList()[0].command, "quit");
	EXPECT_EQ(bindings.GetHotkeys("quit"), (std::vector<std::string>{"Ctrl+q"}));

	// "keysym" and "keydefaults" are not console commands: nothing routes them here,
	// but a receiver asked anyway runs the line.
	EXPECT_EQ(keyCodes.GetCode("zoom"), -1);
}

TEST_F(KeyBindingsFileTest, SavedDefaultsStartWithTheClearingLines)
{
	bindings.LoadDefaults();
	const std::string text = Saved(bindings);
	// "unbindall" alone leaves "enter" bound to chat, so the saved file removes that as well.
	// Loading it then starts from an empty table, even after the defaults were bound.
	const std::string head = "\nunbindall          // clear the defaults\nunbind enter chat  // clear the defaults\n\n"
	                         "fakemeta  space\n\n"
	                         "bind                esc  quitmessage\n";
	EXPECT_EQ(text.substr(0, head.size()), head);

	bindings.SetFakeMetaKey("none");
	EXPECT_NE(Saved(bindings).find("\nfakemeta  none\n\n"), std::string::npos);
}

TEST_F(KeyBindingsFileTest, SaveThenReloadReproducesTheTable)
{
	bindings.LoadDefaults();
	ASSERT_TRUE(bindings.AddKeySymbol("zoom", "z"));
	ASSERT_TRUE(bindings.AddKeySymbol("jump", "space"));
	ASSERT_TRUE(bindings.AddKeySymbol("fire", "sc_f"));
	ASSERT_TRUE(bindings.Bind("zoom", "zoomin"));
	// The two spaces inside the action have to survive saving and loading.
	ASSERT_TRUE(bindings.Bind("Ctrl+fire", "shoot  twice"));
	// Removes a default binding. It would come back on reload if the saved file did not clear the
	// defaults first.
	ASSERT_TRUE(bindings.UnBind("q", "groupselect"));
	ASSERT_TRUE(bindings.SetFakeMetaKey("jump"));
	const auto before = Order(bindings);

	// Only the first word after the command is the file name. The result is copied to uikeys.txt
	// because that is the file "keyreload" reads.
	bindings.PushAction(Action("keysave mine.txt ignored words"));
	ASSERT_TRUE(std::filesystem::exists(KeyFilesDir().Path("mine.txt")));
	std::filesystem::copy_file(KeyFilesDir().Path("mine.txt"), KeyFilesDir().Path("uikeys.txt"));

	bindings.ExecuteCommand("keyreload");
	EXPECT_EQ(Order(bindings), before);
	// The fake meta key was set by the user name "jump", which stands for space, code 0x20. The
	// name must therefore be defined again before the saved fakemeta line is run.
	EXPECT_EQ(bindings.GetFakeMetaKey(), 0x20);
	EXPECT_EQ(keyCodes.GetName(0x7A), "zoom");
	EXPECT_EQ(keyCodes.GetCode("jump"), 0x20);
	EXPECT_EQ(scanCodes.GetName(9), "fire");

	// Without a fake meta key the file says so, and the defaults' one does not come back.
	bindings.SetFakeMetaKey("none");
	bindings.PushAction(Action("keysave"));
	// std::filesystem::copy_file reports an error when the target exists, so the earlier copy has
	// to go first.
	std::filesystem::remove(KeyFilesDir().Path("uikeys.txt"));
	std::filesystem::copy_file(KeyFilesDir().Path("uikeys.tmp"), KeyFilesDir().Path("uikeys.txt"));
	bindings.ExecuteCommand("keyreload");
	EXPECT_EQ(bindings.GetFakeMetaKey(), -1);
	EXPECT_EQ(Order(bindings), before);
}

TEST_F(KeyBindingsFileTest, KeySaveWritesOnlyBelowTheWritableDirectory)
{
	const std::string outside = KeyFilesDir().Path("../outside-keys.txt");
	struct Case {
		const char* line;
		const char* message;
	};
	// A named variable, because the table below keeps only its c_str() pointer. The path lies
	// inside the data directory, yet it is refused for being absolute.
	const std::string absolute = "keysave " + KeyFilesDir().Path("abs.txt");
	const Case cases[] = {
	    {"keysave ../outside-keys.txt", "[KeyBindings] Warning: Could not save ../outside-keys.txt"},
	    {"keysave sub/../../outside-keys.txt", "[KeyBindings] Warning: Could not save sub/../../outside-keys.txt"},
	    {absolute.c_str(), nullptr},
	    {"keysave", "[KeyBindings] Saved active keybindings at uikeys.tmp"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.line);
		CLogCapture capture;
		bindings.PushAction(Action(c.line));
		// A null message marks the case whose text contains the temporary directory and so can
		// only be built at run time.
		const std::string expected = (c.message != nullptr)
		                                 ? c.message
		                                 : "[KeyBindings] Warning: Could not save " + KeyFilesDir().Path("abs.txt");
		EXPECT_EQ(capture.AllText(), expected + "\n");
	}
	EXPECT_FALSE(std::filesystem::exists(outside));
	EXPECT_FALSE(std::filesystem::exists(KeyFilesDir().Path("abs.txt")));
	// SetUp removed this file, so its presence shows that the plain "keysave" wrote it.
	EXPECT_TRUE(std::filesystem::exists(KeyFilesDir().Path("uikeys.tmp")));
}
