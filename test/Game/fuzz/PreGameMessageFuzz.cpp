// Feeds arbitrary message sequences to the pre-game controller as the server's
// messages would reach it: game data (unpacked, loaded as the setup, archives
// mounted), player numbers, joined players, quits and anything else, with the
// tasks run at once on this thread. Input: records of a flag byte, a u16 length
// and the message. Only content_error may leave an update; nothing may crash,
// leak or hang, and every controller, link and world service is gone after each
// input.
#include "Game/Game.h"
#include "Interface/GameController.h"
#include "Game/LoadScreen.h"
#include "Game/PreGame.h"
#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Transport/fuzz/FuzzRecords.h"
#include "World/SimWorld.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Exceptions.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/ILog.h"
#include "System/Platform/ErrorHandler.h"
#include "TestBaseContent.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>

namespace {
using PacketPtr = std::shared_ptr<const netcode::RawPacket>;

void DeleteEverything()
{
	CLoadScreen::DeleteInstance();
	delete game;
	delete pregame;
	activeController = nullptr;
	delete clientNet;
	clientNet = nullptr;
	SimWorld::Kill();
	gu->ResetState();
	gLocalGameSetup.ResetState();
	gameSetup = &gLocalGameSetup;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits(20'000'000);
	log_filter_global_setMinLevel(LOG_LEVEL_FATAL);
	// The host writes a copy of the received script into the working directory.
	const auto dir = std::filesystem::temp_directory_path() / "tarnel-pregame-fuzz";
	std::filesystem::create_directories(dir);
	std::filesystem::current_path(dir);
	ConfigHandler::InstantiateWithLocations({(dir / "settings.cfg").string()}, false);
	CBaseNetProtocol::Get();
	// A quit message ends in the fatal error box; in the game the main loop then
	// takes over, here the controller just reads the rest of the input.
	ErrorHandler::SApplicationHooks hooks;
	hooks.postKill = [](Threading::Error&&) { return 1; };
	ErrorHandler::InstallApplicationHooks(hooks);
	static const CTestBaseContent content;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::deque<PacketPtr> inbox;
	netfuzz::ForEachRecord(data, size, [&inbox](uint8_t, const uint8_t* bytes, size_t n) {
		inbox.push_back(std::make_shared<netcode::RawPacket>(bytes, static_cast<uint32_t>(n)));
	});

	auto setup = std::make_shared<ClientSetup>();
	setup->isHost = true;
	setup->hostIP = "localhost";
	SPreGameSeams seams;
	seams.inlineTasks = true;
	seams.receive = [&inbox]() -> PacketPtr {
		if (inbox.empty())
			return nullptr;
		PacketPtr next = inbox.front();
		inbox.pop_front();
		return next;
	};
	pregame = new CPreGame(setup, seams);
	// Every record is read: an update stops after a message that ends the controller.
	for (size_t round = 0; round < 1024 && pregame != nullptr && !inbox.empty(); ++round) {
		try {
			pregame->Update();
		} catch (const content_error&) {
		}
	}
	DeleteEverything();
	return 0;
}
