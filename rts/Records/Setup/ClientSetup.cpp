/*
 * Collects the settings a client starts with. The constructor takes host address and port from the
 * configuration, LoadFromStartScript overrides them from the script's GAME section, and
 * SanityCheck repairs the player name, so it has to run after the load. ClientData stands apart:
 * it packs non-default settings and version details into a compressed text and unpacks such a text
 * again.
 */
#include "Records/Setup/ClientSetup.h"

#include "Records/Setup/GameSetupScript.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/ILog.h"
#include "System/Platform/Misc.h"
#include "System/TdfParser.h"
#include "System/ZlibUtil.h"

#include <algorithm>

CONFIG(std::string, HostIPDefault)
    .defaultValue("localhost")
    .description("Default IP to use for hosting if not specified in script.txt");
CONFIG(int, HostPortDefault)
    .defaultValue(8452)
    .minimumValue(0)
    .maximumValue(65535)
    .description("Default Port to use for hosting if not specified in script.txt");

using namespace GameSetupScript;

namespace {
constexpr int MaxPort = 65535;

// The fallback serves when there is no config handler; the constructor passes the same values as
// the CONFIG defaults, so change both together.
std::string ConfigString(const std::string& key, const std::string& fallback)
{
	return (configHandler != nullptr) ? configHandler->GetString(key) : fallback;
}
} // namespace

ClientSetup::ClientSetup()
    : hostIP(ConfigString("HostIPDefault", "localhost")), hostPort(Read<int>(ConfigString("HostPortDefault", "8452")))
{
}

void ClientSetup::LoadFromStartScript(const std::string& setup)
{
	const TdfParser file(setup.data(), setup.size());
	const Section* game = Sub(file.GetRootSection(), "game");
	if (game == nullptr) {
		LOG_L(L_ERROR, "[ClientSetup::%s] GAME-section missing from setup-script", __func__);
		// Thrown before any field is touched, so the earlier values still stand.
		throw content_error("setup-script error");
	}

	// The current value is the fallback, so a script without the key keeps the configured host.
	hostIP = Get(game, "hostip", hostIP);
	if (Has(game, "hostport")) {
		// The port is a 16-bit number: anything else keeps the current one.
		const long long port = Read<long long>(Get(game, "hostport"));
		// Checked as a long long, before the narrowing to int: 65536 is refused and the old port
		// stays, while 0 is accepted.
		if (port < 0 || port > MaxPort)
			LOG_L(L_WARNING, "[ClientSetup::%s] HostPort %lld is not a port; keeping %i", __func__, port, hostPort);
		else
			hostPort = static_cast<int>(port);
	}
	showServerName = Get(game, "showservername");
	myPlayerName = Get(game, "myplayername");
	myPasswd = Get(game, "mypasswd");

	if (Has(game, "ishost"))
		isHost = ReadBool(Get(game, "ishost"));
	else
		LOG_L(L_WARNING, "[ClientSetup::%s] IsHost-entry missing from setup-script; assuming this is a client",
		      __func__);

	// For this run only: the settings file keeps what the user chose.
	for (const char* key : {"SourcePort", "AutohostIP", "AutohostPort"}) {
		// The section is searched by the lower-case key, while the config handler gets the
		// mixed-case one.
		std::string lower(key);
		// std::tolower is undefined for a negative char, hence the unsigned parameter.
		std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
		if (Has(game, lower) && configHandler != nullptr)
			configHandler->SetString(key, Get(game, lower), true, true);
	}

	saveFile = Get(game, "savefile");
	demoFile = Get(game, "demofile");
}

void ClientSetup::SanityCheck()
{
	if (myPlayerName.empty())
		myPlayerName = "UnnamedPlayer";
	// "Big Tank" becomes "Big_Tank"; a name of spaces alone is not empty and turns into
	// underscores.
	std::replace(myPlayerName.begin(), myPlayerName.end(), ' ', '_');
}

std::vector<uint8_t> ClientData::GetCompressed()
{
	std::string text;
	if (configHandler != nullptr) {
		for (const auto& [key, value] : configHandler->GetDataWithoutDefaults()) {
			// Leaves out settings for which no metadata is registered.
			if (ConfigVariable::GetMetaData(key) != nullptr)
				text += key + " = " + value + "\n";
		}
	}
	// The blank line is written even when there are no settings, so it marks where the version
	// lines begin.
	text += "\n";
	for (const std::string& line :
	     {TarnelVersion::GetFull(), TarnelVersion::GetBuildEnvironment(), TarnelVersion::GetCompiler(),
	      Platform::GetOSVersionStr(), Platform::GetWordSizeStr()})
		text += line + "\n";
	return zlib::deflate(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string ClientData::GetUncompressed(const std::vector<uint8_t>& data, size_t maxBytes)
{
	const std::vector<uint8_t> text = zlib::inflate(data, maxBytes);
	return std::string(text.begin(), text.end());
}
