/*
 * Keeps the decal list in step with the game: events about units and features add, move or remove
 * decals, Lua creates and edits its own by id, and each change marks its record for the upload in
 * the next draw. The constructor takes a depth-copy consumer, subscribes to events, explosions and
 * the setting, then prepares atlas, shader and storage; the destructor gives these back. A change
 * of the quality setting swaps the depth consumer and rebuilds the shader.
 */
#include "Rendering/Env/Decals/GroundDecalHandler.h"

#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Map/ReadMap.h"
#include "Rendering/DepthBufferCopy.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/Textures/TextureRenderAtlas.h"
#include "Sim/Features/Feature.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"

#include <algorithm>

CONFIG(bool, HighQualityDecals)
    .defaultValue(false)
    .description("Forces MSAA processing of decals. Improves decals quality, but may ruin the performance.");
CONFIG(int, GroundScarAlphaFade).deprecated(true);

namespace {
// Reserved in advance so that the list, and the instance buffer sized by its capacity, seldom have
// to be reallocated.
constexpr std::size_t ReservedDecals = 65536;
constexpr const char* ShaderOwner = "[GroundDecalHandler]";

void AddDepthConsumer(bool multisampled)
{
	if (depthBufferCopy != nullptr)
		depthBufferCopy->AddConsumer(multisampled);
}
void DelDepthConsumer(bool multisampled)
{
	if (depthBufferCopy != nullptr)
		depthBufferCopy->DelConsumer(multisampled);
}
} // namespace

// `sdbc` records which kind of depth copy this handler is a consumer of, so that exactly that kind
// is released later, whatever the setting says by then.
CGroundDecalHandler::CGroundDecalHandler()
    : CEventClient("[CGroundDecalHandler]", 314159, false), instVBO(GL_ARRAY_BUFFER, false, false)
{
	highQuality = WantHighQuality();
	sdbc = highQuality;
	AddDepthConsumer(sdbc);
	// for the engine-only events it takes (WantsEvent names them), whenever it subscribes
	RegisterLinkedEvents(this);
	// With decals off the handler stops here: no subscriptions, atlas or shader, and `subscribed`
	// is left unset for the destructor to see.
	if (!IGroundDecalDrawer::hasDecals)
		return;

	SetReadAllyTeam(AllAccessTeam);
	eventHandler.AddClient(this);
	CExplosionCreator::AddExplosionListener(this);
	if (configHandler != nullptr)
		configHandler->AddObserver(
		    [this](const std::string& key, const std::string& value) { ConfigNotify(key, value); }, this,
		    {"HighQualityDecals"});
	subscribed = true;

	qmfDrawer = (CMapRenderer::Get() != nullptr) ? CMapRenderer::Get()->GetGroundDrawer() : nullptr;
	// The atlas comes before the shader, because the shader build asks atlasTex for its texture
	// target.
	GenerateAtlasTexture();
	ReloadDecalShaders();
	instVBO = VBO(GL_ARRAY_BUFFER, false, false);

	if (decals.capacity() < ReservedDecals)
		decals.reserve(ReservedDecals);
	decalsUpdateList.updateList.reserve(decals.capacity());
	nextId = 0;
}

CGroundDecalHandler::~CGroundDecalHandler()
{
	CExplosionCreator::RemoveExplosionListener(this);
	eventHandler.RemoveClient(this);
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
	// Programs are released by owner name, not by pointer. A handler that never built one must not
	// drop a program that another handler holds under the same name.
	if (subscribed)
		(void)CShaderHandler::GetInstance()->ReleaseProgramObjects(ShaderOwner);
	delete atlasTex;
	atlasTex = nullptr;
	decalShader = nullptr;
	DelDepthConsumer(sdbc);
	vao.Delete();
	instVBO.Delete();
}

