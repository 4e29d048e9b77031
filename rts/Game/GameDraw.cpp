// The running game's unsynced update and drawing, once per pass of the main
// loop after its update: frame timing and rates, the interpolation offset
// between simulation frames, the view's update steps around the event bus's,
// the view's frame in its fixed order, the clock, frame-rate and speed texts,
// and the input routing. The view draws; the headless program's view draws
// nothing, and then the game reports no frame drawn.
#include "Game/Game.h"

#include "Game/ConsoleHistory.h"
#include "Game/GameControllerTextInput.h"
#include "Game/GameInputHost.h"
#include "Game/GameView.h"
#include "Game/IVideoCapturing.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/ILog.h"
#include "System/TimeProfiler.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {
CTimerSlot Timer(const char* name)
{
	return CTimerSlot(name);
}

std::string Printf(const char* format, auto... values)
{
	// snprintf cuts longer results to 63 characters and still terminates them.
	char text[64];
	std::snprintf(text, sizeof(text), format, values...);
	return text;
}
} // namespace

// Offsets are fractions of a simulation frame. A positive smoothing sets a least step per drawn
// frame, -1 steps by the average rate alone, and other values return the measured offset
// unchanged.
float CGame::SmoothTimeOffset(float timeOffset, float lastTimeOffset, float simFPS, float avgFrameTimeMs,
                              bool newSimFrame, int smoothing)
{
	// Simulation frames per drawn frame.
	float f = simFPS * avgFrameTimeMs * 0.001f;
	if (smoothing > 0) {
		f = std::min(f, 1.0f);
		// Higher smoothing tolerates more lag: 4 gives c = 0.9. With 30 simulation frames a second
		// and 20 ms per drawn frame, f is 0.6.
		const float c = 1.0f - static_cast<float>(smoothing) * 0.025f;
		if (newSimFrame) {
			// The last offset plus one step, less the frame just completed, is where drawing
			// should be now. With f 0.6, c 0.9, a last offset of 0.8 and a measured 0.1, 0.4
			// exceeds 0.09 and the result is 0.36.
			if (f + lastTimeOffset - 1.0f > timeOffset * c)
				return std::min((f + lastTimeOffset - 1.0f) * c, 1.3f);
		} else if (timeOffset - lastTimeOffset < c * f) {
			// Moves on by at least c * f: from 0.2 with a measured 0.5, the step of 0.3 is below
			// 0.54, so the result is 0.74.
			return std::min(c * f + lastTimeOffset, 1.3f);
		}
		return timeOffset;
	}
	if (smoothing == -1) {
		// The measured offset is not used in this mode. With f 0.6, g is 0.54: on a new frame a
		// last offset of 0.8 gives 0.6 and one of 0.3 gives 0.
		const float g = f * 0.9f;
		if (newSimFrame)
			return (1.0f - g < lastTimeOffset) ? f : 0.0f;
		return (g < lastTimeOffset) ? std::min(g + lastTimeOffset, 1.0f) : std::min(g, 1.0f);
	}
	return timeOffset;
}

void CGame::UpdateFrameTiming(tarnel_time currentTime)
{
	// Must be taken before lastFrameStart is overwritten on the next line.
	drawState.lastFrameTimeMs = (currentTime - drawState.lastFrameStart).ToMilliSecsf();
	drawState.lastFrameStart = currentTime;
	updateDeltaSeconds = drawState.lastFrameTimeMs * 0.001f;
	// A moving average that takes in 5% of each difference: a 40 ms frame lifts an average of 20
	// ms to 21.
	gu->avgFrameTime += (drawState.lastFrameTimeMs - gu->avgFrameTime) * 0.05f;
	gu->gameTime += updateDeltaSeconds;
	// gameTime above runs on through a pause; modGameTime stands still then and otherwise scales
	// with the game speed.
	if (!gs->paused)
		gu->modGameTime += updateDeltaSeconds * gs->speedFactor;
	if (playing && !IsGameOver())
		totalGameTime += updateDeltaSeconds;

	// The first pass only opens the window, so the rate is not measured from an unset start time.
	if (!simRateWindowStarted) {
		simRateWindowStarted = true;
		simRateWindowFrame = gs->frameNum;
		simRateWindowStart = currentTime;
	}
	if (const tarnel_time elapsed = currentTime - simRateWindowStart; elapsed.ToMilliSecsi() >= 1000) {
		gu->simFPS.store(static_cast<float>(gs->frameNum - simRateWindowFrame) / elapsed.ToSecsf());
		simRateWindowFrame = gs->frameNum;
		simRateWindowStart = currentTime;
	}

	++numDrawFrames;
	// 0 means "never drawn" to the drawers that remember a frame.
	if (++drawState.drawFrame == 0)
		drawState.drawFrame = 1;
}

