// The water: the interface of the five renderers (basic, reflective, dynamic,
// reflective and refractive, bump-mapped), the one current renderer
// IWater::water, the factory that replaces it by the renderer of a requested mode
// with fallbacks, the shared reflection and refraction passes that draw the world
// into a renderer's targets, and the forwarding of explosions. Made by the world
// drawer after loading and rebuilt by mode switches and resizes; main thread with
// the GL context. Unsynced: nothing here writes simulation state, and an
// explosion is only read.
#pragma once

#include "Rendering/Env/EnvDrawHooks.h"
#include "Sim/Projectiles/ExplosionListener.h"
#include "System/float3.h"

#include <array>
#include <memory>
#include <optional>

class IWater : public IExplosionListener {
public:
	/// Registers with the explosion creator; the listener's destructor unregisters.
	IWater();
	~IWater() override;
	IWater(const IWater&) = delete;
	IWater& operator=(const IWater&) = delete;

	/// Forwards to AddExplosion with the position, the first damage and the crater radius.
	void ExplosionOccurred(const CExplosionParams& params) override;

	/// Acquires every GL resource; throws content_error for an unusable driver or bad data.
	virtual void InitResources(bool loadShader) = 0;
	/// Releases what InitResources acquired.
	virtual void FreeResources() = 0;
	/// The surface, into the current framebuffer with the player camera active.
	virtual void Draw(const SEnvDrawHooks& env) { (void)env; }
	virtual void Update() {}
	/// The off-screen targets for the coming Draw, drawn through the environment's passes; the
	/// player camera is active again afterwards.
	virtual void UpdateWater(const SEnvDrawHooks& env) { (void)env; }
	virtual void AddExplosion(const float3& pos, float strength, float size) { (void)pos, (void)strength, (void)size; }
	/// The mode number, as the Water setting stores it.
	virtual int GetID() const = 0;
	virtual bool CanDrawReflectionPass() const { return false; }
	virtual bool CanDrawRefractionPass() const { return false; }
	/// Whether the renderer overrides AddExplosion (none here does; dynamic water will).
	virtual bool HearsExplosions() const { return false; }

	/// Makes `water` hold a renderer of the mode (negative: the current one, else the
	/// configured one), falling back to the next allowed mode and to basic water.
	static void SetWater(int mode);
	/// The mode SetWater builds for a request (negative: the current or the configured one).
	static int ResolveMode(int mode);
	/// Asks for the current renderer to be built anew, of the same mode, so that changed
	/// water values take effect. Deferred, because the asker may be running inside the
	/// renderer's own drawing (a call-in of a reflection pass).
	static void RequestRebuild() { rebuildRequested = true; }
	static bool RebuildRequested() { return rebuildRequested; }
	/// Carries out a requested rebuild; the world drawer calls it outside any water drawing.
	static void RebuildIfRequested();
	/// Loads the plane into user clip plane 2 under an identity model-view matrix.
	static void SetModelClippingPlane(const double* planeEq);

	/// The world into the framebuffer and camera the caller set up: the sky, the ground
	/// clipped by the first plane, then models, projectiles and the call-in clipped by the second.
	void DrawReflections(const SEnvDrawHooks& env, const double* clipPlaneEqs, bool drawGround, bool drawSky);
	void DrawRefractions(const SEnvDrawHooks& env, const double* clipPlaneEqs, bool drawGround, bool drawSky);

	/// What the driver offers for the mode table; injected by tests.
	struct SCapabilities {
		bool arbFragmentPrograms = false;
		bool rectangleTextures = false;
		bool glsl = false;
		bool waterProgramNative = false;
		bool dynProgramNative = false;
	};
	/// The capabilities of the current context; the program files count only when they load natively.
	static SCapabilities QueryCapabilities();
	/// The allowed modes are computed again on the next SetWater, from `caps` when given.
	static void ResetAllowedModes(std::optional<SCapabilities> caps = std::nullopt);
	static std::array<bool, 5> AllowedModes(const SCapabilities& caps);

	bool drawReflection = false;
	bool drawRefraction = false;
	bool wireFrameMode = false;

	static inline std::unique_ptr<IWater> water;
	static inline bool rebuildRequested = false;
	static constexpr std::array<const char*, 5> WaterNames = {"basic", "reflective", "dynamic", "reflective&refractive",
	                                                          "bumpmapped"};
};
