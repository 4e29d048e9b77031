// The game load's step that turns the generator tags of the weapon and unit
// definitions into generator ids, once the definitions exist. Loading thread;
// synced (the ids are part of the definitions every machine reads).
#include "Sim/Projectiles/ExplosionGenerator.h"

#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"

namespace {
/// The ids of a list of tags, in slot order; empty slots are passed over.
void LoadTagList(CExplosionGeneratorHandler& handler, const UnitDef::CEGTags& tags, UnitDef::ExpGenIDs& ids,
                 const char* prefix)
{
	ids = UnitDef::ExpGenIDs();
	for (const auto& tag : tags) {
		if (tag[0] == '\0')
			continue;
		const std::uint32_t id = handler.LoadGeneratorID(tag.data(), prefix);
		if (id != ~0u && ids.count < UnitDef::MaxCEGTags)
			ids.ids[static_cast<std::size_t>(ids.count++)] = static_cast<std::int32_t>(id);
	}
}

/// The id of a weapon's tag; an empty tag keeps the definition's default.
void LoadTag(CExplosionGeneratorHandler& handler, const std::string& tag, const char* prefix, int& id)
{
	if (!tag.empty())
		id = static_cast<int>(handler.LoadGeneratorID(tag.c_str(), prefix));
}
} // namespace

void CExplosionGeneratorHandler::LoadDefinitionGenerators()
{
	struct SThrowing {
		explicit SThrowing(bool& f) : flag(f) { flag = true; }
		~SThrowing() { flag = false; }
		bool& flag;
	} throwing(throwContentErrors);

	// Definitions are read-only once loaded; their generator ids are the one thing the
	// load completes afterwards, because generators are made above the definitions.
	for (const WeaponDef& def : weaponDefHandler->GetWeaponDefsVec()) {
		auto& wd = const_cast<WeaponDef&>(def);
		LoadTag(*this, wd.visuals.cegTag, "custom:", wd.trailExpGenID);
		LoadTag(*this, wd.visuals.explosionGenerator, "", wd.impactExpGenID);
		LoadTag(*this, wd.visuals.bounceExplosionGenerator, "", wd.bounceExpGenID);
	}
	for (const UnitDef& def : unitDefHandler->GetUnitDefsVec()) {
		auto& ud = const_cast<UnitDef&>(def);
		LoadTagList(*this, ud.modelCEGTags, ud.modelExpGenIDs, "");
		LoadTagList(*this, ud.pieceCEGTags, ud.pieceExpGenIDs, "custom:");
		LoadTagList(*this, ud.crashCEGTags, ud.crashExpGenIDs, "custom:");
	}
}
