/*
 * Holds the two setup records and the pointer that says which one is current, and carries out the
 * loads that switch between them. A load parses into a temporary record and moves it into the
 * local one only after `Init` succeeds, so readers never see a half-read script. A text without a
 * GAME section points everyone at the dummy instead, while an exception from `Init` passes through
 * before the pointer or the local record is touched. The static getters follow the pointer at the
 * time of the call.
 */
#include "Records/Setup/GameSetup.h"

#include "System/FileSystem/ArchiveScanner.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cstring>
#include <fstream>

CR_BIND(CGameSetup)
// A saved game keeps none of these: loading one rebuilds the record from its script.
CR_REG_METADATA(CGameSetup,
                (CR_MEMBER_UN(initBlank), CR_MEMBER_UN(fixedAllies), CR_MEMBER_UN(useLuaGaia), CR_MEMBER_UN(luaDevMode),
                 CR_MEMBER_UN(noHelperAIs), CR_MEMBER_UN(ghostedBuildings), CR_MEMBER_UN(disableMapDamage),
                 CR_MEMBER_UN(onlyLocal), CR_MEMBER_UN(hostDemo), CR_MEMBER_UN(recordDemo), CR_MEMBER_UN(dsMapHash),
                 CR_MEMBER_UN(dsModHash), CR_MEMBER_UN(fixedRNGSeed), CR_MEMBER_UN(gameStartDelay),
                 CR_MEMBER_UN(numDemoPlayers), CR_MEMBER_UN(maxUnitsPerTeam), CR_MEMBER_UN(minSpeed),
                 CR_MEMBER_UN(maxSpeed), CR_MEMBER_UN(startPosType), CR_MEMBER_UN(mapName), CR_MEMBER_UN(modName),
                 CR_MEMBER_UN(gameID), CR_MEMBER_UN(setupText), CR_MEMBER_UN(reloadScript), CR_MEMBER_UN(demoName),
                 CR_MEMBER_UN(playerRemap), CR_MEMBER_UN(teamRemap), CR_MEMBER_UN(allyteamRemap),
                 CR_MEMBER_UN(playerStartingData), CR_MEMBER_UN(teamStartingData), CR_MEMBER_UN(allyStartingData),
                 CR_MEMBER_UN(skirmishAIStartingData), CR_MEMBER_UN(mutatorsList), CR_MEMBER_UN(restrictedUnits),
                 CR_MEMBER_UN(mapOptions), CR_MEMBER_UN(modOptions)))

CGameSetup gLocalGameSetup;
CGameSetup gDummyGameSetup;
// Starts at the still empty local record rather than the dummy, so `LoadSavedScript` refuses to
// load until a failed or empty load has selected the dummy.
const CGameSetup* gameSetup = &gLocalGameSetup;

// Both tests matter: after a failed load the local record may still hold an older script, but the
// pointer is on the dummy; at program start the pointer is on the local record, but its text is
// empty.
bool CGameSetup::ScriptLoaded()
{
	return gameSetup != &gDummyGameSetup && !gameSetup->setupText.empty();
}

// The reference belongs to the record that is current now. It does not follow a later switch to
// the dummy, and a later successful load replaces the contents behind it in place.
const CGameSetup::OptionMap& CGameSetup::GetMapOptions()
{
	return gameSetup->mapOptions;
}

const CGameSetup::OptionMap& CGameSetup::GetModOptions()
{
	return gameSetup->modOptions;
}

const std::vector<PlayerBase>& CGameSetup::GetPlayerStartingData()
{
	return gameSetup->playerStartingData;
}

const std::vector<TeamBase>& CGameSetup::GetTeamStartingData()
{
	return gameSetup->teamStartingData;
}

const std::vector<AllyTeam>& CGameSetup::GetAllyStartingData()
{
	return gameSetup->allyStartingData;
}

// The default constructor relies on this to give the plain members their first values. These are
// not the script defaults: `maxUnitsPerTeam` is 0 here, but becomes 32000 when a script leaves the
// key out.
void CGameSetup::ResetState()
{
	fixedRNGSeed = 0;
	initBlank = false;
	fixedAllies = true;
	useLuaGaia = true;
	luaDevMode = false;
	noHelperAIs = false;
	ghostedBuildings = true;
	disableMapDamage = false;
	onlyLocal = false;
	hostDemo = false;
	recordDemo = true;
	std::fill(std::begin(dsMapHash), std::end(dsMapHash), uint8_t(0));
	std::fill(std::begin(dsModHash), std::end(dsModHash), uint8_t(0));
	gameStartDelay = 0;
	numDemoPlayers = 0;
	maxUnitsPerTeam = 0;
	maxSpeed = 0.0f;
	minSpeed = 0.0f;
	startPosType = 0;

	mapName.clear();
	modName.clear();
	gameID.clear();
	setupText.clear();
	reloadScript.clear();
	demoName.clear();

	playerRemap.clear();
	teamRemap.clear();
	allyteamRemap.clear();
	playerStartingData.clear();
	teamStartingData.clear();
	allyStartingData.clear();
	skirmishAIStartingData.clear();
	mutatorsList.clear();
	restrictedUnits.clear();
	mapOptions.clear();
	modOptions.clear();
}

