// CEventClient, the base of every subscriber of the engine event bus: one
// virtual operation per event with a neutral default, the client's name, order
// and synced flag, and the read access the bus filters per-object events by.
// Subclasses decide who owns them; the bus only keeps plain pointers and a
// client unsubscribes itself when destroyed. Main thread only (or the game-load
// thread while a game loads).
#pragma once

#include "LuaHosting/EventList.h"
#include "System/Misc/TarnelTime.h"
#include "System/type2.h"

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class IArchive;
class CUnit;
class CFeature;
class CProjectile;
class CWeapon;
class CSolidObject;
class LuaMaterial;
class Command;
class CCommandQueue;
struct UnitDef;
struct WeaponDef;
struct FeatureDef;
struct BuildInfo;
struct CExplosionParams;
struct SResourcePack;
struct SRectangle;
struct SCommandDescription;
struct float3;
struct SUnitSoundEvent;
struct SUnitScriptEffect;
struct SObjectEffect;
struct SShieldHitEffect;
struct SExplosionEffect;
struct GuiSoundSet;

/// The frame phases that report their spans through DbgTimingInfo.
enum class DbgTimingInfoType { Draw = 0, SimFrame = 1, LuaGarbageCollection = 2, BufferSwap = 3, UnsyncedUpdate = 4 };

class CEventClient {
public:
	/// Read-access values: no ally team at all, or every ally team.
	static constexpr int NoAccessTeam = -1;
	static constexpr int AllAccessTeam = -2;

	/// Does not subscribe: the subclass calls eventHandler.AddClient(this) once it is ready.
	CEventClient(const std::string& name, int order, bool synced);
	CEventClient(const CEventClient&) = delete;
	CEventClient& operator=(const CEventClient&) = delete;

	const std::string& GetName() const { return name; }
	int GetOrder() const { return order; }
	bool GetSynced() const { return synced_; }

	/// Asked by AddClient for every managed event; true subscribes the client.
	/// Default: answers from the auto-linked events, false when there are none.
	virtual bool WantsEvent(const std::string& eventName);
	/// Whether the client's class declares the event's operation itself, as
	/// RegisterLinkedEvents recorded; false when it was never called. The bus hands an
	/// engine-only event only to such a client, so no script reaches one by its name.
	bool Implements(const std::string& eventName) const;

	/// The ally team the client reads as, NoAccessTeam or AllAccessTeam. The bus
	/// reads these on every per-object event, so they are plain data, not
	/// virtual: a client states its access with SetReadAllyTeam or points it
	/// at storage it keeps current itself (LinkReadAccess).
	int GetReadAllyTeam() const { return *readAllyTeamSrc; }
	/// True when the client may read every ally team.
	bool GetFullRead() const { return *fullReadSrc; }

	/// Unsubscribes from every event, and clears the bus's mouse owner if it is this client.
	virtual ~CEventClient();

	// Game state
	virtual void Load(IArchive* archive);
	virtual void GamePreload();
	virtual void GameStart();
	virtual void GameOver(const std::vector<unsigned char>& winningAllyTeams);
	virtual void GamePaused(int playerID, bool paused);
	virtual void GameFrame(int frameNum);
	virtual void GameFramePost(int frameNum);
	virtual void GameID(const unsigned char* gameID, unsigned int numBytes);
	virtual void TeamDied(int teamID);
	virtual void TeamChanged(int teamID);
	virtual bool ResourceExcess(const std::map<int, SResourcePack>& excesses);
	virtual void PlayerChanged(int playerID);
	virtual void PlayerAdded(int playerID);
	virtual void PlayerRemoved(int playerID, int reason);

