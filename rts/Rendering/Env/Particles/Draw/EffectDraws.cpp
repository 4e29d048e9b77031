// The effect classes of the drawing side, each with its own drawing member.
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/Effects/BitmapMuzzleFlame.h"
#include "Rendering/Env/Particles/Effects/BubbleProjectile.h"
#include "Rendering/Env/Particles/Effects/DirtProjectile.h"
#include "Rendering/Env/Particles/Effects/ExploSpikeProjectile.h"
#include "Rendering/Env/Particles/Effects/GeoThermSmokeProjectile.h"
#include "Rendering/Env/Particles/Effects/HeatCloudProjectile.h"
#include "Rendering/Env/Particles/Effects/MuzzleFlame.h"
#include "Rendering/Env/Particles/Effects/NanoProjectile.h"
#include "Rendering/Env/Particles/Effects/RepulseGfx.h"
#include "Rendering/Env/Particles/Effects/SimpleParticleSystem.h"
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"
#include "Rendering/Env/Particles/Effects/SpherePartProjectile.h"
#include "Rendering/Env/Particles/Effects/TracerProjectile.h"
#include "Rendering/Env/Particles/Effects/WakeProjectile.h"
#include "Rendering/Env/Particles/Effects/WreckProjectile.h"

#include <array>

namespace ProjectileDraw {
// Gives the caller a view of the table that pairs effect classes with their drawing members. Each
// entry is made from the class alone through Of, so a new effect of this kind needs its header
// included above and one more line in the table.
std::span<const SProjectileEffectDraw> EffectDraws()
{
	// The table is static because the returned span only points at it; a plain local would be gone
	// when the caller reads it. It is built once, on the first call. The 16 must follow the list:
	// one initialiser too many fails to compile, while one too few is not reported if the entry
	// type can be default constructed.
	static const std::array<SProjectileEffectDraw, 16> table = {
	    SProjectileEffectDraw::Of<CSmokeProjectile>(),
	    SProjectileEffectDraw::Of<CSimpleParticleSystem>(),
	    SProjectileEffectDraw::Of<CHeatCloudProjectile>(),
	    SProjectileEffectDraw::Of<CDirtProjectile>(),
	    SProjectileEffectDraw::Of<CNanoProjectile>(),
	    SProjectileEffectDraw::Of<CTracerProjectile>(),
	    SProjectileEffectDraw::Of<CSmokeProjectile2>(),
	    SProjectileEffectDraw::Of<CWakeProjectile>(),
	    SProjectileEffectDraw::Of<CBubbleProjectile>(),
	    SProjectileEffectDraw::Of<CExploSpikeProjectile>(),
	    SProjectileEffectDraw::Of<CSpherePartProjectile>(),
	    SProjectileEffectDraw::Of<CBitmapMuzzleFlame>(),
	    SProjectileEffectDraw::Of<CMuzzleFlame>(),
	    SProjectileEffectDraw::Of<CWreckProjectile>(),
	    SProjectileEffectDraw::Of<CRepulseGfx>(),
	    // it draws as the smoke it derives from
	    SProjectileEffectDraw::Of<CGeoThermSmokeProjectile>(),
	};
	// The array converts to a span over all 16 entries, with no copy made.
	return table;
}
} // namespace ProjectileDraw
