/*
 * Turns projectiles into draw calls for the opaque, translucent, shadow, ground flash and minimap
 * passes, and animates the shields' noise texture. Creation and destruction events maintain a
 * render list and bins by model type and texture; UpdateDrawFlags then refreshes the records from
 * which the passes pick by flag. Effects write their quads to CPU buffers, which a pass moves into
 * GPU buffers and draws. A translucent walk can be started early and finished in DrawAlpha, so
 * whatever changes the list or its records must abandon such walks first.
 */
#include "Rendering/Env/Particles/ProjectileDrawer.h"

#include "LuaHosting/EventHandler.h"
#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Rendering/Common/ModelDrawerState.h"
#include "Rendering/Common/ModelsDataUploader.h"
#include "Rendering/DepthBufferCopy.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/Particles/Draw/FlyingPieceDraw.h"
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"
#include "Rendering/Env/Particles/Draw/ShieldDraw.h"
#include "Rendering/Env/Particles/Effects/TracerProjectile.h"
#include "Rendering/Env/Particles/ProjectilePrefetch.h"
#include "Rendering/GL/State.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/ModelsGL/ModelDrawGL.h"
#include "Sim/Models/3DModel.h"
#include "Rendering/ModelsGL/3DModelVAOGL.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/ModelsLock.h"
#include "Sim/Models/ModelsMemStorage.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Rendering/Units/UnitDrawerData.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/FlyingPiece.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/PieceProjectile.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/ShieldSegmentProjectile.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/Matrix44f.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <tuple>

CONFIG(int, SoftParticles).defaultValue(1).safemodeValue(0).description("Soften up CEG particles on clipping edges");

CProjectileDrawer* projectileDrawer = nullptr;

namespace {
constexpr const char* ShaderOwner = "[ProjectileDrawer::VFS]";
constexpr GLint DepthTexUnit = 15;

/// The definitions leave their visual caches (colour map, textures) to drawing to fill.
std::vector<WeaponDef>& WeaponDefsVisuals()
{
	return const_cast<std::vector<WeaponDef>&>(weaponDefHandler->GetWeaponDefsVec());
}

// Static storage for the one drawer: InitStatic builds it here with placement new, so KillStatic
// has to call the destructor itself and must not use delete.
alignas(CProjectileDrawer) std::byte projectileDrawerMem[sizeof(CProjectileDrawer)];

// Leaves texture unit 15 active. A caller that wants to bind something on unit 0 afterwards must
// select it again, which UnbindDepthCopy does at its end.
void BindDepthCopy()
{
	glActiveTexture(GL_TEXTURE0 + DepthTexUnit);
	glBindTexture(GL_TEXTURE_2D, depthBufferCopy->GetDepthBufferTexture(false));
}

/// The debris of shattered pieces through the model drawers: shards of the global
/// model index buffer under their own matrices, with the current model state's team colour.
class CFlyingPieceDrawerGL final : public IFlyingPieceDrawer {
public:
	void SetBatchState(bool begin) override
	{
		// Culling is off during the batch so that a shard shows from both sides. Ending the batch
		// turns it on whatever it was before, so the surrounding pass has to expect culling
		// enabled.
		if (begin) {
			glDisable(GL_CULL_FACE);
			model_draw_gl::BindLegacyAttrVBOs();
		} else {
			glEnable(GL_CULL_FACE);
			model_draw_gl::UnbindLegacyAttrVBOs();
		}
	}
	void SetTeamColor(int team, float alpha) override
	{
		const IModelDrawerState* state = CUnitDrawer::GetDrawerState();
		if (state != nullptr && state->IsValid())
			state->SetTeamColor(team, alpha);
	}
	void BindModelTypeTexture(int modelType, int texType) override
	{
		CModelDrawerHelper::BindModelTypeTexture(modelType, texType);
	}
	void UnbindModelTypeTexture(int modelType) override { CModelDrawerHelper::UnbindModelTypeTexture(modelType); }
	void DrawShard(const CMatrix44f& matrix, std::uint32_t first, std::uint32_t count) override
	{
		glPushMatrix();
		glMultMatrixf(matrix.m);
		model_draw_gl::DrawIndexRange(first, count);
		glPopMatrix();
	}
};

CFlyingPieceDrawerGL flyingPieceDrawerGL;

constexpr int MissileProjectileType = 512;
constexpr int ExplodeRecursive = 16384;

bool HasModelType(const CProjectile* p)
{
	// The type is used directly as an index into modelRenderers and the loops over types run from
	// 0 to 2, so a model outside that range must not get into a bin.
	return p->model != nullptr && p->model->modelType >= 0 && p->model->modelType < 3;
}

/// A weapon's shot showing its whole model: the kind the instanced model path draws.
bool IsModelShot(const CProjectile* p)
{
	// Pieces are left out because DrawProjectileModel gives them a spin and a part of the model,
	// which one instance of the whole model can't show. The offset test requires that the model
	// has its transforms in the shared storage.
	return p->weapon && !p->piece && HasModelType(p) && p->model->numPieces > 0 &&
	       p->model->transformsOffset < S3DModelVAO::NoOffset;
}

/// The units' state while they take the modern path (and the model vertex array exists), else
/// null: the shots follow the units' path, a forced switch included.
const IModelDrawerState* ModernModelState()
{
	const IModelDrawerState* state = CUnitDrawer::GetDrawerState();
	if (state == nullptr || state->IsLegacy() || !state->CanEnable() || !state->IsValid() ||
	    !S3DModelVAO::HasInstance())
		return nullptr;
	return state;
}

// The mask parameter is there only to match the function pointer DrawModelType takes; the shadow
// flag is tested directly.
bool ShouldDrawShadowOpaque(std::uint8_t drawFlag, std::uint8_t)
{
	return drawFlag != 0 && (drawFlag & ProjectileDrawFlags::ShadowOpaque) != 0;
}

void UnbindDepthCopy()
{
	glActiveTexture(GL_TEXTURE0 + DepthTexUnit);
	glBindTexture(GL_TEXTURE_2D, 0);
	glActiveTexture(GL_TEXTURE0);
}

/// The shields' way to the noise texture and its user count of the drawer that exists.
/// The joined quads of a pass go straight into the particle buffer it draws from (and
/// the lines into the tracers' one, unless the pass drops them), after whatever waited
/// in the effects' own buffers: the order a walk on the main thread gives.
class CPassRoomMaker final : public CProjectileQuadRuns::IRoomMaker {
public:
	CPassRoomMaker(bool (*moveQuads)(), bool (*moveLines)(), bool keepLines)
	    : moveQuads(moveQuads), moveLines(moveLines), keepLines(keepLines)
	{
	}
	CProjectileQuadRuns::SRoom Make(std::size_t verts, std::size_t indcs, std::size_t lineVerts) override
	{
		// Waiting quads must move before the room is taken, because firstVertex is read from the
		// buffer's count. With 8 vertices moved first, the joined quads start at vertex 8; the
		// other way round they would get the wrong base and the wrong place in the blending order.
		moveQuads();
		CProjectileQuadRuns::SRoom room;
		TypedRenderBuffer<VA_TYPE_PROJ>& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_PROJ>();
		room.firstVertex = rb.SumElems();
		std::tie(room.verts, room.indcs) = rb.AppendRoom(verts, indcs);
		// When the pass drops lines, room.lines keeps its initial value and the line buffer is
		// left untouched.
		if (keepLines) {
			moveLines();
			room.lines = RenderBuffer::GetTypedBuffer<VA_TYPE_TC>().AppendRoom(lineVerts, 0).first;
		}
		return room;
	}

private:
	bool (*moveQuads)();
	bool (*moveLines)();
	bool keepLines;
};
} // namespace

