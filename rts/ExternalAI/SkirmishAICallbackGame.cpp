/*
 * Answers a skirmish AI's questions about the engine version, the game's rules, its files and the
 * rules parameters. Version getters forward to the interfaces' table, and the rules getters read
 * modInfo. A rules parameter takes three steps: RulesViewer finds out who is asking, a lookup for
 * the kind of object applies an access mask and returns the parameter or null, and RulesParamFloat
 * or RulesParamString turns that into a value or the caller's default. Bad ids, hidden and missing
 * parameters all become the same null.
 */
#include "ExternalAI/SkirmishAICallbackGame.h"

#include "ExternalAI/AICallback.h"
#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/AIHost.h"
#include "ExternalAI/AIInterfaceCallback.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "LuaHosting/LuaRulesParams.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileHandler.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <variant>

namespace {
namespace rp = LuaRulesParams;

// raw files first, then the map, the game and the base content
constexpr const char* AIFileModes = "rMmeb";

// Six access bits, 1 to 32, the most restricted lowest. Each mask drops the lowest bit left in the
// one before: 63 holds all six, 62 lacks 1, 60 lacks 2 as well, down to 32 alone. A wider view
// therefore reads whatever a narrower one can.
constexpr int EveryBit = 63;
constexpr int AllButPrivate = 62;
constexpr int InLosAndBelow = 60;
constexpr int TypedAndBelow = 56;
constexpr int InRadarAndBelow = 48;
constexpr int PublicOnly = 32;

// With bound false the ally team stays -1, which must not index losStatus, so the lookups test
// bound before they compute a mask.
struct SRulesView {
	bool bound = false;
	bool cheats = false;
	int allyTeam = -1;
};

// Built afresh for each read, so a change of the cheat setting counts from the next call on.
SRulesView RulesViewer(int skirmishAIId)
{
	AssertAICallbackThread();
	const CAICallback* ai = skirmishAiCallback_GetLegacyCallback(skirmishAIId);
	if (ai == nullptr)
		return {};
	return {true, skirmishAiCallback_Cheats_isEnabled(skirmishAIId), ai->GetMyAllyTeam()};
}

/// Whether the allies of the object's team's ally team include the AI's ally team.
bool RulesTeamSideAllied(int team, int aiAllyTeam)
{
	// ValidTeam must come first, as AllyTeamOf is asked only about a valid team. An object without
	// one counts as not allied.
	return teamHandler.ValidTeam(team) && teamHandler.IsAlly(teamHandler.AllyTeamOf(team), aiAllyTeam);
}

// Tests run from the widest view to the narrowest and the first match wins: a unit both in sight
// and on radar gets 60, not 48. Take a parameter with access bit 8: a unit known only by
// LOS_INRADAR gives 8 & 48 = 0, hidden, while LOS_PREVLOS or LOS_CONTRADAR alone gives 8 & 56 = 8,
// readable.
int RulesUnitMask(const SRulesView& v, const CUnit& unit)
{
	if (v.cheats || unit.allyteam == v.allyTeam)
		return EveryBit;
	if (RulesTeamSideAllied(unit.team, v.allyTeam))
		return AllButPrivate;
	const std::uint8_t status = unit.losStatus[v.allyTeam];
	if ((status & CUnit::LOS_INLOS) != 0)
		return InLosAndBelow;
	if ((status & (CUnit::LOS_PREVLOS | CUnit::LOS_CONTRADAR)) != 0)
		return TypedAndBelow;
	if ((status & CUnit::LOS_INRADAR) != 0)
		return InRadarAndBelow;
	return PublicOnly;
}

// Features have no radar levels: for a side that is not allied, out of sight means public
// parameters only.
int RulesFeatureMask(const SRulesView& v, const CFeature& feature)
{
	if (v.cheats || feature.allyteam == v.allyTeam)
		return EveryBit;
	if (RulesTeamSideAllied(feature.team, v.allyTeam))
		return AllButPrivate;
	return feature.IsInLosForAllyTeam(v.allyTeam) ? InLosAndBelow : PublicOnly;
}

/// The parameter when it exists and shares an access bit with the mask.
const rp::Param* ReadableRulesParam(const rp::Params& params, const char* name, int mask)
{
	// A std::string can't be built from a null pointer.
	if (name == nullptr)
		return nullptr;
	const auto it = params.find(std::string(name));
	// A parameter with no access bit set matches no mask, so it stays hidden even from a cheating
	// AI.
	if (it == params.end() || (it->second.los & mask) == 0)
		return nullptr;
	return &it->second;
}

// A text is not parsed: a parameter holding the string 12 gives the default, not the number.
float RulesParamFloat(const rp::Param* p, float defaultValue)
{
	if (p == nullptr)
		return defaultValue;
	if (const bool* b = std::get_if<bool>(&p->value))
		return *b ? 1.0f : 0.0f;
	if (const float* f = std::get_if<float>(&p->value))
		return *f;
	return defaultValue;
}

// The text is not copied. The result points into the stored parameter and holds only until that
// parameter changes or goes, so a caller that keeps it must copy it. Numbers and bools are not
// turned into text.
const char* RulesParamString(const rp::Param* p, const char* defaultValue)
{
	if (p == nullptr)
		return defaultValue;
	const std::string* s = std::get_if<std::string>(&p->value);
	return (s != nullptr) ? s->c_str() : defaultValue;
}

/// The parameter of a unit the AI may read it of; null for a bad slot or unit.
const rp::Param* UnitRulesParam(int skirmishAIId, int unitId, const char* name)
{
	const SRulesView v = RulesViewer(skirmishAIId);
	// Valid slots end at MaxUnits() - 1, and GetUnit is asked only within that range.
	if (!v.bound || unitId < 0 || unitId >= unitHandler->MaxUnits())
		return nullptr;
	const CUnit* unit = unitHandler->GetUnit(unitId);
	return (unit != nullptr) ? ReadableRulesParam(unit->modParams, name, RulesUnitMask(v, *unit)) : nullptr;
}

const rp::Param* FeatureRulesParam(int skirmishAIId, int featureId, const char* name)
{
	const SRulesView v = RulesViewer(skirmishAIId);
	if (!v.bound || featureHandler == nullptr)
		return nullptr;
	const CFeature* feature = featureHandler->GetFeature(featureId);
	return (feature != nullptr) ? ReadableRulesParam(feature->modParams, name, RulesFeatureMask(v, *feature)) : nullptr;
}

const rp::Param* TeamRulesParam(int skirmishAIId, int teamId, const char* name)
{
	const SRulesView v = RulesViewer(skirmishAIId);
	if (!v.bound || !teamHandler.ValidTeam(teamId))
		return nullptr;
	// Teams have just two levels. An ally reads with all bits, the private one included, where an
	// allied unit would give only 62. The AI's own team has no test of its own and comes in
	// through the allied one.
	const int mask = (v.cheats || RulesTeamSideAllied(teamId, v.allyTeam)) ? EveryBit : PublicOnly;
	return ReadableRulesParam(teamHandler.Team(teamId)->modParams, name, mask);
}

// The viewer's ally team plays no part here: a bound AI reads a game parameter that has at least
// one of the six bits set.
const rp::Param* GameRulesParamOf(int skirmishAIId, const char* name)
{
	if (!RulesViewer(skirmishAIId).bound || name == nullptr)
		return nullptr;
	const rp::Param* p = aiHost->GameRulesParam(name);
	return (p != nullptr && (p->los & EveryBit) != 0) ? p : nullptr;
}
} // namespace

