/*
 * Turns log lines from any thread into a fading, word-wrapped panel and a raw history for scripts.
 * RecordLogMessage only queues text under the mutex; the next Update on the main thread expires
 * old lines, wraps the queued ones with the small font and trims to what fits, and Draw then
 * prints a copy of the result. Raw lines take a separate path, through one counter shared by
 * PushNewLinesToEventHandler and GetRawLines. Init must run before lines arrive, and Kill must
 * take the object off the sink and the event bus before it is destroyed.
 */
#include "Interface/UI/InfoConsole.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/Level.h"
#include "System/Log/LogSinkHandler.h"
#include "System/TarnelAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

CONFIG(int, InfoMessageTime)
    .contentWritable(true)
    .defaultValue(10)
    .description("Time until old messages disappear from the ingame console.");
CONFIG(std::string, InfoConsoleGeometry)
    .contentWritable(true)
    .defaultValue("0.26 0.96 0.41 0.205")
    .description("Left edge, top edge (from the bottom), width and height of the in-game console, as fractions of "
                 "the view; a zero width or height hides it.");

namespace {
// Repeats the default string of InfoConsoleGeometry, so the two have to change together.
constexpr float DefaultGeometry[4] = {0.26f, 0.96f, 0.41f, 0.205f};
/// Most pixels of wrapped text one line may take.
constexpr float MaxWrapHeight = 1000.0f;
/// Outline, and view-fraction positions with sizes in pixels.
constexpr int PrintOptions = FONT_OUTLINE | FONT_NORM;

// Raw bytes rather than an object, so the constructor runs in InitStatic and not during static
// initialisation, before the fonts and the settings are there.
alignas(CInfoConsole) std::byte consoleStorage[sizeof(CInfoConsole)];

/// Sections whose lines below a warning are for the log, not for a player's eyes: the
/// simulation's checksum lines, the network's message dumps and the load's steps. They
/// are still kept raw and handed to the event bus, where scripts may read them.
constexpr const char* LogOnlySections[] = {"Sync", "Net", "Load"};

/// Depth of RecordLogMessage calls on this thread: Kill must not wait for a call it is inside.
thread_local int recordDepth = 0;

} // namespace

void CInfoConsole::InitStatic()
{
	TARNEL_ASSERT(infoConsole == nullptr);
	infoConsole = new (consoleStorage) CInfoConsole();
}

void CInfoConsole::KillStatic()
{
	// The global pointer is cleared before the destructor runs, so code reached during teardown
	// finds no console instead of a half-destroyed one. A second call finds null and skips the
	// destructor.
	if (CInfoConsole* console = infoConsole; console != nullptr) {
		infoConsole = nullptr;
		console->~CInfoConsole();
	}
	std::memset(consoleStorage, 0, sizeof(consoleStorage));
}

CInfoConsole::CInfoConsole() : CInputReceiver(FRONT), CEventClient("InfoConsole", 999, false)
{
	lastMsgPositions.fill(float3());
	Init();
}

CInfoConsole::~CInfoConsole()
{
	Kill();
}

void CInfoConsole::Init()
{
	{
		const std::scoped_lock lock(infoConsoleMutex);
		maxLines = 1;
		newLines = 0;
		rawId = 0;
		rawLines.clear();
		infoLines.clear();
		newInfoLines.clear();
	}
	lastMsgIter = 0;
	lastMsgCount = 0;
	infoMessageTime = (configHandler != nullptr) ? configHandler->Get<int>("InfoMessageTime") : 0;
	fontSize = (smallFont != nullptr) ? static_cast<float>(smallFont->GetSize()) : 0.0f;
	hasSmallFont.store(smallFont != nullptr);
	ReadGeometry();
	lastMsgPositions.fill(float3());

	inited = true;
	// Joined last: once the sink is added, another thread may call RecordLogMessage at once, so
	// the counters, queues and message time must already be set.
	LogSinkHandler::GetInstance().AddSink(this);
	eventHandler.AddClient(this);
}

