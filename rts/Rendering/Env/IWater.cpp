/*
 * Picks the water renderer the hardware can run, swaps it at run time and draws the world a second
 * time for its reflection or refraction. SetWater turns a wanted mode into an allowed one through
 * ResolveMode, destroys the old renderer, builds the new one and falls back to basic water on
 * content_error. The allowed modes are worked out once from the GL capabilities and cached until
 * ResetAllowedModes. Renderers call DrawReflections and DrawRefractions, which share one templated
 * pass and differ in flags, draw mode and where the sky is clipped.
 */
#include "Rendering/Env/IWater.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/AdvWater.h"
#include "Rendering/Env/BasicWater.h"
#include "Rendering/Env/BumpWater.h"
#include "Rendering/Env/DynWater.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/RefractWater.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/MapRenderer.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/World/GameHelper.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/TimeProfiler.h"

#include <charconv>
#include <string>
#include <utility>

CONFIG(int, Water)
    .contentWritable(true)
    .defaultValue(1)
    .minimumValue(0)
    .maximumValue(4)
    .safemodeValue(0)
    .headlessValue(0)
    .description("Defines the type of water rendering. Can be set in game. Options are: 0 = Basic water, 1 = "
                 "Reflective water, 2 = Dynamic water, 3 = Reflective&Refractive water, 4 = Bumpmapped water");

namespace {
// Cached result and, optionally, capabilities that are used in place of asking GL.
struct SAllowedModes {
	std::optional<std::array<bool, 5>> modes;
	std::optional<IWater::SCapabilities> injected;
};
// Reset by tests and by a game that starts again on another context.
SAllowedModes allowed;

// The first call after a reset queries GL unless capabilities were injected, so it needs a current
// context.
const std::array<bool, 5>& Allowed()
{
	if (!allowed.modes.has_value())
		allowed.modes =
		    IWater::AllowedModes(allowed.injected.has_value() ? *allowed.injected : IWater::QueryCapabilities());
	return *allowed.modes;
}

bool ProgramIsNative(const char* fileName)
{
	// a missing or unreadable program file only disallows its mode
	try {
		return ProgramStringIsNative(GL_FRAGMENT_PROGRAM_ARB, fileName);
	} catch (const content_error& e) {
		LOG_L(L_WARNING, "[IWater::%s] %s", "SetWater", e.what());
		return false;
	}
}

// Text that does not start with a number, a number outside 0 to 4 and a disallowed mode all give
// basic water; unlike ResolveMode, this does not look for the next allowed mode. Parsing stops at
// the first non-digit, so "3x" reads as 3.
int ConfiguredMode(const std::array<bool, 5>& modes)
{
	const std::string text = configHandler->GetString("Water");
	int mode = 0;
	const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mode);
	if (ec != std::errc() || mode < 0 || mode > 4 || !modes[size_t(mode)])
		return 0;
	return mode;
}

std::unique_ptr<IWater> MakeWater(int mode)
{
	switch (mode) {
	case 1:
		return std::make_unique<CAdvWater>();
	case 2:
		return std::make_unique<CDynWater>();
	case 3:
		return std::make_unique<CRefractWater>();
	case 4:
		return std::make_unique<CBumpWater>();
	default:
		return std::make_unique<CBasicWater>();
	}
}

// clipPlaneEqs holds two plane equations of four doubles each: the first is for sky and ground
// under the current modelview matrix, the second for the models in eye space.
template <bool Reflection>
void DrawWorldPass(IWater& w, const SEnvDrawHooks& hooks, const double* clipPlaneEqs, bool drawGround, bool drawSky)
{
	constexpr const char* Name = Reflection ? "Draw::Water::DrawReflections" : "Draw::Water::DrawRefractions";
	hooks.setGameDrawMode(Reflection ? EnvDrawMode::Reflection : EnvDrawMode::Refraction);
	(Reflection ? w.drawReflection : w.drawRefraction) = true;
	// the pass's effect quads are written on the pool while its ground and models draw
	hooks.startAlphaProjectiles(Reflection, !Reflection);
	CTimeProfiler::RegisterTimer(Name);
	const ScopedTimer timer(TimerNameHash(Name));
	glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, Name);

	// the reflected sky lies beyond the plane, the refracted one is clipped with the rest
	if (Reflection && drawSky && ISky::sky != nullptr)
		ISky::sky->Draw();
	glEnable(GL_CLIP_PLANE2);
	glClipPlane(GL_CLIP_PLANE2, clipPlaneEqs);
	if (!Reflection && drawSky && ISky::sky != nullptr)
		ISky::sky->Draw();
	if (drawGround && CMapRenderer::Get() != nullptr && CMapRenderer::Get()->GetGroundDrawer() != nullptr)
		CMapRenderer::Get()->GetGroundDrawer()->Draw(Reflection ? DrawPass::WaterReflection
		                                                        : DrawPass::WaterRefraction);
	// Replaces the equation of the same clip plane, which stays enabled, so everything drawn from
	// here to the end of the pass is cut by the second one.
	IWater::SetModelClippingPlane(clipPlaneEqs + 4);

	// Opaque geometry goes first so that the blended models and projectiles find its colour and
	// depth in place.
	hooks.drawOpaqueModels(Reflection, !Reflection);
	hooks.drawOpaqueProjectiles(Reflection, !Reflection);
	hooks.drawAlphaModels(Reflection, !Reflection);
	hooks.drawAlphaProjectiles(Reflection, !Reflection, Reflection, !Reflection);
	if (Reflection)
		eventHandler.DrawWorldReflection();
	else
		eventHandler.DrawWorldRefraction();

	glDisable(GL_CLIP_PLANE2);
	(Reflection ? w.drawReflection : w.drawRefraction) = false;
	glPopDebugGroup();
	// Sets the normal mode and not the one found on entry, so passes must not be nested.
	hooks.setGameDrawMode(EnvDrawMode::Normal);
}
} // namespace

