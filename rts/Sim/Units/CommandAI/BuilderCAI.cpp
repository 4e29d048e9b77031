// The builder command AI's life and the orders it is given: construction with
// its menu entries, the saved members, the filter in front of the queueing
// rules, the command proposed under the cursor, stepping aside, the unit-type
// limit's refusal and the state rebuilt after loading.
#include "Sim/Units/CommandAI/BuilderCAI.h"

#include "Map/MapDamage.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuilderCaches.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/World/GameHelper.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fmt/format.h>
#include <utility>
#include <vector>

namespace {
/// Bytes the saved game reserves for the build order and the build-option set; neither
/// is saved, both are rebuilt after loading.
constexpr std::size_t SavedBuildBytes = 24;
constexpr std::size_t SavedBuildOptionsBytes = 56;

// Registers a member by name, size and offset but as an ignored type, so its place is described to
// the serializer while its contents are not; PostLoad fills such members again.
void RegisterIgnored(creg::Class* c, const char* name, std::size_t bytes, std::uint32_t offset, int alignment)
{
	c->AddMember(name, creg::IType::CreateIgnoredType(bytes), offset, alignment, creg::CM_None);
}
} // namespace

CR_BIND_DERIVED(CBuilderCAI, CMobileCAI)
CR_REG_METADATA(CBuilderCAI,
                (CR_MEMBER(ownerBuilder), CR_MEMBER(building), CR_MEMBER(range3D),
                 RegisterIgnored(cregClass, "build", SavedBuildBytes,
                                 creg::detail::MemberOffset<CBuilderCAI>(&CBuilderCAI::build), alignof(BuildInfo)),
                 RegisterIgnored(cregClass, "buildOptions", SavedBuildOptionsBytes,
                                 creg::detail::MemberOffset<CBuilderCAI>(&CBuilderCAI::buildOptions),
                                 alignof(decltype(CBuilderCAI::buildOptions))),
                 CR_MEMBER(cachedRadiusId), CR_MEMBER(cachedRadius), CR_MEMBER(buildRetries),
                 CR_MEMBER(randomCounter), CR_MEMBER(lastPC1), CR_MEMBER(lastPC2), CR_MEMBER(lastPC3),
                 CR_MEMBER_UN(warnedTag), CR_POSTLOAD(PostLoad)))

namespace {
// Rounds to a whole number for display: 99.6 is shown as 100.
std::string NumberLine(const char* label, float value)
{
	char buf[64];
	std::snprintf(buf, sizeof(buf), "%.0f", static_cast<double>(value));
	return std::string(label) + buf;
}

std::string ToLower(std::string s)
{
	// The cast to unsigned char matters: tolower has undefined behaviour for negative values,
	// which bytes above 127 become where char is signed.
	for (char& ch : s)
		ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
	return s;
}

bool IsFiniteOrderPos(const float3& p)
{
	return math::isfinite(p.x) && math::isfinite(p.y) && math::isfinite(p.z);
}
} // namespace

std::string GetUnitDefBuildOptionToolTip(const UnitDef* def, bool disabled)
{
	// the font's colour codes: byte 255, then red, green and blue
	std::string tip = disabled ? std::string("\xff\xff\x22\x22"
	                                         "DISABLED: \xff\xff\xff\xff")
	                           : std::string("Build: ");
	tip += def->humanName + " - " + def->description;
	tip += NumberLine("\nHealth ", def->health);
	tip += NumberLine("\nMetal cost ", def->metal);
	tip += NumberLine("\nEnergy cost ", def->energy);
	tip += NumberLine("\nBuild time ", def->buildTime);
	return tip;
}

