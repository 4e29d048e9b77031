// CEventHandler, the engine event bus (the one global `eventHandler`): the
// table of the 178 Lua-visible event names and the engine-only ones with their
// properties, one ordered client list per managed event, and one dispatch operation per managed event that calls
// the subscribers in order and combines their answers. It owns no client.
// No lock: registration and dispatch come from the main thread (or the
// game-load thread while a game loads), which debug builds assert.
#pragma once

#include "LuaHosting/EventClient.h"
#include "System/InstalledHooks.h"
#include "System/TarnelAssert.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

/// The draw call-ins that put the GL state into a draw mode around their clients.
enum class EDrawModeCallIn {
	Genesis,
	World,
	WorldPreUnit,
	WorldShadow,
	WorldReflection,
	WorldRefraction,
	Screen,
	ScreenEffects,
	ScreenPost,
	InMiniMap,
	InMiniMapBackground,
	Count
};

/// What the Lua GL layer (above drawing) does around a draw call-in: enter before the
/// first client, reset before each further one, leave after the last. Null: nothing.
struct SDrawModeOps {
	void (*enter)() = nullptr;
	void (*reset)() = nullptr;
	void (*leave)() = nullptr;
};
struct SDrawModeHooks {
	std::array<SDrawModeOps, static_cast<std::size_t>(EDrawModeCallIn::Count)> ops{};
};

/// The per-object draw call-ins, called for each object a drawer's loop draws.
enum class EObjectDrawCallIn { Unit, Feature, Shield, Projectile, Material };

class CEventHandler {
public:
	using EventClientList = std::vector<CEventClient*>;

	enum EventProperty : int { Managed = 1, Unsynced = 2, Controller = 4, EngineOnly = 8 };

	struct EventInfo {
		std::string name;
		/// Null for an unmanaged event.
		EventClientList* list = nullptr;
		int properties = 0;
	};

	CEventHandler();
	CEventHandler(const CEventHandler&) = delete;
	CEventHandler& operator=(const CEventHandler&) = delete;

	/// Clears the mouse owner, the client list and the table, then rebuilds the
	/// table. Per-event lists are kept: a client still listed keeps receiving.
	void ResetState();
	/// Builds the 178 Lua-visible rows and the engine-only ones, then sorts them by name
	/// for the lookups.
	void SetupEvents();

	/// Lists the client, then subscribes it to every managed event it wants.
	void AddClient(CEventClient* client);
	/// Unsubscribes the client everywhere; clears the mouse owner if it is this client.
	void RemoveClient(CEventClient* client);
	/// False for an unknown or unmanaged event, a synced client and an unsynced event, or an
	/// engine-only event the client's class does not implement.
	bool InsertEvent(CEventClient* client, const std::string& eventName);
	/// False for an unknown or unmanaged event; true otherwise, listed or not.
	bool RemoveEvent(CEventClient* client, const std::string& eventName);

	/// Replaces the contents of `outList` by every Lua-visible event name, sorted: the
	/// engine-only events are no call-ins, so no script ever sees them listed.
	void GetEventList(std::vector<std::string>& outList) const;
	bool IsKnown(const std::string& eventName) const { return FindEvent(eventName) != nullptr; }
	bool IsManaged(const std::string& eventName) const { return HasProperty(eventName, Managed); }
	bool IsUnsynced(const std::string& eventName) const { return HasProperty(eventName, Unsynced); }
	bool IsController(const std::string& eventName) const { return HasProperty(eventName, Controller); }
	bool IsEngineOnly(const std::string& eventName) const { return HasProperty(eventName, EngineOnly); }
	/// Whether any client receives the managed event of that name.
	bool IsListened(const std::string& eventName) const
	{
		const EventInfo* info = FindEvent(eventName);
		return info != nullptr && info->list != nullptr && !info->list->empty();
	}
	/// IsListened("AllowWeaponTarget") without the lookup by name: every weapon target search
	/// asks, and the lookup would cost more than the search of a weapon that sees no enemy.
	bool IsAllowWeaponTargetListened() const { return !listAllowWeaponTarget.empty(); }
	/// Whether a synced client receives UnitMoved: without one, no synced state depends on
	/// when in the ground units' update the events come, only on their order.
	bool IsUnitMovedListenedSynced() const
	{
		return std::any_of(listUnitMoved.begin(), listUnitMoved.end(),
		                   [](const CEventClient* c) { return c->GetSynced(); });
	}
	/// Whether a synced client receives a call-in of a unit's sight entries changing (into or
	/// out of sight or radar): without one, no such call-in writes synced state.
	bool IsSightChangeListenedSynced() const
	{
		const auto synced = [](const EventClientList& list) {
			return std::any_of(list.begin(), list.end(), [](const CEventClient* c) { return c->GetSynced(); });
		};
		return synced(listUnitEnteredLos) || synced(listUnitLeftLos) || synced(listUnitEnteredRadar) ||
		       synced(listUnitLeftRadar);
	}

	/// Whether any client receives the per-object draw call-in: a drawer opens its
	/// pass only then.
	bool IsListened(EObjectDrawCallIn callIn) const
	{
		switch (callIn) {
		case EObjectDrawCallIn::Unit:
			return !listDrawUnit.empty();
		case EObjectDrawCallIn::Feature:
			return !listDrawFeature.empty();
		case EObjectDrawCallIn::Shield:
			return !listDrawShield.empty();
		case EObjectDrawCallIn::Projectile:
			return !listDrawProjectile.empty();
		case EObjectDrawCallIn::Material:
			return !listDrawMaterial.empty();
		}
		return false;
	}

	/// Opened by a drawer around a loop of per-object draw call-ins (DrawUnit for
	/// each unit it draws, say) when the call-in has listeners. A client that can
	/// share work across the loop's calls (a Lua handle arms its bound once) joins
	/// at its first call and is told when the outermost pass ends. Passes nest.
	/// Main thread only.
	class ObjectDrawPass {
	public:
		/// Opens nothing when `open` is false: a drawer passes whether its call-in is listened.
		explicit ObjectDrawPass(bool open = true);
		~ObjectDrawPass();
		ObjectDrawPass(const ObjectDrawPass&) = delete;
		ObjectDrawPass& operator=(const ObjectDrawPass&) = delete;

