#include "Records/Keys/KeySet.h"

#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/ScanCodes.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

namespace {
class KeySetTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		keyCodes.Reset();
		scanCodes.Reset();
		KeySetSettings() = SKeySetSettings{};
	}
	void TearDown() override { KeySetSettings() = SKeySetSettings{}; }
};

CKeySet Code(int key, unsigned char mod = 0)
{
	return CKeySet(key, mod, CKeySet::KeyCodeType);
}

CKeySet Scan(int key, unsigned char mod = 0)
{
	return CKeySet(key, mod, CKeySet::ScanCodeType);
}

tarnel_time Ms(int ms)
{
	return tarnel_time::FromMilliSecs(ms);
}
} // namespace

TEST_F(KeySetTest, ParsesModifiersNamesQuotesAndCodes)
{
	struct Case {
		const char* text;
		CKeySet expected;
	};
	const Case cases[] = {
	    {"a", Code(0x61)},
	    {"A", Code(0x61)},
	    {"'a'", Code(0x61)},
	    {"Shift+a", Code(0x61, CKeySet::KS_SHIFT)},
	    {"s+A", Code(0x61, CKeySet::KS_SHIFT)},
	    {"SHIFT+a", Code(0x61, CKeySet::KS_SHIFT)},
	    {"Any+Ctrl+a", Code(0x61, CKeySet::KS_ANYMOD)},
	    {"ctrl+any+a", Code(0x61, CKeySet::KS_ANYMOD)},
	    {"Any+a", Code(0x61, CKeySet::KS_ANYMOD)},
	    {"*+a", Code(0x61, CKeySet::KS_ANYMOD)},
	    {"a+c+m+s+f1",
	     Code(CKeyCodes::K(58), CKeySet::KS_ALT | CKeySet::KS_CTRL | CKeySet::KS_META | CKeySet::KS_SHIFT)},
	    {"shift", Code(CKeyCodes::K(225), CKeySet::KS_ANYMOD)},
	    {"Ctrl+shift", Code(CKeyCodes::K(225), CKeySet::KS_ANYMOD)},
	    {"sc_0x0e1", Scan(225, CKeySet::KS_ANYMOD)},
	    {"0x2c", Code(0x2C)},
	    {"sc_0x004", Scan(4)},
	    {"0x1fzz", Code(0x1F)},
	    {"0x7FFFFFFF", Code(0x7FFFFFFF)},
	    {"sc_a", Scan(4)},
	    {"Ctrl+sc_a", Scan(4, CKeySet::KS_CTRL)},
	    {"up+a", Code(0x61)},
	    {"+", Code(0x2B)},
	    {"Alt++", Code(0x2B, CKeySet::KS_ALT)},
	    {"'ctrl+a'", Code(-1)},
	    {"''", Code(-1)},
	    {"'''", Code(0x27)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		CKeySet ks;
		const bool parsed = ks.Parse(c.text, false);
		EXPECT_EQ(parsed, c.expected.Key() != -1);
		EXPECT_EQ(ks, parsed ? c.expected : CKeySet());
	}
}

TEST_F(KeySetTest, BadTextsResetAndReportOnlyWhenAsked)
{
	struct Case {
		const char* text;
		const char* message;
	};
	const Case cases[] = {
	    {"0xzz", "KeySet: Bad hex value: 0xzz"},
	    {"Ctrl+", "KeySet: Missing key"},
	    {"", "KeySet: Missing key"},
	    {"Ctrl+Nokey", "KeySet: Bad keysym: nokey"},
	    // Refused rather than wrapped into some other key.
	    {"0x-5", "KeySet: Bad hex value: 0x-5"},
	    {"0x+5", "KeySet: Bad hex value: 0x+5"},
	    {"0x80000000", "KeySet: Bad hex value: 0x80000000"},
	    {"sc_0x1ffffffff", "KeySet: Bad hex value: sc_0x1ffffffff"},
	    {"0x", "KeySet: Bad hex value: 0x"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.text);
		for (const bool showErrors : {false, true}) {
			CLogCapture capture;
			CKeySet ks(0x61, CKeySet::KS_CTRL, CKeySet::ScanCodeType);
			EXPECT_FALSE(ks.Parse(c.text, showErrors));
			EXPECT_EQ(ks, CKeySet());
			EXPECT_EQ(capture.AllText(), showErrors ? "Error: " + std::string(c.message) + "\n" : "");
		}
	}

	CLogCapture capture;
	CKeySet ks;
	EXPECT_TRUE(ks.Parse("u+a", false));
	EXPECT_EQ(capture.AllText(), "Deprecated: KeySet: Up modifier is deprecated\n");
}

TEST_F(KeySetTest, PrintsModifiersInFixedOrderWithTheKeysName)
{
	CKeySet ks;
	ASSERT_TRUE(ks.Parse("shift+ctrl+a"));
	EXPECT_EQ(ks.GetString(true), "Ctrl+Shift+a");
	EXPECT_EQ(CKeySet::GetHumanModifiers(0x1F), "Any+Alt+Ctrl+Meta+Shift+");
	EXPECT_EQ(Code(0x41).GetString(true), "0x041");
	EXPECT_EQ(Scan(300, CKeySet::KS_ANYMOD).GetString(true), "Any+sc_0x12C");
	EXPECT_EQ(Scan(4).GetCodeString(), "sc_0x004");

	ASSERT_TRUE(keyCodes.AddKeySymbol("fire", 0x61));
	EXPECT_EQ(ks.GetString(false), "Ctrl+Shift+fire");
	EXPECT_EQ(ks.GetString(true), "Ctrl+Shift+a");

	CKeyChain chain;
	EXPECT_EQ(chain.GetString(), "");
	chain.push_back(Code(0x61));
	chain.push_back(Code(0x62, CKeySet::KS_ALT));
	EXPECT_EQ(chain.GetString(), "a,Alt+b");
}

TEST_F(KeySetTest, FakeMetaKeyCountsAsPureModifierOnlyAsKeyCode)
{
	KeySetSettings().fakeMetaKey = 0x20;
	EXPECT_TRUE(Code(0x20).IsPureModifier());
	EXPECT_FALSE(Scan(0x20).IsPureModifier());
	EXPECT_TRUE(Code(CKeyCodes::K(224)).IsPureModifier());
	EXPECT_TRUE(Scan(224).IsPureModifier());
	EXPECT_FALSE(Scan(CKeyCodes::K(224)).IsPureModifier());
	KeySetSettings().fakeMetaKey = -1;
	EXPECT_FALSE(Code(0x20).IsPureModifier());
}

TEST_F(KeySetTest, TimedChainsForgetAfterTheTimeoutAndFoldModifiers)
{
	struct Press {
		CKeySet ks;
		int ms;
		bool repeat;
	};
	struct Case {
		const char* why;
		std::vector<Press> presses;
		const char* chain;
	};
	KeySetSettings().fakeMetaKey = 0x20;
	const Case cases[] = {
	    {"within the timeout", {{Code(0x61), 0, false}, {Code(0x62), 700, false}}, "a,b"},
	    {"800 ms after b starts again",
	     {{Code(0x61), 0, false}, {Code(0x62), 700, false}, {Code(0x63), 1500, false}},
	     "c"},
	    {"exactly the timeout continues", {{Code(0x61), 0, false}, {Code(0x62), 750, false}}, "a,b"},
	    {"a key repeat adds nothing", {{Code(0x61), 0, false}, {Code(0x61), 10, true}}, "a"},
	    {"a second real press adds", {{Code(0x61), 0, false}, {Code(0x61), 10, false}}, "a,a"},
	    {"shift then Shift+a",
	     {{Code(CKeyCodes::K(225), CKeySet::KS_SHIFT), 0, false}, {Code(0x61, CKeySet::KS_SHIFT), 5, false}},
	     "Shift+a"},
	    {"fake meta then a", {{Code(0x20), 0, false}, {Code(0x61), 5, false}}, "a"},
	    {"different modifiers keep the modifier key",
	     {{Code(CKeyCodes::K(225)), 0, false}, {Code(0x61, CKeySet::KS_SHIFT), 5, false}},
	     "shift,Shift+a"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CTimedKeyChain chain;
		for (const Press& p : c.presses)
			chain.push_back(p.ks, Ms(p.ms), p.repeat);
		EXPECT_EQ(chain.GetString(), c.chain);
		EXPECT_EQ(chain.times.size(), chain.size());
	}

	// The replaced element takes the newer time, so the timeout counts from it.
	CTimedKeyChain chain;
	chain.push_back(Code(0x20), Ms(0), false);
	chain.push_back(Code(0x61), Ms(700), false);
	chain.push_back(Code(0x62), Ms(1400), false);
	EXPECT_EQ(chain.GetString(), "a,b");

	KeySetSettings().keyChainTimeoutMs = 0;
	CTimedKeyChain instant;
	instant.push_back(Code(0x61), Ms(0), false);
	instant.push_back(Code(0x62), Ms(0), false);
	instant.push_back(Code(0x63), Ms(1), false);
	EXPECT_EQ(instant.GetString(), "c");
}