	// Units; a second unit may be null where the bus documents it
	virtual void UnitCreated(const CUnit* unit, const CUnit* builder);
	virtual void UnitFinished(const CUnit* unit);
	virtual void UnitReverseBuilt(const CUnit* unit);
	virtual void UnitConstructionDecayed(const CUnit* unit, float timeSinceLastBuild, float decayPeriod,
	                                     float partRemoved);
	virtual void UnitFromFactory(const CUnit* unit, const CUnit* factory, bool userOrders);
	virtual void UnitDestroyed(const CUnit* unit, const CUnit* attacker, int weaponDefID);
	virtual void UnitTaken(const CUnit* unit, int oldTeam, int newTeam);
	virtual void UnitGiven(const CUnit* unit, int oldTeam, int newTeam);
	virtual void UnitIdle(const CUnit* unit);
	virtual void UnitCommand(const CUnit* unit, const Command& command, int playerNum, bool fromSynced, bool fromLua);
	virtual void UnitCmdDone(const CUnit* unit, const Command& command);
	virtual void UnitDamaged(const CUnit* unit, const CUnit* attacker, float damage, int weaponDefID, int projectileID,
	                         bool paralyzer);
	virtual void UnitStunned(const CUnit* unit, bool stunned);
	virtual void UnitExperience(const CUnit* unit, float oldExperience);
	virtual void UnitHarvestStorageFull(const CUnit* unit);
	virtual void UnitSeismicPing(const CUnit* unit, int allyTeam, const float3& pos, float strength);
	virtual void UnitEnteredRadar(const CUnit* unit, int allyTeam);
	virtual void UnitEnteredLos(const CUnit* unit, int allyTeam);
	virtual void UnitLeftRadar(const CUnit* unit, int allyTeam);
	virtual void UnitLeftLos(const CUnit* unit, int allyTeam);
	virtual void UnitEnteredUnderwater(const CUnit* unit);
	virtual void UnitEnteredWater(const CUnit* unit);
	virtual void UnitEnteredAir(const CUnit* unit);
	virtual void UnitLeftUnderwater(const CUnit* unit);
	virtual void UnitLeftWater(const CUnit* unit);
	virtual void UnitLeftAir(const CUnit* unit);
	virtual void UnitLoaded(const CUnit* unit, const CUnit* transport);
	virtual void UnitUnloaded(const CUnit* unit, const CUnit* transport);
	virtual void UnitCloaked(const CUnit* unit);
	virtual void UnitDecloaked(const CUnit* unit);
	virtual void RenderUnitPreCreated(const CUnit* unit);
	virtual void RenderUnitCreated(const CUnit* unit, int cloaked);
	virtual void RenderUnitDestroyed(const CUnit* unit);
	virtual bool UnitUnitCollision(const CUnit* collider, const CUnit* collidee);
	virtual bool UnitFeatureCollision(const CUnit* collider, const CFeature* collidee);
	virtual void UnitMoved(const CUnit* unit);
	virtual void UnitMoveFailed(const CUnit* unit);
	virtual void UnitArrivedAtGoal(const CUnit* unit);

	// Features, projectiles and explosions
	virtual void FeatureCreated(const CFeature* feature);
	virtual void FeatureDestroyed(const CFeature* feature);
	virtual void FeatureDamaged(const CFeature* feature, const CUnit* attacker, float damage, int weaponDefID,
	                            int projectileID);
	virtual void FeatureMoved(const CFeature* feature, const float3& oldPos);
	virtual void RenderFeaturePreCreated(const CFeature* feature);
	virtual void RenderFeatureCreated(const CFeature* feature);
	virtual void RenderFeatureDestroyed(const CFeature* feature);
	virtual void ProjectileCreated(const CProjectile* projectile);
	virtual void ProjectileDestroyed(const CProjectile* projectile);
	virtual void RenderProjectileCreated(const CProjectile* projectile);
	virtual void RenderProjectileDestroyed(const CProjectile* projectile);
	virtual void StockpileChanged(const CUnit* unit, const CWeapon* weapon, int oldCount);
	/// weaponDefID is -1 without a weapon definition; true asks to suppress the default visual effect.
	virtual bool Explosion(int weaponDefID, const WeaponDef* weaponDef, const CExplosionParams& params);