// DrawAlpha indexes this with drawAboveWater * 2 + drawBelowWater, so the order of the rows
// matters: above only is 2, below only is 1. GL clips where the distance is negative, which is why
// a constant 0 or 1 clips nothing.
const std::array<float4, 4> CProjectileDrawer::clipPlanes = {
    float4(0.0f, 0.0f, 0.0f, 0.0f),  // neither: nothing clipped
    float4(0.0f, -1.0f, 0.0f, 0.0f), // below the water only
    float4(0.0f, 1.0f, 0.0f, 0.0f),  // above the water only
    float4(0.0f, 0.0f, 0.0f, 1.0f),  // both: nothing clipped
};

CProjectileDrawer::CProjectileDrawer()
    : CEventClient("[CProjectileDrawer]", 123456, false), perlinFB(true),
      miniMapLinesRB(4096, 0, IStreamBufferConcept::SB_BUFFERSUBDATA, true),
      miniMapPointsRB(16384, 0, IStreamBufferConcept::SB_BUFFERSUBDATA, true)
{
	SetReadAllyTeam(AllAccessTeam);
}

CProjectileDrawer::~CProjectileDrawer()
{
	// Abandoned first, since a walk still under way reads the lists and records this object owns.
	// The consumer is released here only if Kill has not done so, which hasDepthConsumer records.
	AbandonAlpha();
	if (hasDepthConsumer && depthBufferCopy != nullptr)
		depthBufferCopy->DelConsumer(false);
	eventHandler.RemoveClient(this);
}

void CProjectileDrawer::InitStatic()
{
	// After KillStatic(true) the object still exists, so a reload runs Init again on the same
	// instance.
	if (projectileDrawer == nullptr)
		projectileDrawer = new (projectileDrawerMem) CProjectileDrawer();
	projectileDrawer->Init();
}

void CProjectileDrawer::KillStatic(bool reload)
{
	if (projectileDrawer == nullptr)
		return;
	projectileDrawer->Kill();
	if (reload)
		return;
	CProjectileDrawer* d = projectileDrawer;
	// The global pointer is cleared before the destructor runs, so code that tests it finds null
	// and not an object half taken down.
	projectileDrawer = nullptr;
	d->~CProjectileDrawer();
	std::memset(projectileDrawerMem, 0, sizeof(projectileDrawerMem));
}

bool CProjectileDrawer::WantsEvent(const std::string& eventName)
{
	return eventName == "RenderProjectileCreated" || eventName == "RenderProjectileDestroyed";
}

void CProjectileDrawer::RenderProjectileCreated(const CProjectile* projectile)
{
	// the handler owns the projectile; the drawer keeps its own record and only reads it
	AbandonAlpha();
	const CProjectile* p = projectile;
	// A projectile reported twice is ignored; otherwise it would stand in its bin twice and be
	// drawn twice.
	if (renderList.Contains(p))
		return;
	// The new generation makes the cached bin indices stale, so BinRecords returns null until
	// FindBinRecords has run again.
	++listGeneration;
	renderList.Add(p);
	// Removal looks up the bin by the same model type and texture type, so neither may change
	// while the projectile is listed.
	if (HasModelType(p))
		modelRenderers[static_cast<std::size_t>(p->model->modelType)].AddToBin(p->model->textureType, p);
	if (IsModelShot(p))
		AddModelShotSlots(p);
}

void CProjectileDrawer::AddModelShotSlots(const CProjectile* p)
{
	// a unit's layout (object transforms, then each piece's previous and current one), so
	// that the modern programs of every model pass read it; the pieces stay at rest
	const S3DModel* m = p->model;
	const std::size_t pieces = m->pieceObjects.size();
	// Two transforms for the object and two for each piece: a model of 3 pieces takes 8 slots,
	// with piece 0 at s + 2 and s + 3 and piece 2 at s + 6 and s + 7.
	ScopedTransformMemAlloc alloc(2 + 2 * pieces);
	// Without room the shot gets no slot, and TakesInstancedPath then leaves it to the legacy
	// path.
	if (alloc.GetOffset() >= S3DModelVAO::NoOffset)
		return;
	const std::size_t s = alloc.GetOffset();
	{
		const auto lock = CModelsLock::GetScopedLock();
		for (std::size_t i = 0; i < pieces; ++i) {
			// Previous and current transform are the same, so interpolating between them leaves
			// the piece at rest.
			transformsMemStorage.Set(s + 2 + 2 * i, m->pieceObjects[i]->bposeTransform);
			transformsMemStorage.Set(s + 3 + 2 * i, m->pieceObjects[i]->bposeTransform);
		}
	}
	renderList.SetTransformSlot(p, static_cast<std::uint32_t>(s));
	// The map holds the allocation for as long as the projectile is listed;
	// RenderProjectileDestroyed erases the entry and with it the claim on the slots.
	modelShotSlots.insert_or_assign(p, std::move(alloc));
}

void CProjectileDrawer::RenderProjectileDestroyed(const CProjectile* projectile)
{
	AbandonAlpha();
	const CProjectile* p = projectile;
	// A projectile that was not listed has no bin entry or slots either, so nothing more is done
	// and the cached indices stay valid.
	if (!renderList.Remove(p))
		return;
	++listGeneration;
	if (HasModelType(p))
		modelRenderers[static_cast<std::size_t>(p->model->modelType)].RemoveFromBin(p->model->textureType, p);
	modelShotSlots.erase(p);
}

bool CProjectileDrawer::CheckSoftenExt()
{
	// Asked once and remembered, so the first call has to come when the GL context and its
	// extension flags are ready.
	static const bool result = FBO::IsSupported() && GL::ext.EXT_framebuffer_blit;
	return result;
}

int CProjectileDrawer::ParseSoftenSetting(const std::string& text)
{
	const std::string t = StringTrim(text, " \t");
	long value = 0;
	const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
	// The whole text must be one number: "1x", an empty text or a value too large for long gives
	// 0. Valid numbers are clamped, so "5" gives 1 and "-3" gives 0.
	if (error != std::errc() || end != t.data() + t.size())
		return 0;
	return static_cast<int>(std::clamp(value, 0L, 1L));
}

bool CProjectileDrawer::CanSoften() const
{
	return CheckSoftenExt() && fxShader != nullptr && fxShader->IsValid() && depthBufferCopy != nullptr &&
	       depthBufferCopy->IsValid(false);
}

bool CProjectileDrawer::SwitchSoften(std::optional<int> argument)
{
	// An argument above 0 means on and others mean off; without one the state toggles. The result
	// is the new state, so false can mean switched off as well as not possible.
	const int wanted = argument.has_value() ? ((*argument > 0) ? 1 : 0) : (wantSoften + 1) % 2;
	// the console action says what came of it; the drawer follows quietly
	if (!CanSoften())
		return false;
	// Once set, this stays set even if the player switches back, so Kill then writes the final
	// state to the configuration.
	softenSwitched = softenSwitched || wanted != wantSoften;
	wantSoften = wanted;
	return wantSoften != 0;
}

