// Game speed: the speed the server runs, the speed players ask for and the
// adaptation to the slowest machines. So far the server runs at the speed it
// is given; players' requests and lag protection do not change it yet.
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Server/GameServer.h"

void CGameServer::InternalSpeedChange(float newSpeed)
{
	std::scoped_lock lock(mutex);
	if (newSpeed == internalSpeed)
		return;
	internalSpeed = newSpeed;
	Broadcast(CBaseNetProtocol::Get().SendInternalSpeed(newSpeed));
}

void CGameServer::UserSpeedChange(float /*newSpeed*/, int /*player*/) {}

void CGameServer::LagProtection() {}