void CGame::UpdateTimeOffset(tarnel_time currentTime, bool newSimFrame)
{
	const IVideoCapturing* capturer = IVideoCapturing::GetInstance();
	const bool capturing = (capturer != nullptr) && capturer->capturingMode;
	const int64_t sinceFrameMs = (tarnel_time::GetTime() - lastFrameTime).ToMilliSecsi();
	// The gap allowed since the last simulation frame shrinks with speed: 500 ms at normal speed,
	// 250 ms at double. In these cases the offset is not computed from the clock, and both frame
	// times are reset to now.
	if (gs->paused || static_cast<float>(sinceFrameMs) > 500.0f / SafeSpeedFactor() || gs->frameNum == -1 ||
	    capturing) {
		drawState.timeOffset = (capturer != nullptr) ? capturer->timeOffset : 0.0f;
		lastSimFrameTime = lastFrameTime = currentTime;
		return;
	}
	// Simulation frames per millisecond: at 30 a second this is 0.03, so 10 ms after a frame the
	// raw offset is 0.3.
	drawState.weightedSpeedFactor = gu->simFPS.load() * 0.001f;
	// Saved before timeOffset is replaced, since the smoothing builds on the previous value.
	drawState.lastTimeOffset = drawState.timeOffset;
	const float raw = (currentTime - lastFrameTime).ToMilliSecsf() * drawState.weightedSpeedFactor;
	const int smoothing = (configHandler != nullptr) ? configHandler->Get<int>("SmoothTimeOffset") : 0;
	drawState.timeOffset =
	    SmoothTimeOffset(raw, drawState.lastTimeOffset, gu->simFPS.load(), gu->avgFrameTime, newSimFrame, smoothing);
}

bool CGame::UpdateUnsynced(tarnel_time currentTime)
{
	static const CTimerSlot updateTimer = Timer("Update");
	static const CTimerSlot eventTimer = Timer("Update::EventHandler");
	const ScopedTimer timer(updateTimer);

	// Comes first because UpdateTimeOffset uses the average frame time and simulation rate
	// refreshed here.
	UpdateFrameTiming(currentTime);
	const bool newSimFrame = (gs->frameNum != lastSimFrame);
	UpdateTimeOffset(currentTime, newSimFrame);

	if (const tarnel_time elapsed = currentTime - frameStartTime; elapsed.ToMilliSecsi() >= 1000) {
		drawState.FPS = static_cast<float>(numDrawFrames) * 1000.0f / elapsed.ToMilliSecsf();
		numDrawFrames = 0;
		frameStartTime = currentTime;
	}
	// Keeps the interface updating about 30 times a second when no simulation frame arrives, as in
	// a pause.
	const bool forced = (currentTime - lastUnsyncedUpdateTime).ToSecsf() >= 1.0f / 30.0f;
	// Only after newSimFrame has been worked out from the old value.
	lastSimFrame = gs->frameNum;
	if (newSimFrame || forced)
		lastUnsyncedUpdateTime = currentTime;
	GameView().UpdateInterface(newSimFrame || forced);
	// A reload or disable that LuaUI asked for while it ran is carried out here, outside it.
	GameView().RunQueuedAction();
	gameDrawMode = 1;
	SendInputLine();
	{
		const ScopedTimer events(eventTimer);
		eventHandler.Update();
	}
	GameView().UpdateDrawing(newSimFrame);
	eventHandler.DbgTimingInfo(DbgTimingInfoType::UnsyncedUpdate, currentTime, tarnel_time::GetTime());
	return skipping;
}

void CGame::SendInputLine()
{
	GameControllerTextInput& line = gameTextInput;
	const auto close = [&] {
		line.isPromptMode = false;
		line.inputText.clear();
		line.cursorPos = 0;
	};
	// Without the close below, the same line would be sent again on the next pass. The history
	// receives the text after "//" has become "/".
	if (line.SendPromptInput()) {
		gameConsoleHistory.AddLine(line.inputText);
		SendNetChat(line.inputText, -1);
		close();
	}
	// The wait is asked about first, because SendLabelInput would accept any line that is not
	// being written.
	if (line.hooks.isWaitingForLabel && line.hooks.isWaitingForLabel() && line.SendLabelInput())
		close();
}

bool CGame::Draw()
{
	IGameView& view = GameView();
	// UpdateUnsynced stands on the left so that it runs even when the view draws nothing; it
	// answers true while the game is skipping.
	if (UpdateUnsynced(tarnel_time::GetTime()) || !view.Draws()) {
		gameDrawMode = 0;
		return false;
	}
	static const CTimerSlot drawTimer = Timer("Draw");
	view.BeginFrame();
	const tarnel_time drawStart = tarnel_time::GetTime();
	{
		const ScopedTimer timer(drawTimer, false, true);
		view.DrawGenesis();
		// A minimised game does not spin, yet draws a frame every 30 seconds.
		if (!drawState.active) {
			tarnel_time::FromMilliSecs(10).sleep(true);
			if ((tarnel_time::GetTime() - lastDrawFrameTime).ToNanoSecsi() <= 29999999999LL)
				return false;
		}
		view.DrawWorld();
		view.DrawScreen(*this);
	}
	FinishDraw(drawStart);
	return true;
}

