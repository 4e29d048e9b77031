#include "Records/Keys/KeyInput.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {
constexpr int K(int scanCode)
{
	return 0x40000000 + scanCode;
}

/// A keyboard of 240 scan codes: letters as in a plain layout, the rest K(scan).
class CFakeKeyboard : public KeyInput::IKeyboard {
public:
	std::vector<bool> GetState() const override
	{
		std::vector<bool> state(240, false);
		for (const int scan : held)
			state[static_cast<size_t>(scan)] = true;
		return state;
	}
	int GetModState() const override { return mods; }
	int GetKeyFromScancode(int scan) const override
	{
		if (scan >= 4 && scan <= 29)
			return 'a' + scan - 4;
		if (scan == 44)
			return ' ';
		return K(scan);
	}
	int GetScancodeFromKey(int key) const override
	{
		if (key >= 'a' && key <= 'z')
			return key - 'a' + 4;
		if (key == ' ')
			return 44;
		return key - K(0);
	}
	void PushKeyUp(int keyCode, int scanCode) override { pushed.emplace_back(keyCode, scanCode); }

	std::vector<int> held;
	int mods = 0;
	std::vector<std::pair<int, int>> pushed;
};

class KeyInputTest : public ::testing::Test {
protected:
	void SetUp() override { KeyInput::SetKeyboard(&keyboard); }
	void TearDown() override
	{
		KeyInput::ClearEmulatedKeys();
		KeyInput::SetKeyboard(nullptr);
		KeyInput::Update(-1);
	}
	CFakeKeyboard keyboard;
};
} // namespace

TEST_F(KeyInputTest, MetaFollowsTheFakeMetaKeyOnly)
{
	struct Case {
		const char* why;
		std::vector<int> held;
		int mods;
		int fakeMeta;
		bool meta;
	};
	const Case cases[] = {
	    {"fake meta space held", {44}, 0, ' ', true},
	    {"a system key without the fake meta", {227}, 0x0400, ' ', false},
	    {"no fake meta key", {44, 227}, 0x0C00, -1, false},
	    {"space released", {}, 0x0C00, ' ', false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		keyboard.held = c.held;
		keyboard.mods = c.mods;
		KeyInput::Update(c.fakeMeta);
		EXPECT_EQ(KeyInput::GetKeyModState(0x0C00), c.meta);
		EXPECT_EQ(KeyInput::IsKeyPressed(K(227)), c.meta) << "the left system key agrees with the mask";
		EXPECT_EQ(KeyInput::IsScanPressed(227), c.meta);
	}
}

TEST_F(KeyInputTest, EmulatedKeysAreHeldWithoutAPhysicalKey)
{
	KeyInput::SetKeyEmulated('a', true);
	KeyInput::SetKeyEmulated(K(228), true);
	KeyInput::Update(-1);
	EXPECT_TRUE(KeyInput::IsKeyPressed('a'));
	EXPECT_TRUE(KeyInput::IsScanPressed(4));
	EXPECT_TRUE(KeyInput::GetKeyModState(0x0040));
	EXPECT_TRUE(KeyInput::GetKeyModState(0x0080));
	EXPECT_FALSE(KeyInput::GetKeyModState(KeyInput::ShiftMask));

	// A code no scan code gives is released, and setting it changes nothing.
	EXPECT_FALSE(KeyInput::IsKeyPressed(0x7FFF0000));
	KeyInput::SetKeyPressed(0x7FFF0000, true);
	EXPECT_FALSE(KeyInput::IsKeyPressed(0x7FFF0000));

	KeyInput::SetKeyModState(KeyInput::ShiftMask, true);
	EXPECT_TRUE(KeyInput::GetKeyModState(KeyInput::ShiftMask));
	KeyInput::SetKeyModState(KeyInput::CtrlMask, false);
	EXPECT_FALSE(KeyInput::GetKeyModState(KeyInput::CtrlMask));
	KeyInput::Update(-1);
	EXPECT_FALSE(KeyInput::GetKeyModState(KeyInput::ShiftMask));
}

TEST_F(KeyInputTest, FocusLossReleasesHeldKeysButNotLocks)
{
	keyboard.held = {26, 57, 71};
	KeyInput::Update(-1);
	KeyInput::ReleaseAllKeys();
	EXPECT_EQ(keyboard.pushed, (std::vector<std::pair<int, int>>{{'w', 26}}));

	KeyInput::SetKeyboard(nullptr);
	KeyInput::Update(-1);
	EXPECT_FALSE(KeyInput::IsKeyPressed('w')) << "no keyboard: nothing held";
}
