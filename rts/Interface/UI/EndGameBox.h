// The window that opens when a game ends: who won, a table of the players'
// input statistics, and graphs of the teams' statistics and of their rates of
// change, with an "Exit" button that ends or reloads the program. One window,
// `CEndGameBox::endGameBox`, made by the game at its end and deleted when the
// game goes (or by Exit). Main thread only. Unsynced.
#pragma once

#include "Interface/UI/InputReceiver.h"
#include "Interface/UI/PanelHooks.h"
#include "System/Rectangle.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct VA_TYPE_C;
template <typename T> class TypedRenderBuffer;

class CEndGameBox : public CInputReceiver {
public:
	/// One team statistic: a series per team number, with its largest sample and step.
	struct Stat {
		explicit Stat(const char* name) : name(name) {}
		void AddStat(int team, float value);

		const char* name;
		float maxValue = 1.0f;
		float maxDelta = 1.0f;
		std::vector<std::vector<float>> series;
	};

	explicit CEndGameBox(const std::vector<std::uint8_t>& winners, const SPanelHooks& hooks = {});
	~CEndGameBox() override;

	bool MousePress(int x, int y, int button) override;
	void MouseMove(int x, int y, int dx, int dy, int button) override;
	void MouseRelease(int x, int y, int button) override;
	bool IsAbove(int x, int y) override;
	void Draw() override;
	std::string GetTooltip(int x, int y) override;

	/// The result line as the local ally team (negative: a spectator) reads it.
	static std::string ResultLine(const std::vector<std::uint8_t>& winners, int myPlayingAllyTeam);
	/// A per-minute figure of `count` in a game of `seconds`; 0 for a game that never ran.
	static int PerMinute(std::int64_t count, float seconds);
	/// Label i (0..4) of a value axis whose top is `top` (already a logarithm on a log scale).
	static std::string ValueLabel(int i, float top, bool logScale);
	/// Label i (0..4) of the time axis of `numSamples` samples 15 seconds apart.
	static std::string TimeLabel(int i, std::size_t numSamples);
	/// The value axis's top: the larger maximum (page 1) or step / 15 (page 2) of the two
	/// statistics, its logarithm on a log scale (at least 1, so the scale stays usable).
	float AxisTop() const;

	/// Rebuilds `stats` from the teams' statistics histories.
	void FillTeamStats();
	/// Appends one team's line as segments; never reads past the series' own end.
	void AddVertices(TypedRenderBuffer<VA_TYPE_C>& buffer, const std::vector<float>& series, std::size_t numPoints,
	                 float scaleX, float scaleY, const std::array<std::uint8_t, 4>& color) const;
	/// The row of the statistic list under (mx, my), or -1.
	int StatRowAt(float mx, float my) const;

	const TRectangle<float>& GetBox() const { return box; }
	const TRectangle<float>& GetExitButton() const { return exitButton; }
	const TRectangle<float>& GetPlayerStatsButton() const { return playerStatsButton; }
	const TRectangle<float>& GetTeamStatsButton() const { return teamStatsButton; }
	const TRectangle<float>& GetTeamDeltaButton() const { return teamDeltaButton; }
	const TRectangle<float>& GetLogScaleButton() const { return logScaleButton; }
	int GetPage() const { return page; }
	bool IsLogScale() const { return logScale; }
	int GetFirstStat() const { return firstStat; }
	int GetSecondStat() const { return secondStat; }
	const std::vector<Stat>& GetStats() const { return stats; }

	static inline CEndGameBox* endGameBox = nullptr;
	/// 0 inert, 1 Exit ends the program, 2 Exit reloads.
	static inline int enabledMode = 1;

private:
	SPanelHooks hooks;
	bool InButton(float mx, float my, const TRectangle<float>& b) const { return InBox(mx, my, box + b); }
	void DrawPlayerTable() const;
	void DrawGraphs(float mx, float my, std::uint8_t alpha);

	TRectangle<float> box = {0.14f, 0.1f, 0.86f, 0.8f};
	TRectangle<float> exitButton = {0.31f, 0.02f, 0.41f, 0.06f};
	TRectangle<float> playerStatsButton = {0.05f, 0.62f, 0.15f, 0.65f};
	TRectangle<float> teamStatsButton = {0.16f, 0.62f, 0.26f, 0.65f};
	TRectangle<float> teamDeltaButton = {0.27f, 0.62f, 0.38f, 0.65f};
	TRectangle<float> logScaleButton = {0.5f, 0.02f, 0.58f, 0.043f};
	bool dragging = false;
	bool logScale = false;
	int page = 0;
	int firstStat = 1;
	int secondStat = -1;
	std::vector<std::uint8_t> winners;
	std::vector<Stat> stats;
	/// Made on the first graph page drawn (a GL context exists then).
	unsigned int graphPaperTexture = 0;
};