void CProjectileDrawer::CreatePerlinTextures()
{
	perlinBlend = {};
	// The textures work in pairs: octave a of UpdatePerlin blends from texture 2 * a to texture 2
	// * a + 1.
	glGenTextures(static_cast<GLsizei>(perlinTextures.size()), perlinTextures.data());
	for (std::uint32_t tex : perlinTextures) {
		glBindTexture(GL_TEXTURE_2D, tex);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	}
	// every texture gets defined contents at once: an octave's pair would otherwise blend
	// undefined texels until its second roll-over
	for (std::uint32_t tex : perlinTextures)
		GenerateNoiseTex(tex);
	glBindTexture(GL_TEXTURE_2D, 0);

	perlinFB.Init(false);
	// If the framebuffer fails here or in the status check below, drawPerlinTex is not set and
	// UpdateTextures leaves the noise alone.
	if (!perlinFB.IsValid())
		return;
	perlinFB.saveOnContextLoss = true;
	perlinFB.Bind();
	// The atlas itself is the render target, so the noise is drawn straight into its own entry and
	// needs no copy. The atlas must therefore be loaded before this runs.
	perlinFB.AttachTexture(textures.textureAtlas->GetTexID(), GL_TEXTURE_2D, GL_COLOR_ATTACHMENT0, 0);
	drawPerlinTex = perlinFB.CheckStatus("PROJECTILE-DRAWER-PERLIN");
	FBO::Unbind();
}

void CProjectileDrawer::CreateShaders()
{
	CShaderHandler* sh = CShaderHandler::GetInstance();
	// Attribute locations take effect when a program is linked, so this has to be called before
	// Link.
	const auto bindAttributes = [](Shader::IProgramObject* po) {
		for (const AttributeDef& a : VA_TYPE_PROJ::attributeDefs)
			po->BindAttribLocation(a.name, a.index);
	};

	fxShadowShader = sh->CreateProgramObject(ShaderOwner, "FX Shader shadow");
	fxShadowShader->AttachShaderObject(
	    CShaderHandler::CreateShaderObject("GLSL/ProjFXVertShadowProg.glsl", "", GL_VERTEX_SHADER));
	fxShadowShader->AttachShaderObject(
	    CShaderHandler::CreateShaderObject("GLSL/ProjFXFragShadowProg.glsl", "", GL_FRAGMENT_SHADER));
	fxShadowShader->flags.Set("USE_TEXTURE_ARRAY", false);
	bindAttributes(fxShadowShader);
	fxShadowShader->Link();
	// Uniforms are set on the program in use, hence the Enable and Disable around them.
	fxShadowShader->Enable();
	fxShadowShader->SetUniform("atlasTex", 0);
	fxShadowShader->SetUniform("alphaCtrl", 0.0f, 1.0f, 0.0f, 0.0f);
	fxShadowShader->SetUniform("shadowColorMode", shadowHandler.colorMode > 0 ? 1.0f : 0.0f);
	fxShadowShader->Disable();
	fxShadowShader->Validate();

	const bool clip01 = globalRendering != nullptr && globalRendering->supportClipSpaceControl;
	// Two builds of the same sources: the soft one also reads the depth copy, the hard one serves
	// the water passes and the case that softening is off.
	for (const bool soft : {true, false}) {
		Shader::IProgramObject*& po = soft ? fxShader : fxShaderHard;
		po = sh->CreateProgramObject(ShaderOwner, soft ? "FX Shader" : "FX Shader hard");
		po->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/ProjFXVertProg.glsl", "", GL_VERTEX_SHADER));
		po->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/ProjFXFragProg.glsl", "", GL_FRAGMENT_SHADER));
		po->flags.Set("SMOOTH_PARTICLES", soft && CheckSoftenExt());
		// With clip space control the depth range is 0 to 1 instead of -1 to 1, which matters when
		// the shader compares depths.
		po->flags.Set("DEPTH_CLIP01", clip01);
		po->flags.Set("USE_TEXTURE_ARRAY", false);
		bindAttributes(po);
		po->Link();
		po->Enable();
		po->SetUniform("atlasTex", 0);
		po->SetUniform("depthTex", DepthTexUnit);
		po->SetUniform("softenExponent", 0.6f, 8.0f);
		po->SetUniform("softenThreshold", 8.0f);
		po->SetUniform("camPos", 0.0f, 0.0f, 0.0f);
		po->SetUniform("fogColor", 0.0f, 0.0f, 0.0f);
		po->SetUniform("fogParams", 0.0f, 0.0f);
		po->Disable();
		po->Validate();
	}
}

void CProjectileDrawer::Init()
{
	eventHandler.AddClient(this);
	effectsMaker.emplace();
	// The order of the steps counts: CreatePerlinTextures attaches the atlas loaded here, and
	// CanSoften further down needs the shaders and the depth consumer.
	textures.LoadResourceFiles();
	CreatePerlinTextures();
	// A negative limit is raised to 0 first, because converted to size_t it would ask for an
	// enormous reservation.
	renderList.Reserve(static_cast<std::size_t>(std::max(0, projectileHandler.maxParticles) +
	                                            std::max(0, projectileHandler.maxNanoParticles)));
	textures.LoadWeaponTextures(WeaponDefsVisuals());
	// Bubbles made before this drawer (or before a reload) hold the old entries: they take
	// the new ones as loaded bubbles do.
	for (ShieldSegmentCollection& c : sscPool.sscs)
		c.PostLoad();
	CreateShaders();

	if (depthBufferCopy != nullptr) {
		// On a repeated Init the old registration is given back before a new one is taken, so the
		// drawer never counts as more than one consumer.
		if (hasDepthConsumer)
			depthBufferCopy->DelConsumer(false);
		depthBufferCopy->AddConsumer(false);
		hasDepthConsumer = true;
	}
	if (CanSoften())
		wantSoften = ParseSoftenSetting(configHandler->GetString("SoftParticles"));
	// Loading the setting is no choice of the player, so the mark starts cleared and Kill won't
	// write the value back.
	softenSwitched = false;
}

void CProjectileDrawer::Kill()
{
	// This has to precede the clearing below, since the walks read the render list and the sorted
	// lists.
	AbandonAlpha();
	eventHandler.RemoveClient(this);
	effectsMaker.reset();
	// The names are generated together, so a nonzero first one stands for the whole set. Zeroing
	// them afterwards keeps a second Kill from deleting them again.
	if (perlinTextures[0] != 0)
		glDeleteTextures(static_cast<GLsizei>(perlinTextures.size()), perlinTextures.data());
	perlinTextures = {};
	textures.Kill(&WeaponDefsVisuals());
	renderList.Clear();
	++listGeneration;
	modelShotSlots.clear();
	for (ModelRenderContainer<const CProjectile>& bins : modelRenderers)
		bins.Clear();
	sortedProjectiles.sorted.clear();
	sortedProjectiles.unsorted.clear();
	earlySorted.sorted.clear();
	earlySorted.unsorted.clear();
	earlyWaterSorted.sorted.clear();
	earlyWaterSorted.unsorted.clear();
	perlinFB.Kill();
	shieldBubbles.Clear();
	drawPerlinTex = false;
	distanceSorting = true;

	// The handler releases the programs by owner name; the pointers are then cleared because
	// CanSoften tests fxShader.
	CShaderHandler::GetInstance()->ReleaseProgramObjects(ShaderOwner);
	fxShader = nullptr;
	fxShaderHard = nullptr;
	fxShadowShader = nullptr;
	if (hasDepthConsumer && depthBufferCopy != nullptr)
		depthBufferCopy->DelConsumer(false);
	hasDepthConsumer = false;
	// only a switched state is the player's choice; an unsupported start must not overwrite the setting
	if (softenSwitched)
		configHandler->SetString("SoftParticles", std::to_string(wantSoften), false);
	softenSwitched = false;
}

void CProjectileDrawer::UpdateDrawFlags(bool onPool)
{
	// The records are about to be rewritten, and an early walk would read them meanwhile.
	// StartAlpha and StartWaterAlpha therefore belong after this call.
	AbandonAlpha();
	CExpGenSpawnable::drawTimeOffset = frame.view.timeOffset;
	CExpGenSpawnable::drawGameTime = frame.gameTime;
	renderList.UpdateDrawFlags(frame.view, onPool);
	FindBinRecords();
}