	private:
		bool opened;
	};
	bool InObjectDrawPass() const { return objectDrawPassDepth > 0; }
	/// Within an open pass only; the client is told once, at the pass's end.
	void JoinObjectDrawPass(CEventClient* client);
	/// Takes a joined client off the pass without telling it.
	void LeaveObjectDrawPass(CEventClient* client);

	const EventClientList& GetClients() const { return handles; }
	CEventClient* GetMouseOwner() const { return mouseOwner; }

	// Game state
	void Load(IArchive* archive) { Iterate(listLoad, &CEventClient::Load, archive); }
	void GamePreload() { Iterate(listGamePreload, &CEventClient::GamePreload); }
	void GameStart() { Iterate(listGameStart, &CEventClient::GameStart); }
	void GameOver(const std::vector<unsigned char>& winningAllyTeams)
	{
		Iterate(listGameOver, &CEventClient::GameOver, winningAllyTeams);
	}
	void GamePaused(int playerID, bool paused) { Iterate(listGamePaused, &CEventClient::GamePaused, playerID, paused); }
	void GameFrame(int frameNum) { Iterate(listGameFrame, &CEventClient::GameFrame, frameNum); }
	void GameFramePost(int frameNum) { Iterate(listGameFramePost, &CEventClient::GameFramePost, frameNum); }
	void GameID(const unsigned char* gameID, unsigned int numBytes)
	{
		Iterate(listGameID, &CEventClient::GameID, gameID, numBytes);
	}
	void TeamDied(int teamID) { Iterate(listTeamDied, &CEventClient::TeamDied, teamID); }
	void TeamChanged(int teamID) { Iterate(listTeamChanged, &CEventClient::TeamChanged, teamID); }
	bool ResourceExcess(const std::map<int, SResourcePack>& excesses)
	{
		return ControlIterateAny(listResourceExcess, &CEventClient::ResourceExcess, excesses);
	}
	void PlayerChanged(int playerID) { Iterate(listPlayerChanged, &CEventClient::PlayerChanged, playerID); }
	void PlayerAdded(int playerID) { Iterate(listPlayerAdded, &CEventClient::PlayerAdded, playerID); }
	void PlayerRemoved(int playerID, int reason)
	{
		Iterate(listPlayerRemoved, &CEventClient::PlayerRemoved, playerID, reason);
	}

	// Units: delivered to clients that read the unit's ally team
	void UnitCreated(const CUnit* unit, const CUnit* builder);
	void UnitFinished(const CUnit* unit);
	void UnitReverseBuilt(const CUnit* unit);
	void UnitConstructionDecayed(const CUnit* unit, float timeSinceLastBuild, float decayPeriod, float partRemoved);
	void UnitFromFactory(const CUnit* unit, const CUnit* factory, bool userOrders);
	void UnitDestroyed(const CUnit* unit, const CUnit* attacker, int weaponDefID);
	/// Raised before the unit changes team.
	void UnitTaken(const CUnit* unit, int oldTeam, int newTeam);
	/// Raised after the unit changed team.
	void UnitGiven(const CUnit* unit, int oldTeam, int newTeam);
	void UnitIdle(const CUnit* unit);
	void UnitCommand(const CUnit* unit, const Command& command, int playerNum, bool fromSynced, bool fromLua);
	void UnitCmdDone(const CUnit* unit, const Command& command);
	void UnitDamaged(const CUnit* unit, const CUnit* attacker, float damage, int weaponDefID, int projectileID,
	                 bool paralyzer);
	void UnitStunned(const CUnit* unit, bool stunned);
	void UnitExperience(const CUnit* unit, float oldExperience);
	void UnitHarvestStorageFull(const CUnit* unit);
	/// Filtered by the unit's own ally team, not the detecting one.
	void UnitSeismicPing(const CUnit* unit, int allyTeam, const float3& pos, float strength);
	// Sensor events: filtered by the ally team that gained or lost sight
	void UnitEnteredRadar(const CUnit* unit, int allyTeam)
	{
		IterateAllyTeam(listUnitEnteredRadar, allyTeam, &CEventClient::UnitEnteredRadar, unit, allyTeam);
	}
	void UnitEnteredLos(const CUnit* unit, int allyTeam)
	{
		IterateAllyTeam(listUnitEnteredLos, allyTeam, &CEventClient::UnitEnteredLos, unit, allyTeam);
	}
	void UnitLeftRadar(const CUnit* unit, int allyTeam)
	{
		IterateAllyTeam(listUnitLeftRadar, allyTeam, &CEventClient::UnitLeftRadar, unit, allyTeam);
	}
	void UnitLeftLos(const CUnit* unit, int allyTeam)
	{
		IterateAllyTeam(listUnitLeftLos, allyTeam, &CEventClient::UnitLeftLos, unit, allyTeam);
	}
	void UnitEnteredUnderwater(const CUnit* unit);
	void UnitEnteredWater(const CUnit* unit);
	void UnitEnteredAir(const CUnit* unit);
	void UnitLeftUnderwater(const CUnit* unit);
	void UnitLeftWater(const CUnit* unit);
	void UnitLeftAir(const CUnit* unit);
	/// Delivered to readers of the carried unit's or the transport's ally team.
	void UnitLoaded(const CUnit* unit, const CUnit* transport);
	void UnitUnloaded(const CUnit* unit, const CUnit* transport);
	void UnitCloaked(const CUnit* unit);
	void UnitDecloaked(const CUnit* unit);
	void RenderUnitPreCreated(const CUnit* unit);
	void RenderUnitCreated(const CUnit* unit, int cloaked)
	{
		Iterate(listRenderUnitCreated, &CEventClient::RenderUnitCreated, unit, cloaked);
	}
	void RenderUnitDestroyed(const CUnit* unit);
	/// True only when a client with full read answers true.
	bool UnitUnitCollision(const CUnit* collider, const CUnit* collidee)
	{
		return ControlFullReadVeto(listUnitUnitCollision, &CEventClient::UnitUnitCollision, collider, collidee);
	}
	bool UnitFeatureCollision(const CUnit* collider, const CFeature* collidee)
	{
		return ControlFullReadVeto(listUnitFeatureCollision, &CEventClient::UnitFeatureCollision, collider, collidee);
	}
	void UnitMoved(const CUnit* unit);
	void UnitMoveFailed(const CUnit* unit);
	void UnitArrivedAtGoal(const CUnit* unit);