// The setting alone is not enough: without multisampling (msaaLevel 0) there are no samples to
// process, so the answer is false.
bool CGroundDecalHandler::WantHighQuality()
{
	const bool wanted = (configHandler != nullptr) && configHandler->Get<bool>("HighQualityDecals");
	return wanted && globalRendering != nullptr && globalRendering->msaaLevel > 0;
}

void CGroundDecalHandler::ConfigNotify(const std::string&, const std::string&)
{
	const bool wanted = WantHighQuality();
	if (wanted == highQuality)
		return;
	// The new copy first: dropping the old one's last consumer before would free and remake textures.
	AddDepthConsumer(wanted);
	const bool oldKind = sdbc;
	sdbc = wanted;
	DelDepthConsumer(oldKind);
	highQuality = wanted;
	// Runs after highQuality is set, since the build reads it for the HIGH_QUALITY flag.
	ReloadDecalShaders();
}

// A handler method for an event also needs its name in this list, or the event is not asked for.
bool CGroundDecalHandler::WantsEvent(const std::string& eventName)
{
	static const char* const Wanted[] = {
	    "RenderUnitCreated", "RenderUnitDestroyed", "RenderFeatureCreated", "RenderFeatureDestroyed", "FeatureMoved",
	    "UnitMoved",         "UnitLoaded",          "UnitUnloaded",         "GameFramePost",          "SunChanged",
	    "ViewResize",        "ObjectDecalAdded",    "ObjectDecalRemoved"};
	return std::any_of(std::begin(Wanted), std::end(Wanted), [&](const char* w) { return eventName == w; });
}

// Without a game setup, buildings are taken to leave ghosts. Without `gu`, the viewer keeps its
// default teams.
SDecalViewer CGroundDecalHandler::LocalViewer()
{
	SDecalViewer viewer;
	if (gu != nullptr) {
		viewer.myTeam = gu->myTeam;
		viewer.myAllyTeam = gu->myAllyTeam;
		viewer.spectatingFullView = gu->spectatingFullView;
	}
	viewer.ghostedBuildings = (gameSetup == nullptr) || gameSetup->ghostedBuildings;
	return viewer;
}

float CGroundDecalHandler::CurrentFrame()
{
	return static_cast<float>(std::max(gs->frameNum, 0));
}

void CGroundDecalHandler::RenderUnitCreated(const CUnit* unit, int)
{
	AddSolidObject(unit);
}

void CGroundDecalHandler::RenderUnitDestroyed(const CUnit* unit)
{
	// Heights are keyed by unit id, so an entry left behind would be found by a later unit with
	// the same id.
	unitMinMaxHeights.erase(unit->id);
	RemoveSolidObject(unit, nullptr);
}

void CGroundDecalHandler::RenderFeatureCreated(const CFeature* feature)
{
	AddSolidObject(feature);
}

void CGroundDecalHandler::RenderFeatureDestroyed(const CFeature* feature)
{
	RemoveSolidObject(feature, nullptr);
}

void CGroundDecalHandler::FeatureMoved(const CFeature* feature, const float3&)
{
	MoveSolidObject(feature, feature->pos);
}

void CGroundDecalHandler::UnitMoved(const CUnit* unit)
{
	AddTrack(unit, unit->pos, false);
}

void CGroundDecalHandler::UnitLoaded(const CUnit* unit, const CUnit*)
{
	ForceRemoveSolidObject(unit);
}

void CGroundDecalHandler::UnitUnloaded(const CUnit* unit, const CUnit*)
{
	AddSolidObject(unit);
}