void CProjectileDrawer::FindBinRecords()
{
	// For each bin entry this stores the projectile's index in the render list, so that the passes
	// reach its record directly and do not look it up by pointer every time.
	for (std::size_t t = 0; t < modelRenderers.size(); ++t) {
		const ModelRenderContainer<const CProjectile>& bins = modelRenderers[t];
		std::vector<std::vector<std::uint32_t>>& out = binRecords[t];
		// The outer vector only grows; entries for bins that no longer exist are harmless, as the
		// passes loop over the bins' own count.
		if (out.size() < bins.GetNumBins())
			out.resize(bins.GetNumBins());
		for (std::size_t b = 0; b < bins.GetNumBins(); ++b) {
			const std::vector<const CProjectile*>& bin = bins.GetBin(b);
			std::vector<std::uint32_t>& index = out[b];
			index.resize(bin.size());
			for (std::size_t k = 0; k < bin.size(); ++k)
				index[k] = static_cast<std::uint32_t>(renderList.IndexOf(bin[k]));
		}
	}
	binRecordsGeneration = listGeneration;
}

const std::vector<std::uint32_t>* CProjectileDrawer::BinRecords(int modelType, std::size_t bin) const
{
	const std::size_t t = static_cast<std::size_t>(modelType);
	// Indices are valid only for the generation they were made in, since adding or removing can
	// shift the list. On null the callers use RecordOf, which is slower but reads the same record.
	if (binRecordsGeneration != listGeneration || bin >= binRecords[t].size() ||
	    binRecords[t][bin].size() != modelRenderers[t].GetBin(bin).size())
		return nullptr;
	return &binRecords[t][bin];
}

bool CProjectileDrawer::MoveEffectQuads()
{
	CpuRenderBuffer<VA_TYPE_PROJ>& cpu = CExpGenSpawnable::GetPrimaryRenderBuffer();
	TypedRenderBuffer<VA_TYPE_PROJ>& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_PROJ>();
	if (!cpu.vertices.empty()) {
		// the effects count their indices from their own first vertex
		const auto base = static_cast<std::uint32_t>(rb.SumElems());
		// With 8 vertices already in the GPU buffer, the effects' index 0 has to become 8, or the
		// new quads would be drawn with older vertices.
		if (base != 0) {
			for (std::uint32_t& i : cpu.indices)
				i += base;
		}
		rb.AddVertices(cpu.vertices.data(), cpu.vertices.size());
		rb.AddIndices(cpu.indices.data(), cpu.indices.size());
		cpu.Clear();
	}
	// This tells whether indices wait to be drawn, not whether something was moved: quads that
	// CPassRoomMaker placed in the buffer directly count as well.
	return rb.SumIndcs() != rb.indcsDrawn;
}

void CProjectileDrawer::SetFxUniforms(Shader::IProgramObject* shader, float softenThreshold) const
{
	shader->SetUniform("softenThreshold", softenThreshold);
	shader->SetUniform("camPos", frame.playerCamPos.x, frame.playerCamPos.y, frame.playerCamPos.z);
	shader->SetUniform("fogColor", frame.fogColor.x, frame.fogColor.y, frame.fogColor.z);
	// The fog limits are fractions of the far plane: 0.7 with a far plane of 10000 becomes a
	// distance of 7000.
	shader->SetUniform("fogParams", frame.fogStart * frame.playerFarPlane, frame.fogEnd * frame.playerFarPlane);
}

/// The pass mask a draw takes for the view's flags: the water's passes, or else the
/// view's own pass (opaque or alpha).
static std::uint8_t PassMask(bool drawReflection, bool drawRefraction, std::uint8_t viewPass)
{
	using namespace ProjectileDrawFlags;
	std::uint8_t mask = 0;
	if (drawReflection)
		mask |= Reflection;
	if (drawRefraction)
		mask |= Refraction;
	return (mask == 0) ? viewPass : mask;
}

void CProjectileDrawer::DrawOpaque(bool drawReflection, bool drawRefraction)
{
	using namespace ProjectileDrawFlags;
	const std::uint8_t mask = PassMask(drawReflection, drawRefraction, Opaque);

	// The returned object restores the previous GL state when it goes out of scope, so it must
	// stay a named variable.
	const auto state = GL::SubState(GL::Blending(false), GL::DepthTest(true), GL::DepthMask(true));
	if (ISky::sky != nullptr)
		ISky::sky->SetupFog();
	// the main pass's shots go to the modern path where it qualifies, one instanced
	// submission a bin; what remains takes the legacy one
	bool instanced = false;
	// Only the view's own opaque pass qualifies; reflection and refraction draw their shots on the
	// legacy path with the rest.
	if (const IModelDrawerState* modern = (mask == Opaque) ? ModernModelState() : nullptr; modern != nullptr) {
		modern->SetupOpaqueDrawing(false);
		for (int t = 0; t < 3; ++t)
			DrawModelShotInstances(modern, t, mask);
		modern->ResetOpaqueDrawing(false);
		instanced = true;
	}
	const CUnitDrawer::ScopedPush push(true, false, false);
	const IModelDrawerState* modelState = CUnitDrawer::GetDrawerState();
	// without a model program (none qualifies) nothing of a model can be drawn
	if (modelState != nullptr && modelState->IsValid()) {
		modelState->SetupOpaqueDrawing(false);
		// A reflection has its own camera for the visibility test, while a refraction is tested
		// with the view's camera in slot 0. The instanced flag makes DrawModelType skip the shots
		// drawn above, which would otherwise appear twice.
		const SProjectileDrawCamera& camera = frame.view.cameras[drawReflection ? 1 : 0];
		for (int t = 0; t < 3; ++t)
			DrawModelType(t, &CProjectileRenderList::ShouldDrawProjectile, mask, camera, instanced);
		modelState->ResetOpaqueDrawing(false);
	}
	glDisable(GL_FOG);
}

bool CProjectileDrawer::TakesInstancedPath(const SProjectileDrawRecord& r)
{
	// Lua's drawing of a shot runs under the legacy path's matrices
	return r.transformSlot != SProjectileDrawRecord::NoTransformSlot && !r.luaDraw;
}

void CProjectileDrawer::DrawModelShotInstances(const IModelDrawerState* state, int modelType, std::uint8_t mask) const
{
	const ModelRenderContainer<const CProjectile>& bins = modelRenderers[static_cast<std::size_t>(modelType)];
	if (bins.GetNumObjects() == 0)
		return;
	S3DModelVAO& vao = S3DModelVAO::GetInstance();
	CModelDrawerHelper::PushModelRenderState(modelType);
	// The shadow pass hands in null, because its own program is bound and takes no colours from a
	// drawer state.
	if (state != nullptr) {
		state->SetTeamColor(0, 1.0f);
		state->SetColorMultiplier(1.0f, 1.0f, 1.0f, 1.0f);
	}
	model_vao_gl::Bind(vao);
	for (std::size_t b = 0; b < bins.GetNumBins(); ++b) {
		const std::vector<const CProjectile*>& bin = bins.GetBin(b);
		const std::vector<std::uint32_t>* found = BinRecords(modelType, b);
		// A bin where no instance was added is skipped, which saves its texture change and an
		// empty submission.
		bool any = false;
		for (std::size_t k = 0; k < bin.size(); ++k) {
			const CProjectile* p = bin[k];
			const SProjectileDrawRecord& r =
			    (found != nullptr) ? renderList.Record((*found)[k]) : renderList.RecordOf(p);
			if (!TakesInstancedPath(r) || !CProjectileRenderList::ShouldDrawProjectile(r.drawFlag, mask))
				continue;
			const S3DModel* m = p->model;
			// the programs read the colour of the instance's team from the engine's block
			const int team = teamHandler.ValidTeam(p->GetTeamID()) ? p->GetTeamID() : 0;
			any |= vao.EmplaceInstance(static_cast<std::uint32_t>(m->indxStart), static_cast<std::uint32_t>(m->indxCount),
			                           r.transformSlot, static_cast<std::uint32_t>(team),
			                           static_cast<std::uint32_t>(m->numPieces), 0, m->transformsOffset);
		}
		if (!any)
			continue;
		CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(b));
		// Submitted bin by bin, because the instances collected so far use the texture bound for
		// this bin.
		model_vao_gl::Submit(vao, GL_TRIANGLES, false);
		CModelDrawerHelper::UnbindModelTypeTexture(modelType);
	}
	model_vao_gl::Unbind(vao);
	CModelDrawerHelper::PopModelRenderState(modelType);
}

