// Server commands from the hosting client and the autohost, and the autohost
// link itself. Neither exists yet: commands do nothing and no link is made.
#include "Net/Protocol/Action.h"
#include "Net/Server/GameServer.h"

void CGameServer::PushAction(const Action& /*action*/, bool /*fromAutohost*/) {}

void CGameServer::AddAutohostInterface(const std::string& /*autohostIP*/, int /*autohostPort*/) {}