	// Features and projectiles: ownerless objects reach every subscriber
	void FeatureCreated(const CFeature* feature);
	void FeatureDestroyed(const CFeature* feature);
	void FeatureDamaged(const CFeature* feature, const CUnit* attacker, float damage, int weaponDefID,
	                    int projectileID);
	void FeatureMoved(const CFeature* feature, const float3& oldPos);
	void RenderFeaturePreCreated(const CFeature* feature)
	{
		Iterate(listRenderFeaturePreCreated, &CEventClient::RenderFeaturePreCreated, feature);
	}
	void RenderFeatureCreated(const CFeature* feature)
	{
		Iterate(listRenderFeatureCreated, &CEventClient::RenderFeatureCreated, feature);
	}
	void RenderFeatureDestroyed(const CFeature* feature)
	{
		Iterate(listRenderFeatureDestroyed, &CEventClient::RenderFeatureDestroyed, feature);
	}
	/// Raised for synced projectiles only.
	void ProjectileCreated(const CProjectile* projectile);
	void ProjectileDestroyed(const CProjectile* projectile);
	/// Raised for every projectile, synced or not.
	void RenderProjectileCreated(const CProjectile* projectile)
	{
		Iterate(listRenderProjectileCreated, &CEventClient::RenderProjectileCreated, projectile);
	}
	void RenderProjectileDestroyed(const CProjectile* projectile)
	{
		Iterate(listRenderProjectileDestroyed, &CEventClient::RenderProjectileDestroyed, projectile);
	}
	/// `unit` is the weapon's owner.
	void StockpileChanged(const CUnit* unit, const CWeapon* weapon, int oldCount);
	/// True suppresses the default visual effect; only clients with full read can ask for that.
	bool Explosion(int weaponDefID, const WeaponDef* weaponDef, const CExplosionParams& params)
	{
		return ControlFullReadVeto(listExplosion, &CEventClient::Explosion, weaponDefID, weaponDef, params);
	}