void CProjectileDrawer::DrawModelType(int modelType, bool (*passes)(std::uint8_t, std::uint8_t), std::uint8_t mask,
                                      const SProjectileDrawCamera& camera, bool shotsInstanced) const
{
	const ModelRenderContainer<const CProjectile>& bins = modelRenderers[static_cast<std::size_t>(modelType)];
	CModelDrawerHelper::PushModelRenderState(modelType);
	const CEventHandler::ObjectDrawPass luaPass(eventHandler.IsListened(EObjectDrawCallIn::Projectile));
	for (std::size_t b = 0; b < bins.GetNumBins(); ++b) {
		const std::vector<const CProjectile*>& bin = bins.GetBin(b);
		if (bin.empty())
			continue;
		CModelDrawerHelper::BindModelTypeTexture(modelType, bins.GetBinKey(b));
		const std::vector<std::uint32_t>* found = BinRecords(modelType, b);
		for (std::size_t k = 0; k < bin.size(); ++k) {
			const CProjectile* p = bin[k];
			const SProjectileDrawRecord& r =
			    (found != nullptr) ? renderList.Record((*found)[k]) : renderList.RecordOf(p);
			if (passes(r.drawFlag, mask) && !(shotsInstanced && TakesInstancedPath(r)))
				DrawProjectileModel(*p, r);
		}
		CModelDrawerHelper::UnbindModelTypeTexture(modelType);
	}
	// Debris is no part of the bins but shares the render state pushed for this model type. That
	// is why the function does not return early when the bins are empty.
	DrawFlyingPieces(modelType, camera);
	CModelDrawerHelper::PopModelRenderState(modelType);
}

void CProjectileDrawer::DrawProjectileModel(const CProjectile& projectile, const SProjectileDrawRecord& record)
{
	const CProjectile* p = &projectile;
	const float3& drawPos = record.drawPos;
	const IModelDrawerState* modelState = CUnitDrawer::GetDrawerState();
	const auto teamColor = [&] {
		if (modelState != nullptr)
			modelState->SetTeamColor(p->GetTeamID(), 1.0f);
	};
	// Gives 1 for a piece, 2 for a weapon's shot, 3 for both and 0 for neither. Only 1 and 2 have
	// a model drawn here.
	switch (static_cast<int>(p->piece) + 2 * static_cast<int>(p->weapon)) {
	case 2: {
		teamColor();
		glPushMatrix();
		glMultMatrixf(p->GetTransformMatrix(drawPos, p->projectileType == MissileProjectileType).m);
		// Lua is asked only for records marked luaDraw, and when it returns true it has drawn the
		// shot, so the model is left out. The matrix is already in place for Lua's drawing too.
		if (!record.luaDraw || !eventHandler.DrawProjectile(p))
			model_draw_gl::DrawModelStatic(*p->model);
		glPopMatrix();
		break;
	}
	case 1: {
		const auto* pp = static_cast<const CPieceProjectile*>(p);
		teamColor();
		glPushMatrix();
		glTranslatef(drawPos.x, drawPos.y, drawPos.z);
		glRotatef(ProjectileDraw::PieceSpinAngle(*pp), pp->spinVec.x, pp->spinVec.y, pp->spinVec.z);
		if ((!record.luaDraw || !eventHandler.DrawProjectile(p)) && pp->omp != nullptr) {
			// With this flag the piece is drawn together with its children, otherwise alone.
			if ((pp->explFlags & ExplodeRecursive) != 0) {
				model_draw_gl::DrawPieceTreeStatic(*pp->omp);
			} else {
				// the piece's own rotation and scale; its place is the projectile's
				CMatrix44f m = pp->omp->bposeTransform.ToMatrix();
				m.SetPos(float3(0.0f, 0.0f, 0.0f));
				glMultMatrixf(m.m);
				model_draw_gl::DrawPieceStatic(*pp->omp, true, false);
			}
		}
		glPopMatrix();
		break;
	}
	default:
		break;
	}
}

void CProjectileDrawer::DrawFlyingPieces(int modelType, const SProjectileDrawCamera& camera) const
{
	const std::vector<FlyingPiece>& pieces = projectileHandler.flyingPieces[static_cast<std::size_t>(modelType)];
	if (pieces.empty())
		return;
	const SProjectileViewState& view = frame.view;
	const bool viewerValid = teamHandler.ValidAllyTeam(view.allyTeam);
	const bool globalLos = viewerValid && losHandler != nullptr && losHandler->HasGlobalLOS(view.allyTeam);
	FlyingPieceDraw::BeginBatch(flyingPieceDrawerGL);
	const FlyingPiece* last = nullptr;
	for (const FlyingPiece& fp : pieces) {
		// The tests go from general to particular and stop at the first success: a view of
		// everything, then a piece of an allied team, then air sight at the piece's own position.
		// Without a valid ally team only full view shows debris.
		bool visible = view.fullView || globalLos;
		if (!visible && viewerValid && teamHandler.ValidTeam(fp.team))
			visible = teamHandler.IsAlly(view.allyTeam, teamHandler.AllyTeamOf(fp.team));
		if (!visible && viewerValid && losHandler != nullptr)
			visible = losHandler->airLos.IsSeen(fp.pos, view.allyTeam);
		if (!visible || !camera.InView(fp.pos, fp.drawRadius))
			continue;
		FlyingPieceDraw::DrawPiece(flyingPieceDrawerGL, fp, last);
		// Only a piece that was drawn becomes the predecessor, since DrawPiece compares against
		// what was really set up last.
		last = &fp;
	}
	FlyingPieceDraw::EndBatch(flyingPieceDrawerGL);
}

void CProjectileDrawer::DrawShieldSegment(const CProjectile& p, unsigned camSlot) const
{
	// the bubble sits where the unit drawer draws its unit
	const auto& segment = static_cast<const ShieldSegmentProjectile&>(p);
	const std::uint32_t drawFrame = (globalRendering != nullptr) ? globalRendering->drawFrame : 0u;
	const float timeOffset = (globalRendering != nullptr) ? globalRendering->timeOffset : 1.0f;
	const ShieldSegmentCollection* bubble = segment.collection;
	// Either link may be null, for a segment without a bubble or a bubble without a shield; the
	// position then falls back to the default vector.
	const CUnit* owner = (bubble != nullptr && bubble->shield != nullptr) ? bubble->shield->owner : nullptr;
	const float3 unitDrawPos = (owner != nullptr) ? InterpolatedDrawPos(*owner, DrawTimeOffset(timeOffset)) : float3();
	ProjectileDraw::DrawShieldSegment(segment, shieldBubbles, drawFrame, unitDrawPos,
	                                  frame.view.cameras[std::min<std::size_t>(camSlot, 2)]);
}

/// One translucent pass's walk: the sorted entries, then the unsorted ones.
struct CProjectileDrawer::SAlphaWalk {
	// The walk is copied by value into the job, but it only points at the drawer and the lists.
	// Both must stay unchanged until the walk is finished or abandoned.
	const CProjectileDrawer* drawer;
	const SProjectileAlphaLists* lists;
	/// The pass's camera: the one that decides whether a shield's bubble shows.
	unsigned camSlot = 0;

