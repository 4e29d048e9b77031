/*
 * Checks how key bindings are parsed, stored, looked up and removed, without a window or a real
 * key press. Each fixture test starts from reset key name tables and no bindings, binds lines or
 * loads the defaults, then compares the action lines, indices and logged text that come back.
 * ParseKeyChain is also held against ReferenceParseKeyChain, a slow recursive search over the same
 * texts. The name tables and the key set settings are globals, so SetUp and TearDown must put them
 * back between tests.
 */
#include "Interface/UI/KeyBindings.h"

#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/ScanCodes.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {
// As compile-time constants these can be joined as Ctrl | Shift, which is an int, and still fill
// an unsigned char inside braces without a narrowing error.
constexpr unsigned char Ctrl = CKeySet::KS_CTRL;
constexpr unsigned char Shift = CKeySet::KS_SHIFT;

class KeyBindingsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		keyCodes.Reset();
		scanCodes.Reset();
		bindings.Init();
	}
	void TearDown() override
	{
		bindings.Kill();
		KeySetSettings() = SKeySetSettings{};
	}

	// Keeps the order of the list, so a comparison with the result checks the order of the actions
	// as well as their texts.
	static std::vector<std::string> Lines(const CKeyBindings::ActionList& actions)
	{
		std::vector<std::string> lines;
		for (const Action& action : actions)
			lines.push_back(action.rawline);
		return lines;
	}

	CKeyBindings bindings;
};

// Parses each text as one key set, so a comma in a text is not a separator here. A text that fails
// is reported but still adds an entry, which keeps the chain as long as the list.
CKeyChain Chain(const std::vector<std::string>& texts)
{
	CKeyChain chain;
	for (const std::string& text : texts) {
		CKeySet ks;
		EXPECT_TRUE(ks.Parse(text, false)) << text;
		chain.push_back(ks);
	}
	return chain;
}

/// The search as first written: every comma is tried as a separator before
/// it is tried as the comma key, the last comma first.
bool ReferenceParseKeyChain(std::string text, CKeyChain& kc, size_t limit = std::string::npos)
{
	// The last comma at or before limit is the one decided in this call; commas after it keep the
	// role they already have.
	const size_t comma = text.rfind(',', limit);
	kc.clear();
	bool parsed = true;
	// Splits at every comma still in the text. For the last piece end is npos, so the length is
	// cut to 255 and substr stops at the end of the text.
	for (size_t start = 0;;) {
		const size_t end = text.find(',', start);
		CKeySet ks;
		if (!ks.Parse(text.substr(start, std::min<size_t>(end - start, 255)), false)) {
			parsed = false;
			break;
		}
		kc.push_back(ks);
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	// Either the plain split worked, or no comma is left to reinterpret and this branch of the
	// search fails.
	if (parsed || comma == std::string::npos)
		return parsed;
	// First keeps this comma as a separator and varies the earlier ones. At position 0 there are
	// none, and comma - 1 would wrap round to npos and start the search over.
	if (comma != 0 && ReferenceParseKeyChain(text, kc, comma - 1))
		return true;
	// Then the comma becomes the comma key, written as its hex code. The text is a copy, so the
	// caller's stays whole. For ",,," the search ends at "0x2c,0x2c": the first and last commas
	// are keys and the middle one separates them.
	text.replace(comma, 1, "0x2c");
	return ReferenceParseKeyChain(text, kc, comma);
}
} // namespace

TEST_F(KeyBindingsTest, DefaultsBindOnceAndSetTheFakeMetaKey)
{
	bindings.LoadDefaults();
	// Two defaults repeat an action on the same key: "~" is the backquote key.
	EXPECT_EQ(bindings.GetActionList().size(), 168u);
	EXPECT_EQ(bindings.GetBindingsCount(), 168);
	EXPECT_EQ(bindings.GetFakeMetaKey(), 0x20);

	bindings.LoadDefaults();
	EXPECT_EQ(bindings.GetActionList().size(), 168u);
	EXPECT_EQ(bindings.GetBindingsCount(), 168);

	const CKeyBindings::ActionList all = bindings.GetActionList();
	// Indices run from 1 without gaps, so a repeated default uses up no index.
	for (size_t i = 0; i < all.size(); ++i)
		ASSERT_EQ(all[i].bindingIndex, static_cast<int>(i) + 1);
	EXPECT_EQ(all.front().rawline, "quitmessage");
	EXPECT_EQ(all.back().rawline, "select AllMap+_InPrevSel+_ClearSelection_SelectAll+");
}