	// Synced control; the bus combines the answers per event
	virtual bool CommandFallback(const CUnit* unit, const Command& command);
	virtual bool AllowCommand(const CUnit* unit, const Command& command, int playerNum, bool fromSynced, bool fromLua);
	/// first: creation allowed; second: read by the caller when creation is refused.
	virtual std::pair<bool, bool> AllowUnitCreation(const UnitDef* unitDef, const CUnit* builder,
	                                                const BuildInfo* buildInfo);
	virtual bool AllowUnitTransfer(const CUnit* unit, int newTeam, bool capture);
	virtual bool AllowUnitBuildStep(const CUnit* builder, const CUnit* unit, float part);
	virtual bool AllowUnitCaptureStep(const CUnit* builder, const CUnit* unit, float part);
	virtual bool AllowUnitTransport(const CUnit* transporter, const CUnit* transportee);
	virtual bool AllowUnitTransportLoad(const CUnit* transporter, const CUnit* transportee, const float3& loadPos,
	                                    bool allowed);
	virtual bool AllowUnitTransportUnload(const CUnit* transporter, const CUnit* transportee, const float3& unloadPos,
	                                      bool allowed);
	virtual bool AllowUnitCloak(const CUnit* unit, const CUnit* enemy);
	virtual bool AllowUnitDecloak(const CUnit* unit, const CSolidObject* object, const CWeapon* weapon);
	virtual bool AllowUnitKamikaze(const CUnit* unit, const CUnit* target, bool allowed);
	virtual bool AllowFeatureCreation(const FeatureDef* featureDef, int teamID, const float3& pos);
	virtual bool AllowFeatureBuildStep(const CUnit* builder, const CFeature* feature, float part);
	virtual bool AllowResourceLevel(int teamID, const std::string& type, float level);
	virtual bool AllowResourceTransfer(int oldTeam, int newTeam, const char* type, float amount);
	virtual bool AllowDirectUnitControl(int playerID, const CUnit* unit);
	virtual bool AllowBuilderHoldFire(const CUnit* unit, int action);
	virtual bool AllowStartPosition(int playerID, int teamID, unsigned char readyState, const float3& clampedPos,
	                                const float3& rawPickPos);
	virtual bool TerraformComplete(const CUnit* unit, const CUnit* build);
	virtual bool MoveCtrlNotify(const CUnit* unit, int data);
	/// -1 no opinion, 0 the weapon may not pick targets by itself, above 0 it may.
	virtual int AllowWeaponTargetCheck(unsigned int attackerID, unsigned int weaponNum, unsigned int weaponDefID);
	/// targetPriority may be null.
	virtual bool AllowWeaponTarget(unsigned int attackerID, unsigned int targetID, unsigned int weaponNum,
	                               unsigned int weaponDefID, float* targetPriority);
	virtual bool AllowWeaponInterceptTarget(const CUnit* interceptorUnit, const CWeapon* interceptorWeapon,
	                                        const CProjectile* interceptorTarget);
	virtual bool UnitPreDamaged(const CUnit* unit, const CUnit* attacker, float damage, int weaponDefID,
	                            int projectileID, bool paralyzer, float* newDamage, float* impulseMult);
	virtual bool FeaturePreDamaged(const CFeature* feature, const CUnit* attacker, float damage, int weaponDefID,
	                               int projectileID, float* newDamage, float* impulseMult);
	/// projectile is null for a beam.
	virtual bool ShieldPreDamaged(const CProjectile* projectile, const CWeapon* shieldEmitter,
	                              const CUnit* shieldCarrier, bool bounceProjectile, const CWeapon* beamEmitter,
	                              const CUnit* beamCarrier, const float3& startPos, const float3& hitPos);
	virtual bool SyncedActionFallback(const std::string& line, int playerID);