	std::size_t Count() const { return lists->sorted.size() + lists->unsorted.size(); }
	const SProjectileSortEntry& Entry(std::size_t i) const
	{
		// With 3 sorted and 2 unsorted entries, index 2 is the last sorted one and index 4 is
		// unsorted[1].
		const std::size_t numSorted = lists->sorted.size();
		return (i < numSorted) ? lists->sorted[i] : lists->unsorted[i - numSorted];
	}
	void operator()(std::size_t i) const
	{
		// the sorted order visits the projectiles and their records all over memory: the
		// lines each one's drawing reads first are asked for a few entries ahead
		if (i + ProjectileDraw::PrefetchAhead < Count()) {
			const SProjectileSortEntry& ahead = Entry(i + ProjectileDraw::PrefetchAhead);
			ProjectileDraw::PrefetchProjectile(ahead.projectile);
			ProjectileDraw::PrefetchRecord(drawer->renderList.Record(ahead.index));
		}
		const SProjectileSortEntry& e = Entry(i);
		const SProjectileDrawRecord& r = drawer->renderList.Record(e.index);
		if (r.drawOnMainThread) {
			drawer->DrawShieldSegment(*e.projectile, camSlot);
			return;
		}
		ProjectileDraw::DrawProjectile(*e.projectile, r);
	}
	// Must test the same flag as the branch in operator(), so that shield segments, which draw
	// through Lua and the unit's position, are left to the calling thread.
	bool OnCaller(std::size_t i) const { return drawer->renderList.Record(Entry(i).index).drawOnMainThread; }
};

void CProjectileDrawer::StartAlpha()
{
	using namespace ProjectileDrawFlags;
	// The old walk goes first because Build rewrites the list that it reads.
	earlyAlpha.Abandon();
	earlySorted.Build(renderList, Alpha, 0u, distanceSorting, drawOrderSorting);
	const SAlphaWalk walk{this, &earlySorted};
	earlyAlpha.Start(walk.Count(), walk, [walk](std::size_t i) { return walk.OnCaller(i); });
}

void CProjectileDrawer::StartWaterAlpha(bool drawReflection, bool drawRefraction)
{
	earlyWater.Abandon();
	// The mask is remembered so that DrawAlpha takes this walk only for the water pass it was made
	// for; a different pass builds its own list.
	earlyWaterMask = PassMask(drawReflection, drawRefraction, ProjectileDrawFlags::Alpha);
	earlyWaterSorted.Build(renderList, earlyWaterMask, drawReflection ? 1u : 0u, distanceSorting, drawOrderSorting);
	const SAlphaWalk walk{this, &earlyWaterSorted, drawReflection ? 1u : 0u};
	earlyWater.Start(walk.Count(), walk, [walk](std::size_t i) { return walk.OnCaller(i); });
}

void CProjectileDrawer::DrawAlpha(bool drawAboveWater, bool drawBelowWater, bool drawReflection, bool drawRefraction)
{
	using namespace ProjectileDrawFlags;
	const std::uint8_t mask = PassMask(drawReflection, drawRefraction, Alpha);
	{
		// a shield's segments ask DrawShield as they draw
		const CEventHandler::ObjectDrawPass luaPass(eventHandler.IsListened(EObjectDrawCallIn::Shield));
		CPassRoomMaker room(&CProjectileDrawer::MoveEffectQuads, &CProjectileDrawer::MoveTracerLines, true);
		// A started walk is finished and its quads are joined into the GPU buffer. If it has been
		// finished already and its quads are kept, they are joined again without drawing the
		// projectiles anew; in other cases the list is built and walked here.
		if (mask == Alpha && earlyAlpha.Started()) {
			earlyAlpha.Finish(&room);
		} else if (mask == Alpha && earlyAlpha.Kept()) {
			// the view's other side of the water: the same quads under the other clip plane
			earlyAlpha.Rejoin(&room);
		} else if (mask != Alpha && earlyWater.Started() && earlyWaterMask == mask) {
			earlyWater.Finish(&room);
		} else {
			// a reflection or refraction drawn while the main view's walk is out has its own
			const unsigned sortCamType = drawReflection ? 1u : 0u;
			sortedProjectiles.Build(renderList, mask, sortCamType, distanceSorting, drawOrderSorting);
			const SAlphaWalk walk{this, &sortedProjectiles, sortCamType};
			quadRuns.DrawAll(walk.Count(), walk, [walk](std::size_t i) { return walk.OnCaller(i); }, &room);
		}
	}

	// The source factor GL_ONE expects colours already multiplied by their alpha, so an effect
	// with colour but little alpha mostly adds light.
	const auto state = GL::SubState(GL::Blending(true), GL::BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA),
	                                GL::DepthTest(true), GL::DepthMask(false));
	glEnable(GL_CLIP_DISTANCE0);
	eventHandler.DrawWorldPreParticles(drawAboveWater, drawBelowWater, drawReflection, drawRefraction);
	// Both buffers are emptied before the decision below, so tracers are still drawn in a pass
	// without any quads. MoveEffectQuads also picks up what was queued during the event above.
	const bool tracers = MoveTracerLines();
	if (!MoveEffectQuads()) {
		if (tracers) {
			textures.textureAtlas->BindTexture();
			DrawTracerLines();
			textures.textureAtlas->UnbindTexture();
		}
		glDisable(GL_CLIP_DISTANCE0);
		return;
	}

	// The water passes take the hard shader, and so does the main pass while softening is off.
	const bool soften = wantSoften > 0 && !drawReflection && !drawRefraction;
	Shader::IProgramObject* shader = soften ? fxShader : fxShaderHard;
	glActiveTexture(GL_TEXTURE0);
	textures.textureAtlas->BindTexture();
	if (soften)
		BindDepthCopy();

	shader->flags.Set("USE_TEXTURE_ARRAY", textures.textureAtlas->GetNumPages() > 1);
	shader->Enable();
	const float4& plane = clipPlanes[static_cast<std::size_t>(drawAboveWater) * 2 + drawBelowWater];
	shader->SetUniform("clipPlane", plane.x, plane.y, plane.z, plane.w);
	shader->SetUniform("alphaCtrl", 0.0f, 1.0f, 0.0f, 0.0f);
	SetFxUniforms(shader, 8.0f);
	RenderBuffer::GetTypedBuffer<VA_TYPE_PROJ>().DrawElements(GL_TRIANGLES);
	shader->Disable();

	// Unbinding also makes unit 0 active again, which the tracer lines and the atlas's
	// UnbindTexture rely on.
	if (soften)
		UnbindDepthCopy();
	if (tracers)
		DrawTracerLines();
	textures.textureAtlas->UnbindTexture();
	glDisable(GL_CLIP_DISTANCE0);
}

bool CProjectileDrawer::MoveTracerLines()
{
	CpuRenderBuffer<VA_TYPE_TC>& cpu = CTracerProjectile::GetLinesRB();
	TypedRenderBuffer<VA_TYPE_TC>& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_TC>();
	if (!cpu.vertices.empty()) {
		// Lines are drawn as plain arrays without indices, so nothing has to be shifted here as in
		// MoveEffectQuads.
		rb.AddVertices(cpu.vertices.data(), cpu.vertices.size());
		cpu.Clear();
	}
	return rb.SumElems() != rb.elemsDrawn;
}

void CProjectileDrawer::DrawTracerLines()
{
	// every tracer of the pass in one line draw, with the atlas the caller bound
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_TC>::GetShader();
	shader->Enable();
	shader->SetUniform("alphaCtrl", 0.0f, 0.0f, 0.0f, 1.0f);
	RenderBuffer::GetTypedBuffer<VA_TYPE_TC>().DrawArrays(GL_LINES);
	shader->Disable();
}

