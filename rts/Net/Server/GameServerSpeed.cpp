// Game speed: the speed players ask for within the script's limits (user
// speed), the speed the server actually runs (internal speed), and lag
// protection, which lowers the internal speed to what the players' machines
// and the hosting client's own simulation can keep up with and raises it
// again towards the user speed. Server thread under the server mutex, except
// UpdateSpeedControl, which the hosting client's main thread calls.
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Server/GameServer.h"
#include "Net/Transport/WireConversion.h"
#include "Records/GlobalConstants.h"
#include "System/Config/GlobalConfig.h"

#include <fmt/printf.h>

#include <cmath>
#include <limits>

namespace {
/// The script's own defaults, used where it names a speed that cannot be run.
constexpr float DefaultMinSpeed = 0.1f;
constexpr float DefaultMaxSpeed = 20.0f;
/// Lag protection never slows the game below this.
constexpr float LowestInternalSpeed = 0.1f;
/// The load lag protection aims at: the typical client, or the worst one with more headroom.
constexpr float MedianTargetLoad = 0.6f;
constexpr float MaximumTargetLoad = 0.75f;
/// A reconnected client's load counts towards the worst once its lag is this small.
constexpr int32_t SettledPingMs = 59;

constexpr int32_t AverageMode = 1;

bool IsRunnableSpeed(float speed)
{
	return std::isfinite(speed) && speed > 0.0f;
}

float MedianOf(std::vector<float>& loads)
{
	std::sort(loads.begin(), loads.end());
	const size_t mid = loads.size() / 2;
	if (loads.size() % 2 == 1)
		return loads[mid];
	return (loads[mid - 1] + loads[mid]) * 0.5f;
}
} // namespace

std::string CGameServer::SpeedControlToString(int32_t mode)
{
	switch (mode) {
	case 0: return "Maximum CPU";
	case 1: return "Average CPU";
	default: return "<invalid>";
	}
}

void CGameServer::UpdateSpeedControl(int32_t mode)
{
	std::scoped_lock lock(mutex);
	if (mode == speedControl)
		return;
	Message(fmt::sprintf("Server speed control: %s", SpeedControlToString(mode)));
	speedControl = mode;
}

void CGameServer::SetUserSpeedLimits(float minSpeed, float maxSpeed)
{
	// A NaN limit would let every request through the clamp; zero stops the frame clock.
	minUserSpeed = IsRunnableSpeed(minSpeed) ? minSpeed : DefaultMinSpeed;
	maxUserSpeed = IsRunnableSpeed(maxSpeed) ? maxSpeed : DefaultMaxSpeed;
	minUserSpeed = std::min(minUserSpeed, maxUserSpeed);
}

void CGameServer::InternalSpeedChange(float newSpeed)
{
	std::scoped_lock lock(mutex);
	if (newSpeed == internalSpeed || !IsRunnableSpeed(newSpeed))
		return;
	internalSpeed = newSpeed;
	Broadcast(CBaseNetProtocol::Get().SendInternalSpeed(newSpeed));
}

void CGameServer::UserSpeedChange(float newSpeed, int player)
{
	std::scoped_lock lock(mutex);
	// Once in the frame clock a NaN never leaves it again.
	if (!IsRunnableSpeed(newSpeed))
		return;
	const float speed = std::min(std::max(newSpeed, minUserSpeed), maxUserSpeed);
	if (speed == userSpeed)
		return;

	// While lag protection holds the game down, a faster request only raises the ceiling.
	if (speed < internalSpeed || userSpeed == internalSpeed)
		InternalSpeedChange(speed);
	userSpeed = speed;
	Broadcast(CBaseNetProtocol::Get().SendUserSpeed(static_cast<uint8_t>(player), speed));
}

float CGameServer::ReportLoads()
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	std::vector<float> loads;
	float maxLoad = 0.0f;
	std::vector<std::shared_ptr<const netcode::RawPacket>> reports;
	reports.reserve(participants.size());

	for (GameParticipant& p : participants) {
		if (p.state != GameParticipant::STATE_IN_GAME)
			continue;
		const float lagFrames = static_cast<float>(serverFrame - p.lastConfirmedFrame);
		const int32_t ping = netcode::WireFloatToInt<int32_t>((lagFrames * 1000.0f) / (internalSpeed * GAME_SPEED))
		                         .value_or(std::numeric_limits<int32_t>::max());
		reports.push_back(proto.SendPlayerInfo(static_cast<uint8_t>(p.id), p.cpuUsage, ping));

		// A NaN would sort anywhere and poison the median.
		const float load = std::isfinite(p.cpuUsage) ? std::clamp(p.cpuUsage, 0.0f, 1.0f) : 0.0f;
		if (ping <= SettledPingMs)
			p.reconnected = false;
		// Only those whose machines run the game slow it down.
		const bool watching = (demoReader != nullptr) ? p.isFromDemo : p.spectator;
		if (!p.local && watching)
			continue;
		if (!p.reconnected)
			maxLoad = std::max(maxLoad, load);
		loads.push_back(load);
	}

	// Nothing else is sent between the reports, so they go out together, in player order.
	BroadcastPackets(reports);

	if (speedControl == AverageMode)
		return loads.empty() ? 0.0f : MedianOf(loads);
	return maxLoad;
}

void CGameServer::LagProtection()
{
	std::scoped_lock lock(mutex);
	const float load = ReportLoads();
	if (load <= 0.0f || paused)
		return;

	const float targetLoad = (speedControl == AverageMode) ? MedianTargetLoad : MaximumTargetLoad;
	float wanted = internalSpeed / load * targetLoad;
	wanted = std::min(std::max(wanted, LowestInternalSpeed), userSpeed);
	wanted = std::max((wanted + internalSpeed) * 0.5f, LowestInternalSpeed);

	// What the hosting client's own simulation manages, with its share of drawing time kept.
	const float simFramesPerSec = 1000.0f / gu->avgSimFrameTime.load() * (1.0f - globalConfig.minSimDrawBalance);
	const float capacity = std::max((simFramesPerSec / GAME_SPEED + internalSpeed) * 0.5f, LowestInternalSpeed);

	const float newSpeed = std::min(capacity, wanted);
	if (newSpeed != internalSpeed)
		InternalSpeedChange(newSpeed);
}