	// Unsynced: save, update, input, downloads and interface
	virtual void Save(void* archive);
	virtual void Update();
	virtual void UnsyncedHeightMapUpdate(const SRectangle& rect);
	virtual bool KeyMapChanged();
	virtual bool KeyPress(int keyCode, int scanCode, bool isRepeat);
	virtual bool KeyRelease(int keyCode, int scanCode);
	virtual bool TextInput(const std::string& utf8Text);
	virtual bool TextEditing(const std::string& utf8Text, unsigned int start, unsigned int length);
	virtual bool MouseMove(int x, int y, int dx, int dy, int button);
	virtual bool MousePress(int x, int y, int button);
	virtual void MouseRelease(int x, int y, int button);
	virtual bool MouseWheel(bool up, float value);
	virtual void DownloadQueued(int downloadID, const std::string& archiveName, const std::string& archiveType);
	virtual void DownloadStarted(int downloadID);
	virtual void DownloadFinished(int downloadID);
	virtual void DownloadFailed(int downloadID, int errorID);
	virtual void DownloadProgress(int downloadID, long downloaded, long total);
	virtual bool IsAbove(int x, int y);
	virtual std::string GetTooltip(int x, int y);
	/// unit and feature may be null; commandID is the current default command, in and out.
	virtual bool DefaultCommand(const CUnit* unit, const CFeature* feature, int& commandID);
	virtual void ActiveCommandChanged(const SCommandDescription* command);
	virtual void CameraRotationChanged(const float3& rotation);
	virtual void CameraPositionChanged(const float3& position);
	virtual void MiniMapRotationChanged(float newRotation, float oldRotation);
	virtual void MiniMapStateChanged(bool minimized, bool maximized, bool slaveMode);
	virtual void MiniMapGeometryChanged(const int2& newPos, const int2& newDim, const int2& oldPos, const int2& oldDim);
	virtual bool CommandNotify(const Command& command);
	virtual bool AddConsoleLine(const std::string& message, const std::string& section, int level);
	virtual void LastMessagePosition(const float3& pos);
	virtual bool GroupChanged(int groupID);
	/// ready is in and out.
	virtual bool GameSetup(const std::string& state, bool& ready,
	                       const std::vector<std::pair<int, std::string>>& playerStates);
	/// Each pointer may be null.
	virtual std::string WorldTooltip(const CUnit* unit, const CFeature* feature, const float3* groundPos);
	/// kind: 0 point, 1 erase, 2 line; pos1 only for lines, label only for points.
	virtual bool MapDrawCmd(int playerID, int kind, const float3* pos0, const float3* pos1, const std::string* label);
	virtual void SunChanged();
	virtual void ViewResize();

	// Drawing
	virtual void DrawGenesis();
	virtual void DrawWorld();
	virtual void DrawWorldPreUnit();
	virtual void DrawPreDecals();
	virtual void DrawWorldPreParticles(bool drawAboveWater, bool drawBelowWater, bool drawReflection,
	                                   bool drawRefraction);
	virtual void DrawWaterPost();
	virtual void DrawWorldShadow();
	virtual void DrawShadowPassTransparent();
	virtual void DrawWorldReflection();
	virtual void DrawWorldRefraction();
	virtual void DrawGroundPreForward();
	virtual void DrawGroundPostForward();
	virtual void DrawGroundPreDeferred();
	virtual void DrawGroundDeferred();
	virtual void DrawGroundPostDeferred();
	virtual void DrawUnitsPostDeferred();
	virtual void DrawFeaturesPostDeferred();
	virtual void DrawScreenEffects();
	virtual void DrawScreenPost();
	virtual void DrawScreen();
	virtual void DrawInMiniMap();
	virtual void DrawInMiniMapBackground();
	/// True means the client drew the object itself.
	virtual bool DrawUnit(const CUnit* unit);
	virtual bool DrawFeature(const CFeature* feature);
	virtual bool DrawShield(const CUnit* unit, const CWeapon* weapon);
	virtual bool DrawProjectile(const CProjectile* projectile);
	virtual bool DrawMaterial(const LuaMaterial* material);
	virtual void DrawOpaqueUnitsLua(bool deferredPass, bool drawReflection, bool drawRefraction);
	virtual void DrawOpaqueFeaturesLua(bool deferredPass, bool drawReflection, bool drawRefraction);
	virtual void DrawAlphaUnitsLua(bool drawReflection, bool drawRefraction);
	virtual void DrawAlphaFeaturesLua(bool drawReflection, bool drawRefraction);
	virtual void DrawShadowUnitsLua();
	virtual void DrawShadowFeaturesLua();
	/// buildStates: one blocking state per footprint square, row by row.
	virtual void DrawBuildSquare(int unitDefID, int x, int z, int facing,
	                             const std::vector<unsigned char>& buildStates);

