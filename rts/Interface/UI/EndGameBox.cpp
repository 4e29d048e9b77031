/*
 * Shows the game's result in a movable box with a player table and two pages of team graphs. The
 * mouse methods change the page, the chosen statistics, the scale and the box position, and Draw
 * reads that state anew each frame. Button rectangles are offsets from the box's corner, so they
 * move with it. The graphs work on a copy of the team histories, gathered when a graph page is
 * first drawn; the axis labels and the lines share one axis top, so they agree. Releasing the
 * mouse on the exit button destroys the box.
 */
#include "Interface/UI/EndGameBox.h"

#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/MouseHandler.h"
#include "Interface/UI/PanelDrawing.h"
#include "Interface/UI/PanelHooks.h"
#include "Interface/UI/ResourceBar.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/TextureCreationParams.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Textures/Bitmap.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Teams/TeamStatistics.h"
#include "Sim/World/GlobalSynced.h"
#include "System/float4.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {
/// Seconds of game time between two statistics records.
constexpr float RecordSeconds = 15.0f;
// Buffered text is only collected by glPrint; it appears when Draw ends with DrawBuffered.
constexpr int GraphFontOptions = FONT_BUFFERED | FONT_SCALE | FONT_NORM;
/// The graph's left and right edges (box fractions), and its value labels, right-aligned
/// just left of it: the statistics' names take the room left of those.
constexpr float GraphLeft = 0.22f;
constexpr float GraphRight = 0.69f;
constexpr float GraphWidth = GraphRight - GraphLeft;
/// Its bottom and top: the top value label stays below the page buttons (0.62 up).
constexpr float GraphBottom = 0.08f;
constexpr float GraphTop = 0.6f;
constexpr float GraphHeight = GraphTop - GraphBottom;
constexpr float ValueLabelRight = GraphLeft - 0.005f;
/// The legend's left edge: the title ends before it.
constexpr float LegendLeft = 0.5f;

/// The width of a text printed with the graph options at `size`, as a fraction of the view.
float PrintedWidth(CglFont& f, const std::string& text, float size)
{
	// Without a view the width comes out as 0, which FittedSize takes as fitting.
	const float pixelX = (globalRendering != nullptr) ? globalRendering->pixelX : 0.0f;
	return f.GetTextWidth(text) * size * static_cast<float>(f.GetSize()) * pixelX;
}

/// `size`, or smaller so that the text fits into `room` (a view fraction): a narrow
/// view shrinks a long text rather than letting it run into its neighbour.
float FittedSize(CglFont& f, const std::string& text, float size, float room)
{
	const float width = PrintedWidth(f, text, size);
	// Width grows in proportion to size, so one division is enough: size 0.8 with width 0.19 in a
	// room of 0.095 becomes 0.4.
	return (width > room && width > 0.0f) ? size * room / width : size;
}

// One statistic: its name in the list and how its value is read from a record. The samplers
// capture nothing, which lets them be plain function pointers.
struct SStatDef {
	const char* name;
	float (*sample)(const TeamStatistics& r);
};