void CProjectileDrawer::DrawShadowTransparent()
{
	using namespace ProjectileDrawFlags;
	const std::vector<const CProjectile*>& all = renderList.Projectiles();
	{
		const CEventHandler::ObjectDrawPass luaPass(eventHandler.IsListened(EObjectDrawCallIn::Shield));
		// tracers are lines of light: they cast no shadow
		CPassRoomMaker room(&CProjectileDrawer::MoveEffectQuads, &CProjectileDrawer::MoveTracerLines, false);
		// The whole render list is walked in its own order: the blending below multiplies, and a
		// product does not depend on the order of its factors. The flag test that a built list
		// would have done is therefore made inside the walk.
		quadRuns.DrawAll(
		    all.size(),
		    [&](std::size_t i) {
			    if (i + ProjectileDraw::PrefetchAhead < all.size())
				    ProjectileDraw::PrefetchProjectile(all[i + ProjectileDraw::PrefetchAhead]);
			    const SProjectileDrawRecord& r = renderList.Record(i);
			    if (!CProjectileRenderList::ShouldDrawProjectile(r.drawFlag, ShadowAlpha))
				    return;
			    if (r.drawOnMainThread)
				    DrawShieldSegment(*all[i], 2u);
			    else
				    ProjectileDraw::DrawProjectile(*all[i], r);
		    },
		    [&](std::size_t i) {
			    // The flag test is repeated here so that a segment outside this pass is not kept
			    // for the calling thread.
			    const SProjectileDrawRecord& r = renderList.Record(i);
			    return r.drawOnMainThread && CProjectileRenderList::ShouldDrawProjectile(r.drawFlag, ShadowAlpha);
		    },
		    &room);
	}
	// tracers are lines of light: they cast no shadow
	CTracerProjectile::GetLinesRB().Clear();
	if (!MoveEffectQuads())
		return;

	shadowHandler.EnableColorOutput(true);
	// The result is the stored colour times the incoming one: 0.5 in the map under an effect of
	// 0.8 becomes 0.4, so overlapping effects darken further.
	const auto state = GL::SubState(GL::DepthTest(true), GL::DepthMask(false), GL::Blending(true),
	                                GL::BlendFunc(GL_ZERO, GL_SRC_COLOR));
	textures.textureAtlas->BindTexture();
	fxShadowShader->flags.Set("USE_TEXTURE_ARRAY", textures.textureAtlas->GetNumPages() > 1);
	fxShadowShader->Enable();
	fxShadowShader->SetUniform("shadowColorMode", shadowHandler.colorMode > 0 ? 1.0f : 0.0f);
	RenderBuffer::GetTypedBuffer<VA_TYPE_PROJ>().DrawElements(GL_TRIANGLES);
	fxShadowShader->Disable();
	glBindTexture(GL_TEXTURE_2D, 0);
}

void CProjectileDrawer::DrawShadowOpaque()
{
	// the shots through the units' modern casters' program where the units take that path,
	// their depth pushed back as the units' is
	bool instanced = false;
	// Without a valid modern program, instanced stays false and the legacy loop below draws the
	// shots as well.
	Shader::IProgramObject* modern = shadowHandler.GetShadowGenProg(CShadowHandler::SHADOWGEN_PROGRAM_MODEL_GL4);
	if (const IModelDrawerState* state = ModernModelState();
	    state != nullptr && modern != nullptr && modern->IsValid()) {
		// Pushing the casters' depth back keeps surfaces from shadowing themselves through
		// rounding.
		glPolygonOffset(1.0f, 1.0f);
		glEnable(GL_POLYGON_OFFSET_FILL);
		modern->Enable();
		for (int t = 0; t < 3; ++t)
			DrawModelShotInstances(nullptr, t, ProjectileDrawFlags::ShadowOpaque);
		modern->Disable();
		glDisable(GL_POLYGON_OFFSET_FILL);
		instanced = true;
	}
	Shader::IProgramObject* po = shadowHandler.GetShadowGenProg(CShadowHandler::SHADOWGEN_PROGRAM_PROJ_OPAQ);
	if (po == nullptr)
		return;
	po->Enable();
	const SProjectileDrawCamera& camera = frame.view.cameras[2];
	for (int t = 0; t < 3; ++t)
		DrawModelType(t, &ShouldDrawShadowOpaque, ProjectileDrawFlags::ShadowOpaque, camera, instanced);
	po->Disable();
}

void CProjectileDrawer::DrawGroundFlashes()
{
	const std::vector<CGroundFlash*>& flashes = projectileHandler.groundFlashes;
	if (flashes.empty())
		return;

	glDepthMask(GL_FALSE);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE);
	glActiveTexture(GL_TEXTURE0);
	textures.groundFXAtlas->BindTexture();
	// The negative offset pulls the flashes towards the viewer, so they win the depth test against
	// the ground they lie on.
	glPolygonOffset(-20.0f, -1000.0f);
	glEnable(GL_POLYGON_OFFSET_FILL);

	const bool soften = wantSoften > 0;
	if (soften)
		BindDepthCopy();
	Shader::IProgramObject* shader = soften ? fxShader : fxShaderHard;
	shader->flags.Set("USE_TEXTURE_ARRAY", textures.groundFXAtlas->GetNumPages() > 1);
	shader->Enable();
	shader->SetUniform("alphaCtrl", 0.01f, 1.0f, 0.0f, 0.0f);
	SetFxUniforms(shader, -350.0f);
	// ground flashes are no part of a clipped pass
	shader->SetUniform("clipPlane", 0.0f, 0.0f, 0.0f, 0.0f);

	TypedRenderBuffer<VA_TYPE_PROJ>& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_PROJ>();
	const SProjectileViewState& view = frame.view;
	// These two mirror the GL state set so far, so that the loop changes it only when a flash
	// needs something else.
	bool depthTest = true;
	bool depthMask = false;
	glEnable(GL_DEPTH_TEST);
	for (CGroundFlash* gf : flashes) {
		// A flash marked alwaysVisible skips the sight tests, but like the others it must still
		// lie in the view of camera 0.
		const bool visible = gf->alwaysVisible || view.fullView ||
		                     (losHandler != nullptr && (losHandler->HasGlobalLOS(view.allyTeam) ||
		                                                losHandler->airLos.IsSeen(gf->pos, view.allyTeam)));
		if (!visible || !view.cameras[0].InView(gf->pos, gf->size))
			continue;
		if (!soften && (gf->depthTest != depthTest || gf->depthMask != depthMask)) {
			// Quads queued so far belong to the old depth state and must be drawn before it
			// changes. Flashes with the same state stay together in one draw call.
			MoveEffectQuads();
			rb.DrawElements(GL_TRIANGLES);
			depthTest = gf->depthTest;
			depthMask = gf->depthMask;
			depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
			glDepthMask(depthMask ? GL_TRUE : GL_FALSE);
		} else if (soften && (depthTest || gf->depthMask != depthMask)) {
			MoveEffectQuads();
			rb.DrawElements(GL_TRIANGLES);
			// softened flashes fade against the depth copy instead of being cut by the test
			depthTest = false;
			depthMask = gf->depthMask;
			glDisable(GL_DEPTH_TEST);
			glDepthMask(depthMask ? GL_TRUE : GL_FALSE);
		}
		ProjectileDraw::DrawGroundFlash(*gf);
	}
	// Draws the last batch, which no change of state has flushed.
	MoveEffectQuads();
	rb.DrawElements(GL_TRIANGLES);
	shader->Disable();

	if (soften)
		UnbindDepthCopy();
	textures.groundFXAtlas->UnbindTexture();
	glDisable(GL_POLYGON_OFFSET_FILL);
	// The pass sets GL state by hand, without a SubState object, so the usual values have to be
	// put back here.
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glDisable(GL_BLEND);
	glEnable(GL_DEPTH_TEST);
	glDepthMask(GL_TRUE);
}

