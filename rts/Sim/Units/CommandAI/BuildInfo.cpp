/*
 * Translates between a build order in command form and its def, position and facing: what
 * CreateCommandID and AddCommandParams write, Parse reads back.
 */
#include "Sim/Units/CommandAI/BuildInfo.h"

#include "Records/Command.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"

BuildInfo::BuildInfo(const UnitDef* def, const float3& p, int facing)
    : def(def), pos(p), buildFacing(NormalizeFacing(facing))
{
}

BuildInfo::BuildInfo(const std::string& name, const float3& p, int facing)
    : BuildInfo(unitDefHandler->GetUnitDefByName(name), p, facing)
{
}

int BuildInfo::CreateCommandID() const
{
	return -def->id;
}

void BuildInfo::AddCommandParams(Command& c) const
{
	c.PushPos(pos);
	c.PushParam(static_cast<float>(buildFacing));
}

bool BuildInfo::Parse(const Command& c)
{
	if (c.GetNumParams() <= 2)
		return false;
	pos = float3(c.GetParam(0), c.GetParam(1), c.GetParam(2));
	if (c.GetID() >= 0)
		return false;

	buildFacing = 0;
	// Negated in 64 bits: the smallest id has no positive counterpart in 32.
	const int64_t defID = -int64_t(c.GetID());
	const std::vector<UnitDef>& defs = unitDefHandler->GetUnitDefsVec();
	// Id -7 selects defs[7]. An id past the table leaves def null while Parse still returns true,
	// so callers test def themselves.
	def = (defID < int64_t(defs.size())) ? &defs[defID] : nullptr;

	if (c.GetNumParams() == 4)
		buildFacing = NormalizeFacing(CommandParam::ToInt(c.GetParam(3)));
	return true;
}

int BuildInfo::GetXSize() const
{
	// Odd facings are quarter turns: a 4 by 6 def with facing 1 covers 6 squares in x and 4 in z.
	return ((buildFacing & 1) == 0) ? def->xsize : def->zsize;
}

int BuildInfo::GetZSize() const
{
	return ((buildFacing & 1) == 0) ? def->zsize : def->xsize;
}
