// The projectile drawer: draws what the projectile handler holds (sprite
// particles of shots and explosions, ground flashes, minimap marks) with the
// effect atlases, the particle shaders and the animated noise of shields. It
// learns of every projectile through the render events, keeps its own draw
// records of them and draws each pass from the flags its update set. One
// instance in static storage, `projectileDrawer` (null while none exists),
// created and destroyed by the world drawer's peers. Main thread with the GL
// context current, except the parallel step of the flag update. Unsynced.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Rendering/Common/ModelRenderContainer.h"
#include "Rendering/Common/ModelsDataUploader.h"
#include "Rendering/Env/Particles/Draw/ShieldDraw.h"
#include "Rendering/Env/Particles/Effects/EffectsMaker.h"
#include "Rendering/Env/Particles/ProjectileQuadRuns.h"
#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Rendering/Env/Particles/ProjectileTextures.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GL/RenderBuffers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Shader {
class IProgramObject;
}
class IModelDrawerState;

/// What the drawer reads of the frame beyond the simulation: the viewer with its
/// cameras, the player camera's frame and the sky's fog. The game view fills it
/// before each update.
struct SProjectileFrame {
	SProjectileViewState view;
	float3 playerCamPos;
	float playerFarPlane = 1.0f;
	float3 fogColor;
	/// Fractions of the far-plane distance.
	float fogStart = 0.0f;
	float fogEnd = 0.0f;
	/// Game seconds at drawing time, which scrolling textures follow.
	float gameTime = 0.0f;
	/// Milliseconds the last draw frame took, times the game speed factor.
	float noiseTimeMs = 0.0f;
};

class CProjectileDrawer : public CEventClient {
public:
	CProjectileDrawer();
	~CProjectileDrawer() override;

	/// Constructs the drawer in static storage on first use, then runs Init.
	static void InitStatic();
	/// Kill; without reload also destroys the drawer.
	static void KillStatic(bool reload);

	/// Throws content_error for a smoke list without a first entry.
	void Init();
	void Kill();

	bool WantsEvent(const std::string& eventName) override;
	void RenderProjectileCreated(const CProjectile* projectile) override;
	void RenderProjectileDestroyed(const CProjectile* projectile) override;

	void SetFrame(const SProjectileFrame& f)
	{
		AbandonAlpha();
		frame = f;
	}
	const SProjectileFrame& GetFrame() const { return frame; }
	/// Before any pass of the frame; on the thread pool when onPool and it has workers.
	void UpdateDrawFlags(bool onPool = true);
	/// On updates with a new simulation frame: renders the noise while shields use it.
	void UpdateTextures();
	void UpdatePerlin();
	/// Fills one 16 x 16 noise texture from guRNG; leaves it bound.
	static void GenerateNoiseTex(std::uint32_t texture);

	void DrawOpaque(bool drawReflection, bool drawRefraction);
	/// One model projectile at its record's draw position under the current model drawer
	/// state: a weapon's whole model, a thrown piece alone or with its children; nothing
	/// for other kinds. Lua draws it instead where the record says so and it accepts.
	static void DrawProjectileModel(const CProjectile& p, const SProjectileDrawRecord& record);
	/// The flying pieces of one model type the viewer may see, in the given camera's frustum.
	void DrawFlyingPieces(int modelType, const SProjectileDrawCamera& camera) const;
	/// Begins the quads of the main view's translucent pass on the pool's workers, with the
	/// effect cameras of now: call it once the player's camera holds the frame's view. The
	/// main thread then draws the opaque passes while they are written; the view's first
	/// DrawAlpha ends the walk and draws it, and its second (the other side of the water)
	/// draws the same quads again. Whatever changes what the walk reads (the flag update,
	/// projectiles coming or going) waits for it and drops it first.
	void StartAlpha();
	/// The same for a reflection's or refraction's translucent pass, begun as its own pass
	/// starts under its camera and ended by its DrawAlpha.
	void StartWaterAlpha(bool drawReflection, bool drawRefraction);
	/// Drops the main view's walk at the end of its drawing, begun or kept, and a water pass's.
	void AbandonAlpha()
	{
		earlyAlpha.Abandon();
		earlyWater.Abandon();
	}
	void DrawAlpha(bool drawAboveWater, bool drawBelowWater, bool drawReflection, bool drawRefraction);
	void DrawGroundFlashes();
	void DrawShadowOpaque();
	void DrawShadowTransparent();
	void DrawProjectilesMiniMap();

	/// Framebuffers and the blit extension exist; asked once.
	static bool CheckSoftenExt();
	/// The soften setting as text: an integer clamped to 0..1, anything else 0.
	static int ParseSoftenSetting(const std::string& text);
	/// Whether softening can be switched on now: the extension, a valid shader and the depth copy.
	bool CanSoften() const;
	/// The "SoftParticles" switch: 1 for an argument above 0, else 0; none toggles. Stored only
	/// when CanSoften; answers the state in force.
	bool SwitchSoften(std::optional<int> argument);