	// Synced control
	bool CommandFallback(const CUnit* unit, const Command& command)
	{
		return ControlIterateDefTrue(listCommandFallback, &CEventClient::CommandFallback, unit, command);
	}
	bool AllowCommand(const CUnit* unit, const Command& command, int playerNum, bool fromSynced, bool fromLua)
	{
		return ControlIterateDefTrue(listAllowCommand, &CEventClient::AllowCommand, unit, command, playerNum,
		                             fromSynced, fromLua);
	}
	/// Each bool is the AND over all answers; (true, true) without subscribers.
	std::pair<bool, bool> AllowUnitCreation(const UnitDef* unitDef, const CUnit* builder, const BuildInfo* buildInfo);
	bool AllowUnitTransfer(const CUnit* unit, int newTeam, bool capture)
	{
		return ControlIterateDefTrue(listAllowUnitTransfer, &CEventClient::AllowUnitTransfer, unit, newTeam, capture);
	}
	bool AllowUnitBuildStep(const CUnit* builder, const CUnit* unit, float part)
	{
		return ControlIterateDefTrue(listAllowUnitBuildStep, &CEventClient::AllowUnitBuildStep, builder, unit, part);
	}
	bool AllowUnitCaptureStep(const CUnit* builder, const CUnit* unit, float part)
	{
		return ControlIterateDefTrue(listAllowUnitCaptureStep, &CEventClient::AllowUnitCaptureStep, builder, unit,
		                             part);
	}
	bool AllowUnitTransport(const CUnit* transporter, const CUnit* transportee)
	{
		return ControlIterateDefTrue(listAllowUnitTransport, &CEventClient::AllowUnitTransport, transporter,
		                             transportee);
	}
	bool AllowUnitTransportLoad(const CUnit* transporter, const CUnit* transportee, const float3& loadPos, bool allowed)
	{
		return ControlIterateDefTrue(listAllowUnitTransportLoad, &CEventClient::AllowUnitTransportLoad, transporter,
		                             transportee, loadPos, allowed);
	}
	bool AllowUnitTransportUnload(const CUnit* transporter, const CUnit* transportee, const float3& unloadPos,
	                              bool allowed)
	{
		return ControlIterateDefTrue(listAllowUnitTransportUnload, &CEventClient::AllowUnitTransportUnload, transporter,
		                             transportee, unloadPos, allowed);
	}
	bool AllowUnitCloak(const CUnit* unit, const CUnit* enemy)
	{
		return ControlIterateDefTrue(listAllowUnitCloak, &CEventClient::AllowUnitCloak, unit, enemy);
	}
	bool AllowUnitDecloak(const CUnit* unit, const CSolidObject* object, const CWeapon* weapon)
	{
		return ControlIterateDefTrue(listAllowUnitDecloak, &CEventClient::AllowUnitDecloak, unit, object, weapon);
	}
	bool AllowUnitKamikaze(const CUnit* unit, const CUnit* target, bool allowed)
	{
		return ControlIterateDefTrue(listAllowUnitKamikaze, &CEventClient::AllowUnitKamikaze, unit, target, allowed);
	}
	bool AllowFeatureCreation(const FeatureDef* featureDef, int teamID, const float3& pos)
	{
		return ControlIterateDefTrue(listAllowFeatureCreation, &CEventClient::AllowFeatureCreation, featureDef, teamID,
		                             pos);
	}
	bool AllowFeatureBuildStep(const CUnit* builder, const CFeature* feature, float part)
	{
		return ControlIterateDefTrue(listAllowFeatureBuildStep, &CEventClient::AllowFeatureBuildStep, builder, feature,
		                             part);
	}
	bool AllowResourceLevel(int teamID, const std::string& type, float level)
	{
		return ControlIterateDefTrue(listAllowResourceLevel, &CEventClient::AllowResourceLevel, teamID, type, level);
	}
	bool AllowResourceTransfer(int oldTeam, int newTeam, const char* type, float amount)
	{
		return ControlIterateDefTrue(listAllowResourceTransfer, &CEventClient::AllowResourceTransfer, oldTeam, newTeam,
		                             type, amount);
	}
	bool AllowDirectUnitControl(int playerID, const CUnit* unit)
	{
		return ControlIterateDefTrue(listAllowDirectUnitControl, &CEventClient::AllowDirectUnitControl, playerID, unit);
	}
	bool AllowBuilderHoldFire(const CUnit* unit, int action)
	{
		return ControlIterateDefTrue(listAllowBuilderHoldFire, &CEventClient::AllowBuilderHoldFire, unit, action);
	}
	bool AllowStartPosition(int playerID, int teamID, unsigned char readyState, const float3& clampedPos,
	                        const float3& rawPickPos)
	{
		return ControlIterateDefTrue(listAllowStartPosition, &CEventClient::AllowStartPosition, playerID, teamID,
		                             readyState, clampedPos, rawPickPos);
	}
	bool TerraformComplete(const CUnit* unit, const CUnit* build)
	{
		return ControlIterateAny(listTerraformComplete, &CEventClient::TerraformComplete, unit, build);
	}
	bool MoveCtrlNotify(const CUnit* unit, int data)
	{
		return ControlIterateAny(listMoveCtrlNotify, &CEventClient::MoveCtrlNotify, unit, data);
	}
	/// The largest answer, -1 without subscribers.
	int AllowWeaponTargetCheck(unsigned int attackerID, unsigned int weaponNum, unsigned int weaponDefID);
	bool AllowWeaponTarget(unsigned int attackerID, unsigned int targetID, unsigned int weaponNum,
	                       unsigned int weaponDefID, float* targetPriority)
	{
		return ControlIterateDefTrue(listAllowWeaponTarget, &CEventClient::AllowWeaponTarget, attackerID, targetID,
		                             weaponNum, weaponDefID, targetPriority);
	}
	bool AllowWeaponInterceptTarget(const CUnit* interceptorUnit, const CWeapon* interceptorWeapon,
	                                const CProjectile* interceptorTarget)
	{
		return ControlIterateDefTrue(listAllowWeaponInterceptTarget, &CEventClient::AllowWeaponInterceptTarget,
		                             interceptorUnit, interceptorWeapon, interceptorTarget);
	}
	/// Every client is asked; each sees the new damage written by those before it.
	bool UnitPreDamaged(const CUnit* unit, const CUnit* attacker, float damage, int weaponDefID, int projectileID,
	                    bool paralyzer, float* newDamage, float* impulseMult)
	{
		return ControlIterateAny(listUnitPreDamaged, &CEventClient::UnitPreDamaged, unit, attacker, damage, weaponDefID,
		                         projectileID, paralyzer, newDamage, impulseMult);
	}
	bool FeaturePreDamaged(const CFeature* feature, const CUnit* attacker, float damage, int weaponDefID,
	                       int projectileID, float* newDamage, float* impulseMult)
	{
		return ControlIterateAny(listFeaturePreDamaged, &CEventClient::FeaturePreDamaged, feature, attacker, damage,
		                         weaponDefID, projectileID, newDamage, impulseMult);
	}
	bool ShieldPreDamaged(const CProjectile* projectile, const CWeapon* shieldEmitter, const CUnit* shieldCarrier,
	                      bool bounceProjectile, const CWeapon* beamEmitter, const CUnit* beamCarrier,
	                      const float3& startPos, const float3& hitPos)
	{
		return ControlIterateAny(listShieldPreDamaged, &CEventClient::ShieldPreDamaged, projectile, shieldEmitter,
		                         shieldCarrier, bounceProjectile, beamEmitter, beamCarrier, startPos, hitPos);
	}
	/// Ends at the first client that takes the action.
	bool SyncedActionFallback(const std::string& line, int playerID);