TEST_F(KeyBindingsTest, DefaultPressesOfferEditActionsBesideGameActions)
{
	bindings.LoadDefaults();
	struct Case {
		const char* why;
		int keyCode;
		int scanCode;
		unsigned char mod;
		std::vector<std::string> lines;
	};
	// The expected order counts. Modifiers must match exactly unless the binding says Any: Shift+a
	// attacks, but adding Ctrl leaves nothing.
	const Case cases[] = {
	    {"q", 0x71, 20, 0, {"groupselect", "groupadd"}},
	    {"tab", 0x09, 43, 0, {"toggleoverview", "edit_complete"}},
	    {"return", 0x0D, 40, 0, {"chat", "edit_return"}},
	    {"home", CKeyCodes::K(74), 74, 0, {"edit_home", "increaseViewRadius"}},
	    {"up", CKeyCodes::K(82), 82, 0, {"edit_prev_line", "moveforward"}},
	    {"backspace, exact before Any", 0x08, 42, 0, {"mousestate", "edit_backspace"}},
	    {"Ctrl+v",
	     0x76,
	     25,
	     Ctrl,
	     {"pastetext", "select AllMap+_Not_Builder_Not_Commander_InPrevSel_Not_InHotkeyGroup+_SelectAll+"}},
	    {"Shift+a", 0x61, 4, Shift, {"attack"}},
	    {"Ctrl+Shift+a has nothing", 0x61, 4, Ctrl | Shift, {}},
	    {"mouse button 4", 0xE004, 0x100004, 0, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Lines(bindings.GetActionList(c.keyCode, c.scanCode, c.mod)), c.lines);
	}
}

TEST_F(KeyBindingsTest, PressListsExactBindingsThenAnyInBindingOrder)
{
	// The indices run from 1 to 8 in this order. The two fillers belong to another key and only
	// move the numbers along. Pressing Ctrl+a matches 3, 5, 7 and 8 exactly and 2 through Any; 6
	// needs no modifier and drops out.
	ASSERT_TRUE(bindings.Bind("b", "filler1"));
	ASSERT_TRUE(bindings.Bind("Any+a", "Y"));
	ASSERT_TRUE(bindings.Bind("Ctrl+sc_a", "Z"));
	ASSERT_TRUE(bindings.Bind("b", "filler2"));
	ASSERT_TRUE(bindings.Bind("Ctrl+a", "X"));
	ASSERT_TRUE(bindings.Bind("a", "W"));
	ASSERT_TRUE(bindings.Bind("Ctrl+sc_a", "both"));
	ASSERT_TRUE(bindings.Bind("Ctrl+a", "both"));

	const CKeyBindings::ActionList actions = bindings.GetActionList(0x61, 4, Ctrl);
	EXPECT_EQ(Lines(actions), (std::vector<std::string>{"Z", "X", "both", "Y"}));
	std::vector<int> indices;
	for (const Action& action : actions)
		indices.push_back(action.bindingIndex);
	// The line bound both ways is listed once, as its older binding.
	EXPECT_EQ(indices, (std::vector<int>{3, 5, 7, 2}));
	EXPECT_EQ(actions[2].boundWith, "Ctrl+sc_a");

	// The same with the key code bound first: the binding kept is the older one, whichever kind of
	// code it uses.
	ASSERT_TRUE(bindings.Bind("Ctrl+b", "older"));
	ASSERT_TRUE(bindings.Bind("Ctrl+sc_b", "older"));
	const CKeyBindings::ActionList older = bindings.GetActionList(0x62, 5, Ctrl);
	ASSERT_EQ(older.size(), 1u);
	EXPECT_EQ(older[0].boundWith, "Ctrl+b");
}

