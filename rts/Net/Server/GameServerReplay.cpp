// The server's replay: time stamps of its own records, their statistics, and
// serving a recorded replay. So far only the time stamps exist: the recorder
// keeps no statistics and no replay is ever served.
#include "Net/Server/GameServer.h"

namespace {
/// Seconds per frame, as the replay's time stamps count them.
constexpr float FrameSeconds = 0.033333335f;
} // namespace

float CGameServer::GetDemoTime() const
{
	if (!gameStarted)
		return elapsedTime;
	return static_cast<float>(serverFrame) * FrameSeconds + gameStartElapsedTime;
}

void CGameServer::WriteDemoData() {}

bool CGameServer::SendDemoData(int /*targetFrame*/)
{
	return false;
}

void CGameServer::SkipTo(int /*targetFrame*/) {}
