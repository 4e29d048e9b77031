// The null view with the user interface's and the load screen's Lua handles, for
// tests that run those scripts without a window: the game's load builds LuaUI and its
// teardown frees it, the load screen starts and ends its own handle, and the calls the
// windowed view passes on to them reach them the same way. It draws nothing and has
// no key bindings. Main thread, or the game-load thread while a game loads.
#pragma once

#include "Game/GameView.h"
#include "LuaUnsynced/LuaIntro.h"
#include "LuaUnsynced/LuaUI.h"

#include <optional>
#include <string>
#include <vector>

class CLuaGameView : public CNullGameView {
public:
	void LoadIntro() override
	{
		if (!CLuaIntro::LoadHandler())
			CLuaIntro::FreeHandler();
	}
	void FreeIntro() override { CLuaIntro::FreeHandler(); }
	void IntroLoadProgress(const std::string& text, bool replaceLast) override
	{
		if (luaIntro != nullptr)
			luaIntro->LoadProgress(text, replaceLast);
	}
	void IntroKeyPressed(int keyCode, int scanCode, bool isRepeat) override
	{
		if (luaIntro != nullptr)
			luaIntro->KeyPress(keyCode, scanCode, isRepeat);
	}
	void IntroKeyReleased(int keyCode, int scanCode) override
	{
		if (luaIntro != nullptr)
			luaIntro->KeyRelease(keyCode, scanCode);
	}
	void IntroResized() override
	{
		if (luaIntro != nullptr)
			luaIntro->ViewResize();
	}

	void LoadLuaUI() override
	{
		// A game without an interface script plays on: the dead handle goes at once.
		if (!CLuaUI::LoadHandler())
			CLuaUI::FreeHandler();
	}
	void KillLuaUI() override { CLuaUI::FreeHandler(); }
	void UpdateTeams() override { CLuaUI::UpdateTeams(); }
	void RunQueuedAction() override { CLuaUI::RunQueuedAction(); }
	std::optional<bool> UIChatMessage(const std::string& line) override
	{
		if (luaUI == nullptr)
			return std::nullopt;
		return luaUI->GotChatMsg(line, 0);
	}
	void ShockFront(const float3& pos, float power, float areaOfEffect) override
	{
		if (luaUI != nullptr)
			luaUI->ShockFront(pos, power, areaOfEffect);
	}
	void Cob2LuaBatch(const LuaHashString& name, const std::vector<CCobDeferredCallin>& callins) override
	{
		if (luaUI != nullptr)
			luaUI->Cob2LuaBatch(name, callins);
	}
};

/// The view installed for its lifetime (the null view again afterwards): a test's games
/// run their Lua as the headless program with LuaUI in process does.
class CInstalledLuaGameView final : public CLuaGameView {
public:
	CInstalledLuaGameView() { IGameView::SetInstance(this); }
	~CInstalledLuaGameView() override { IGameView::SetInstance(nullptr); }
	CInstalledLuaGameView(const CInstalledLuaGameView&) = delete;
	CInstalledLuaGameView& operator=(const CInstalledLuaGameView&) = delete;
};