// The order matters: an entry's index is also its index in stats, its row on the screen and the
// number kept in firstStat and secondStat.
const SStatDef StatDefs[] = {
    {"", [](const TeamStatistics&) { return 0.0f; }},
    {"Metal used", [](const TeamStatistics& r) { return r.metalUsed; }},
    {"Energy used", [](const TeamStatistics& r) { return r.energyUsed; }},
    {"Metal produced", [](const TeamStatistics& r) { return r.metalProduced; }},
    {"Energy produced", [](const TeamStatistics& r) { return r.energyProduced; }},
    {"Metal excess", [](const TeamStatistics& r) { return r.metalExcess; }},
    {"Energy excess", [](const TeamStatistics& r) { return r.energyExcess; }},
    {"Metal received", [](const TeamStatistics& r) { return r.metalReceived; }},
    {"Energy received", [](const TeamStatistics& r) { return r.energyReceived; }},
    {"Metal sent", [](const TeamStatistics& r) { return r.metalSent; }},
    {"Energy sent", [](const TeamStatistics& r) { return r.energySent; }},
    {"Metal stored",
     [](const TeamStatistics& r) {
	     // Income less outflow, as no stored amount is read from the record: 1000 produced and 200
	     // received, with 700 used, 100 sent and 50 excess, leave 350.
	     return (r.metalProduced + r.metalReceived) - ((r.metalUsed + r.metalSent) + r.metalExcess);
     }},
    {"Energy stored",
     [](const TeamStatistics& r) {
	     return (r.energyProduced + r.energyReceived) - ((r.energyUsed + r.energySent) + r.energyExcess);
     }},
    {"Active Units",
     [](const TeamStatistics& r) {
	     // Units gained less units lost: 50 produced, 5 received and 2 captured, less 20 died, 3
	     // sent and 1 captured by others, give 33.
	     return float((r.unitsProduced + r.unitsReceived + r.unitsCaptured) -
	                  (r.unitsDied + r.unitsSent + r.unitsOutCaptured));
     }},
    {"Units killed", [](const TeamStatistics& r) { return float(r.unitsKilled); }},
    {"Units produced", [](const TeamStatistics& r) { return float(r.unitsProduced); }},
    {"Units died", [](const TeamStatistics& r) { return float(r.unitsDied); }},
    {"Units received", [](const TeamStatistics& r) { return float(r.unitsReceived); }},
    {"Units sent", [](const TeamStatistics& r) { return float(r.unitsSent); }},
    {"Units captured", [](const TeamStatistics& r) { return float(r.unitsCaptured); }},
    {"Units stolen", [](const TeamStatistics& r) { return float(r.unitsOutCaptured); }},
    {"Damage Dealt", [](const TeamStatistics& r) { return r.damageDealt; }},
    {"Damage Received", [](const TeamStatistics& r) { return r.damageReceived; }},
};

// Indexed by the column GetTooltip works out, so it must keep the order and number of the headers
// in DrawPlayerTable.
const char* const ColumnTips[] = {"Player Name",
                                  "Mouse clicks per minute",
                                  "Mouse movement in pixels per minute",
                                  "Keyboard presses per minute",
                                  "Unit commands per minute",
                                  "Average command size (units affected per command)"};
} // namespace

// Appends one sample to a team's series and keeps the maxima that AxisTop reads. Samples must
// arrive in time order, since each change is measured against the one before.
void CEndGameBox::Stat::AddStat(int team, float value)
{
	maxValue = std::max(maxValue, value);
	// Teams may be skipped: if team 2 comes first, the list grows to three and series 0 and 1 stay
	// empty.
	if (series.size() <= std::size_t(team))
		series.resize(std::size_t(team) + 1);
	std::vector<float>& s = series[std::size_t(team)];
	// The size of the change counts, so a fall from 90 to 30 raises maxDelta to 60 just as a rise
	// would.
	if (!s.empty())
		maxDelta = std::max(maxDelta, std::fabs(value - s.back()));
	s.push_back(value);
}

// The box must be created with new, because MouseRelease deletes it.
CEndGameBox::CEndGameBox(const std::vector<std::uint8_t>& winners, const SPanelHooks& hooks)
    : CInputReceiver(FRONT), hooks(hooks), winners(winners)
{
	endGameBox = this;
}

CEndGameBox::~CEndGameBox()
{
	if (graphPaperTexture != 0)
		glDeleteTextures(1, &graphPaperTexture);
	// Another box may have taken over the global pointer meanwhile; that one must stay reachable.
	if (endGameBox == this)
		endGameBox = nullptr;
}

std::string CEndGameBox::ResultLine(const std::vector<std::uint8_t>& winners, int myPlayingAllyTeam)
{
	if (winners.empty())
		return "Game result was undecided";
	// A negative ally-team means there is no side of one's own to judge, so the winners are listed
	// instead.
	if (myPlayingAllyTeam >= 0) {
		const bool won = std::find(winners.begin(), winners.end(), myPlayingAllyTeam) != winners.end();
		return std::string("Game Over! Your ally-team ") + (won ? "won!" : "lost!");
	}
	std::string list;
	for (std::size_t i = 0; i < winners.size(); ++i) {
		// The last winner is joined by "and", the others by commas: 0, 2 and 5 give "0, 2 and 5".
		if (i > 0)
			list += (i + 1 == winners.size()) ? " and " : ", ";
		list += std::to_string(winners[i]);
	}
	return "Game Over! Ally-team(s) " + list + " won!";
}