std::vector<SCommandDescription> GetBuildOptionDescriptions(const UnitDef* ud, int iconType)
{
	// the definition's list is keyed by the 1-based positions
	std::vector<std::pair<int, std::string>> listed(ud->buildOptions.begin(), ud->buildOptions.end());
	// Pairs sort by their first element, the position, so the menu follows the order of the def's
	// list however the container iterates.
	std::sort(listed.begin(), listed.end());
	std::vector<SCommandDescription> entries;
	for (const auto& [index, listedName] : listed) {
		(void)index;
		const UnitDef* built = unitDefHandler->GetUnitDefByName(listedName);
		if (built == nullptr)
			throw content_error("MOD ERROR: loading " + listedName + " for " + ud->name);
		SCommandDescription& cd = entries.emplace_back();
		// The negated def id is the command id: a def with id 12 becomes command -12, which
		// BuildInfo::Parse turns back into def 12.
		cd.id = -built->id;
		cd.type = iconType;
		cd.disabled = built->maxThisUnit <= 0;
		// The action uses the lower-cased name of the def found, while name and mouseicon keep the
		// spelling of the option list.
		cd.action = "buildunit_" + ToLower(built->name);
		cd.name = listedName;
		cd.mouseicon = listedName;
		cd.tooltip = GetUnitDefBuildOptionToolTip(built, cd.disabled);
	}
	return entries;
}

CBuilderCAI::CBuilderCAI() = default;

CBuilderCAI::CBuilderCAI(CUnit* owner) : CMobileCAI(owner)
{
	// Without an owner there is no def to read a menu from and nothing is registered; the
	// destructor makes the same test, so the two stay paired.
	if (owner == nullptr)
		return;
	// The unit loader gives this command AI to builders only.
	ownerBuilder = static_cast<CBuilder*>(owner);
	range3D = owner->unitDef->buildRange3D;
	AddMenuEntries();
	UpdateNonQueueingCommands();
	unitHandler->AddBuilderCAI(this);
}

CBuilderCAI::~CBuilderCAI()
{
	if (owner == nullptr)
		return;
	// The caches and the unit handler refer to this unit and its command AI, so the entries must
	// go before the object does.
	CBuilderCaches::RemoveUnitFromReclaimers(owner);
	CBuilderCaches::RemoveUnitFromFeatureReclaimers(owner);
	CBuilderCaches::RemoveUnitFromResurrecters(owner);
	unitHandler->RemoveBuilderCAI(this);
}

void CBuilderCAI::AddMenuEntries()
{
	const UnitDef* ud = owner->unitDef;
	std::vector<SCommandDescription> entries;
	// Both entries carry CMD_REPAIR, so a builder gets at most one of them; canRepair wins over
	// canAssist.
	if (ud->canRepair)
		entries.push_back(SCommandDescription::MenuEntry(CMD_REPAIR, SCommandDescription::ICON_UNIT_OR_AREA, "repair",
		                                                 "Repair", ": Repairs another unit"));
	else if (ud->canAssist)
		entries.push_back(SCommandDescription::MenuEntry(CMD_REPAIR, SCommandDescription::ICON_UNIT_OR_AREA, "assist",
		                                                 "Assist", ": Help build something"));
	if (ud->canReclaim)
		entries.push_back(SCommandDescription::MenuEntry(
		    CMD_RECLAIM, SCommandDescription::ICON_UNIT_FEATURE_OR_AREA, "reclaim", "Reclaim",
		    ": Sucks in the metal/energy content of a unit/feature\nand adds it to your storage"));
	// Restoring needs terrain that can change, so the entry also depends on the map damage being
	// present and enabled.
	if (ud->canRestore && mapDamage != nullptr && !mapDamage->Disabled())
		entries.push_back(SCommandDescription::MenuEntry(CMD_RESTORE, SCommandDescription::ICON_AREA, "restore",
		                                                 "Restore",
		                                                 ": Restores an area of the map to its original height"));
	if (ud->canResurrect)
		entries.push_back(SCommandDescription::MenuEntry(CMD_RESURRECT, SCommandDescription::ICON_UNIT_FEATURE_OR_AREA,
		                                                 "resurrect", "Resurrect",
		                                                 ": Resurrects a unit from a feature"));
	if (ud->canCapture)
		entries.push_back(SCommandDescription::MenuEntry(CMD_CAPTURE, SCommandDescription::ICON_UNIT_OR_AREA, "capture",
		                                                 "Capture", ": Captures a unit from the enemy"));
	for (SCommandDescription& cd : entries)
		possibleCommands.push_back(commandDescriptionCache.GetPtr(std::move(cd)));

	for (SCommandDescription& cd : GetBuildOptionDescriptions(ud, SCommandDescription::ICON_BUILDING)) {
		// The id is read before the description is moved into the cache. This set later decides in
		// GiveCommandReal and ExecuteBuildCmd which build ids are accepted.
		buildOptions.insert(cd.id);
		possibleCommands.push_back(commandDescriptionCache.GetPtr(std::move(cd)));
	}
}