	// Remaining events; DrawLoadScreen and LoadProgress are called directly by
	// whoever holds the handle, never through the bus
	virtual void FontsChanged();
	virtual void GameProgress(int serverFrameNum);
	virtual void DrawLoadScreen();
	virtual void LoadProgress(const std::string& message, bool replaceLastLine);
	virtual void CollectGarbage(bool forced);
	virtual void DbgTimingInfo(DbgTimingInfoType type, tarnel_time start, tarnel_time end);
	virtual void Pong(unsigned char pingTag, tarnel_time sendTime, tarnel_time recvTime);
	virtual void MetalMapChanged(int x, int z);

	// Engine-only events: never Lua call-ins.
	/// A tagged or plain WAIT of the unit left its queue; the unit is mutable because a
	/// listener may drop what it tracks of it.
	virtual void UnitWaitCommandRemoved(CUnit* unit, const Command& command);
	/// The unit's queue is about to be discarded as a whole.
	virtual void UnitQueueCleared(CUnit* unit, const CCommandQueue& queue);
	/// A unit leaves a factory with the factory's new-unit orders in its queue, before the
	/// factory finishes with it and before UnitFromFactory.
	virtual void UnitGotFactoryOrders(CUnit* unit, const CUnit* factory);
	/// A unit or its script made a sound, with who may hear it; each listener decides for
	/// its own viewer.
	virtual void UnitSoundRaised(const SUnitSoundEvent& sound);
	/// Something the simulation did would be seen: the effects side builds it now, in the
	/// order the events come, drawing from guRNG; no other client may draw from it here.
	virtual void UnitScriptEffect(const SUnitScriptEffect& effect);
	virtual void ObjectEffect(const SObjectEffect& effect);
	virtual void ShieldHit(const SShieldHitEffect& effect);
	/// The projectile leaves a trail mark of its kind at its position this frame.
	virtual void ProjectileTrail(const CProjectile* projectile);
	virtual void ExplosionEffect(const SExplosionEffect& effect);
	/// The synced corner heights of the rectangle (corner coordinates, inclusive) changed,
	/// after the synced derived arrays and digests were brought up to date.
	virtual void HeightMapChanged(const SRectangle& rect);
	/// The ally team began to see the squares of the rectangle (inclusive).
	virtual void SightArrived(int allyTeam, const SRectangle& rect);
	/// The unit's leaves-ghost flag changed (it is already the new value); leaveDeadGhost
	/// says whether a ghost it leaves now stays after its death.
	virtual void UnitLeavesGhostChanged(const CUnit* unit, bool leaveDeadGhost);
	/// The rules ask for the object's ground decal to be laid (or moved to where the object
	/// stands), or taken away at once. Nothing synced depends on the answer.
	virtual void ObjectDecalAdded(const CSolidObject* object);
	virtual void ObjectDecalRemoved(const CSolidObject* object);
	/// What the skirmish AIs of the unit's team hear: an order of the unit finished (also the
	/// patrol rounds, which stay queued), the unit became idle outside any group, it fired
	/// the weapon, or its move failed. Raised where the simulation decides it, in its order.
	virtual void SkirmishAICommandFinished(const CUnit* unit, const Command& command);
	virtual void SkirmishAIUnitIdle(const CUnit* unit);
	virtual void SkirmishAIWeaponFired(const CUnit* unit, const WeaponDef* weaponDef);
	virtual void SkirmishAIUnitMoveFailed(const CUnit* unit);
	/// The unit's command menu changed (an entry was added, removed or relabelled, or a
	/// state it shows was switched): a selection that holds the unit offers its commands anew.
	virtual void UnitPossibleCommandsChanged(const CUnit* unit);
	/// The player gave an order through the interface to that many units (its selection, or
	/// the selected group); raised before the order leaves.
	virtual void PlayerOrderGiven(int playerNum, int unitCount);
	/// A skirmish AI asks for a unit definition's model to be drawn at pos, turned by
	/// rotation (radians) and the build facing, until simulation frame timeoutFrame.
	virtual void AITempDrawUnitAdded(int unitDefId, int team, int facing, int timeoutFrame, const float3& pos,
	                                 float rotation, bool transparent, bool drawBorder);
	/// The unit's weapon fired and its fire sound is to be heard by everyone, at the unit.
	virtual void WeaponSoundRaised(const GuiSoundSet& set, const CUnit* owner);
	/// An explosion's impact sound: one entry of the common sound-set data as a set of
	/// one, to be heard by everyone at the explosion.
	virtual void ImpactSoundRaised(const GuiSoundSet& entry, const float3& pos);
	/// This client's simulation saw the team die a normal death, before its AIs stop.
	virtual void TeamDeathSeen(int teamNum);
	/// The grass-map cell at pos was planted or cut (synced, raised whether grass is drawn or not).
	virtual void GrassChanged(const float3& pos);
	/// The local player took direct control of the unit (`controlling`) or gave it up; the
	/// selection is cleared and the mouse locked already when it takes control, and still
	/// locked when it gives control up.
	virtual void LocalDirectControlChanged(const CUnit* unit, bool controlling);

