#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/Action.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Server/AutohostInterface.h"
#include "Net/Server/GameServer.h"
#include "Net/Server/ServerTexts.h"
#include "Net/Transport/Connection.h"
#include "Net/Transport/UDPListener.h"
#include "Net/Transport/WakeSignal.h"
#include "Net/Transport/WireConversion.h"
#include "Records/GlobalConstants.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/ILog.h"
#include "System/Platform/ErrorHandler.h"
#include "System/Threading/ThreadAffinity.h"
#include "System/Threading/Threading.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float FramesPerSecond = GAME_SPEED;
constexpr int32_t KeyFrameInterval = 16;
constexpr int32_t FrameProgressInterval = 150;
/// A stalled thread catches up at most this much wall time in one step.
constexpr int64_t MaxStepNs = 200'000'000;
/// Whatever the speed, one step never floods the clients with more frames.
constexpr uint32_t MaxFramesPerStep = 600;
constexpr tarnel_time PlayerInfoInterval = tarnel_time::FromSecs(2);
/// A replay's playback clock waits for a hosting client this far behind.
constexpr int32_t PlaybackMaxFramesBehind = 29;
/// However lossy the links, the host's program ends this long after the goodbye at the latest.
constexpr tarnel_time FinalDeliveryBound = tarnel_time::FromSecs(20);
/// A client being resent to answers within a fraction of a second while it runs.
constexpr int GoneSilenceSecs = 3;
/// The longest a round waits with nothing due: the autohost's lines and the
/// no-clients check are looked at this often.
constexpr int64_t MaxIdleWaitNs = 100'000'000;
} // namespace

void CGameServer::UpdateLoop()
{
	// The thread helper reports the standard kinds; anything else still must not escape the thread.
	try {
		CatchFatalErrors([this] {
			Threading::SetAffinity(~0u, true);
			while (!quitRequested)
				RunRound(NextWaitMs());
			Goodbye(true);
		});
	} catch (...) {
		ErrorMessageBox("an exception of an unknown type", "Tarnel: caught unknown exception", 9);
	}
}

void CGameServer::RunRound(int listenerWaitMs)
{
	const int socketFd = (listener != nullptr) ? listener->PollHandle() : -1;
	if (listener != nullptr && socketFd < 0)
		recentDatagrams = listener->WaitForDatagrams(listenerWaitMs);
	else
		recentDatagrams = wakeSignal->Wait(socketFd, std::max(listenerWaitMs, 0));

	std::scoped_lock lock(mutex);
	if (listener != nullptr)
		listener->Update(0);
	ServerReadNet();
	Update();
}