TEST_F(KeyBindingsTest, StoresEachLineOncePerKeySetWithItsFirstChain)
{
	ASSERT_TRUE(bindings.Bind("a", "attack"));
	ASSERT_TRUE(bindings.Bind("a", "attack"));
	// A chain is stored under its last key set, here "a", where the line already exists. The first
	// chain stays and no index is used, so "attack 2" gets index 2.
	ASSERT_TRUE(bindings.Bind("x,a", "attack"));
	ASSERT_TRUE(bindings.Bind("a", "attack 2"));
	const CKeyBindings::ActionList& list = bindings.GetActionList(Chain({"a"}).back());
	ASSERT_EQ(list.size(), 2u);
	EXPECT_EQ(list[0].bindingIndex, 1);
	EXPECT_EQ(list[0].keyChain.GetString(), "a");
	EXPECT_EQ(list[1].bindingIndex, 2);

	// Held-key commands go to the Any form, whatever the modifiers bound.
	ASSERT_TRUE(bindings.Bind("Ctrl+up", "moveforward"));
	// The lookup by key set shows where the line is stored: nothing under Ctrl+up, one entry under
	// Any+up, which is why a press with Shift finds it too.
	EXPECT_TRUE(bindings.GetActionList(Chain({"Ctrl+up"}).back()).empty());
	EXPECT_EQ(bindings.GetActionList(Chain({"Any+up"}).back()).size(), 1u);
	EXPECT_EQ(Lines(bindings.GetActionList(CKeyCodes::K(82), 82, Shift)), (std::vector<std::string>{"moveforward"}));
}

