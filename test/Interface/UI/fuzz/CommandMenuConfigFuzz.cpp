// The first byte picks the reader, the rest is its input: 0 the colour text,
// 1 the menu's layout text (then a layout of 30 commands), 2 a Lua layout
// answer built from the bytes.
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/GuiHandler.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {
/// Reads little pieces off the input, zeros once it is used up.
class CBytes {
public:
	CBytes(const uint8_t* data, size_t size) : data(data), size(size) {}
	int Byte() { return (pos < size) ? data[pos++] : 0; }
	// The cast keeps the sign, so two 0xff bytes give -1 and the layouts get negative indexes too.
	int Int16() { return static_cast<int16_t>(Byte() | (Byte() << 8)); }
	int Int32()
	{
		// The mask drops the sign extension of the low half, which would otherwise set all the
		// upper bits: -1 becomes 0xffff. The high half is shifted as unsigned, so no negative
		// number is shifted.
		return static_cast<int32_t>(static_cast<uint32_t>(Int16() & 0xffff) | (static_cast<uint32_t>(Int16()) << 16));
	}
	bool More() const { return pos < size; }

private:
	const uint8_t* data;
	size_t size;
	size_t pos = 0;
};

class CFuzzPeers : public IGuiHandlerPeers {
public:
	SMenuCommands GetAvailableCommands() override
	{
		SMenuCommands offered;
		for (int i = 0; i < 30; ++i) {
			SCommandDescription cd;
			cd.id = i;
			// Hides ids 3, 10, 17 and 24, so hidden commands sit between shown ones.
			cd.hidden = (i % 7) == 3;
			cd.params = {"a", "b"};
			offered.commands.push_back(cd);
		}
		offered.commandPage = page;
		return offered;
	}
	void SetCommandPage(int) override {}
	bool IsRightPressOfMenu(const CInputReceiver&) override { return false; }
	void ActiveCommandChanged(const SCommandDescription*) override {}
	bool LuaUIExists() override { return lua; }
	bool LuaUIHasLayout() override { return lua; }
	bool LuaUIInCallIn() override { return false; }
	bool LuaUILayoutButtons(const std::vector<SCommandDescription>&, SLuaMenuLayout& layout) override
	{
		// The offered commands are ignored, so the answer may name indexes that none of them has.
		layout = answer;
		return true;
	}
	// From here on LuaUIExists and LuaUIHasLayout both say no.
	void FreeLuaUI() override { lua = false; }
	void ReloadLuaUI() override {}
	void QueueLuaUIAction(int) override {}
	bool IsShowingMetal() override { return false; }
	void SetShowingMetal(bool) override {}

	bool lua = false;
	int page = 0;
	SLuaMenuLayout answer;
};

SLuaMenuLayout LayoutFromBytes(CBytes& in)
{
	SLuaMenuLayout layout;
	layout.xIcons = in.Int16();
	layout.yIcons = in.Int16();
	// Each round takes at least the kind byte, so the loop ends; an entry cut short is filled up
	// with zeros.
	while (in.More()) {
		const int kind = in.Byte() % 6;
		const int index = in.Int16();
		switch (kind) {
		case 0:
			layout.removeCmds.push_back(index);
			break;
		case 1:
			layout.onlyTextureCmds.push_back(index);
			break;
		case 2:
			layout.reNamedCmds.push_back({index, "n"});
			break;
		case 3:
			layout.reParamsCmds.push_back({index, {{in.Int16(), "p"}}});
			break;
		case 4:
			layout.buttonList[in.Int32()] = index;
			break;
		default:
			layout.customCmds.emplace_back();
			break;
		}
	}
	return layout;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
	switch (data[0] % 3) {
	case 0: {
		CCommandColors colors;
		colors.LoadConfigFromString(text);
		// The second load runs on the object the first one filled, so it also meets what that one
		// left behind.
		colors.LoadConfigFromString(text);
		break;
	}
	case 1: {
		CFuzzPeers peers;
		CGuiHandler menu(peers);
		menu.ReloadConfigFromString(text);
		// The index runs from 0 to 39 while 30 commands are offered, so some inputs point past the
		// end.
		menu.SetActiveCommandIndex(static_cast<int>(size % 40));
		menu.LayoutIcons(true);
		break;
	}
	default: {
		CFuzzPeers peers;
		CGuiHandler menu(peers);
		CBytes in(data + 1, size - 1);
		// The menu is built while lua is still false; the answer is complete before the flag is
		// set, so the first layout already uses it.
		peers.page = in.Byte();
		peers.answer = LayoutFromBytes(in);
		peers.lua = true;
		menu.LayoutIcons(true);
		menu.SetActiveCommandIndex(0);
		menu.LayoutIcons(false);
		break;
	}
	}
	return 0;
}