int CGameServer::NextWaitMs()
{
	std::scoped_lock lock(mutex);
	const tarnel_time now = clock->Now();
	const bool linksBusy = std::any_of(participants.begin(), participants.end(), [](const GameParticipant& p) {
		return p.link != nullptr && (p.link->HasUnacknowledgedData() || p.link->GetPacketQueueSize() > 0);
	});
	// Links batch, acknowledge and resend only when they are updated: while any
	// of that may be pending, the rounds come as often as the setting says.
	int64_t waitNs = (recentDatagrams || linksBusy || demoReader != nullptr)
	                     ? int64_t(sleepTimeMs) * 1'000'000
	                     : MaxIdleWaitNs;
	const auto until = [&](tarnel_time due) { waitNs = std::min(waitNs, (due - now).ToNanoSecsi()); };
	until(lastPlayerInfoTime + PlayerInfoInterval);
	if (!gameStarted && countdownStartedAt)
		until(*countdownStartedAt + tarnel_time::FromSecs(int64_t(gameSetup->gameStartDelay)));
	if (gameStarted && serverFrame != -1 && !paused) {
		// The frame budget crosses zero after this much wall time (Update's clock
		// step). A tenth of a millisecond more, so that rounding never lands a
		// round exactly on zero, which makes no frame; a budget at zero needs a
		// moment to pass, not a round without a wait.
		const float msToFrame = -frameTimeLeft / (FramesPerSecond * 0.001f * std::max(internalSpeed, 0.001f));
		waitNs = std::min(waitNs, int64_t(std::max(msToFrame + 0.1f, 1.0f) * 1e6f));
	}
	// Whole milliseconds, rounded up: a round that comes early makes no frame and waits again.
	return int(std::clamp<int64_t>((waitNs + 999'999) / 1'000'000, 0, MaxIdleWaitNs / 1'000'000));
}

void CGameServer::SayGoodbye()
{
	if (goodbyeDeadline)
		return;
	goodbyeDeadline = clock->Now() + FinalDeliveryBound;
	if (autohost != nullptr)
		autohost->SendQuit();
	LOG_SL("GameServer", L_NOTICE, "%s: thread affinity %x", "UpdateLoop", Threading::GetAffinity());
	std::scoped_lock lock(mutex);
	Broadcast(CBaseNetProtocol::Get().SendQuit("Server shutdown"));
}

bool CGameServer::RunDeliveryRound(int listenerWaitMs)
{
	SayGoodbye();
	if (listener != nullptr)
		listener->WaitForDatagrams(listenerWaitMs);
	else if (listenerWaitMs > 0)
		tarnel_time::FromMilliSecs(listenerWaitMs).sleep(true);

	std::scoped_lock lock(mutex);
	// The listener's update takes the acknowledgements and resends what they miss.
	if (listener != nullptr)
		listener->Update(0);
	return HasDeliveredEverything() || clock->Now() >= *goodbyeDeadline;
}

bool CGameServer::HasDeliveredEverything() const
{
	return std::none_of(participants.begin(), participants.end(), [](const GameParticipant& p) {
		// A client that stopped answering while it is being resent to has gone for good.
		return p.link != nullptr && p.link->HasUnacknowledgedData() && !p.link->CheckTimeout(GoneSilenceSecs, false);
	});
}

void CGameServer::Goodbye(bool wait)
{
	SayGoodbye();
	// The last frames and the game over must reach every client, also over a link that
	// loses some of them: they are resent until acknowledged. A reload or a local game
	// has nobody to wait for.
	if (wait && !reloading && !gameSetup->onlyLocal) {
		while (!RunDeliveryRound(sleepTimeMs)) {
		}
	}
	std::scoped_lock lock(mutex);
	for (GameParticipant& p : participants) {
		if (p.link != nullptr)
			p.link->Flush(true);
	}
}

void CGameServer::Update()
{
	const tarnel_time now = clock->Now();
	const float dt = (now - lastUpdateTime).ToSecsf();
	elapsedTime += dt;
	lastUpdateTime = now;

	if (!paused && gameStarted) {
		const bool waitForHost = demoReader != nullptr && localClientPlayer >= 0 &&
		                         serverFrame - participants[localClientPlayer].lastConfirmedFrame > PlaybackMaxFramesBehind;
		if (!waitForHost)
			playbackTime += dt * internalSpeed;
	}

	if (now - lastPlayerInfoTime > PlayerInfoInterval) {
		lastPlayerInfoTime = now;
		PlayerInfoUpdate();
	}

	if (!gameStarted)
		CheckForGameStart(false);
	else if (serverFrame != -1 || demoReader != nullptr)
		CreateNewFrame(true, false);

	if (autohost != nullptr)
		HandleAutohostLine(autohost->GetChatMessage());

	CheckForNoClients();
}

void CGameServer::PlayerInfoUpdate()
{
	for (GameParticipant& p : participants) {
		if (!p.isFromDemo)
			p.CheckForExpiredConnection();
	}
	if (serverFrame != -1) {
		LagProtection();
		return;
	}

	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	for (const GameParticipant& p : participants) {
		if (p.isFromDemo)
			continue;
		if (p.state == GameParticipant::STATE_CONNECTED && p.cpuUsage > 0.0f)
			Broadcast(proto.SendPlayerInfo(p.id, p.cpuUsage, -1));
		else if (p.state >= GameParticipant::STATE_IN_GAME)
			Broadcast(proto.SendPlayerInfo(p.id, 0.0f, 0));
	}
}

void CGameServer::HandleAutohostLine(const std::string& line)
{
	if (line.empty())
		return;
	if (line[0] != '/') {
		GotChatMessage(ChatMessage(ServerPlayer, ChatMessage::TO_EVERYONE, line));
		return;
	}
	if (line.size() == 1)
		return;
	if (line[1] == '/') {
		GotChatMessage(ChatMessage(ServerPlayer, ChatMessage::TO_EVERYONE, line.substr(1)));
		return;
	}
	PushAction(Action(line.substr(1)), true);
}

void CGameServer::CheckForNoClients()
{
	const tarnel_time initialWait = tarnel_time::FromSecs(globalConfig.initialNetworkTimeout);
	if (!gameStarted && clock->Now() - startedAt <= initialWait)
		return;
	for (const GameParticipant& p : participants) {
		if (p.HasLink())
			return;
	}
	quitRequested = true;
	Message(ServerTexts::NoClientsExit);
}

void CGameServer::CreateNewFrame(bool fromServerThread, bool fixedFrameTime)
{
	if (demoReader != nullptr) {
		CheckSync();
		SendDemoData(-1);
		return;
	}
	// A served replay that has ended is followed by no frames of the server's own.
	if (servingReplay)
		return;

	// The lock is recursive: the server thread may take it again whatever it says.
	(void)fromServerThread;
	std::scoped_lock lock(mutex);
	CheckSync();

	// This build records no video, so the game loop never steps the clock frame by frame.
	const bool recording = false;
	const bool normalFrame = !paused && !recording;
	if (logDebugMessages) {
		LOG_SL("GameServer", L_INFO, "[%s][1][sf=%d] fromServerThread=%d fixedFrameTime=%d hasLocalClient=%d normalFrame=%d",
		       "CreateNewFrame", serverFrame, int(fromServerThread), int(fixedFrameTime), int(localClientPlayer != -1),
		       int(normalFrame));
	}

	if (fixedFrameTime) {
		if (!paused || !recording)
			SendNewFrames(1);
		return;
	}
	unsigned numNewFrames = TimedFrameCount();
	// The answer, not the key-frame echo: the echo leaves before the frame runs, and a frame
	// made on it would overtake the orders the client gives while running it.
	if (lockStep && localClientPlayer >= 0 && numNewFrames > 0)
		numNewFrames = (localAnsweredFrame >= serverFrame) ? 1 : 0;
	if (normalFrame)
		SendNewFrames(numNewFrames);
}

unsigned CGameServer::TimedFrameCount()
{
	const tarnel_time now = clock->Now();
	const int64_t elapsedNs = std::clamp<int64_t>((now - lastFrameTime).ToNanoSecsi(), 0, MaxStepNs);
	lastFrameTime = now;
	const float timeElapsedMs = static_cast<float>(elapsedNs) * 1e-6f;

	frameTimeLeft += FramesPerSecond * 0.001f * internalSpeed * timeElapsedMs;
	if (!std::isfinite(frameTimeLeft))
		frameTimeLeft = 0.0f;

	unsigned numNewFrames = 0;
	if (frameTimeLeft > 0.0f)
		numNewFrames = std::min(netcode::WireFloatToInt<uint32_t>(std::ceil(frameTimeLeft)).value_or(0), MaxFramesPerStep);
	frameTimeLeft -= static_cast<float>(numNewFrames);
	// A budget beyond the cap is dropped, not carried: it would only grow.
	frameTimeLeft = std::min(frameTimeLeft, 0.0f);

	if (logDebugMessages) {
		LOG_SL("GameServer", L_INFO, "\t[2] timeElapsed=%fms frameTimeLeft=%f internalSpeed=%f numNewFrames=%u",
		       timeElapsedMs, frameTimeLeft, internalSpeed, numNewFrames);
	}
	return LimitByLocalClient(numNewFrames);
}

unsigned CGameServer::LimitByLocalClient(unsigned numNewFrames) const
{
	if (localClientPlayer < 0)
		return numNewFrames;

	// The host runs the same simulation as everyone: frames it cannot take yet only pile up.
	const float simFramesBehind = static_cast<float>(serverFrame - participants[localClientPlayer].lastConfirmedFrame);
	const float simFrameMixRatio = std::min(simFramesBehind / FramesPerSecond, 1.0f);
	const uint32_t curSimRate = netcode::WireFloatToInt<uint32_t>(std::max(gu->simFPS.load(), FramesPerSecond))
	                                .value_or(static_cast<uint32_t>(FramesPerSecond));
	const float rate = static_cast<float>(curSimRate);
	const uint32_t maxNewFrames = netcode::WireFloatToInt<uint32_t>((0.0f - rate) * simFrameMixRatio + rate).value_or(0);
	const unsigned limited = std::min(numNewFrames, maxNewFrames);

	if (logDebugMessages) {
		LOG_SL("GameServer", L_INFO,
		       "\t[3] simFramesBehind=%f simFrameMixRatio=%f curSimRate=%u maxNewFrames=%u numNewFrames=%u",
		       simFramesBehind, simFrameMixRatio, curSimRate, maxNewFrames, limited);
	}
	return limited;
}

void CGameServer::SendNewFrames(unsigned numNewFrames)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	for (unsigned i = 0; i < numNewFrames; ++i) {
		++serverFrame;
		if (serverFrame % KeyFrameInterval == 0)
			Broadcast(proto.SendKeyFrame(serverFrame));
		else
			Broadcast(proto.SendNewFrame());

		if (serverFrame % FrameProgressInterval == 0) {
			// Only those linked now need it; late joiners get their own on binding.
			const auto progress = proto.SendCurrentFrameProgress(serverFrame);
			for (GameParticipant& p : participants)
				p.SendData(progress);
		}
		pendingSyncFrames.insert(serverFrame);
	}
}