TEST_F(KeyBindingsTest, ChainsMatchAsSuffixOfThePressedChain)
{
	ASSERT_TRUE(bindings.Bind("a,b", "chained"));
	ASSERT_TRUE(bindings.Bind("b", "single"));
	ASSERT_TRUE(bindings.Bind("Any+a,Any+b", "anychain"));
	struct Case {
		std::vector<std::string> pressed;
		std::vector<std::string> lines;
	};
	// A bound chain matches when the pressed chain ends with it. An extra "x" in front does no
	// harm, "b" alone is too short for "a,b", and "b" then "a" ends with no bound chain. With Ctrl
	// held only the Any chain is left.
	const Case cases[] = {
	    {{"a", "b"}, {"chained", "single", "anychain"}},
	    {{"x", "a", "b"}, {"chained", "single", "anychain"}},
	    {{"b"}, {"single"}},
	    {{"b", "a"}, {}},
	    {{"Ctrl+a", "Ctrl+b"}, {"anychain"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(Chain(c.pressed).GetString());
		EXPECT_EQ(Lines(bindings.GetActionList(Chain(c.pressed))), c.lines);
	}
}

TEST_F(KeyBindingsTest, CommasAreSeparatorsOrTheCommaKey)
{
	struct Case {
		const char* text;
		const char* chain;
	};
	// An empty second text means that parsing must fail. In ",a" an empty first piece is no key,
	// so the comma turns into "0x2c" and joins the "a" to make the single code 0x2CA.
	const Case cases[] = {
	    {"Ctrl+,", "Ctrl+,"}, {",", ","},      {"Any+,,Any+,", "Any+,,Any+,"},
	    {",,,", ",,,"},       {"a,b", "a,b"},  {"Alt+ctrl+a,Alt+ctrl+a", "Alt+Ctrl+a,Alt+Ctrl+a"},
	    {"a,", ""},           {",a", "0x2CA"}, {"", ""},
	    {"a,nokey", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		CKeyChain kc;
		const bool parsed = ParseKeyChain(c.text, kc);
		EXPECT_EQ(parsed, *c.chain != '\0');
		EXPECT_EQ(parsed ? kc.GetString() : "", c.chain);
	}
	CKeyChain kc;
	ASSERT_TRUE(ParseKeyChain(",,,", kc));
	// The printed text ",,," does not show how many keys it holds, so the count is checked: two
	// comma keys around one separator.
	ASSERT_EQ(kc.size(), 2u);
	EXPECT_EQ(kc[0], CKeySet(0x2C, 0, CKeySet::KeyCodeType));
}

TEST_F(KeyBindingsTest, ChainParseAgreesWithTheExhaustiveSearch)
{
	const std::vector<std::string> parts = {"a", "Ctrl+", ",",  ",",     ",",    "Any+", "x",
	                                        "'", "0x",    "2c", "nokey", "sc_a", "+"};
	// The fixed seed gives the same texts in each run, so a failure can be repeated.
	std::mt19937 rng(1234);
	for (int round = 0; round < 3000; ++round) {
		std::string text;
		// One to ten parts, each with at most one comma, give at most ten commas. Each comma at
		// most doubles the reference search, which keeps it within 2047 calls.
		const int length = 1 + static_cast<int>(rng() % 10);
		for (int i = 0; i < length; ++i)
			text += parts[rng() % parts.size()];
		if (std::count(text.begin(), text.end(), ',') > 10)
			continue;
		SCOPED_TRACE(text);
		CKeyChain fast;
		CKeyChain reference;
		const bool parsed = ParseKeyChain(text, fast);
		ASSERT_EQ(parsed, ReferenceParseKeyChain(text, reference));
		// After a failure the reference leaves the pieces of its last try in the chain, so the
		// chains are compared only on success.
		if (parsed) {
			ASSERT_EQ(fast, reference);
		}
		// Commas past a limit stay separators in both.
		const size_t limit = rng() % (text.size() + 1);
		const bool limited = ParseKeyChain(text, fast, limit);
		ASSERT_EQ(limited, ReferenceParseKeyChain(text, reference, limit));
		if (limited) {
			ASSERT_EQ(fast, reference);
		}
	}

	// A bad first piece before twenty commas: the search would take two million parses.
	CKeyChain kc;
	EXPECT_FALSE(ParseKeyChain("nokey" + std::string(20, ',') + "a", kc));
	std::string valid = "a";
	for (int i = 0; i < 20; ++i)
		valid += ",a";
	ASSERT_TRUE(ParseKeyChain(valid, kc));
	EXPECT_EQ(kc.size(), 21u);
}

TEST_F(KeyBindingsTest, BindFailuresWarnOnceAndChangeNothing)
{
	struct Case {
		const char* key;
		const char* line;
		const char* message;
	};
	const Case cases[] = {
	    {"a", "", "[KeyBindings] Warning: Bind: empty action: \n"},
	    {"a", "   ", "[KeyBindings] Warning: Bind: empty action:    \n"},
	    {"nokey", "x", "[KeyBindings] Warning: Bind: could not parse key: nokey\n"},
	    {"nokey,a", "x", "[KeyBindings] Warning: Bind: could not parse key: nokey,a\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.message);
		// A new capture for each case, so the text holds the output of this one Bind and an extra
		// line would fail the comparison.
		CLogCapture capture;
		EXPECT_FALSE(bindings.Bind(c.key, c.line));
		EXPECT_EQ(capture.AllText(), c.message);
		ASSERT_FALSE(capture.Records().empty());
		EXPECT_EQ(capture.Records().front().section, "KeyBindings");
	}
	// Nothing was bound before the failures either, so this also shows that Init loads no
	// defaults.
	EXPECT_TRUE(bindings.GetActionList().empty());
	EXPECT_EQ(bindings.GetBindingsCount(), 0);
}

TEST_F(KeyBindingsTest, UnbindingRemovesByCommandKeySetOrEverywhere)
{
	bindings.LoadDefaults();
	EXPECT_TRUE(bindings.UnBind("q", "groupadd"));
	EXPECT_FALSE(bindings.UnBind("q", "GROUPADD"));
	EXPECT_EQ(Lines(bindings.GetActionList(0x71, 20, 0)), (std::vector<std::string>{"groupselect"}));

	// Tab had two actions; one call removes both, and the second call returns false because
	// nothing is left.
	EXPECT_TRUE(bindings.UnBindKeyset("Any+tab"));
	EXPECT_FALSE(bindings.UnBindKeyset("Any+tab"));
	EXPECT_TRUE(bindings.GetActionList(0x09, 43, 0).empty());

	EXPECT_TRUE(bindings.UnBindAction("screenshot"));
	EXPECT_FALSE(bindings.UnBindAction("screenshot"));
	EXPECT_TRUE(bindings.GetActionList(CKeyCodes::K(68), 68, 0).empty());
	EXPECT_TRUE(bindings.GetActionList(CKeyCodes::K(69), 69, 0).empty());

	// Only the chain's last key set counts.
	ASSERT_TRUE(bindings.Bind("x,b", "zap"));
	ASSERT_TRUE(bindings.Bind("b", "zap"));
	EXPECT_TRUE(bindings.UnBind("y,b", "zap"));
	EXPECT_TRUE(bindings.GetActionList(Chain({"x", "b"})).empty());

	CLogCapture capture;
	EXPECT_FALSE(bindings.UnBind("nokey", "x"));
	EXPECT_FALSE(bindings.UnBindKeyset("nokey"));
	// The output of both calls is compared as one string, so the order and the number of lines
	// count too.
	EXPECT_EQ(capture.AllText(),
	          "[KeyBindings] Warning: UnBind: could not parse key: nokey\nError: KeySet: Bad keysym: nokey\n"
	          "[KeyBindings] Warning: UnBindKeyset: could not parse key: nokey\n");
}

TEST_F(KeyBindingsTest, HotkeysListTheKeysOfAnActionText)
{
	bindings.LoadDefaults();
	bindings.MaybeBuildHotkeyMap();
	EXPECT_EQ(bindings.GetHotkeys("buildfacing inc"), (std::vector<std::string>{"[", "Shift+["}));
	EXPECT_EQ(bindings.GetHotkeys("specteam 0"), (std::vector<std::string>{"1"}));
	// The lookup takes the whole action text, arguments included, and minds upper and lower case.
	EXPECT_TRUE(bindings.GetHotkeys("select").empty());
	EXPECT_TRUE(bindings.GetHotkeys("Attack").empty());

	ASSERT_TRUE(bindings.Bind("Ctrl+k", "select  Foo"));
	// A new binding shows up only after the hotkey map is built again. The map's key has the text
	// with single spaces, so the line as typed, with two, is not found.
	EXPECT_TRUE(bindings.GetHotkeys("select Foo").empty());
	bindings.MaybeBuildHotkeyMap();
	EXPECT_EQ(bindings.GetHotkeys("select Foo"), (std::vector<std::string>{"Ctrl+k"}));
	EXPECT_TRUE(bindings.GetHotkeys("select  Foo").empty());
}

TEST_F(KeyBindingsTest, FakeMetaKeyTakesKeyCodesOrNone)
{
	// Only the key code is taken; the Ctrl in the text is dropped.
	EXPECT_TRUE(bindings.SetFakeMetaKey("Ctrl+f1"));
	EXPECT_EQ(bindings.GetFakeMetaKey(), CKeyCodes::K(58));
	EXPECT_TRUE(bindings.SetFakeMetaKey("None"));
	EXPECT_EQ(bindings.GetFakeMetaKey(), -1);

	CLogCapture capture;
	EXPECT_FALSE(bindings.SetFakeMetaKey("sc_space"));
	EXPECT_FALSE(bindings.SetFakeMetaKey("nokey"));
	EXPECT_EQ(bindings.GetFakeMetaKey(), -1);
	EXPECT_EQ(capture.AllText(), "[KeyBindings] Warning: SetFakeMetaKey: can't assign to scancode: sc_space\n"
	                             "Error: KeySet: Bad keysym: nokey\n"
	                             "[KeyBindings] Warning: SetFakeMetaKey: could not parse key: nokey\n");

	capture.Clear();
	// The name goes into the table that fits the code, here the scan codes, again without the
	// modifier. It logs nothing, so the text below holds just the two failures.
	EXPECT_TRUE(bindings.AddKeySymbol("fire", "Ctrl+sc_f"));
	EXPECT_EQ(scanCodes.GetName(9), "fire");
	EXPECT_FALSE(bindings.AddKeySymbol("9x", "a"));
	EXPECT_FALSE(bindings.AddKeySymbol("boom", "nokey"));
	EXPECT_EQ(capture.AllText(), "[KeyBindings] Warning: AddKeySymbol: could not add: 9x\n"
	                             "Error: KeySet: Bad keysym: nokey\n"
	                             "[KeyBindings] Warning: AddKeySymbol: could not parse key: nokey\n");
}

// Pins the hash to exact 64-bit values. The first two key sets differ only in their type and share
// one value, so the type takes no part in the hash.
TEST(KeySetHash, FollowsTheFixedMultipliersAndModulus)
{
	const CKeyBindings::KeySetHash hash;
	struct Case {
		CKeySet ks;
		uint64_t expected;
	};
	for (const Case& c : {Case{CKeySet(0x61, 2, CKeySet::KeyCodeType), 0x818618F6EDC50543ull},
	                      Case{CKeySet(0x61, 2, CKeySet::ScanCodeType), 0x818618F6EDC50543ull},
	                      Case{CKeySet(-1, 0, CKeySet::KeyCodeType), 0xA7AE0BD2B36A80D3ull}}) {
		EXPECT_EQ(hash(c.ks), c.expected);
	}
}