	// Unsynced: save, update, input, downloads and interface
	void Save(void* archive) { Iterate(listSave, &CEventClient::Save, archive); }
	void Update() { Iterate(listUpdate, &CEventClient::Update); }
	void UnsyncedHeightMapUpdate(const SRectangle& rect)
	{
		Iterate(listUnsyncedHeightMapUpdate, &CEventClient::UnsyncedHeightMapUpdate, rect);
	}
	bool KeyMapChanged() { return ControlReverseIterateDefTrue(listKeyMapChanged, &CEventClient::KeyMapChanged); }
	bool KeyPress(int keyCode, int scanCode, bool isRepeat)
	{
		return ControlReverseIterateDefTrue(listKeyPress, &CEventClient::KeyPress, keyCode, scanCode, isRepeat);
	}
	bool KeyRelease(int keyCode, int scanCode)
	{
		return ControlReverseIterateDefTrue(listKeyRelease, &CEventClient::KeyRelease, keyCode, scanCode);
	}
	bool TextInput(const std::string& utf8Text)
	{
		return ControlReverseIterateDefTrue(listTextInput, &CEventClient::TextInput, utf8Text);
	}
	bool TextEditing(const std::string& utf8Text, unsigned int start, unsigned int length)
	{
		return ControlReverseIterateDefTrue(listTextEditing, &CEventClient::TextEditing, utf8Text, start, length);
	}
	/// Goes to the mouse owner only; false without owner.
	bool MouseMove(int x, int y, int dx, int dy, int button);
	/// The taking client becomes the mouse owner when there is none.
	bool MousePress(int x, int y, int button);
	/// Goes to the mouse owner only, then clears it.
	void MouseRelease(int x, int y, int button);
	bool MouseWheel(bool up, float value)
	{
		return ControlReverseIterateDefTrue(listMouseWheel, &CEventClient::MouseWheel, up, value);
	}
	void DownloadQueued(int downloadID, const std::string& archiveName, const std::string& archiveType)
	{
		Iterate(listDownloadQueued, &CEventClient::DownloadQueued, downloadID, archiveName, archiveType);
	}
	void DownloadStarted(int downloadID) { Iterate(listDownloadStarted, &CEventClient::DownloadStarted, downloadID); }
	void DownloadFinished(int downloadID)
	{
		Iterate(listDownloadFinished, &CEventClient::DownloadFinished, downloadID);
	}
	void DownloadFailed(int downloadID, int errorID)
	{
		Iterate(listDownloadFailed, &CEventClient::DownloadFailed, downloadID, errorID);
	}
	void DownloadProgress(int downloadID, long downloaded, long total)
	{
		Iterate(listDownloadProgress, &CEventClient::DownloadProgress, downloadID, downloaded, total);
	}
	bool IsAbove(int x, int y) { return ControlReverseIterateDefTrue(listIsAbove, &CEventClient::IsAbove, x, y); }
	/// The first non-empty text, asking from the last client; empty when none gives one.
	std::string GetTooltip(int x, int y);
	/// Every client may change the command in turn; returns the value after the last one.
	int DefaultCommand(const CUnit* unit, const CFeature* feature, int defaultCommandID);
	void ActiveCommandChanged(const SCommandDescription* command)
	{
		Iterate(listActiveCommandChanged, &CEventClient::ActiveCommandChanged, command);
	}
	void CameraRotationChanged(const float3& rotation)
	{
		Iterate(listCameraRotationChanged, &CEventClient::CameraRotationChanged, rotation);
	}
	void CameraPositionChanged(const float3& position)
	{
		Iterate(listCameraPositionChanged, &CEventClient::CameraPositionChanged, position);
	}
	void MiniMapRotationChanged(float newRotation, float oldRotation)
	{
		Iterate(listMiniMapRotationChanged, &CEventClient::MiniMapRotationChanged, newRotation, oldRotation);
	}
	void MiniMapStateChanged(bool minimized, bool maximized, bool slaveMode)
	{
		Iterate(listMiniMapStateChanged, &CEventClient::MiniMapStateChanged, minimized, maximized, slaveMode);
	}
	void MiniMapGeometryChanged(const int2& newPos, const int2& newDim, const int2& oldPos, const int2& oldDim)
	{
		Iterate(listMiniMapGeometryChanged, &CEventClient::MiniMapGeometryChanged, newPos, newDim, oldPos, oldDim);
	}
	bool CommandNotify(const Command& command)
	{
		return ControlReverseIterateDefTrue(listCommandNotify, &CEventClient::CommandNotify, command);
	}
	/// True when anybody listens.
	bool AddConsoleLine(const std::string& message, const std::string& section, int level)
	{
		if (listAddConsoleLine.empty())
			return false;
		Iterate(listAddConsoleLine, &CEventClient::AddConsoleLine, message, section, level);
		return true;
	}
	void LastMessagePosition(const float3& pos)
	{
		Iterate(listLastMessagePosition, &CEventClient::LastMessagePosition, pos);
	}
	/// Always false: the group change is not consumable.
	bool GroupChanged(int groupID)
	{
		Iterate(listGroupChanged, &CEventClient::GroupChanged, groupID);
		return false;
	}
	bool GameSetup(const std::string& state, bool& ready, const std::vector<std::pair<int, std::string>>& playerStates)
	{
		return ControlReverseIterateDefTrue(listGameSetup, &CEventClient::GameSetup, state, ready, playerStates);
	}
	std::string WorldTooltip(const CUnit* unit, const CFeature* feature, const float3* groundPos);
	bool MapDrawCmd(int playerID, int kind, const float3* pos0, const float3* pos1, const std::string* label)
	{
		return ControlReverseIterateDefTrue(listMapDrawCmd, &CEventClient::MapDrawCmd, playerID, kind, pos0, pos1,
		                                    label);
	}
	void SunChanged() { Iterate(listSunChanged, &CEventClient::SunChanged); }
	void ViewResize() { Iterate(listViewResize, &CEventClient::ViewResize); }