IWater::IWater()
{
	CExplosionCreator::AddExplosionListener(this);
}

IWater::~IWater() = default;

// Passes on the first entry of the damage table as the strength, or 0 when the table is empty.
void IWater::ExplosionOccurred(const CExplosionParams& params)
{
	if (HearsExplosions())
		AddExplosion(params.pos, params.damages.damages.empty() ? 0.0f : params.damages.damages[0],
		             params.craterAreaOfEffect);
}

IWater::SCapabilities IWater::QueryCapabilities()
{
	SCapabilities caps;
	caps.arbFragmentPrograms = GL::ext.ARB_fragment_program;
	caps.rectangleTextures = GL::ext.ARB_texture_rectangle;
	caps.glsl = GL::ext.ARB_shading_language_100 && GL::ext.ARB_vertex_shader && GL::ext.ARB_fragment_shader;
	// The program checks use the ARB fragment target, so they run only where that extension
	// exists; otherwise both flags keep their defaults.
	if (caps.arbFragmentPrograms) {
		caps.waterProgramNative = ProgramIsNative("ARB/water.fp");
		caps.dynProgramNative = ProgramIsNative("ARB/waterDyn.fp");
	}
	return caps;
}

// The index is the mode number. Mode 0 is always allowed, which guarantees that the search in
// ResolveMode finds something.
std::array<bool, 5> IWater::AllowedModes(const SCapabilities& caps)
{
	return {true, caps.arbFragmentPrograms && caps.waterProgramNative,
	        caps.arbFragmentPrograms && caps.dynProgramNative, caps.arbFragmentPrograms && caps.rectangleTextures,
	        caps.glsl};
}

void IWater::ResetAllowedModes(std::optional<SCapabilities> caps)
{
	allowed.modes.reset();
	allowed.injected = caps;
}

int IWater::ResolveMode(int mode)
{
	const std::array<bool, 5>& modes = Allowed();
	// A negative mode means no wish: keep the current renderer's mode, or read the configuration
	// when there is none.
	if (mode < 0)
		return (water != nullptr) ? water->GetID() : ConfiguredMode(modes);
	// Searches upwards and wraps round: with 3 and 4 disallowed, a wish for 3 tries 3, 4 and then
	// 0. A number past the end wraps as well, so 7 starts at 2.
	for (int i = 0; i < 5; ++i) {
		const int candidate = (mode + i) % 5;
		if (modes[size_t(candidate)])
			return candidate;
	}
	return 0;
}

void IWater::SetWater(int mode)
{
	const int resolved = ResolveMode(mode);
	if (water != nullptr && water->GetID() == resolved)
		return;
	// The old renderer is destroyed before the new one is made, so the two never hold their GL
	// resources at the same time.
	water.reset();

	try {
		// Stored before InitResources runs, so the handler can free a half-initialised renderer.
		// If the constructor itself throws, water is still null and there is nothing to free.
		water = MakeWater(resolved);
		water->InitResources(true);
	} catch (const content_error& e) {
		LOG_L(L_ERROR, "Loading \"%s\" water failed, error: %s", WaterNames[size_t(resolved)], e.what());
		if (water != nullptr) {
			water->FreeResources();
			water.reset();
		}
	}
	if (water != nullptr) {
		// Only a renderer that loaded is written to the configuration; the basic water used as a
		// fallback below leaves the stored choice alone.
		configHandler->Set("Water", std::to_string(water->GetID()));
		return;
	}
	// never without a renderer; basic water cannot fail for a missing texture
	water = std::make_unique<CBasicWater>();
	water->InitResources(true);
}

void IWater::RebuildIfRequested()
{
	// The request is cleared even when there is no renderer, so it cannot fire later on a new one.
	if (!std::exchange(rebuildRequested, false) || water == nullptr)
		return;
	// Read before the reset, because with no renderer a negative mode would fall back to the
	// configuration.
	const int mode = water->GetID();
	// SetWater keeps a renderer of the wanted mode: this one has to go first
	water.reset();
	SetWater(mode);
}

// GL transforms a clip plane by the modelview matrix current at the call; under the identity,
// planeEq is taken as eye space coordinates. The caller's matrix is restored, but the matrix mode
// is left at GL_MODELVIEW.
void IWater::SetModelClippingPlane(const double* planeEq)
{
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	glClipPlane(GL_CLIP_PLANE2, planeEq);
	glPopMatrix();
}

void IWater::DrawReflections(const SEnvDrawHooks& env, const double* clipPlaneEqs, bool drawGround, bool drawSky)
{
	DrawWorldPass<true>(*this, env, clipPlaneEqs, drawGround, drawSky);
}

void IWater::DrawRefractions(const SEnvDrawHooks& env, const double* clipPlaneEqs, bool drawGround, bool drawSky)
{
	DrawWorldPass<false>(*this, env, clipPlaneEqs, drawGround, drawSky);
}