void CBuilderCAI::GiveCommandReal(const Command& c, bool fromSynced)
{
	// A private copy, because the option bits are changed below when a build is queued behind an
	// assist.
	Command cmd(c);
	if (!AllowedCommand(cmd, fromSynced))
		return;
	const int id = cmd.GetID();
	// A guard order on the unit itself is dropped.
	if (id == CMD_GUARD && cmd.GetNumParams() == 1 && CommandParam::ToInt(cmd.GetParam(0)) == owner->id)
		return;
	// An order without shift takes the place of the current work, so the running build stops here.
	// Waits and the non-queueing commands, such as state toggles, leave it running.
	if (id != CMD_WAIT && (cmd.GetOpts() & SHIFT_KEY) == 0 && nonQueingCommands.count(id) == 0) {
		building = false;
		ownerBuilder->StopBuild(true);
	}
	if (buildOptions.count(id) == 0) {
		// a build order for something this unit cannot build
		if (id < 0)
			return;
		CMobileCAI::GiveCommandReal(cmd, fromSynced);
		return;
	}

	BuildInfo bi;
	// Orders come from other players, Lua and AIs: a site that is no place is no order.
	if (!bi.Parse(cmd) || bi.def == nullptr || !IsFiniteOrderPos(bi.pos))
		return;
	// The site is snapped before the range and blocking tests, so both judge the place where the
	// build would really stand. The queued command keeps its own coordinates, and they are snapped
	// again when the order is carried out.
	bi.pos = CGameHelper::Pos2BuildPos(bi, true);
	// A builder that cannot move will never get closer, so a site out of its reach is refused now
	// instead of waiting in the queue.
	if (!owner->unitDef->canMove && !IsInBuildRange(bi.pos, GetBuildOptionRadius(bi.def, id)))
		return;
	// IsBuildPosBlocked sets this only when it returns false, for a frame of the same type that
	// the owner may help finish.
	const CUnit* nanoFrame = nullptr;
	if (IsBuildPosBlocked(bi, &nanoFrame))
		return;
	if (nanoFrame == nullptr) {
		CMobileCAI::GiveCommandReal(cmd, fromSynced);
		return;
	}
	// The repair inherits the giver's option bits: with shift it joins the queue, without shift it
	// replaces it. The build itself then follows as a second order.
	const Command repair(CMD_REPAIR, static_cast<uint8_t>(cmd.GetOpts() | INTERNAL_ORDER),
	                     static_cast<float>(nanoFrame->id));
	CMobileCAI::GiveCommandReal(repair, fromSynced);
	// queued behind the assist: without shift the build would replace it at once
	cmd.SetOpts(static_cast<uint8_t>(cmd.GetOpts() | SHIFT_KEY));
	CMobileCAI::GiveCommandReal(cmd, fromSynced);
}