	// Drawing
	void DrawGenesis() { IterateDrawMode(EDrawModeCallIn::Genesis, listDrawGenesis, &CEventClient::DrawGenesis); }
	void DrawWorld() { IterateDrawMode(EDrawModeCallIn::World, listDrawWorld, &CEventClient::DrawWorld); }
	void DrawWorldPreUnit()
	{
		IterateDrawMode(EDrawModeCallIn::WorldPreUnit, listDrawWorldPreUnit, &CEventClient::DrawWorldPreUnit);
	}
	void DrawPreDecals() { Iterate(listDrawPreDecals, &CEventClient::DrawPreDecals); }
	void DrawWorldPreParticles(bool drawAboveWater, bool drawBelowWater, bool drawReflection, bool drawRefraction)
	{
		Iterate(listDrawWorldPreParticles, &CEventClient::DrawWorldPreParticles, drawAboveWater, drawBelowWater,
		        drawReflection, drawRefraction);
	}
	void DrawWaterPost() { Iterate(listDrawWaterPost, &CEventClient::DrawWaterPost); }
	void DrawWorldShadow()
	{
		IterateDrawMode(EDrawModeCallIn::WorldShadow, listDrawWorldShadow, &CEventClient::DrawWorldShadow);
	}
	void DrawShadowPassTransparent()
	{
		Iterate(listDrawShadowPassTransparent, &CEventClient::DrawShadowPassTransparent);
	}
	void DrawWorldReflection()
	{
		IterateDrawMode(EDrawModeCallIn::WorldReflection, listDrawWorldReflection, &CEventClient::DrawWorldReflection);
	}
	void DrawWorldRefraction()
	{
		IterateDrawMode(EDrawModeCallIn::WorldRefraction, listDrawWorldRefraction, &CEventClient::DrawWorldRefraction);
	}
	void DrawGroundPreForward() { Iterate(listDrawGroundPreForward, &CEventClient::DrawGroundPreForward); }
	void DrawGroundPostForward() { Iterate(listDrawGroundPostForward, &CEventClient::DrawGroundPostForward); }
	void DrawGroundPreDeferred() { Iterate(listDrawGroundPreDeferred, &CEventClient::DrawGroundPreDeferred); }
	void DrawGroundDeferred() { Iterate(listDrawGroundDeferred, &CEventClient::DrawGroundDeferred); }
	void DrawGroundPostDeferred() { Iterate(listDrawGroundPostDeferred, &CEventClient::DrawGroundPostDeferred); }
	void DrawUnitsPostDeferred() { Iterate(listDrawUnitsPostDeferred, &CEventClient::DrawUnitsPostDeferred); }
	void DrawFeaturesPostDeferred() { Iterate(listDrawFeaturesPostDeferred, &CEventClient::DrawFeaturesPostDeferred); }
	void DrawScreenEffects()
	{
		IterateDrawMode(EDrawModeCallIn::ScreenEffects, listDrawScreenEffects, &CEventClient::DrawScreenEffects);
	}
	void DrawScreenPost()
	{
		IterateDrawMode(EDrawModeCallIn::ScreenPost, listDrawScreenPost, &CEventClient::DrawScreenPost);
	}
	void DrawScreen() { IterateDrawMode(EDrawModeCallIn::Screen, listDrawScreen, &CEventClient::DrawScreen); }
	void DrawInMiniMap()
	{
		IterateDrawMode(EDrawModeCallIn::InMiniMap, listDrawInMiniMap, &CEventClient::DrawInMiniMap);
	}
	void DrawInMiniMapBackground()
	{
		IterateDrawMode(EDrawModeCallIn::InMiniMapBackground, listDrawInMiniMapBackground,
		                &CEventClient::DrawInMiniMapBackground);
	}
	/// True when any client drew the object; every client is asked.
	bool DrawUnit(const CUnit* unit) { return ControlIterateAny(listDrawUnit, &CEventClient::DrawUnit, unit); }
	bool DrawFeature(const CFeature* feature)
	{
		return ControlIterateAny(listDrawFeature, &CEventClient::DrawFeature, feature);
	}
	bool DrawShield(const CUnit* unit, const CWeapon* weapon)
	{
		return ControlIterateAny(listDrawShield, &CEventClient::DrawShield, unit, weapon);
	}
	bool DrawProjectile(const CProjectile* projectile)
	{
		return ControlIterateAny(listDrawProjectile, &CEventClient::DrawProjectile, projectile);
	}
	bool DrawMaterial(const LuaMaterial* material)
	{
		return ControlIterateAny(listDrawMaterial, &CEventClient::DrawMaterial, material);
	}
	void DrawOpaqueUnitsLua(bool deferredPass, bool drawReflection, bool drawRefraction)
	{
		Iterate(listDrawOpaqueUnitsLua, &CEventClient::DrawOpaqueUnitsLua, deferredPass, drawReflection,
		        drawRefraction);
	}
	void DrawOpaqueFeaturesLua(bool deferredPass, bool drawReflection, bool drawRefraction)
	{
		Iterate(listDrawOpaqueFeaturesLua, &CEventClient::DrawOpaqueFeaturesLua, deferredPass, drawReflection,
		        drawRefraction);
	}
	void DrawAlphaUnitsLua(bool drawReflection, bool drawRefraction)
	{
		Iterate(listDrawAlphaUnitsLua, &CEventClient::DrawAlphaUnitsLua, drawReflection, drawRefraction);
	}
	void DrawAlphaFeaturesLua(bool drawReflection, bool drawRefraction)
	{
		Iterate(listDrawAlphaFeaturesLua, &CEventClient::DrawAlphaFeaturesLua, drawReflection, drawRefraction);
	}
	void DrawShadowUnitsLua() { Iterate(listDrawShadowUnitsLua, &CEventClient::DrawShadowUnitsLua); }
	void DrawShadowFeaturesLua() { Iterate(listDrawShadowFeaturesLua, &CEventClient::DrawShadowFeaturesLua); }
	void DrawBuildSquare(int unitDefID, int x, int z, int facing, const std::vector<unsigned char>& buildStates)
	{
		Iterate(listDrawBuildSquare, &CEventClient::DrawBuildSquare, unitDefID, x, z, facing, buildStates);
	}

	// Remaining events
	void FontsChanged() { Iterate(listFontsChanged, &CEventClient::FontsChanged); }
	void GameProgress(int serverFrameNum) { Iterate(listGameProgress, &CEventClient::GameProgress, serverFrameNum); }
	void CollectGarbage(bool forced) { Iterate(listCollectGarbage, &CEventClient::CollectGarbage, forced); }
	void DbgTimingInfo(DbgTimingInfoType type, tarnel_time start, tarnel_time end)
	{
		Iterate(listDbgTimingInfo, &CEventClient::DbgTimingInfo, type, start, end);
	}
	void Pong(unsigned char pingTag, tarnel_time sendTime, tarnel_time recvTime)
	{
		Iterate(listPong, &CEventClient::Pong, pingTag, sendTime, recvTime);
	}
	void MetalMapChanged(int x, int z) { Iterate(listMetalMapChanged, &CEventClient::MetalMapChanged, x, z); }

