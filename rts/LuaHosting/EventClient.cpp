/*
 * Gives receivers of the program's events a default body for each event, which does nothing or
 * returns a neutral answer, so a derived client writes just those it cares about. WantsEvent and
 * Implements tell by name whether a client takes part in an event, using the list in
 * autoLinkedEvents. Read rights sit behind two pointers, which SetReadAllyTeam aims at the
 * client's own values and LinkReadAccess at values kept elsewhere. Construction only stores the
 * client's identity, while destruction also takes it out of the global eventHandler.
 */
#include "LuaHosting/EventClient.h"

#include "LuaHosting/EventHandler.h"

// The client is not added to eventHandler here; whoever creates it has to see to that once the
// derived object is complete.
CEventClient::CEventClient(const std::string& name, int order, bool synced) : name(name), order(order), synced_(synced)
{
}

CEventClient::~CEventClient()
{
	// Removal keeps eventHandler from holding a pointer to a dead client, so eventHandler must
	// outlive its clients. The derived part is already destroyed at this point, and a virtual call
	// made on the client during removal would reach this class's version.
	eventHandler.RemoveClient(this);
}

bool CEventClient::WantsEvent(const std::string& eventName)
{
	// With autoLinkEvents off the answer is false for every name and the list is not searched.
	return autoLinkEvents && Implements(eventName);
}

bool CEventClient::Implements(const std::string& eventName) const
{
	// The binary search relies on autoLinkedEvents being sorted by name in std::string order; in
	// an unsorted list an entry can be missed. The flag plays no part in the ordering.
	const auto it = std::lower_bound(autoLinkedEvents.begin(), autoLinkedEvents.end(), eventName,
	                                 [](const auto& entry, const std::string& n) { return entry.first < n; });
	// lower_bound stops at the first name not less than the one sought, which may be a different
	// name or the end. With "GameFrame" and "GameStart" listed, "GameOver" lands on "GameStart"
	// and is turned down by the name test. An entry whose flag is false also counts as not
	// implemented.
	return it != autoLinkedEvents.end() && it->first == eventName && it->second;
}

// Gives the client read rights of its own and ends any earlier link made by LinkReadAccess.
void CEventClient::SetReadAllyTeam(int allyTeam)
{
	ownReadAllyTeam = allyTeam;
	// Full read follows from the team number alone: AllAccessTeam grants it and any other value
	// withdraws it.
	ownFullRead = (allyTeam == AllAccessTeam);
	// The pointers must be aimed back at the own fields, or a client that was linked before would
	// go on reading the other source.
	readAllyTeamSrc = &ownReadAllyTeam;
	fullReadSrc = &ownFullRead;
}

// Stores the addresses and not the values, so later changes at the source take effect without
// another call. Both variables must therefore stay alive until the client is linked elsewhere,
// given its own rights or destroyed. The client's own two fields keep their old values and are
// simply not consulted.
void CEventClient::LinkReadAccess(const int* readAllyTeam, const bool* fullRead)
{
	readAllyTeamSrc = readAllyTeam;
	fullReadSrc = fullRead;
}

