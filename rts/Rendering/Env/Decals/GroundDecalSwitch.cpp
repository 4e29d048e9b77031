// The switch between the standard ground-decal handler and the null drawer.
#include "Rendering/Env/Decals/GroundDecalDrawer.h"
#include "Rendering/Env/Decals/GroundDecalHandler.h"

#include "System/Config/ConfigHandler.h"
#include "System/Log/ILog.h"

void IGroundDecalDrawer::Init()
{
	SetDrawDecals(configHandler != nullptr && configHandler->Get<bool>("GroundDecals"));
}

void IGroundDecalDrawer::SetDrawDecals(bool drawDecals)
{
	if (groundDecals != nullptr && drawDecals == hasDecals)
		return;
	groundDecals.reset();
	hasDecals = drawDecals;

	const char* name = "null";
	if (drawDecals) {
		try {
			groundDecals = std::make_unique<CGroundDecalHandler>();
			name = "standard";
		} catch (...) {
			// Everything else keeps asking the instance; it must not be left empty, nor claim decals.
			hasDecals = false;
			groundDecals = std::make_unique<NullGroundDecalDrawer>();
			throw;
		}
	} else {
		groundDecals = std::make_unique<NullGroundDecalDrawer>();
	}
	LOG_L(L_INFO, "Loaded DecalsDrawer: %s", name);
	if (configHandler != nullptr)
		configHandler->Set("GroundDecals", hasDecals, false, true);
}

void IGroundDecalDrawer::FreeInstance()
{
	std::unique_ptr<IGroundDecalDrawer> instance = std::move(groundDecals);
	instance.reset();
}
