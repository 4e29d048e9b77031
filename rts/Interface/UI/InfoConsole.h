// The in-game message panel: every log line of every thread arrives through
// the log sink, is kept raw for scripts, handed once to the event bus and shown
// word-wrapped for a while; the last ten announced map positions are kept for
// the camera. One instance, `infoConsole`, in static storage from start-up to
// shutdown. RecordLogMessage runs on any thread; everything else on the main
// thread. Unsynced.
#pragma once

#include "Interface/UI/InputReceiver.h"
#include "LuaHosting/EventClient.h"
#include "System/Log/ILogSink.h"
#include "System/Misc/TarnelTime.h"
#include "System/float3.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class CInfoConsole : public CInputReceiver, public CEventClient, public ILogSink {
public:
	struct RawLine {
		std::string text;
		std::string section;
		std::int32_t level;
		std::int32_t id;
	};
	struct InfoLine {
		std::string text;
		/// Engine time at which the line goes.
		tarnel_time timeout;
	};

	static constexpr std::size_t MaxRawLines = 1024;
	static constexpr std::size_t MaxMsgPositions = 10;
	/// Inner margin on every side, in pixels.
	static constexpr float BorderPixels = 7.0f;

	/// Builds the console in its static block and points `infoConsole` at it; the small
	/// font should exist by then.
	static void InitStatic();
	static void KillStatic();

	CInfoConsole();
	~CInfoConsole() override;

	/// Reads the settings and joins the log sinks and the event bus.
	void Init();
	/// Leaves the log sinks and the event bus. Never from inside a log call.
	void Kill();

	void Draw() override;
	bool IsAbove(int, int) override { return false; }

	/// Whether a log line of this level and section goes on screen; every line is kept raw.
	static bool ShowsOnScreen(int level, const std::string& section);
	/// While a game loads and counts down to its start, lines below a warning stay off the
	/// screen: the load's steps, caches, timings and connections mean nothing to a player.
	/// Any thread; the game sets it when it is created and clears it when it starts.
	void SetGameStarting(bool starting) { gameStarting.store(starting); }

	/// Ages, wraps and trims the screen lines.
	void Update() override;
	void RecordLogMessage(int level, const std::string& section, const std::string& text) override;
	bool WantsEvent(const std::string& eventName) override { return eventName == "LastMessagePosition"; }
	void LastMessagePosition(const float3& pos) override;

	/// Hands each line recorded since the last push or fetch to the event bus, oldest first.
	void PushNewLinesToEventHandler();
	/// Copies all raw lines into `outLines`, oldest first; returns the number recorded
	/// since the last push or fetch and resets it.
	std::size_t GetRawLines(std::vector<RawLine>& outLines);
	/// The next remembered position, newest first and round again; `defaultPos` when none.
	/// By value: the default is often a temporary of the caller.
	float3 GetMsgPos(const float3& defaultPos = float3());

	/// Wrapped lines now on screen, oldest first.
	std::vector<std::string> GetScreenLines();
	std::size_t GetMaxLines();
	float GetXPos() const { return xpos; }
	float GetYPos() const { return ypos; }
	float GetWidth() const { return width; }
	float GetHeight() const { return height; }
	float GetFontSize() const { return fontSize; }
	int GetInfoMessageTime() const { return infoMessageTime; }

	/// Whether Draw draws; toggled by the "Console" action.
	bool enabled = true;

private:
	void ReadGeometry();

	std::array<float3, MaxMsgPositions> lastMsgPositions;
	std::vector<RawLine> newRawLines;
	std::deque<RawLine> rawLines;
	std::vector<InfoLine> drawInfoLines;
	std::vector<InfoLine> newInfoLines;
	std::deque<InfoLine> infoLines;
	std::string lastSection;
	std::string lastText;
	/// Guards the members above except the positions, and maxLines, newLines and rawId.
	/// Recursive: code called under it (the font) may log again.
	std::recursive_mutex infoConsoleMutex;
	std::uint64_t maxLines = 1;
	std::uint64_t newLines = 0;
	std::uint64_t lastMsgIter = 0;
	std::uint64_t lastMsgCount = 0;
	std::int32_t rawId = 0;
	std::int32_t infoMessageTime = 0;
	float xpos = 0.0f;
	float ypos = 0.0f;
	float width = 0.0f;
	float height = 0.0f;
	float fontSize = 0.0f;
	/// Whether the small font existed at the main thread's last look; logging threads read it.
	std::atomic<bool> hasSmallFont{false};
	std::atomic<bool> gameStarting{false};
	bool inited = false;
};

inline CInfoConsole* infoConsole = nullptr;