// Allied units are offered repair, then loading, then guard; others attack, then reclaim. When
// none of these fits, the choice falls through to the feature and finally to a move, so there is
// always an answer.
int CBuilderCAI::GetDefaultCmd(const CUnit* pointed, const CFeature* feature, int viewerAllyTeam)
{
	const UnitDef* ud = owner->unitDef;
	if (pointed != nullptr) {
		// Both ally teams are checked for validity before IsAlly is asked, as the viewer may have
		// none. An invalid one makes the unit count as not allied.
		const bool allied = teamHandler.ValidAllyTeam(viewerAllyTeam) && teamHandler.ValidAllyTeam(pointed->allyteam) &&
		                    teamHandler.IsAlly(viewerAllyTeam, pointed->allyteam);
		if (allied) {
			if (ownerBuilder->CanAssistUnit(pointed, nullptr) || ownerBuilder->CanRepairUnit(pointed))
				return CMD_REPAIR;
			if (pointed->CanTransport(owner))
				return CMD_LOAD_ONTO;
			if (ud->canGuard)
				return CMD_GUARD;
		} else {
			// An armed builder proposes attack even on a reclaimable unit; reclaim is left for
			// builders with no weapon range or no attack ability.
			if (ud->canAttack && owner->maxRange > 0.0f)
				return CMD_ATTACK;
			if (ud->canReclaim && pointed->unitDef->reclaimable)
				return CMD_RECLAIM;
		}
	}
	if (feature == nullptr)
		return CMD_MOVE;
	// A feature that holds a unit def can be raised again, and that is preferred to reclaiming it.
	if (ud->canResurrect && feature->udef != nullptr)
		return CMD_RESURRECT;
	if (ud->canReclaim && feature->def->reclaimable)
		return CMD_RECLAIM;
	return CMD_MOVE;
}

void CBuilderCAI::FinishCommand()
{
	// The counter belongs to the front order. Left standing, the failures of one order would use
	// up the retries of the next.
	buildRetries = 0;
	CMobileCAI::FinishCommand();
}

void CBuilderCAI::BuggerOff(const float3& pos, float radius)
{
	if (owner->unitDef->IsStaticBuilderUnit())
		return;
	CMobileCAI::BuggerOff(pos, radius);
}

void CBuilderCAI::CancelRestrictedUnit()
{
	// presentation only: every machine finishes the order alike
	const float3 at = owner->pos;
	TellTeamPlayers(owner->team, L_WARNING,
	                fmt::format("{}: Build failed, unit type limit reached", owner->unitDef->humanName).c_str(), &at);
	// Stops the walk before the order is finished, so that the next order in the queue starts from
	// a standing unit.
	StopMove();
	FinishCommand();
}

void CBuilderCAI::PostLoad()
{
	// Only build entries have negative ids, so the menu is enough to rebuild the set. This must
	// come before the front order is looked up in it below.
	for (const SCommandDescription* cd : possibleCommands) {
		if (cd->id < 0)
			buildOptions.insert(cd->id);
	}
	if (commandQue.empty())
		return;
	ownerBuilder = static_cast<CBuilder*>(owner);
	const Command& front = commandQue.front();
	if (buildOptions.count(front.GetID()) == 0)
		return;
	// A damaged save may hold anything: what does not decode stays no build.
	BuildInfo bi;
	if (!bi.Parse(front) || bi.def == nullptr || !IsFiniteOrderPos(bi.pos))
		return;
	// Snapped as in StartBuilding, so that a build already under way continues with the same site
	// after loading.
	bi.pos = CGameHelper::Pos2BuildPos(bi, true);
	build = bi;
}

bool CBuilderCAI::WarnOnce(const Command& c)
{
	// Remembers one tag only: repeated updates of the same order stay silent, and an order with
	// another tag may warn again.
	if (c.GetTag() == warnedTag)
		return false;
	warnedTag = c.GetTag();
	return true;
}

float CBuilderCAI::OwnerSqDist(const float3& pos) const
{
	const float3 d = pos - owner->pos;
	// For a target 40 away on the ground and 30 higher the result is 2500 in 3D but 1600 on the
	// plane, so a builder without range3D reaches up and down without limit.
	return range3D ? d.SqLength() : d.SqLength2D();
}