// The neutral answers of every event: nothing happens, permissions allow,
// input is not taken, nothing was drawn.
void CEventClient::Load(IArchive*) {}
// Events without a result need only an empty body; the parameters stay unnamed because nothing
// reads them.
void CEventClient::GamePreload() {}
void CEventClient::GameStart() {}
void CEventClient::GameOver(const std::vector<unsigned char>&) {}
void CEventClient::GamePaused(int, bool) {}
void CEventClient::GameFrame(int) {}
void CEventClient::GameFramePost(int) {}
void CEventClient::GameID(const unsigned char*, unsigned int) {}
void CEventClient::TeamDied(int) {}
void CEventClient::TeamChanged(int) {}
// False fits a client that has done nothing with the excess; the map is const, so an override
// cannot change the amounts through it.
bool CEventClient::ResourceExcess(const std::map<int, SResourcePack>&)
{
	return false;
}
void CEventClient::PlayerChanged(int) {}
void CEventClient::PlayerAdded(int) {}
void CEventClient::PlayerRemoved(int, int) {}
void CEventClient::UnitCreated(const CUnit*, const CUnit*) {}
void CEventClient::UnitFinished(const CUnit*) {}
void CEventClient::UnitReverseBuilt(const CUnit*) {}
void CEventClient::UnitConstructionDecayed(const CUnit*, float, float, float) {}
void CEventClient::UnitFromFactory(const CUnit*, const CUnit*, bool) {}
void CEventClient::UnitDestroyed(const CUnit*, const CUnit*, int) {}
void CEventClient::UnitTaken(const CUnit*, int, int) {}
void CEventClient::UnitGiven(const CUnit*, int, int) {}
void CEventClient::UnitIdle(const CUnit*) {}
void CEventClient::UnitCommand(const CUnit*, const Command&, int, bool, bool) {}
void CEventClient::UnitCmdDone(const CUnit*, const Command&) {}
void CEventClient::UnitDamaged(const CUnit*, const CUnit*, float, int, int, bool) {}
void CEventClient::UnitStunned(const CUnit*, bool) {}
void CEventClient::UnitExperience(const CUnit*, float) {}
void CEventClient::UnitHarvestStorageFull(const CUnit*) {}
void CEventClient::UnitSeismicPing(const CUnit*, int, const float3&, float) {}
void CEventClient::UnitEnteredRadar(const CUnit*, int) {}
void CEventClient::UnitEnteredLos(const CUnit*, int) {}
void CEventClient::UnitLeftRadar(const CUnit*, int) {}
void CEventClient::UnitLeftLos(const CUnit*, int) {}
void CEventClient::UnitEnteredUnderwater(const CUnit*) {}
void CEventClient::UnitEnteredWater(const CUnit*) {}
void CEventClient::UnitEnteredAir(const CUnit*) {}
void CEventClient::UnitLeftUnderwater(const CUnit*) {}
void CEventClient::UnitLeftWater(const CUnit*) {}
void CEventClient::UnitLeftAir(const CUnit*) {}
void CEventClient::UnitLoaded(const CUnit*, const CUnit*) {}
void CEventClient::UnitUnloaded(const CUnit*, const CUnit*) {}
void CEventClient::UnitCloaked(const CUnit*) {}
void CEventClient::UnitDecloaked(const CUnit*) {}
void CEventClient::RenderUnitPreCreated(const CUnit*) {}
void CEventClient::RenderUnitCreated(const CUnit*, int) {}
void CEventClient::RenderUnitDestroyed(const CUnit*) {}
// Both collision events answer false, which says that the client did nothing about the contact.
bool CEventClient::UnitUnitCollision(const CUnit*, const CUnit*)
{
	return false;
}
bool CEventClient::UnitFeatureCollision(const CUnit*, const CFeature*)
{
	return false;
}
void CEventClient::UnitMoved(const CUnit*) {}
void CEventClient::UnitMoveFailed(const CUnit*) {}
void CEventClient::UnitArrivedAtGoal(const CUnit*) {}
void CEventClient::FeatureCreated(const CFeature*) {}
void CEventClient::FeatureDestroyed(const CFeature*) {}
void CEventClient::FeatureDamaged(const CFeature*, const CUnit*, float, int, int) {}
void CEventClient::FeatureMoved(const CFeature*, const float3&) {}
void CEventClient::RenderFeaturePreCreated(const CFeature*) {}
void CEventClient::RenderFeatureCreated(const CFeature*) {}
void CEventClient::RenderFeatureDestroyed(const CFeature*) {}
void CEventClient::ProjectileCreated(const CProjectile*) {}
void CEventClient::ProjectileDestroyed(const CProjectile*) {}
void CEventClient::RenderProjectileCreated(const CProjectile*) {}
void CEventClient::RenderProjectileDestroyed(const CProjectile*) {}
void CEventClient::StockpileChanged(const CUnit*, const CWeapon*, int) {}
bool CEventClient::Explosion(int, const WeaponDef*, const CExplosionParams&)
{
	return false;
}
// A client that does not know the command must not claim it, hence false.
bool CEventClient::CommandFallback(const CUnit*, const Command&)
{
	return false;
}
// The questions named Allow that return a bool answer true. With false here, a client that never
// overrides one would refuse every request it is asked about.
bool CEventClient::AllowCommand(const CUnit*, const Command&, int, bool, bool)
{
	return true;
}
// The result carries two answers, and both are true so that neither half reads as a refusal.
std::pair<bool, bool> CEventClient::AllowUnitCreation(const UnitDef*, const CUnit*, const BuildInfo*)
{
	return {true, true};
}
bool CEventClient::AllowUnitTransfer(const CUnit*, int, bool)
{
	return true;
}
bool CEventClient::AllowUnitBuildStep(const CUnit*, const CUnit*, float)
{
	return true;
}
bool CEventClient::AllowUnitCaptureStep(const CUnit*, const CUnit*, float)
{
	return true;
}
bool CEventClient::AllowUnitTransport(const CUnit*, const CUnit*)
{
	return true;
}
bool CEventClient::AllowUnitTransportLoad(const CUnit*, const CUnit*, const float3&, bool)
{
	return true;
}
bool CEventClient::AllowUnitTransportUnload(const CUnit*, const CUnit*, const float3&, bool)
{
	return true;
}
bool CEventClient::AllowUnitCloak(const CUnit*, const CUnit*)
{
	return true;
}
bool CEventClient::AllowUnitDecloak(const CUnit*, const CSolidObject*, const CWeapon*)
{
	return true;
}
bool CEventClient::AllowUnitKamikaze(const CUnit*, const CUnit*, bool)
{
	return true;
}
bool CEventClient::AllowFeatureCreation(const FeatureDef*, int, const float3&)
{
	return true;
}
bool CEventClient::AllowFeatureBuildStep(const CUnit*, const CFeature*, float)
{
	return true;
}
bool CEventClient::AllowResourceLevel(int, const std::string&, float)
{
	return true;
}
// An override can only answer yes or no: the amount comes by value and cannot be changed through
// the call.
bool CEventClient::AllowResourceTransfer(int, int, const char*, float)
{
	return true;
}
bool CEventClient::AllowDirectUnitControl(int, const CUnit*)
{
	return true;
}
bool CEventClient::AllowBuilderHoldFire(const CUnit*, int)
{
	return true;
}
bool CEventClient::AllowStartPosition(int, int, unsigned char, const float3&, const float3&)
{
	return true;
}
// The default turns to false here and in MoveCtrlNotify, although permissions surround them: these
// two report something that happened and do not ask for leave.
bool CEventClient::TerraformComplete(const CUnit*, const CUnit*)
{
	return false;
}
bool CEventClient::MoveCtrlNotify(const CUnit*, int)
{
	return false;
}
// The int leaves room for more than yes and no. The neutral -1 differs from both 0 and 1, so an
// override that returns 0 does not say the same as having no override.
int CEventClient::AllowWeaponTargetCheck(unsigned int, unsigned int, unsigned int)
{
	return -1;
}
// The float behind the pointer is neither read nor written, so the caller finds its own value
// there afterwards.
bool CEventClient::AllowWeaponTarget(unsigned int, unsigned int, unsigned int, unsigned int, float*)
{
	return true;
}
bool CEventClient::AllowWeaponInterceptTarget(const CUnit*, const CWeapon*, const CProjectile*)
{
	return true;
}
// Neither output float is written. A caller that sets them to 40 and 1 before the call still finds
// 40 and 1, and one that leaves them unset must not read them after this default.
bool CEventClient::UnitPreDamaged(const CUnit*, const CUnit*, float, int, int, bool, float*, float*)
{
	return false;
}
// The same contract as UnitPreDamaged: false, with both floats left as the caller set them.
bool CEventClient::FeaturePreDamaged(const CFeature*, const CUnit*, float, int, int, float*, float*)
{
	return false;
}
// Unlike the two damage events above, this one has no output values, so the returned bool is all
// an override can answer.
bool CEventClient::ShieldPreDamaged(const CProjectile*, const CWeapon*, const CUnit*, bool, const CWeapon*,
                                    const CUnit*, const float3&, const float3&)
{
	return false;
}
// False leaves the action unclaimed, as CommandFallback does for commands.
bool CEventClient::SyncedActionFallback(const std::string&, int)
{
	return false;
}
void CEventClient::Save(void*) {}
void CEventClient::Update() {}
void CEventClient::UnsyncedHeightMapUpdate(const SRectangle&) {}
bool CEventClient::KeyMapChanged()
{
	return false;
}
// The input events answer false, since a client that ignores a key or button must not take it. An
// override should return true only for input it really used.
bool CEventClient::KeyPress(int, int, bool)
{
	return false;
}
bool CEventClient::KeyRelease(int, int)
{
	return false;
}
bool CEventClient::TextInput(const std::string&)
{
	return false;
}
bool CEventClient::TextEditing(const std::string&, unsigned int, unsigned int)
{
	return false;
}
bool CEventClient::MouseMove(int, int, int, int, int)
{
	return false;
}
bool CEventClient::MousePress(int, int, int)
{
	return false;
}
// A release has no result, unlike MousePress, so a client cannot signal here whether it took the
// event.
void CEventClient::MouseRelease(int, int, int) {}
bool CEventClient::MouseWheel(bool, float)
{
	return false;
}
void CEventClient::DownloadQueued(int, const std::string&, const std::string&) {}
void CEventClient::DownloadStarted(int) {}
void CEventClient::DownloadFinished(int) {}
void CEventClient::DownloadFailed(int, int) {}
void CEventClient::DownloadProgress(int, long, long) {}
// A client without an area on the screen covers no point, whatever the coordinates.
bool CEventClient::IsAbove(int, int)
{
	return false;
}
std::string CEventClient::GetTooltip(int, int)
{
	return "";
}
// The command reference stays untouched when the answer is false, so the caller keeps the number
// it passed in.
bool CEventClient::DefaultCommand(const CUnit*, const CFeature*, int&)
{
	return false;
}
void CEventClient::ActiveCommandChanged(const SCommandDescription*) {}
void CEventClient::CameraRotationChanged(const float3&) {}
void CEventClient::CameraPositionChanged(const float3&) {}
void CEventClient::MiniMapRotationChanged(float, float) {}
void CEventClient::MiniMapStateChanged(bool, bool, bool) {}
void CEventClient::MiniMapGeometryChanged(const int2&, const int2&, const int2&, const int2&) {}
bool CEventClient::CommandNotify(const Command&)
{
	return false;
}
bool CEventClient::AddConsoleLine(const std::string&, const std::string&, int)
{
	return false;
}
void CEventClient::LastMessagePosition(const float3&) {}
bool CEventClient::GroupChanged(int)
{
	return false;
}
// The bool reference is an in-out value; this default leaves it as it was, and an override must
// write it only when it means to change it.
bool CEventClient::GameSetup(const std::string&, bool&, const std::vector<std::pair<int, std::string>>&)
{
	return false;
}
std::string CEventClient::WorldTooltip(const CUnit*, const CFeature*, const float3*)
{
	return "";
}
// None of the pointers is followed here, but an override has to check which of them it was given
// before reading.
bool CEventClient::MapDrawCmd(int, int, const float3*, const float3*, const std::string*)
{
	return false;
}
void CEventClient::SunChanged() {}
void CEventClient::ViewResize() {}
void CEventClient::DrawGenesis() {}
// The drawing passes without a result are plain notifications; an empty body adds nothing to the
// picture.
void CEventClient::DrawWorld() {}
void CEventClient::DrawWorldPreUnit() {}
void CEventClient::DrawPreDecals() {}
void CEventClient::DrawWorldPreParticles(bool, bool, bool, bool) {}
void CEventClient::DrawWaterPost() {}
void CEventClient::DrawWorldShadow() {}
void CEventClient::DrawShadowPassTransparent() {}
void CEventClient::DrawWorldReflection() {}
void CEventClient::DrawWorldRefraction() {}
void CEventClient::DrawGroundPreForward() {}
void CEventClient::DrawGroundPostForward() {}
void CEventClient::DrawGroundPreDeferred() {}
void CEventClient::DrawGroundDeferred() {}
void CEventClient::DrawGroundPostDeferred() {}
void CEventClient::DrawUnitsPostDeferred() {}
void CEventClient::DrawFeaturesPostDeferred() {}
void CEventClient::DrawScreenEffects() {}
void CEventClient::DrawScreenPost() {}
void CEventClient::DrawScreen() {}
void CEventClient::DrawInMiniMap() {}
void CEventClient::DrawInMiniMapBackground() {}
// The object drawing events answer false because this client drew nothing. An override that
// returns true claims the object as drawn.
bool CEventClient::DrawUnit(const CUnit*)
{
	return false;
}
bool CEventClient::DrawFeature(const CFeature*)
{
	return false;
}
bool CEventClient::DrawShield(const CUnit*, const CWeapon*)
{
	return false;
}
bool CEventClient::DrawProjectile(const CProjectile*)
{
	return false;
}
bool CEventClient::DrawMaterial(const LuaMaterial*)
{
	return false;
}
void CEventClient::DrawOpaqueUnitsLua(bool, bool, bool) {}
void CEventClient::DrawOpaqueFeaturesLua(bool, bool, bool) {}
void CEventClient::DrawAlphaUnitsLua(bool, bool) {}
void CEventClient::DrawAlphaFeaturesLua(bool, bool) {}
void CEventClient::DrawShadowUnitsLua() {}
void CEventClient::DrawShadowFeaturesLua() {}
void CEventClient::DrawBuildSquare(int, int, int, int, const std::vector<unsigned char>&) {}
void CEventClient::FontsChanged() {}
void CEventClient::GameProgress(int) {}
void CEventClient::DrawLoadScreen() {}
void CEventClient::LoadProgress(const std::string&, bool) {}
void CEventClient::CollectGarbage(bool) {}
void CEventClient::DbgTimingInfo(DbgTimingInfoType, tarnel_time, tarnel_time) {}
void CEventClient::Pong(unsigned char, tarnel_time, tarnel_time) {}
void CEventClient::MetalMapChanged(int, int) {}
// This event and the next two pass the unit without const, unlike the unit events above, so an
// override could change it; the defaults leave it alone.
void CEventClient::UnitWaitCommandRemoved(CUnit*, const Command&) {}
void CEventClient::UnitQueueCleared(CUnit*, const CCommandQueue&) {}
void CEventClient::UnitGotFactoryOrders(CUnit*, const CUnit*) {}
// The effect records arrive by const reference. An override that needs one after the call should
// copy it, since nothing here promises that the record lives longer.
void CEventClient::UnitSoundRaised(const SUnitSoundEvent&) {}
void CEventClient::UnitScriptEffect(const SUnitScriptEffect&) {}
void CEventClient::ObjectEffect(const SObjectEffect&) {}
void CEventClient::ShieldHit(const SShieldHitEffect&) {}
void CEventClient::ProjectileTrail(const CProjectile*) {}
void CEventClient::ExplosionEffect(const SExplosionEffect&) {}
void CEventClient::HeightMapChanged(const SRectangle&) {}
void CEventClient::SightArrived(int, const SRectangle&) {}
void CEventClient::UnitLeavesGhostChanged(const CUnit*, bool) {}
void CEventClient::ObjectDecalAdded(const CSolidObject*) {}
void CEventClient::ObjectDecalRemoved(const CSolidObject*) {}
void CEventClient::SkirmishAICommandFinished(const CUnit*, const Command&) {}
void CEventClient::SkirmishAIUnitIdle(const CUnit*) {}
void CEventClient::SkirmishAIWeaponFired(const CUnit*, const WeaponDef*) {}
void CEventClient::SkirmishAIUnitMoveFailed(const CUnit*) {}
void CEventClient::UnitPossibleCommandsChanged(const CUnit*) {}
void CEventClient::PlayerOrderGiven(int, int) {}
void CEventClient::AITempDrawUnitAdded(int, int, int, int, const float3&, float, bool, bool) {}
void CEventClient::WeaponSoundRaised(const GuiSoundSet&, const CUnit*) {}
void CEventClient::ImpactSoundRaised(const GuiSoundSet&, const float3&) {}
void CEventClient::TeamDeathSeen(int) {}
void CEventClient::GrassChanged(const float3&) {}
// A new event needs its default in this file too: an empty body without a result, true where it
// asks for permission, and false where it asks whether something was handled or drawn.
void CEventClient::LocalDirectControlChanged(const CUnit*, bool) {}