	// Engine-only: raised by the simulation for the local player's parts above it, at the
	// point of the queue edit or the sound, to every subscriber whatever it reads.
	void UnitWaitCommandRemoved(CUnit* unit, const Command& command)
	{
		Iterate(listUnitWaitCommandRemoved, &CEventClient::UnitWaitCommandRemoved, unit, command);
	}
	void UnitQueueCleared(CUnit* unit, const CCommandQueue& queue)
	{
		Iterate(listUnitQueueCleared, &CEventClient::UnitQueueCleared, unit, queue);
	}
	void UnitGotFactoryOrders(CUnit* unit, const CUnit* factory)
	{
		Iterate(listUnitGotFactoryOrders, &CEventClient::UnitGotFactoryOrders, unit, factory);
	}
	void UnitSoundRaised(const SUnitSoundEvent& sound)
	{
		Iterate(listUnitSoundRaised, &CEventClient::UnitSoundRaised, sound);
	}
	// Engine-only: the simulation's effects, raised where they happen for the effects side.
	void UnitScriptEffect(const SUnitScriptEffect& effect)
	{
		Iterate(listUnitScriptEffect, &CEventClient::UnitScriptEffect, effect);
	}
	void ObjectEffect(const SObjectEffect& effect) { Iterate(listObjectEffect, &CEventClient::ObjectEffect, effect); }
	void ShieldHit(const SShieldHitEffect& effect) { Iterate(listShieldHit, &CEventClient::ShieldHit, effect); }
	void ProjectileTrail(const CProjectile* projectile)
	{
		Iterate(listProjectileTrail, &CEventClient::ProjectileTrail, projectile);
	}
	void ExplosionEffect(const SExplosionEffect& effect)
	{
		Iterate(listExplosionEffect, &CEventClient::ExplosionEffect, effect);
	}
	void HeightMapChanged(const SRectangle& rect)
	{
		Iterate(listHeightMapChanged, &CEventClient::HeightMapChanged, rect);
	}
	void SightArrived(int allyTeam, const SRectangle& rect)
	{
		Iterate(listSightArrived, &CEventClient::SightArrived, allyTeam, rect);
	}
	// Engine-only: what the drawing keeps of a unit or an object, raised where the
	// simulation or the rules change it.
	void UnitLeavesGhostChanged(const CUnit* unit, bool leaveDeadGhost)
	{
		Iterate(listUnitLeavesGhostChanged, &CEventClient::UnitLeavesGhostChanged, unit, leaveDeadGhost);
	}
	void ObjectDecalAdded(const CSolidObject* object)
	{
		Iterate(listObjectDecalAdded, &CEventClient::ObjectDecalAdded, object);
	}
	void ObjectDecalRemoved(const CSolidObject* object)
	{
		Iterate(listObjectDecalRemoved, &CEventClient::ObjectDecalRemoved, object);
	}
	// Engine-only: what the skirmish AIs hear of a unit's orders, weapons and moves; the AI
	// interface, above the simulation, passes them on to the AIs of the unit's team.
	void SkirmishAICommandFinished(const CUnit* unit, const Command& command)
	{
		Iterate(listSkirmishAICommandFinished, &CEventClient::SkirmishAICommandFinished, unit, command);
	}
	void SkirmishAIUnitIdle(const CUnit* unit)
	{
		Iterate(listSkirmishAIUnitIdle, &CEventClient::SkirmishAIUnitIdle, unit);
	}
	void SkirmishAIWeaponFired(const CUnit* unit, const WeaponDef* weaponDef)
	{
		Iterate(listSkirmishAIWeaponFired, &CEventClient::SkirmishAIWeaponFired, unit, weaponDef);
	}
	void SkirmishAIUnitMoveFailed(const CUnit* unit)
	{
		Iterate(listSkirmishAIUnitMoveFailed, &CEventClient::SkirmishAIUnitMoveFailed, unit);
	}
	// Engine-only: the command menu the interface offers for a selection, raised where a
	// command AI edits a unit's menu.
	void UnitPossibleCommandsChanged(const CUnit* unit)
	{
		Iterate(listUnitPossibleCommandsChanged, &CEventClient::UnitPossibleCommandsChanged, unit);
	}
	// Engine-only: the interface tells the player table of an order its player gave.
	void PlayerOrderGiven(int playerNum, int unitCount)
	{
		Iterate(listPlayerOrderGiven, &CEventClient::PlayerOrderGiven, playerNum, unitCount);
	}
	// Engine-only: a skirmish AI's temporary model, raised by the AI host when the AI asks.
	void AITempDrawUnitAdded(int unitDefId, int team, int facing, int timeoutFrame, const float3& pos, float rotation,
	                         bool transparent, bool drawBorder)
	{
		Iterate(listAITempDrawUnitAdded, &CEventClient::AITempDrawUnitAdded, unitDefId, team, facing, timeoutFrame, pos,
		        rotation, transparent, drawBorder);
	}
	// Engine-only: the battle's sounds, raised where the shot or the explosion happens.
	void WeaponSoundRaised(const GuiSoundSet& set, const CUnit* owner)
	{
		Iterate(listWeaponSoundRaised, &CEventClient::WeaponSoundRaised, set, owner);
	}
	void ImpactSoundRaised(const GuiSoundSet& entry, const float3& pos)
	{
		Iterate(listImpactSoundRaised, &CEventClient::ImpactSoundRaised, entry, pos);
	}
	// Engine-only: what this client tells the server of the simulation.
	void TeamDeathSeen(int teamNum) { Iterate(listTeamDeathSeen, &CEventClient::TeamDeathSeen, teamNum); }
	// Engine-only: the grass map tells the drawing of a cell it changed.
	void GrassChanged(const float3& pos) { Iterate(listGrassChanged, &CEventClient::GrassChanged, pos); }
	// Engine-only: the camera follows the local player's direct control.
	void LocalDirectControlChanged(const CUnit* unit, bool controlling)
	{
		Iterate(listLocalDirectControlChanged, &CEventClient::LocalDirectControlChanged, unit, controlling);
	}

	/// Calls the operation on every client, in order; see ForwardIterate.
	template <typename F, typename... Args> void IterateEventClientList(EventClientList& list, F fn, Args&&... args)
	{
		Iterate(list, fn, args...);
	}
	/// Every client is asked; true only when all of them answered true.
	template <typename F, typename... Args> bool ControlIterateDefTrue(EventClientList& list, F fn, Args&&... args)
	{
		bool result = true;
		ForwardIterate(list, [&](CEventClient* c) { result &= (c->*fn)(args...); });
		return result;
	}
	/// Asks from the last client to the first and stops at the first true;
	/// false for an empty list.
	template <typename F, typename... Args>
	bool ControlReverseIterateDefTrue(EventClientList& list, F fn, Args&&... args)
	{
		return ReverseIterate(list, [&](CEventClient* c) { return (c->*fn)(args...); });
	}