	/// The clip plane of a translucent pass, by drawAboveWater * 2 + drawBelowWater.
	static const std::array<float4, 4> clipPlanes;

	CProjectileTextures textures;
	CProjectileRenderList renderList;
	/// Projectiles with a model, by model type, binned by the model's texture type.
	std::array<ModelRenderContainer<const CProjectile>, 3> modelRenderers;
	/// Moves with every projectile listed or unlisted, which moves records and bin entries.
	std::uint64_t listGeneration = 0;
	/// By model type and bin, each entry's record in the render list, found once a frame by
	/// the update for all the model passes; they hold while the generation they were found
	/// at does.
	std::array<std::vector<std::vector<std::uint32_t>>, 3> binRecords;
	std::uint64_t binRecordsGeneration = ~std::uint64_t(0);
	SProjectileAlphaLists sortedProjectiles;
	/// The translucent and shadow passes' quads, written on the pool.
	CProjectileQuadRuns quadRuns;
	/// The main view's translucent pass begun early (StartAlpha), with its own order: the
	/// passes drawn meanwhile walk quadRuns and sortedProjectiles.
	CProjectileQuadRuns earlyAlpha;
	SProjectileAlphaLists earlySorted;
	/// A reflection's or refraction's pass begun early, and the mask it was begun for.
	CProjectileQuadRuns earlyWater;
	SProjectileAlphaLists earlyWaterSorted;
	std::uint8_t earlyWaterMask = 0;
	/// The transform slots of every shot the instanced model path may draw.
	std::unordered_map<const CProjectile*, ScopedTransformMemAlloc> modelShotSlots;
	/// The projectiles the minimap marks in this pass, kept for its storage.
	std::vector<const CProjectile*> miniMapMarked;

	std::array<std::uint32_t, 8> perlinTextures = {};
	std::array<float, 4> perlinBlend = {};
	bool drawPerlinTex = false;
	FBO perlinFB;

	bool distanceSorting = true;
	bool drawOrderSorting = true;
	int wantSoften = 0;
	/// The particle program with and without softening; each keeps its own link, so a pass
	/// that draws hard does not relink the soft one.
	Shader::IProgramObject* fxShader = nullptr;
	Shader::IProgramObject* fxShaderHard = nullptr;
	Shader::IProgramObject* fxShadowShader = nullptr;

	TypedRenderBuffer<VA_TYPE_C> miniMapLinesRB;
	TypedRenderBuffer<VA_TYPE_C> miniMapPointsRB;

private:
	struct SAlphaWalk;
	/// A shield's segment, on the main thread: its bubble's decision of this draw frame is
	/// taken with the pass's camera when the bubble's first segment draws.
	void DrawShieldSegment(const CProjectile& p, unsigned camSlot) const;
	mutable ProjectileDraw::CShieldBubbleFrames shieldBubbles;

	/// Builds the simulation's announced effects while the drawer is up.
	std::optional<CEffectsMaker> effectsMaker;

	void CreatePerlinTextures();
	void CreateShaders();
	/// Hands the effects' CPU quads to the shared particle buffer; whether anything waits to be drawn.
	static bool MoveEffectQuads();
	/// Hands the tracers' lines to the shared coloured-texture buffer; whether any wait.
	static bool MoveTracerLines();
	static void DrawTracerLines();
	void SetFxUniforms(Shader::IProgramObject* shader, float softenThreshold) const;
	/// Step of the opaque passes for one model type: each bin's projectiles passing the
	/// test, then the type's flying pieces.
	/// shotsInstanced: the shots the instanced path takes were drawn by it already.
	void DrawModelType(int modelType, bool (*passes)(std::uint8_t drawFlag, std::uint8_t mask), std::uint8_t mask,
	                   const SProjectileDrawCamera& camera, bool shotsInstanced) const;
	/// The shots of one model type that pass mask, one instanced submission a bin, under
	/// the modern path's state (null: the shadow casters' program is enabled instead).
	void DrawModelShotInstances(const IModelDrawerState* state, int modelType, std::uint8_t mask) const;
	/// Whether the instanced path draws the projectile of the record.
	static bool TakesInstancedPath(const SProjectileDrawRecord& r);
	void AddModelShotSlots(const CProjectile* p);
	/// The records of a bin's entries in the bin's order, while they hold; else null.
	const std::vector<std::uint32_t>* BinRecords(int modelType, std::size_t bin) const;
	void FindBinRecords();

	SProjectileFrame frame;
	bool hasDepthConsumer = false;
	/// The switch changed the soften state since Init: only then is it written back.
	bool softenSwitched = false;
};

extern CProjectileDrawer* projectileDrawer;
