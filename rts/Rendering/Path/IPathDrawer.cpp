/*
 * Picks the one overlay by the dynamic type of the global path manager and keeps it in pathDrawer
 * until FreeInstance clears it. Construction registers an overlay with the event bus and
 * destruction takes it off again. The static helpers turn the viewer's selection into a move
 * definition and a speed modifier into a colour.
 */
#include "Rendering/Path/IPathDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/Path/HAPFSPathDrawer.h"
#include "Rendering/Path/QTPFSPathDrawer.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Path/HAPFS/PathManager.h"
#include "Sim/Path/QTPFS/PathManager.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"

#include <algorithm>

IPathDrawer* pathDrawer = nullptr;

IPathDrawer::IPathDrawer() : CEventClient("[IPathDrawer]", 271991, false)
{
	eventHandler.AddClient(this);
}

IPathDrawer::~IPathDrawer()
{
	// Here and not in the base: the bus must not call into a half-destroyed overlay.
	eventHandler.RemoveClient(this);
}

IPathDrawer* IPathDrawer::GetInstance()
{
	if (pathDrawer != nullptr)
		return pathDrawer;
	if (auto* qt = dynamic_cast<QTPFS::PathManager*>(pathManager); qt != nullptr)
		pathDrawer = new QTPFSPathDrawer(qt);
	else if (auto* ha = dynamic_cast<HAPFS::CPathManager*>(pathManager); ha != nullptr)
		pathDrawer = new HAPFSPathDrawer(ha);
	else
		pathDrawer = new IPathDrawer();
	return pathDrawer;
}

void IPathDrawer::FreeInstance(IPathDrawer* drawer)
{
	delete drawer;
	pathDrawer = nullptr;
}

const MoveDef* IPathDrawer::GetSelectedMoveDef(const SOverlayView& view)
{
	if (view.selectedUnits.empty())
		return nullptr;
	const CUnit* unit = unitHandler->GetUnit(view.selectedUnits.front());
	return unit != nullptr ? unit->moveDef : nullptr;
}

SColor IPathDrawer::GetSpeedModColor(float speedMod)
{
	SColor c;
	c.a = 255;
	if (speedMod > 0.0f) {
		// The clamp keeps 255 - s from going negative, which an unsigned byte cannot hold. A
		// modifier of 0.5 gives s = 127.5, so red 127 and green 128.
		const float s = std::min(speedMod * 255.0f, 255.0f);
		c.r = static_cast<std::uint8_t>(255.0f - s);
		c.g = static_cast<std::uint8_t>(255 - c.r);
		c.b = 0;
		return c;
	}
	c.r = 120;
	c.g = 0;
	c.b = 80;
	return c;
}
