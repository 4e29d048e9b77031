// Teams that lost their human control pulse in the world: teams without an
// active human player, without a leader, or whose best ping exceeds a second.
// Every 30th simulation frame decides each team's strength; while a frame is
// drawn the pulsed colours stand in for the teams' own, read by the drawers
// through TeamColor. The teams themselves are never written: neither their
// colours nor any other field change while drawing. Main thread. Unsynced.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

/// A player as the strengths read it; the players sit above drawing, so the game hands them in.
struct STeamHighlightPlayer {
	int team = -1;
	bool active = false;
	bool spectator = false;
	/// Milliseconds; negative when not measured.
	int ping = -1;
};

/// Who looks: the local player's full-view spectating and the ally team of its team.
struct STeamHighlightViewer {
	bool spectatingFullView = false;
	int allyTeam = -1;
};

class CTeamHighlight {
public:
	using Color = std::array<std::uint8_t, 4>;

	/// Recomputes the strengths every 30th frame; `mode` is the `TeamHighlight` setting.
	static void Update(int frameNum, const std::vector<STeamHighlightPlayer>& players,
	                   const STeamHighlightViewer& viewer, int mode, int networkTimeoutSecs);
	/// Pulses the highlighted teams' colours for this frame; a pulse still on is ended first.
	static void Enable(std::uint32_t timeMs);
	static void Disable();

	/// The colour a drawer gives the team now: its pulsed colour during a pulse, else its own.
	static Color TeamColor(int team);
	static float Strength(int team);
	/// Forgets the strengths and ends any pulse (a new game).
	static void Reset();

	/// Enable for a scope, Disable at its end, also when the drawing throws.
	class ScopedPulse {
	public:
		explicit ScopedPulse(std::uint32_t timeMs) { Enable(timeMs); }
		~ScopedPulse() { Disable(); }
		ScopedPulse(const ScopedPulse&) = delete;
		ScopedPulse& operator=(const ScopedPulse&) = delete;
	};

	/// At least one team needs highlighting.
	static inline bool highlight = false;

private:
	static inline std::vector<float> strengths;
	static inline std::vector<Color> pulsed;
	static inline bool pulsing = false;
};
