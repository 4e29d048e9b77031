// The team highlight over a hand-made team table: strengths from players, pings
// and leaders, the 30-frame cadence and the modes, the pulsed colours that the
// drawers read while the teams' own colours stay untouched, and the pulse's end.
#include "Rendering/TeamHighlight.h"

#include "ExternalAI/SkirmishAIHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

class TeamHighlightTest : public testing::Test {
protected:
	void SetUp() override
	{
		skirmishAIHandler.ResetState();
		teamHandler.teams.clear();
		teamHandler.allyTeams.clear();
		teamHandler.teams.resize(3);
		teamHandler.allyTeams.resize(2);
		for (AllyTeam& a : teamHandler.allyTeams)
			a.allies = {true, true};
		for (int t = 0; t < 3; ++t) {
			CTeam& team = teamHandler.teams[t];
			team.teamNum = t;
			team.teamAllyteam = (t == 2) ? 1 : 0;
			team.leader = t;
			team.numUnits = 1;
			team.color[0] = 200;
			team.color[1] = 100;
			team.color[2] = 50;
			team.color[3] = 255;
		}
		CTeamHighlight::Reset();
	}
	void TearDown() override
	{
		CTeamHighlight::Reset();
		teamHandler.teams.clear();
		teamHandler.allyTeams.clear();
	}

	/// One active player per team with the given pings.
	static std::vector<STeamHighlightPlayer> Players(const std::vector<int>& pings)
	{
		std::vector<STeamHighlightPlayer> players;
		for (int t = 0; t < static_cast<int>(pings.size()); ++t)
			players.push_back({t, true, false, pings[t]});
		return players;
	}

	STeamHighlightViewer viewer{false, 0};
};

TEST_F(TeamHighlightTest, TheBestPingSetsTheStrengthAgainstTheTimeout)
{
	struct SCase {
		int ping;
		float strength;
	};
	// with a timeout of 120 s the divisor is 121 s
	const std::vector<SCase> cases{{1000, 0.0f}, {60500, 0.5f}, {121000, 1.0f}, {500000, 1.0f}, {-1, 0.0f}};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.ping);
		CTeamHighlight::Update(30, Players({c.ping, 0, 0}), viewer, 1, 120);
		EXPECT_FLOAT_EQ(CTeamHighlight::Strength(0), c.strength);
		EXPECT_EQ(CTeamHighlight::highlight, c.strength > 0.0f);
	}
}

TEST_F(TeamHighlightTest, TeamsWithoutAHumanOrALeaderPulseFully)
{
	std::vector<STeamHighlightPlayer> players = Players({0, 0, 0});
	players[0].spectator = true;
	players[1].active = false;
	teamHandler.teams[2].leader = -1;
	CTeamHighlight::Update(60, players, STeamHighlightViewer{true, 0}, 2, 120);
	EXPECT_FLOAT_EQ(CTeamHighlight::Strength(0), 1.0f);
	EXPECT_FLOAT_EQ(CTeamHighlight::Strength(1), 1.0f);
	EXPECT_FLOAT_EQ(CTeamHighlight::Strength(2), 1.0f);
}

TEST_F(TeamHighlightTest, SkippedTeamsKeepTheirStrengthAndOtherFramesChangeNothing)
{
	CTeamHighlight::Update(0, Players({5000, 5000, 5000}), STeamHighlightViewer{true, 0}, 2, 120);
	ASSERT_GT(CTeamHighlight::Strength(2), 0.0f);
	const float before = CTeamHighlight::Strength(2);

	// not allied with the viewer now, a dead team, and an AI's team
	teamHandler.allyTeams[0].allies = {true, false};
	teamHandler.teams[1].isDead = true;
	CTeamHighlight::Update(31, Players({0, 0, 0}), viewer, 1, 120);
	EXPECT_FLOAT_EQ(CTeamHighlight::Strength(0), before) << "frame 31 is no update";
	CTeamHighlight::Update(90, Players({0, 0, 0}), viewer, 1, 120);
	EXPECT_FLOAT_EQ(CTeamHighlight::Strength(0), 0.0f);
	EXPECT_FLOAT_EQ(CTeamHighlight::Strength(1), before) << "dead: kept";
	EXPECT_FLOAT_EQ(CTeamHighlight::Strength(2), before) << "not allied: kept";

	// mode 1 while spectating with full view, and mode 0, switch everything off
	CTeamHighlight::Update(120, Players({5000, 5000, 5000}), STeamHighlightViewer{true, 0}, 1, 120);
	EXPECT_FALSE(CTeamHighlight::highlight);
	CTeamHighlight::Update(150, Players({5000, 5000, 5000}), viewer, 0, 120);
	EXPECT_FALSE(CTeamHighlight::highlight);
}

TEST_F(TeamHighlightTest, ThePulseShowsInTheDrawnColourOnlyAndEndsEvenOnAnException)
{
	CTeamHighlight::Update(0, Players({61500, 0, 0}), viewer, 1, 120);
	ASSERT_NEAR(CTeamHighlight::Strength(0), 61500.0f / 121000.0f, 1e-6f);
	// exactly 0.5 for the darkest point of the wave
	CTeamHighlight::Update(30, Players({60500, 0, 0}), viewer, 1, 120);
	struct SCase {
		std::uint32_t timeMs;
		CTeamHighlight::Color color;
	};
	const std::vector<SCase> cases{{256 * 7, {73, 0, 0, 255}}, {128, {255, 226, 176, 255}}};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.timeMs);
		CTeamHighlight::Enable(c.timeMs);
		EXPECT_EQ(CTeamHighlight::TeamColor(0), c.color);
		EXPECT_EQ(CTeamHighlight::TeamColor(1), (CTeamHighlight::Color{200, 100, 50, 255})) << "strength 0";
		EXPECT_EQ(teamHandler.teams[0].color[0], 200) << "the team itself is never written";
		CTeamHighlight::Disable();
		EXPECT_EQ(CTeamHighlight::TeamColor(0), (CTeamHighlight::Color{200, 100, 50, 255}));
	}

	// a second Enable starts from the true colours, not from the first pulse
	CTeamHighlight::Enable(0);
	CTeamHighlight::Enable(0);
	EXPECT_EQ(CTeamHighlight::TeamColor(0), (CTeamHighlight::Color{73, 0, 0, 255}));
	CTeamHighlight::Disable();

	try {
		const CTeamHighlight::ScopedPulse pulse(0);
		throw std::runtime_error("drawing failed");
	} catch (const std::runtime_error&) {
	}
	EXPECT_EQ(CTeamHighlight::TeamColor(0), (CTeamHighlight::Color{200, 100, 50, 255}));
}