void CGame::FinishDraw(tarnel_time drawStart)
{
	if (IVideoCapturing* capturer = IVideoCapturing::GetInstance(); capturer != nullptr && capturer->capturingMode) {
		// While capturing, a frame counts as 33.3 ms whatever it really took, which is 30 frames a
		// second.
		drawState.lastFrameTimeMs = 1000.0f / 30.0f;
		capturer->lastFrameTime = 1000.0f / 30.0f;
		capturer->RenderFrame();
	}
	gameDrawMode = 0;
	GameView().EndFrame();
	// Taken after EndFrame, so the average draw time includes it.
	const tarnel_time now = tarnel_time::GetTime();
	gu->avgDrawFrameTime += ((now - drawStart).ToMilliSecsf() - gu->avgDrawFrameTime) * 0.05f;
	eventHandler.DbgTimingInfo(DbgTimingInfoType::Draw, drawStart, now);
	lastDrawFrameTime = now;
}

void CGame::DrawInputText() const
{
	gameTextInput.Draw();
}

std::vector<CGame::SWidgetText> CGame::InterfaceWidgetTexts() const
{
	std::vector<SWidgetText> texts;
	if (hideInterface)
		return texts;
	if (showClock) {
		// frameNum can be -1 before the first frame; the clock then shows 00:00. At 30 frames a
		// second, 1800 frames are a minute and 108000 an hour: 5400 reads 03:00, 107999 reads
		// 59:59 and 108000 reads 01:00:00.
		const int f = std::max(gs->frameNum, 0);
		const std::string clock = (f >= 108000) ? Printf("%02i:%02i:%02i", f / 108000, (f / 1800) % 60, (f / 30) % 60)
		                                        : Printf("%02i:%02i", f / 1800, (f / 30) % 60);
		texts.push_back({clock, {0.9f, 0.9f, 0.9f, 1.0f}, 0.94f});
	}
	if (showFPS)
		texts.push_back({Printf("%.0f", static_cast<double>(drawState.FPS)), {1.0f, 1.0f, 0.25f, 1.0f}, 0.92f});
	if (showSpeed) {
		// Turns the text from yellow to red when the game falls over 1% behind the wanted speed:
		// at a wanted 2.0, 1.9 is red and 1.99 is not.
		const float g = (gs->speedFactor < 0.99f * gs->wantedSpeedFactor) ? 0.25f : 1.0f;
		texts.push_back({Printf("%2.2f", static_cast<double>(gs->speedFactor)), {1.0f, g, 0.25f, 1.0f}, 0.90f});
	}
	return texts;
}

void CGame::ResizeEvent()
{
	static const CTimerSlot viewTimer = Timer("Game::ViewResize");
	static const CTimerSlot eventTimer = Timer("EventHandler::ViewResize");
	LOG_L(L_NOTICE, "[Game::%s][1]", "ResizeEvent");
	{
		const ScopedTimer timer(viewTimer);
		GameView().ResizeView();
	}
	LOG_L(L_NOTICE, "[Game::%s][2]", "ResizeEvent");
	{
		const ScopedTimer timer(eventTimer);
		// The line's rectangle is computed from the view's size, so this follows ResizeView.
		gameTextInput.ViewResize();
		eventHandler.ViewResize();
	}
}

int CGame::KeyPressed(int keyCode, int scanCode, bool isRepeat)
{
	GameView().GameKeyPressed(keyCode, scanCode, isRepeat);
	return 0;
}

int CGame::KeyReleased(int keyCode, int scanCode)
{
	GameView().GameKeyReleased(keyCode, scanCode);
	return 0;
}

const std::vector<Action>& CGame::GetLastActionList() const
{
	return GameView().GameKeyActions();
}

bool CGame::KeyMapChanged()
{
	eventHandler.KeyMapChanged();
	return false;
}

bool CGame::TextInput(const std::string& utf8Text)
{
	// The first taker wins: text used by the view never reaches the event clients, and text used
	// by either never reaches the input line.
	if (GameView().TextInput(utf8Text) || eventHandler.TextInput(utf8Text))
		return false;
	return gameTextInput.SetInputText(utf8Text);
}

bool CGame::TextEditing(const std::string& utf8Text, unsigned int start, unsigned int length)
{
	// The event clients are asked even when no line is open.
	if (!eventHandler.TextEditing(utf8Text, start, length) && gameTextInput.isWriting) {
		gameTextInput.compositionText = utf8Text;
		// Counted in bytes, because GetCaret adds it to the byte offset cursorPos; the caret thus
		// moves on by the whole composition, whatever start and length say.
		gameTextInput.compositionLength = static_cast<int>(utf8Text.size());
	}
	return false;
}