// Ends the tracks of units that no longer move. UnitMoved only extends tracks, so the end has to
// be detected here, from the move type's progress state.
void CGroundDecalHandler::GameFramePost(int frameNum)
{
	std::vector<const CUnit*> stopped;
	for (const auto& [owner, pos] : decalOwners) {
		if (owner.index() != 0)
			continue;
		// The first alternative of an owner holds solid objects of more than one kind; the cast
		// leaves out features, which have no tracks.
		const CUnit* unit = dynamic_cast<const CUnit*>(std::get<0>(owner));
		if (unit == nullptr || unit->moveType == nullptr)
			continue;
		if (unit->moveType->GetProgressState() != AMoveType::Active)
			stopped.push_back(unit);
	}
	// Collected first: a chain that ends takes its entry out of the map being walked.
	for (const CUnit* unit : stopped)
		AddTrack(unit, unit->pos, true);
	// Compaction runs on frames 0, 16, 32 and so on, not on each frame.
	if (frameNum % 16 == 0)
		CompactDecalsVector(frameNum);
}

unsigned CGroundDecalHandler::GetTexID() const
{
	return (atlasTex != nullptr) ? atlasTex->GetTexID() : 0;
}

unsigned CGroundDecalHandler::GetTexTarget() const
{
	return (atlasTex != nullptr) ? atlasTex->GetTexTarget() : 0;
}

int2 CGroundDecalHandler::GetTexSize() const
{
	return (atlasTex != nullptr) ? atlasTex->GetAtlasSize() : int2();
}

void CGroundDecalHandler::DumpAtlasTextures(const std::string& name)
{
	// The atlas names its files after itself; the caller's name only asks for the dump.
	(void)name;
	if (atlasTex != nullptr)
		(void)atlasTex->DumpTexture();
}

// Adds a decal with fallback textures and full alpha, created at the current whole frame. Id 0
// stands for no decal, so a counter value whose masked bits are all zero adds nothing and returns
// 0.
unsigned CGroundDecalHandler::CreateLuaDecal()
{
	const std::uint32_t id = GetNextId() & GroundDecal::IdMask;
	if (id == 0)
		return 0;
	GroundDecal decal;
	decal.tintColor = GroundDecal::Grey127();
	decal.glowColorMap = {SColor(), SColor()};
	decal.texMainOffsets = PackedTexture("%FB_MAIN%", "");
	decal.texNormOffsets = PackedTexture("%FB_NORM%", "");
	decal.alpha = 1.0f;
	decal.cmAlphaMult = 1.0f;
	decal.createFrameMin = decal.createFrameMax = CurrentFrame();
	decal.visMult = 1.0f;
	decal.infoRep = GroundDecal::MakeInfo(GroundDecalKind::Lua, id);
	AppendDecal(decal);
	return id;
}

bool CGroundDecalHandler::DeleteLuaDecal(unsigned id)
{
	return DeleteLuaDecalById(id);
}

// Marks the record at once, because the caller may write through the pointer. The next upload
// clears the mark, so fetch the decal again for later edits; a kept pointer also dangles once the
// list is reallocated.
GroundDecal* CGroundDecalHandler::GetDecalById(unsigned id)
{
	const std::optional<std::size_t> pos = FindLiveDecal(id);
	if (!pos)
		return nullptr;
	decalsUpdateList.SetUpdate(*pos);
	return &decals[*pos];
}

const GroundDecal* CGroundDecalHandler::GetDecalById(unsigned id) const
{
	const std::optional<std::size_t> pos = FindLiveDecal(id);
	return pos ? &decals[*pos] : nullptr;
}

// An unknown texture name returns false and leaves the decal as it was. Setting the texture it
// already has returns true without marking an upload.
bool CGroundDecalHandler::SetDecalTexture(unsigned id, const std::string& name, bool mainTex)
{
	const std::optional<std::size_t> pos = FindLiveDecal(id);
	if (!pos || !AtlasHasTexture(name))
		return false;
	const float4 packed = PackedTexture(name, "");
	float4& target = mainTex ? decals[*pos].texMainOffsets : decals[*pos].texNormOffsets;
	if (target == packed)
		return true;
	target = packed;
	decalsUpdateList.SetUpdate(*pos);
	return true;
}

const CSolidObject* CGroundDecalHandler::GetDecalSolidObjectOwner(unsigned id) const
{
	return FindSolidObjectOwner(id);
}