	/// The main thread, or the game-load thread; any thread before a main thread is named.
	static bool IsBusThread();

private:
	// Sanitizer builds check as debug builds do, so the test runs catch a wrong caller.
	static constexpr bool CheckCallerThread =
#if defined(NDEBUG) && !defined(TARNEL_SANITIZE)
	    false;
#else
	    true;
#endif
	void AssertBusThread() const
	{
		if constexpr (CheckCallerThread)
			TARNEL_ASSERT_MSG(IsBusThread(), "the event bus is used from the main thread only");
	}

	void SetupEvent(const std::string& eventName, EventClientList* list, int properties);
	const EventInfo* FindEvent(const std::string& eventName) const;
	bool HasProperty(const std::string& eventName, int property) const
	{
		const EventInfo* info = FindEvent(eventName);
		return info != nullptr && (info->properties & property) != 0;
	}
	static void ListInsert(EventClientList& list, CEventClient* client);
	static void ListRemove(EventClientList& list, CEventClient* client);

	static bool CanRead(const CEventClient* client, int allyTeam)
	{
		// One comparison instead of two short-circuit branches: the compiler
		// selects the value, and the call behind the test stays on the straight path.
		const int seen = client->GetFullRead() ? allyTeam : client->GetReadAllyTeam();
		return seen == allyTeam;
	}

	// Forward iteration: the index only advances when the client just called is
	// still at it, so a client removing itself does not make its successor miss
	// the event, and clients added behind the current position are called too.
	template <typename F> void ForwardIterate(EventClientList& list, F&& visit)
	{
		AssertBusThread();
		for (std::size_t i = 0; i < list.size();) {
			CEventClient* client = list[i];
			visit(client);
			if (i < list.size() && list[i] == client)
				++i;
		}
	}
	// Snapshot iteration: at most the clients listed when the dispatch started, by index.
	template <typename F> void SnapshotIterate(EventClientList& list, F&& visit)
	{
		AssertBusThread();
		const std::size_t count = list.size();
		for (std::size_t i = 0; i < count && i < list.size(); ++i)
			visit(list[i]);
	}
	// Reverse iteration: counts the clients asked and re-reads the size after every call.
	template <typename F> bool ReverseIterate(EventClientList& list, F&& ask)
	{
		AssertBusThread();
		for (std::size_t j = 0; j < list.size(); ++j) {
			if (ask(list[list.size() - 1 - j]))
				return true;
		}
		return false;
	}

	template <typename F, typename... Args> void Iterate(EventClientList& list, F fn, Args&&... args)
	{
		ForwardIterate(list, [&](CEventClient* c) { (c->*fn)(args...); });
	}
	// A call-in without clients touches no GL state: the mode is entered only for a first client.
	template <typename F> void IterateDrawMode(EDrawModeCallIn which, EventClientList& list, F fn)
	{
		if (list.empty())
			return;
		const SDrawModeOps& ops = InstalledHooks<SDrawModeHooks>().ops[static_cast<std::size_t>(which)];
		if (ops.enter != nullptr)
			ops.enter();
		bool first = true;
		ForwardIterate(list, [&](CEventClient* c) {
			if (!first && ops.reset != nullptr)
				ops.reset();
			first = false;
			(c->*fn)();
		});
		if (ops.leave != nullptr)
			ops.leave();
	}
	template <typename F, typename... Args> bool ControlIterateAny(EventClientList& list, F fn, Args&&... args)
	{
		bool result = false;
		ForwardIterate(list, [&](CEventClient* c) { result |= (c->*fn)(args...); });
		return result;
	}
	template <typename F, typename... Args> bool ControlFullReadVeto(EventClientList& list, F fn, Args&&... args)
	{
		AssertBusThread();
		for (std::size_t i = 0; i < list.size();) {
			CEventClient* client = list[i];
			// read before the call: the client may be gone after it
			const bool fullRead = client->GetFullRead();
			if ((client->*fn)(args...) && fullRead)
				return true;
			if (i < list.size() && list[i] == client)
				++i;
		}
		return false;
	}
	// The object's ally team is read when the event is raised (in the .cpp,
	// where the object types are known); the filters are marked likely because
	// subscribers of per-object events mostly read them.
	template <typename F, typename... Args>
	void IterateAllyTeam(EventClientList& list, int allyTeam, F fn, Args&&... args)
	{
		ForwardIterate(list, [&](CEventClient* c) {
			if (CanRead(c, allyTeam)) [[likely]]
				(c->*fn)(args...);
		});
	}
	void IterateTransport(EventClientList& list, const CUnit* unit, const CUnit* transport,
	                      void (CEventClient::*fn)(const CUnit*, const CUnit*));
	template <typename F, typename... Args>
	void IterateObject(EventClientList& list, int allyTeam, F fn, Args&&... args)
	{
		SnapshotIterate(list, [&](CEventClient* c) {
			if (allyTeam < 0 || CanRead(c, allyTeam)) [[likely]]
				(c->*fn)(args...);
		});
	}

	void EndObjectDrawPass();

	int objectDrawPassDepth = 0;
	/// The clients that joined the open pass, in joining order.
	EventClientList objectDrawPassClients;
	CEventClient* mouseOwner = nullptr;
	/// The client being asked by MousePress; cleared when it is removed meanwhile.
	CEventClient* mousePressTarget = nullptr;
	/// Sorted by name once built.
	std::vector<std::pair<std::string, EventInfo>> eventMap;
	/// Every registered client, in list order.
	EventClientList handles;
#define TARNEL_DECLARE_EVENT_LIST(name, props) EventClientList list##name;
	TARNEL_MANAGED_EVENTS(TARNEL_DECLARE_EVENT_LIST)
	TARNEL_ENGINE_ONLY_EVENTS(TARNEL_DECLARE_EVENT_LIST)
#undef TARNEL_DECLARE_EVENT_LIST
};

extern CEventHandler eventHandler;