int CEndGameBox::PerMinute(std::int64_t count, float seconds)
{
	// Written as a negated comparison so that a NaN is turned away along with zero and negative
	// times. Otherwise 90 clicks in 120 seconds give 45.
	if (!(seconds > 0.0f))
		return 0;
	// A short game can push the rate past an int; it is clamped before the conversion.
	const double rate = double(count) * 60.0 / double(seconds);
	return int(std::clamp(rate, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

std::string CEndGameBox::ValueLabel(int i, float top, bool logScale)
{
	// Label i stands at i quarters of the axis. With a top of 4, label 2 is 2; on the log scale
	// the axis holds logarithms, so the label shows exp(2), about 7.39.
	float v = float(i) * (top * 0.25f);
	if (logScale)
		v = std::exp(v);
	return FloatToSmallString(v);
}

std::string CEndGameBox::TimeLabel(int i, std::size_t numSamples)
{
	// n samples span n - 1 intervals; raising the count to at least 1 first keeps the unsigned
	// subtraction from wrapping.
	const float intervals = float(std::max<std::size_t>(numSamples, 1) - 1);
	// With 41 samples, label 2 is 0.5 * 40 * 15 = 300 seconds, shown as "05:00". Minutes are not
	// carried into hours.
	const int t = int(float(i) * 0.25f * intervals * RecordSeconds);
	char buf[32];
	std::snprintf(buf, sizeof(buf), "%02i:%02i", t / 60, t % 60);
	return buf;
}

// Gives the value at the graph's upper edge, in the units that are plotted: a logarithm when the
// log scale is on. An index outside the list, such as -1 for no second statistic, counts as 0.
float CEndGameBox::AxisTop() const
{
	if (stats.empty())
		return 1.0f;
	const auto at = [this](int index) -> const Stat* {
		return (index >= 0 && std::size_t(index) < stats.size()) ? &stats[std::size_t(index)] : nullptr;
	};
	const Stat* first = at(firstStat);
	const Stat* second = at(secondStat);
	float top = 0.0f;
	// The delta page plots change per second, so the largest step between records is divided by
	// their spacing, as AddVertices does with each step.
	if (page == 2)
		top = std::max(first ? first->maxDelta : 0.0f, second ? second->maxDelta : 0.0f) / RecordSeconds;
	else
		top = std::max(first ? first->maxValue : 0.0f, second ? second->maxValue : 0.0f);
	if (!logScale)
		return top;
	// At or below 1 the logarithm gives no usable scale.
	return (top > 1.0f) ? std::log(top) : std::max(std::log(std::max(top, 1e-30f)), 1.0f);
}

// Rebuilds the copy from scratch. DrawGraphs calls it while stats is empty, so records added after
// that do not appear in the graphs.
void CEndGameBox::FillTeamStats()
{
	stats.clear();
	stats.reserve(std::size(StatDefs));
	for (const SStatDef& def : StatDefs)
		stats.emplace_back(def.name);
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		const CTeam* team = teamHandler.Team(t);
		// The gaia team is left out here and again when the lines are drawn; its series stays
		// empty or absent.
		if (team->gaia)
			continue;
		for (const TeamStatistics& record : team->statHistory)
			for (std::size_t s = 0; s < stats.size(); ++s)
				stats[s].AddStat(t, StatDefs[s].sample(record));
	}
}

// Turns one team's series into separate line segments, two vertices each, and appends them to the
// buffer; the caller submits them. scaleX is the width of one interval, scaleY the height of one
// plotted unit.
void CEndGameBox::AddVertices(TypedRenderBuffer<VA_TYPE_C>& buffer, const std::vector<float>& series,
                              std::size_t numPoints, float scaleX, float scaleY,
                              const std::array<std::uint8_t, 4>& color) const
{
	// Each series is drawn as far as it goes, whatever the common sample count.
	const std::size_t n = std::min(numPoints, series.size());
	// A line needs two samples; this also keeps n - 1 below from wrapping when n is 0.
	if (n < 2)
		return;
	const SColor c = PanelDrawing::RGBA(color[0], color[1], color[2], color[3]);
	const float x0 = box.x1 + GraphLeft;
	const float y0 = box.y1 + GraphBottom;
	// Built in a scratch list kept between calls and handed over at once: one append per
	// line rather than one per segment.
	static std::vector<VA_TYPE_C> line;
	line.resize(2 * (n - 1));
	// The line starts on the baseline and segment k ends at sample k + 1. On the delta page
	// samples 0, 150 and 450 give the heights 0, 10 and 20 per second.
	float prev = 0.0f;
	for (std::size_t k = 0; k + 1 < n; ++k) {
		float v = (page == 2) ? (series[k + 1] - series[k]) / RecordSeconds : series[k + 1];
		// Values of 1 or less lie on the baseline, as their logarithm would be zero or negative.
		if (logScale)
			v = (v > 1.0f) ? std::log(v) : 0.0f;
		line[2 * k] = {{x0 + float(k) * scaleX, y0 + prev * scaleY, 0.0f}, c};
		line[2 * k + 1] = {{x0 + float(k + 1) * scaleX, y0 + v * scaleY, 0.0f}, c};
		prev = v;
	}
	buffer.AddVertices(line.data(), line.size());
}

// Gives the index of the statistic under a view position, or -1 outside the list. Presses,
// releases and the hover mark share it, so the marked row is the one a click chooses.
int CEndGameBox::StatRowAt(float mx, float my) const
{
	const float n = float(stats.size());
	if (stats.empty())
		return -1;
	if (!(box.x1 + 0.01f < mx && mx < box.x1 + 0.12f && box.y1 + 0.571f - n * 0.02f < my && my < box.y1 + 0.57f))
		return -1;
	// Rows are 0.02 high and count downwards from 0.57: a pointer 0.535 above the box's bottom
	// gives 0.035 * 50 = 1.75, so row 1.
	const int row = int(std::floor((0.57f - (my - box.y1)) * 50.0f));
	return std::clamp(row, 0, int(stats.size()) - 1);
}

bool CEndGameBox::IsAbove(int x, int y)
{
	if (enabledMode == 0)
		return false;
	const float2 m = PanelDrawing::MouseToView(x, y);
	return InBox(m.x, m.y, box);
}

// Returns whether the press fell on the box. It only decides whether a drag begins; buttons and
// rows act on release.
bool CEndGameBox::MousePress(int x, int y, int /*button*/)
{
	if (enabledMode == 0)
		return false;
	const float2 m = PanelDrawing::MouseToView(x, y);
	if (!InBox(m.x, m.y, box))
		return false;
	dragging = true;
	for (const TRectangle<float>* b :
	     {&exitButton, &playerStatsButton, &teamStatsButton, &teamDeltaButton, &logScaleButton})
		if (InButton(m.x, m.y, *b))
			dragging = false;
	// The list of statistics exists on the graph pages alone, so on the player page the same area
	// still drags the box.
	if (page > 0 && StatRowAt(m.x, m.y) >= 0)
		dragging = false;
	return true;
}

void CEndGameBox::MouseMove(int /*x*/, int /*y*/, int dx, int dy, int /*button*/)
{
	if (enabledMode == 0 || !dragging || globalRendering == nullptr)
		return;
	const float mx = float(dx) * globalRendering->pixelX;
	// The mouse's dy grows downwards and the box's y upwards, hence the sign. Both corners move by
	// the same amount, which keeps the box's size.
	const float my = -float(dy) * globalRendering->pixelY;
	box = {box.x1 + mx, box.y1 + my, box.x2 + mx, box.y2 + my};
}

void CEndGameBox::MouseRelease(int x, int y, int button)
{
	if (enabledMode == 0)
		return;
	const float2 m = PanelDrawing::MouseToView(x, y);
	if (InButton(m.x, m.y, exitButton)) {
		// Copied because no member may be read once the box has deleted itself; from there on the
		// code uses globals and this local, and every path returns.
		const int mode = enabledMode;
		delete this;
		if (gu == nullptr)
			return;
		// Mode 1 ends the program; any other non-zero mode asks for a reload, with the reload
		// script cleared beforehand.
		if (mode == 1) {
			gu->globalQuit.store(true, std::memory_order_release);
			return;
		}
		if (gameSetup != nullptr)
			const_cast<CGameSetup*>(gameSetup)->reloadScript.clear();
		gu->globalReload.store(true, std::memory_order_release);
		return;
	}
	if (InButton(m.x, m.y, playerStatsButton))
		page = 0;
	if (InButton(m.x, m.y, teamStatsButton))
		page = 1;
	if (InButton(m.x, m.y, teamDeltaButton))
		page = 2;
	if (InButton(m.x, m.y, logScaleButton))
		logScale = !logScale;
	if (page == 0)
		return;
	if (const int row = StatRowAt(m.x, m.y); row >= 0) {
		// The left button starts a new choice and drops the second statistic; any other button
		// adds a second one to compare with the first.
		if (button == CMouseHandler::LeftButton) {
			firstStat = row;
			secondStat = -1;
		} else {
			secondStat = row;
		}
	}
}

std::string CEndGameBox::GetTooltip(int x, int y)
{
	if (enabledMode == 0)
		return "";
	const float2 m = PanelDrawing::MouseToView(x, y);
	if (page == 0 && box.x1 + 0.02f < m.x && m.x < box.x1 + 6 * 0.1f) {
		// Columns are 0.1 wide and start at 0.01: a pointer 0.25 from the left edge gives 2.4, so
		// column 2, mouse movement.
		const int column = std::clamp(int((m.x - box.x1 - 0.01f) * 10.0f), 0, 5);
		return ColumnTips[column];
	}
	return "No tooltip defined";
}

void CEndGameBox::Draw()
{
	if (enabledMode == 0)
		return;
	using PanelDrawing::RGBA;
	// Without a mouse handler the pointer is put at (-1, -1), off the view.
	const float2 m = (mouse != nullptr) ? PanelDrawing::MouseToView(mouse->lastX, mouse->lastY) : float2(-1.0f, -1.0f);
	const std::uint8_t alpha = PanelDrawing::GuiAlphaByte(guiAlpha);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	const auto quad = [](const TRectangle<float>& r, SColor c) { PanelDrawing::AddQuad(r.x1, r.y1, r.x2, r.y2, c); };
	quad(box, RGBA(51, 51, 51, alpha));
	const TRectangle<float>* pageButtons[3] = {&playerStatsButton, &teamStatsButton, &teamDeltaButton};
	quad(box + *pageButtons[std::clamp(page, 0, 2)], RGBA(51, 51, 178, alpha));
	for (const TRectangle<float>* b : {&exitButton, &playerStatsButton, &teamStatsButton, &teamDeltaButton})
		if (InButton(m.x, m.y, *b))
			quad(box + *b, RGBA(178, 51, 51, alpha));
	if (page > 0) {
		if (InButton(m.x, m.y, logScaleButton))
			quad(box + logScaleButton, RGBA(178, 51, 51, alpha));
		else if (logScale)
			quad(box + logScaleButton, RGBA(51, 51, 178, alpha));
	}
	// The backgrounds must be drawn before the text, or they would cover it.
	PanelDrawing::DrawQuads();

	if (font == nullptr)
		return;
	CglFont& f = *font;
	const float4 white(1.0f, 1.0f, 1.0f, 0.8f);
	f.SetTextColor(&white);
	const auto label = [&](const TRectangle<float>& b, float dx, float size, const char* text) {
		f.glPrint(box.x1 + b.x1 + dx, box.y1 + b.y1 + 0.005f, size, GraphFontOptions, text);
	};
	label(exitButton, 0.025f, 1.0f, "Exit");
	label(playerStatsButton, 0.015f, 0.7f, "Player stats");
	label(teamStatsButton, 0.015f, 0.7f, "Team stats");
	label(teamDeltaButton, 0.015f, 0.7f, "Team delta stats");
	if (page > 0)
		label(logScaleButton, 0.015f, 0.7f, "Log scale");
	// Above the page buttons and left of the graphs' legend.
	const std::string result = ResultLine(winners, (gu != nullptr) ? gu->myPlayingAllyTeam : -1);
	// The text starts at 0.01 and may be 0.47 wide, so it ends at 0.48 at the latest, 0.02 before
	// the legend.
	f.glPrint(box.x1 + 0.01f, box.y1 + 0.665f, FittedSize(f, result, 1.0f, LegendLeft - 0.03f), GraphFontOptions,
	          result);

	// While the frame number is still -1 the box shows its buttons and result but no table or
	// graph.
	if (gs != nullptr && gs->frameNum != -1) {
		if (page == 0)
			DrawPlayerTable();
		else
			DrawGraphs(m.x, m.y, alpha);
	}
	f.DrawBuffered(false);
}

// Prints one row per player from the hooks, downwards in steps of 0.02. It uses the font unchecked
// and so relies on Draw having tested it.
void CEndGameBox::DrawPlayerTable() const
{
	CglFont& f = *font;
	const char* const headers[] = {"Name", "MC/m", "MP/m", "KP/m", "Cmds/m", "ACS"};
	for (int c = 0; c < 6; ++c)
		f.glPrint(box.x1 + 0.01f + float(c) * 0.1f, box.y1 + 0.55f, 0.8f, GraphFontOptions, headers[c]);
	const float seconds = hooks.totalGameTime();
	float y = box.y1 + 0.5f;
	for (const SPanelPlayer& p : hooks.players()) {
		const PlayerStatistics& s = p.currentStats;
		// The first four values are rates per minute. The last is a whole-number division, so 250
		// units over 100 commands show 2; with no commands it is 0.
		const int values[5] = {PerMinute(s.mouseClicks, seconds), PerMinute(s.mousePixels, seconds),
		                       PerMinute(s.keyPresses, seconds), PerMinute(s.numCommands, seconds),
		                       (s.numCommands != 0) ? s.unitCommands / s.numCommands : 0};
		// a long name (a spectator's carries " (spec)") keeps out of the next column
		const std::string name = p.name.substr(0, 99);
		f.glPrint(box.x1 + 0.01f, y, FittedSize(f, name, 0.8f, 0.095f), GraphFontOptions, name);
		for (int c = 0; c < 5; ++c)
			f.glPrint(box.x1 + 0.01f + float(c + 1) * 0.1f, y, 0.8f, GraphFontOptions, std::to_string(values[c]));
		y -= 0.02f;
	}
}

// Draws in layers: paper, the mark under the pointer, the texts and, last, the legend and the
// teams' lines. Like the table it needs the font that Draw has tested.
void CEndGameBox::DrawGraphs(float mx, float my, std::uint8_t alpha)
{
	if (stats.empty())
		FillTeamStats();
	// Loaded on first use and kept until the destructor deletes it; a plain white texture stands
	// in when the image cannot be loaded.
	if (graphPaperTexture == 0) {
		CBitmap paper;
		if (!paper.Load("bitmaps/graphPaper.bmp", 1.0f, 4))
			paper.AllocDummy(PanelDrawing::RGBA(255, 255, 255, 255));
		GL::TextureCreationParams tcp;
		tcp.linearMipMapFilter = true;
		tcp.linearTextureFilter = true;
		tcp.wrapRepeat = true;
		graphPaperTexture = paper.CreateTexture(tcp);
	}
	const float x1 = box.x1, y1 = box.y1;
	auto& texBuffer = RenderBuffer::GetTypedBuffer<VA_TYPE_T>();
	// Texture coordinates run to 4, so the paper repeats four times each way, which needs
	// wrapRepeat. The five labels on each axis are spaced to match the edges of these tiles.
	const VA_TYPE_T bl{{x1 + GraphLeft, y1 + GraphBottom, 0.0f}, 0.0f, 0.0f},
	    br{{x1 + GraphRight, y1 + GraphBottom, 0.0f}, 4.0f, 0.0f},
	    tr{{x1 + GraphRight, y1 + GraphTop, 0.0f}, 4.0f, 4.0f}, tl{{x1 + GraphLeft, y1 + GraphTop, 0.0f}, 0.0f, 4.0f};
	texBuffer.AddVertices({bl, br, tr, tr, tl, bl});
	glBindTexture(GL_TEXTURE_2D, graphPaperTexture);
	Shader::IProgramObject* texShader = RenderBufferShader<VA_TYPE_T>::GetShader();
	texShader->Enable();
	texBuffer.Submit(GL_TRIANGLES);
	texShader->Disable();
	glBindTexture(GL_TEXTURE_2D, 0);

	auto& buffer = RenderBuffer::GetTypedBuffer<VA_TYPE_C>();
	if (const int r = StatRowAt(mx, my); r >= 0) {
		const SColor c = PanelDrawing::RGBA(178, 51, 51, alpha);
		const float hx1 = x1 + 0.01f, hx2 = x1 + 0.12f;
		const float hy1 = y1 + 0.55f - float(r) * 0.02f, hy2 = y1 + 0.57f - float(r) * 0.02f;
		buffer.AddVertices({{{hx1, hy1, 0.0f}, c},
		                    {{hx1, hy2, 0.0f}, c},
		                    {{hx2, hy2, 0.0f}, c},
		                    {{hx2, hy2, 0.0f}, c},
		                    {{hx2, hy1, 0.0f}, c},
		                    {{hx1, hy1, 0.0f}, c}});
		// The mark consists of triangles and the graph of lines, so it is drawn before the line
		// vertices go into the same buffer.
		PanelDrawing::DrawPlain(GL_TRIANGLES);
	}

	CglFont& f = *font;
	const float top = AxisTop();
	// Team 0's history sets the length of the time axis; AddVertices cuts longer series there and
	// ends shorter ones early.
	const std::size_t numSamples = (!stats[0].series.empty()) ? stats[0].series[0].size() : 0;
	// The value labels stand right-aligned against the graph; the statistics' names keep to
	// the room left of the widest of them.
	float labelsWidth = 0.0f;
	for (int i = 0; i < 5; ++i) {
		const std::string label = ValueLabel(i, top, logScale);
		labelsWidth = std::max(labelsWidth, PrintedWidth(f, label, 0.8f));
		f.glPrint(x1 + ValueLabelRight, y1 + GraphBottom - 0.01f + float(i) * GraphHeight * 0.25f, 0.8f,
		          GraphFontOptions | FONT_RIGHT, label);
		f.glPrint(x1 + GraphLeft - 0.015f + float(i) * GraphWidth * 0.25f, y1 + 0.057f, 0.8f, GraphFontOptions,
		          TimeLabel(i, numSamples));
	}
	// One size for every name: the one the longest needs, and at most what their rows'
	// height (0.02 of the view) holds on a short view.
	const float namesRoom = std::max(ValueLabelRight - labelsWidth - 0.01f - 0.01f, 0.02f);
	const float pixelY = (globalRendering != nullptr) ? globalRendering->pixelY : 0.0f;
	// The size at which a line of text is 0.018 high: a font size of 24 on a view 720 pixels high
	// gives 0.54, while 1080 pixels give 0.81, which the cap of 0.8 lowers.
	const float rowSize = (pixelY > 0.0f && f.GetSize() > 0) ? 0.018f / (pixelY * static_cast<float>(f.GetSize())) : 0.8f;
	float namesSize = std::min(0.8f, rowSize);
	for (const Stat& stat : stats)
		namesSize = std::min(namesSize, FittedSize(f, stat.name, 0.8f, namesRoom));
	for (std::size_t k = 0; k < stats.size(); ++k)
		f.glPrint(x1 + 0.01f, y1 + 0.55f - float(k) * 0.02f, namesSize, GraphFontOptions, stats[k].name);
	f.glPrint(x1 + 0.55f, y1 + 0.65f, 0.8f, GraphFontOptions, stats[std::size_t(firstStat)].name);
	f.glPrint(x1 + 0.55f, y1 + 0.63f, 0.8f, GraphFontOptions,
	          (secondStat >= 0) ? stats[std::size_t(secondStat)].name : "");

	const SColor legend = PanelDrawing::RGBA(255, 255, 255, 204);
	buffer.AddVertices({{{x1 + LegendLeft, y1 + 0.66f, 0.0f}, legend},
	                    {{x1 + 0.55f, y1 + 0.66f, 0.0f}, legend},
	                    {{x1 + LegendLeft, y1 + 0.64f, 0.0f}, legend},
	                    {{x1 + 0.55f, y1 + 0.64f, 0.0f}, legend}});
	// The count becomes a float before 1 is taken off, so 0 samples give -1 rather than a huge
	// number, and the lower limit of 1 prevents a division by zero. With 41 samples an interval is
	// 0.47 / 40 = 0.01175 wide.
	const float scaleX = GraphWidth / std::max(float(numSamples) - 1.0f, 1.0f);
	const float scaleY = GraphHeight / top;
	// Static because seriesOf returns a reference to it for teams beyond the end of the list; a
	// local would be gone by then.
	static const std::vector<float> noSeries;
	const auto seriesOf = [](const Stat& s, int t) -> const std::vector<float>& {
		return (std::size_t(t) < s.series.size()) ? s.series[std::size_t(t)] : noSeries;
	};
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		const CTeam* team = teamHandler.Team(t);
		if (team->gaia)
			continue;
		const std::array<std::uint8_t, 4> color = {team->color[0], team->color[1], team->color[2], team->color[3]};
		AddVertices(buffer, seriesOf(stats[std::size_t(firstStat)], t), numSamples, scaleX, scaleY, color);
		if (secondStat >= 0)
			AddVertices(buffer, seriesOf(stats[std::size_t(secondStat)], t), numSamples, scaleX, scaleY, color);
	}
	// Submits the legend strokes and all teams' segments together, which works because each of
	// them is a pair of vertices.
	PanelDrawing::DrawPlain(GL_LINES);
}