void CInfoConsole::ReadGeometry()
{
	xpos = ypos = width = height = 0.0f;
	const std::string geometry = (configHandler != nullptr) ? configHandler->GetString("InfoConsoleGeometry") : "";
	float g[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	// All four numbers must parse; with three or fewer the partial values are thrown away and the
	// defaults below apply. A zero width or height is accepted but switches drawing off.
	if (std::sscanf(geometry.c_str(), "%f %f %f %f", &g[0], &g[1], &g[2], &g[3]) == 4) {
		xpos = g[0];
		ypos = g[1];
		width = g[2];
		height = g[3];
		enabled = (width != 0.0f && height != 0.0f);
		return;
	}
	xpos = DefaultGeometry[0];
	ypos = DefaultGeometry[1];
	width = DefaultGeometry[2];
	height = DefaultGeometry[3];
	enabled = true;
}

void CInfoConsole::Kill()
{
	// The sink handler waits for every call into the sink to end, this thread's too.
	TARNEL_ASSERT_MSG(recordDepth == 0, "the info console cannot be killed from inside a log call");
	// Makes a repeated call harmless: the destructor calls Kill again after an explicit one.
	if (!inited)
		return;
	LogSinkHandler::GetInstance().RemoveSink(this);
	eventHandler.RemoveClient(this);
	inited = false;
}

void CInfoConsole::RecordLogMessage(int level, const std::string& section, const std::string& text)
{
	++recordDepth;
	{
		const std::scoped_lock lock(infoConsoleMutex);
		// Saturates at MaxRawLines, so after a burst the count never exceeds the entries still
		// held in rawLines.
		if (newLines < MaxRawLines)
			++newLines;
		if (rawLines.size() > MaxRawLines)
			rawLines.pop_front();
		lastSection = section;
		lastText = text;
		rawLines.push_back({lastText, lastSection, level, rawId++});

		// Warnings and errors pass even while a game is starting. A held line is not queued for
		// later; it stays only in the raw history.
		const bool held = gameStarting.load() && level < LOG_LEVEL_WARNING;
		if (hasSmallFont.load() && !held && ShowsOnScreen(level, section)) {
			// A negative setting would time lines out before they were recorded; 64 bits
			// keep large settings from wrapping.
			const std::int64_t ns = std::int64_t(std::max<std::int32_t>(infoMessageTime, 0)) * 1000000000LL;
			newInfoLines.push_back({text, tarnel_time::GetTime() + tarnel_time::FromNanoSecs(ns)});
		}
	}
	--recordDepth;
}

bool CInfoConsole::ShowsOnScreen(int level, const std::string& section)
{
	if (level >= LOG_LEVEL_WARNING)
		return true;
	// Whole names are compared, case included: an info line from "Net" is hidden, one from
	// "Network" would be shown.
	return std::none_of(std::begin(LogOnlySections), std::end(LogOnlySections),
	                    [&](const char* name) { return section == name; });
}

void CInfoConsole::Update()
{
	const std::scoped_lock lock(infoConsoleMutex);
	const tarnel_time now = tarnel_time::GetTime();
	// Every line gets the same duration and is appended in recording order, so the earliest
	// timeout is at the front and the loop may stop at the first live line.
	while (!infoLines.empty() && infoLines.front().timeout <= now)
		infoLines.pop_front();

	hasSmallFont.store(smallFont != nullptr);
	if (smallFont == nullptr)
		return;
	CglFont& f = *smallFont;
	// A console made before the fonts takes the size once the small font appears.
	if (fontSize <= 0.0f)
		fontSize = static_cast<float>(f.GetSize());

	const int viewX = (globalRendering != nullptr) ? globalRendering->viewSizeX : 0;
	const int viewY = (globalRendering != nullptr) ? globalRendering->viewSizeY : 0;
	for (const InfoLine& line : newInfoLines) {
		// A line can expire while still queued. With a message time of 0 the timeout equals the
		// recording time, so the line is dropped here and never reaches the screen.
		if (!(now < line.timeout))
			continue;
		// With a view 1920 pixels wide and width 0.41 this wraps at 787.2 - 14 = 773.2 pixels.
		// Each piece inherits the timeout of its line, so all pieces leave together.
		const std::string wrapped = f.Wrap(line.text, fontSize, viewX * width - 2.0f * BorderPixels, MaxWrapHeight);
		for (std::string& piece : CglFont::SplitIntoLines(wrapped))
			infoLines.push_back({std::move(piece), line.timeout});
	}
	newInfoLines.clear();

	if (infoLines.empty())
		return;
	const float lineHeight = f.GetLineHeight();
	if (lineHeight > 0.0f) {
		// For example, height 0.205 of 1080 pixels leaves 221.4 - 14 = 207.4 pixels; with rows of
		// 16.8 pixels that is 12.3, so 12 lines fit.
		const float fit = std::floor((viewY * height - 2.0f * BorderPixels) / (lineHeight * fontSize));
		// A negative or unrepresentable quotient shows nothing rather than wrapping around.
		maxLines = (fit > 0.0f && std::isfinite(fit)) ? static_cast<std::uint64_t>(fit) : 0;
	} else {
		maxLines = 1;
	}
	while (infoLines.size() > maxLines)
		infoLines.pop_front();
}

void CInfoConsole::Draw()
{
	if (!enabled || smallFont == nullptr || globalRendering == nullptr)
		return;
	{
		const std::scoped_lock lock(infoConsoleMutex);
		if (infoLines.empty())
			return;
		const std::size_t n = std::min<std::size_t>(maxLines, infoLines.size());
		// Copied so that the lock is released before any drawing, and logging threads do not wait
		// for the font.
		drawInfoLines.assign(infoLines.begin(), infoLines.begin() + static_cast<std::ptrdiff_t>(n));
	}
	CglFont& f = *smallFont;
	const float pixelX = globalRendering->pixelX;
	const float pixelY = globalRendering->pixelY;
	const float lineStep = fontSize * f.GetLineHeight() * pixelY;
	f.Begin(false);
	f.SetColors(nullptr, nullptr);
	for (std::size_t i = 0; i < drawInfoLines.size(); ++i) {
		const float x = xpos + BorderPixels * pixelX;
		// ypos is the top edge and y grows upwards, so rows are subtracted; i + 1 places the first
		// row one full step below the top margin.
		const float y = ypos - BorderPixels * pixelY - float(i + 1) * lineStep;
		f.glPrint(x, y, fontSize, PrintOptions, drawInfoLines[i].text);
	}
	f.End();
}

void CInfoConsole::PushNewLinesToEventHandler()
{
	{
		const std::scoped_lock lock(infoConsoleMutex);
		if (newLines == 0)
			return;
		newRawLines.clear();
		// The unseen lines are the tail of the history: with 200 held and 5 new, the last 5 are
		// copied. Resetting the counter under the same lock leaves lines logged by the call-ins
		// for the next push.
		const std::size_t n = std::min<std::size_t>(newLines, rawLines.size());
		newRawLines.assign(rawLines.end() - static_cast<std::ptrdiff_t>(n), rawLines.end());
		newLines = 0;
	}
	// Outside the lock: call-ins may log.
	for (const RawLine& line : newRawLines)
		eventHandler.AddConsoleLine(line.text, line.section, line.level);
}

std::size_t CInfoConsole::GetRawLines(std::vector<RawLine>& outLines)
{
	const std::scoped_lock lock(infoConsoleMutex);
	outLines.assign(rawLines.begin(), rawLines.end());
	// Uses up the same counter as PushNewLinesToEventHandler, so lines fetched here first are not
	// pushed afterwards.
	return static_cast<std::size_t>(std::exchange(newLines, 0));
}

void CInfoConsole::LastMessagePosition(const float3& pos)
{
	// A ring: the eleventh position has count 10 and overwrites slot 0. Moving lastMsgIter here
	// also makes the next GetMsgPos start again from the newest.
	lastMsgIter = lastMsgCount % MaxMsgPositions;
	lastMsgPositions[lastMsgIter] = pos;
	++lastMsgCount;
}

float3 CInfoConsole::GetMsgPos(const float3& defaultPos)
{
	if (lastMsgCount == 0)
		return defaultPos;
	const std::uint64_t n = std::min<std::uint64_t>(lastMsgCount, MaxMsgPositions);
	const float3 pos = lastMsgPositions[lastMsgIter];
	// Steps back one slot among those filled; adding n first keeps the unsigned value from going
	// below zero. With three positions the slots come as 2, 1, 0, 2.
	lastMsgIter = (lastMsgIter + n - 1) % n;
	return pos;
}

std::vector<std::string> CInfoConsole::GetScreenLines()
{
	const std::scoped_lock lock(infoConsoleMutex);
	std::vector<std::string> lines;
	for (const InfoLine& l : infoLines)
		lines.push_back(l.text);
	return lines;
}

std::size_t CInfoConsole::GetMaxLines()
{
	const std::scoped_lock lock(infoConsoleMutex);
	return static_cast<std::size_t>(maxLines);
}
