// Creating the server's autohost link at initialisation. The server quits when
// a configured autohost cannot be reached: a dedicated host without its
// controller would run unattended.
#include "Net/Server/AutohostInterface.h"
#include "Net/Server/GameServer.h"
#include "Net/Server/ServerTexts.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "lib/luasocket/src/LuaSocketRestrictions.h"

#include <fmt/printf.h>

void CGameServer::AddAutohostInterface(const std::string& autohostIP, int autohostPort)
{
	if (autohostPort <= 0)
		return;
	if (autohostIP == "localhost") {
		LOG_SL("GameServer", L_ERROR, "Autohost IP address not in x.y.z.w format!");
		return;
	}
	// Lua code must not talk to the autohost in the server's name.
	if (luaSocketRestrictions != nullptr)
		luaSocketRestrictions->addRule(CLuaSocketRestrictions::UDP_CONNECT, autohostIP, autohostPort, false);
	if (autohost != nullptr)
		return;

	autohost = std::make_unique<AutohostInterface>(autohostIP, autohostPort);
	if (autohost->IsInitialized()) {
		autohost->SendStart();
		Message(fmt::sprintf(ServerTexts::ConnectAutohost, autohostPort), false);
		return;
	}
	autohost.reset();
	Message(fmt::sprintf(ServerTexts::ConnectAutohostFailed, autohostIP, autohostPort), false);
	quitRequested = true;
}
