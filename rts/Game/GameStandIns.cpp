/*
 * Forwards each named call to one observer under a lock, and keeps the text taker, the modifier
 * mask and the intro handle from which the other functions answer.
 */
#include "Game/GameStandIns.h"

#include <atomic>
#include <utility>

CLuaIntro* luaIntro = nullptr;

namespace {
GameStandIns::Observer observer;
std::mutex observerLock;
std::atomic<int> modifiers{0};
} // namespace

namespace GameStandIns {
void SetObserver(Observer newObserver)
{
	const std::scoped_lock lock(observerLock);
	observer = std::move(newObserver);
}

void Call(const char* name)
{
	// Held while the observer runs, so an observer must not use Call or SetObserver itself: the
	// mutex is not recursive.
	const std::scoped_lock lock(observerLock);
	if (observer)
		observer(name);
}

namespace RmlGui {
	namespace {
		std::function<bool(const std::string&)> textInputTaker;
	}

	bool ProcessTextInput(const std::string& text)
	{
		return textInputTaker && textInputTaker(text);
	}

	void SetTextInputTaker(std::function<bool(const std::string& text)> taker)
	{
		textInputTaker = std::move(taker);
	}
} // namespace RmlGui

namespace KeyInput {
	bool GetKeyModState(int mask)
	{
		// One shared bit is enough: with 0x2 stored, a mask of 0x3 answers true.
		return (modifiers.load() & mask) != 0;
	}

	void SetKeyModState(int mask)
	{
		modifiers.store(mask);
	}
} // namespace KeyInput
} // namespace GameStandIns

bool CLuaIntro::LoadHandler()
{
	GameStandIns::Call("CLuaIntro::LoadHandler");
	return luaIntro != nullptr;
}

void CLuaIntro::FreeHandler()
{
	GameStandIns::Call("CLuaIntro::FreeHandler");
	luaIntro = nullptr;
}