void CProjectileDrawer::DrawProjectilesMiniMap()
{
	using namespace ProjectileDrawFlags;
	const std::vector<const CProjectile*>& all = renderList.Projectiles();
	// the records tell which projectiles show and which have models: only those marked are read
	for (const bool withModel : {true, false}) {
		miniMapMarked.clear();
		for (std::size_t i = 0; i < all.size(); ++i) {
			const SProjectileDrawRecord& r = renderList.Record(i);
			// Two rounds over the list put the marks of projectiles with models into the buffers
			// ahead of the others.
			if (r.hasModel == withModel && (r.drawFlag & Icon) != 0)
				miniMapMarked.push_back(all[i]);
		}
		for (std::size_t k = 0; k < miniMapMarked.size(); ++k) {
			if (k + ProjectileDraw::PrefetchAhead < miniMapMarked.size())
				ProjectileDraw::PrefetchProjectile(miniMapMarked[k + ProjectileDraw::PrefetchAhead]);
			ProjectileDraw::AddMinimapMark(*miniMapMarked[k]);
		}
	}
	// the projectiles add their marks to the CPU halves; hand them over
	for (auto [cpu, rb] : {std::pair{&ProjectileDraw::MinimapLines(), &miniMapLinesRB},
	                       std::pair{&ProjectileDraw::MinimapPoints(), &miniMapPointsRB}}) {
		rb->AddVertices(cpu->vertices.data(), cpu->vertices.size());
		cpu->Clear();
	}
	// With nothing to draw, the function leaves before it touches any GL state.
	if (miniMapLinesRB.SumElems() == miniMapLinesRB.elemsDrawn &&
	    miniMapPointsRB.SumElems() == miniMapPointsRB.elemsDrawn)
		return;

	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_C>::GetShader();
	glLineWidth(1.0f);
	// While this is enabled the shader decides the size of points; it is switched off for the
	// fixed size and restored only if it was on.
	const bool pointSize = glIsEnabled(GL_PROGRAM_POINT_SIZE) != GL_FALSE;
	if (pointSize)
		glDisable(GL_PROGRAM_POINT_SIZE);
	shader->Enable();
	miniMapLinesRB.DrawArrays(GL_LINES);
	miniMapPointsRB.DrawArrays(GL_POINTS);
	shader->Disable();
	if (pointSize)
		glEnable(GL_PROGRAM_POINT_SIZE);
}

void CProjectileDrawer::UpdateTextures()
{
	// The noise is redrawn only while some shield bubble uses it, since each update costs several
	// draws into the atlas.
	if (drawPerlinTex && ProjectileDraw::BubblesUseNoise(sscPool.sscs, textures.perlinTex))
		UpdatePerlin();
}

void CProjectileDrawer::GenerateNoiseTex(std::uint32_t texture)
{
	std::array<std::uint8_t, 16 * 16 * 4> mem = {};
	for (std::size_t texel = 0; texel < 256; ++texel) {
		// A 24-bit integer fits a float exactly, so r stays below 1 and v below 255.
		const float r = static_cast<float>(guRNG.NextInt(1u << 24)) * (1.0f / float(1u << 24));
		// An r of 0.9 gives 199.5 and so the byte 199, while anything up to 300 / 555, about 0.54,
		// gives 0. More than half of the texels are therefore black.
		const float v = r * 555.0f - 300.0f;
		const auto b = static_cast<std::uint8_t>(static_cast<int>(v > 0.0f ? v : 0.0f) & 0xFF);
		std::memset(&mem[texel * 4], b, 4);
	}
	glBindTexture(GL_TEXTURE_2D, texture);
	glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, mem.data());
}

void CProjectileDrawer::UpdatePerlin()
{
	perlinFB.Bind();
	const int2 size = textures.textureAtlas->GetSize();
	const AtlasedTexture* p = textures.perlinTex;
	// The viewport covers just the noise entry of the atlas, so the unit quads below fill that
	// square and leave the neighbouring textures alone. An entry at 0.25 in an atlas 2048 wide
	// starts at pixel 512.
	glViewport(static_cast<int>(float(size.x) * p->x), static_cast<int>(float(size.y) * p->y),
	           CProjectileTextures::PerlinTexSize, CProjectileTextures::PerlinTexSize);

	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadIdentity();
	glLoadMatrixf(CMatrix44f::ClipOrthoProj01().m);
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();

	const auto state =
	    GL::SubState(GL::DepthTest(false), GL::DepthMask(false), GL::Blending(true), GL::BlendFunc(GL_ONE, GL_ONE));
	const float time = frame.noiseTimeMs * 0.003f;
	TypedRenderBuffer<VA_TYPE_TC>& rb = RenderBuffer::GetTypedBuffer<VA_TYPE_TC>();
	Shader::IProgramObject* shader = RenderBufferShader<VA_TYPE_TC>::GetShader();
	// A program keeps its uniforms while disabled, so one setting serves all the draws of the
	// loop.
	shader->Enable();
	shader->SetUniform("alphaCtrl", 0.0f, 0.0f, 0.0f, 1.0f);
	shader->Disable();

	float speed = 1.0f;
	float size01 = 1.0f;
	// Each octave is slower, coarser and stronger than the one before: the tiling runs 8, 4, 2, 1
	// and the weight 16, 32, 64, 128. The weights add up to 240, so the sum stays within a colour
	// byte.
	for (std::size_t a = 0; a < 4; ++a) {
		float& blend = perlinBlend[a];
		blend += time * speed;
		if (blend > 1.0f) {
			// At a blend of 1 the second texture has the whole weight. It becomes the first as the
			// blend drops back near 0, so the change does not show, and new noise goes into the
			// one that is now invisible.
			std::swap(perlinTextures[a * 2], perlinTextures[a * 2 + 1]);
			GenerateNoiseTex(perlinTextures[a * 2 + 1]);
			// keep the fraction: an update longer than a whole roll-over must not wrap the colour byte
			blend -= std::floor(blend);
		}
		const float tiling = 8.0f / size01;
		// The first quad is drawn without blending and so replaces the previous noise; the other
		// seven add to it.
		if (a == 0)
			glDisable(GL_BLEND);
		for (int k = 0; k < 2; ++k) {
			const float w = (k == 0) ? (1.0f - blend) : blend;
			const auto c = static_cast<std::uint8_t>(std::clamp(w * 16.0f * size01, 0.0f, 255.0f));
			SColor col;
			col.r = col.g = col.b = col.a = c;
			glBindTexture(GL_TEXTURE_2D, perlinTextures[a * 2 + static_cast<std::size_t>(k)]);
			rb.AddQuadTrianglesImpl({float3(0, 0, 0), 0.0f, 0.0f, col}, {float3(0, 1, 0), 0.0f, tiling, col},
			                        {float3(1, 1, 0), tiling, tiling, col}, {float3(1, 0, 0), tiling, 0.0f, col});
			shader->Enable();
			// Drawn at once, because the next quad uses another texture.
			rb.DrawElements(GL_TRIANGLES);
			shader->Disable();
			if (a == 0 && k == 0)
				glEnable(GL_BLEND);
		}
		speed *= 0.6f;
		size01 *= 2.0f;
	}

	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	glPopMatrix();
	FBO::Unbind();
	// Puts back the window's viewport, which was narrowed to the atlas entry above.
	globalRendering->LoadViewport();
}