// The move constructor runs this on members that have no value yet, so each one must be assigned
// here. A member left out would be indeterminate there, and in the local record would keep its
// value from the previous load.
CGameSetup& CGameSetup::operator=(CGameSetup&& other) noexcept
{
	fixedRNGSeed = other.fixedRNGSeed;
	initBlank = other.initBlank;
	fixedAllies = other.fixedAllies;
	useLuaGaia = other.useLuaGaia;
	luaDevMode = other.luaDevMode;
	noHelperAIs = other.noHelperAIs;
	ghostedBuildings = other.ghostedBuildings;
	disableMapDamage = other.disableMapDamage;
	onlyLocal = other.onlyLocal;
	hostDemo = other.hostDemo;
	recordDemo = other.recordDemo;
	std::memcpy(dsMapHash, other.dsMapHash, sizeof(dsMapHash));
	std::memcpy(dsModHash, other.dsModHash, sizeof(dsModHash));
	gameStartDelay = other.gameStartDelay;
	numDemoPlayers = other.numDemoPlayers;
	maxUnitsPerTeam = other.maxUnitsPerTeam;
	maxSpeed = other.maxSpeed;
	minSpeed = other.minSpeed;
	startPosType = other.startPosType;

	mapName = std::move(other.mapName);
	modName = std::move(other.modName);
	gameID = std::move(other.gameID);
	setupText = std::move(other.setupText);
	reloadScript = std::move(other.reloadScript);
	demoName = std::move(other.demoName);

	playerRemap = std::move(other.playerRemap);
	teamRemap = std::move(other.teamRemap);
	allyteamRemap = std::move(other.allyteamRemap);
	playerStartingData = std::move(other.playerStartingData);
	teamStartingData = std::move(other.teamStartingData);
	allyStartingData = std::move(other.allyStartingData);
	skirmishAIStartingData = std::move(other.skirmishAIStartingData);
	mutatorsList = std::move(other.mutatorsList);
	restrictedUnits = std::move(other.restrictedUnits);
	mapOptions = std::move(other.mapOptions);
	modOptions = std::move(other.modOptions);
	return *this;
}

std::string CGameSetup::MapFileName() const
{
	// Without a scanner (tools and tests that build a record by hand) the name is the file.
	return (archiveScanner != nullptr) ? archiveScanner->MapNameToMapFile(mapName) : mapName;
}

namespace {
void WriteScriptCopy(const std::string& script)
{
	// Binary mode keeps the script's line ends as they were received.
	std::ofstream file("_script.txt", std::ios::binary | std::ios::trunc);
	// The flush brings a failed write to light here instead of in the destructor, and a failed
	// open is caught by the same test. Failure only warns, as the load does not depend on the
	// copy.
	if (file.write(script.data(), static_cast<std::streamsize>(script.size())).flush())
		return;
	LOG_L(L_WARNING, "[GameSetup::%s] could not write \"_script.txt\"", __func__);
}

/// Steps 1 to 3 of every load: a temporary record, made current only when it loaded.
bool LoadScript(const std::string& script, bool writeCopy)
{
	CGameSetup temp;
	// A `content_error` leaves from here, ahead of each assignment to shared state.
	if (!temp.Init(script)) {
		gameSetup = &gDummyGameSetup;
		return false;
	}
	if (writeCopy)
		WriteScriptCopy(script);
	gLocalGameSetup = std::move(temp);
	gameSetup = &gLocalGameSetup;
	return true;
}
} // namespace

bool CGameSetup::LoadReceivedScript(const std::string& script, bool isHost)
{
	return LoadScript(script, isHost);
}

// False does not always mean that no script is loaded: it is also the answer when the local record
// was kept. `ScriptLoaded` tells the two apart.
bool CGameSetup::LoadSavedScript(const std::string& /*file*/, const std::string& script)
{
	// Tested first, so an empty text selects the dummy even when a loaded record was current.
	if (script.empty()) {
		gameSetup = &gDummyGameSetup;
		return false;
	}
	// Only a dummy is replaced: a loaded record (or the local one from program start) stays.
	if (gameSetup == &gLocalGameSetup)
		return false;
	return LoadScript(script, false);
}
