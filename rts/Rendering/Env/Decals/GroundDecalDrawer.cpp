/*
 * Declares the GroundDecals setting, registers the drawer interface and its null form with creg,
 * and defines the process-wide `groundDecals` pointer.
 */
#include "Rendering/Env/Decals/GroundDecalDrawer.h"

#include "Sim/Units/Unit.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"

CONFIG(bool, GroundDecals)
    .contentWritable(true)
    .defaultValue(true)
    .headlessValue(false)
    .description("Controls whether ground decals underneath buildings, unit tracks & footprints as well as ground "
                 "scars from explosions will be rendered.");

// The base class registers the decal list, so the null drawer needs no members of its own and
// receives the list through its parent.
CR_BIND_ABSTRACT(IGroundDecalDrawer)
CR_REG_METADATA(IGroundDecalDrawer, (CR_MEMBER(decals)))

CR_BIND_DERIVED(NullGroundDecalDrawer, IGroundDecalDrawer)
CR_REG_METADATA(NullGroundDecalDrawer, )

std::unique_ptr<IGroundDecalDrawer> groundDecals;

IGroundDecalDrawer::~IGroundDecalDrawer() = default;

void NullGroundDecalDrawer::SetUnitLeaveTracks(CUnit* unit, bool leaveTracks)
{
	// Units keep recording their choice while decals are off, so switching them on later shows it.
	unit->leaveTracks = leaveTracks;
}