extern "C" {
// The version getters answer as the interfaces' table does, whichever table an AI asks.
const char* skirmishAiCallback_Engine_Version_getMajor(int)
{
	// Here and in the other version getters the AI id is dropped and -1 passed on.
	return aiInterfaceCallback_Engine_Version_getMajor(-1);
}
const char* skirmishAiCallback_Engine_Version_getMinor(int)
{
	return aiInterfaceCallback_Engine_Version_getMinor(-1);
}
const char* skirmishAiCallback_Engine_Version_getPatchset(int)
{
	return aiInterfaceCallback_Engine_Version_getPatchset(-1);
}
const char* skirmishAiCallback_Engine_Version_getCommits(int)
{
	return aiInterfaceCallback_Engine_Version_getCommits(-1);
}
const char* skirmishAiCallback_Engine_Version_getHash(int)
{
	return aiInterfaceCallback_Engine_Version_getHash(-1);
}
const char* skirmishAiCallback_Engine_Version_getBranch(int)
{
	return aiInterfaceCallback_Engine_Version_getBranch(-1);
}
const char* skirmishAiCallback_Engine_Version_getAdditional(int)
{
	return aiInterfaceCallback_Engine_Version_getAdditional(-1);
}
const char* skirmishAiCallback_Engine_Version_getBuildTime(int)
{
	return aiInterfaceCallback_Engine_Version_getBuildTime(-1);
}
bool skirmishAiCallback_Engine_Version_isRelease(int)
{
	return aiInterfaceCallback_Engine_Version_isRelease(-1);
}
const char* skirmishAiCallback_Engine_Version_getNormal(int)
{
	return aiInterfaceCallback_Engine_Version_getNormal(-1);
}
const char* skirmishAiCallback_Engine_Version_getSync(int)
{
	return aiInterfaceCallback_Engine_Version_getSync(-1);
}
const char* skirmishAiCallback_Engine_Version_getFull(int)
{
	return aiInterfaceCallback_Engine_Version_getFull(-1);
}

// Like the other text getters of this group, gives a pointer into modInfo's own string: the caller
// must not free it, and must copy it to keep the text beyond a change of modInfo.
const char* skirmishAiCallback_Mod_getFileName(int)
{
	return modInfo.filename.c_str();
}
// Zero stands for failure, though a digest that starts with four zero bytes gives it too. The
// result depends on byte order: 01 02 03 04 becomes 0x04030201, or 67305985, on a little-endian
// machine.
int skirmishAiCallback_Mod_getHash(int)
{
	AssertAICallbackThread();
	if (archiveScanner == nullptr || modInfo.humanName.empty())
		return 0;
	sha512::raw_digest digest{};
	try {
		digest = archiveScanner->GetArchiveCompleteChecksumBytes(modInfo.humanName);
	} catch (const std::exception&) {
		// the running game's archive is always known; nothing may leave the C boundary regardless
		return 0;
	}
	int hash = 0;
	std::memcpy(&hash, digest.data(), sizeof(hash));
	return hash;
}
const char* skirmishAiCallback_Mod_getHumanName(int)
{
	return modInfo.humanName.c_str();
}
const char* skirmishAiCallback_Mod_getShortName(int)
{
	return modInfo.shortName.c_str();
}
const char* skirmishAiCallback_Mod_getVersion(int)
{
	return modInfo.version.c_str();
}
const char* skirmishAiCallback_Mod_getMutator(int)
{
	return modInfo.mutator.c_str();
}
const char* skirmishAiCallback_Mod_getDescription(int)
{
	return modInfo.description.c_str();
}
bool skirmishAiCallback_Mod_getConstructionDecay(int)
{
	return modInfo.constructionDecay;
}
int skirmishAiCallback_Mod_getConstructionDecayTime(int)
{
	return modInfo.constructionDecayTime;
}
float skirmishAiCallback_Mod_getConstructionDecaySpeed(int)
{
	return modInfo.constructionDecaySpeed;
}
int skirmishAiCallback_Mod_getMultiReclaim(int)
{
	return modInfo.multiReclaim;
}
int skirmishAiCallback_Mod_getReclaimMethod(int)
{
	return modInfo.reclaimMethod;
}
int skirmishAiCallback_Mod_getReclaimUnitMethod(int)
{
	return modInfo.reclaimUnitMethod;
}
float skirmishAiCallback_Mod_getReclaimUnitEnergyCostFactor(int)
{
	return modInfo.reclaimUnitEnergyCostFactor.energy;
}
float skirmishAiCallback_Mod_getReclaimUnitEfficiency(int)
{
	// Takes the metal part, where the cost factors take energy.
	return modInfo.reclaimUnitEfficiency.metal;
}
float skirmishAiCallback_Mod_getReclaimFeatureEnergyCostFactor(int)
{
	return modInfo.reclaimFeatureEnergyCostFactor.energy;
}
bool skirmishAiCallback_Mod_getReclaimAllowEnemies(int)
{
	return modInfo.reclaimAllowEnemies;
}
bool skirmishAiCallback_Mod_getReclaimAllowAllies(int)
{
	return modInfo.reclaimAllowAllies;
}
float skirmishAiCallback_Mod_getRepairEnergyCostFactor(int)
{
	return modInfo.repairEnergyCostFactor.energy;
}
float skirmishAiCallback_Mod_getResurrectEnergyCostFactor(int)
{
	return modInfo.resurrectEnergyCostFactor.energy;
}
float skirmishAiCallback_Mod_getCaptureEnergyCostFactor(int)
{
	return modInfo.captureEnergyCostFactor.energy;
}
bool skirmishAiCallback_Mod_getTransportGround(int)
{
	return modInfo.transportGround;
}
bool skirmishAiCallback_Mod_getTransportHover(int)
{
	return modInfo.transportHover;
}
bool skirmishAiCallback_Mod_getTransportShip(int)
{
	return modInfo.transportShip;
}
bool skirmishAiCallback_Mod_getTransportAir(int)
{
	return modInfo.transportAir;
}
bool skirmishAiCallback_Mod_getFireAtKilled(int)
{
	return modInfo.fireAtKilled;
}
bool skirmishAiCallback_Mod_getFireAtCrashing(int)
{
	return modInfo.fireAtCrashing;
}
int skirmishAiCallback_Mod_getFlankingBonusModeDefault(int)
{
	return modInfo.flankingBonusDefaultMode;
}
int skirmishAiCallback_Mod_getLosMipLevel(int)
{
	return modInfo.losMipLevel;
}
int skirmishAiCallback_Mod_getAirMipLevel(int)
{
	return modInfo.airMipLevel;
}
int skirmishAiCallback_Mod_getRadarMipLevel(int)
{
	return modInfo.radarMipLevel;
}
bool skirmishAiCallback_Mod_getRequireSonarUnderWater(int)
{
	return modInfo.requireSonarUnderWater;
}

int skirmishAiCallback_Game_getPlayerTeam(int skirmishAIId, int playerId)
{
	return RulesViewer(skirmishAIId).bound ? aiHost->PlayerTeam(playerId) : -1;
}

int skirmishAiCallback_File_getSize(int skirmishAIId, const char* fileName)
{
	if (!RulesViewer(skirmishAIId).bound || fileName == nullptr)
		return -1;
	// Opened with the same modes as in getContent, so both look for a name in the same places.
	CFileHandler file(fileName, AIFileModes);
	if (!file.FileExists())
		return -1;
	const std::int64_t size = file.FileSize();
	// A file of 3221225472 bytes gives -1, where a plain cast would typically wrap to -1073741824.
	// An empty file gives 0, so only a negative result means failure.
	return (size >= 0 && size <= INT_MAX) ? static_cast<int>(size) : -1;
}

bool skirmishAiCallback_File_getContent(int skirmishAIId, const char* fileName, void* buffer, int bufferLen)
{
	if (!RulesViewer(skirmishAIId).bound || fileName == nullptr || buffer == nullptr)
		return false;
	CFileHandler file(fileName, AIFileModes);
	// With 100 bytes in the file, a bufferLen of 64 fails before the read and 128 succeeds. No
	// terminating zero is added, so a caller that wants text must take the length from getSize.
	if (!file.FileExists() || file.FileSize() < 0 || file.FileSize() > bufferLen)
		return false;
	// A short read also gives false, so the buffer's content counts only after true.
	return file.Read(buffer, file.FileSize()) == file.FileSize();
}

bool skirmishAiCallback_Debug_GraphDrawer_isEnabled(int)
{
	return aiHost->DebugDrawEnabled();
}

// This and the seven getters after it pair one lookup with one conversion. The lookup has dealt
// with ids and access bits, so null is the only failure left for the conversion.
float skirmishAiCallback_Game_getRulesParamFloat(int skirmishAIId, const char* name, float defaultValue)
{
	return RulesParamFloat(GameRulesParamOf(skirmishAIId, name), defaultValue);
}
const char* skirmishAiCallback_Game_getRulesParamString(int skirmishAIId, const char* name, const char* defaultValue)
{
	return RulesParamString(GameRulesParamOf(skirmishAIId, name), defaultValue);
}
float skirmishAiCallback_Unit_getRulesParamFloat(int skirmishAIId, int unitId, const char* name, float defaultValue)
{
	return RulesParamFloat(UnitRulesParam(skirmishAIId, unitId, name), defaultValue);
}
const char* skirmishAiCallback_Unit_getRulesParamString(int skirmishAIId, int unitId, const char* name,
                                                        const char* defaultValue)
{
	return RulesParamString(UnitRulesParam(skirmishAIId, unitId, name), defaultValue);
}
float skirmishAiCallback_Team_getRulesParamFloat(int skirmishAIId, int teamId, const char* name, float defaultValue)
{
	return RulesParamFloat(TeamRulesParam(skirmishAIId, teamId, name), defaultValue);
}
const char* skirmishAiCallback_Team_getRulesParamString(int skirmishAIId, int teamId, const char* name,
                                                        const char* defaultValue)
{
	return RulesParamString(TeamRulesParam(skirmishAIId, teamId, name), defaultValue);
}
float skirmishAiCallback_Feature_getRulesParamFloat(int skirmishAIId, int featureId, const char* name,
                                                    float defaultValue)
{
	return RulesParamFloat(FeatureRulesParam(skirmishAIId, featureId, name), defaultValue);
}
const char* skirmishAiCallback_Feature_getRulesParamString(int skirmishAIId, int featureId, const char* name,
                                                           const char* defaultValue)
{
	// A number stored under this name gives defaultValue too, just as a missing feature does.
	return RulesParamString(FeatureRulesParam(skirmishAIId, featureId, name), defaultValue);
}
}