	/// The object draw pass the client joined (CEventHandler::JoinObjectDrawPass) has
	/// ended, or the client left the bus while it was open.
	virtual void ObjectDrawPassEnded() {}

	/// Appends (event, declared by T or a class between T and CEventClient) for
	/// every managed event, then sorts by name for WantsEvent. Call once, from
	/// the most derived constructor, before AddClient.
	template <typename T> static void RegisterLinkedEvents(T* client);

protected:
	/// Sets the read ally team; full read follows from AllAccessTeam.
	void SetReadAllyTeam(int allyTeam);
	/// Reads the access from storage the client keeps current itself; both
	/// must outlive the client's registration with the bus.
	void LinkReadAccess(const int* readAllyTeam, const bool* fullRead);

	/// Set by a subclass that wants the default WantsEvent to answer from autoLinkedEvents.
	bool autoLinkEvents = false;
	/// Sorted by name; filled by RegisterLinkedEvents.
	std::vector<std::pair<std::string, bool>> autoLinkedEvents;

private:
	std::string name;
	int order;
	bool synced_;

	int ownReadAllyTeam = NoAccessTeam;
	bool ownFullRead = false;
	const int* readAllyTeamSrc = &ownReadAllyTeam;
	const bool* fullReadSrc = &ownFullRead;
};

template <typename T> void CEventClient::RegisterLinkedEvents(T* client)
{
	static_assert(std::is_base_of_v<CEventClient, T>);
	auto& events = client->autoLinkedEvents;
	// A class that declares its own operation gives &T::Name a different
	// member-pointer type than the inherited default; nothing is called.
#define TARNEL_LINK_EVENT(name, props)                                                                                 \
	events.emplace_back(#name, !std::is_same_v<decltype(&T::name), decltype(&CEventClient::name)>);
	TARNEL_MANAGED_EVENTS(TARNEL_LINK_EVENT)
	TARNEL_ENGINE_ONLY_EVENTS(TARNEL_LINK_EVENT)
#undef TARNEL_LINK_EVENT
	std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}
