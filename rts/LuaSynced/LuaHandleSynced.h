// A split Lua handle: one game script run as a synced half, which takes part
// in the simulation and must act the same on every machine, and an unsynced
// half that serves presentation. Data flows only from the synced half to the
// unsynced one, as copies (SendToUnsynced, the SYNCED table). CSplitLuaHandle
// owns both halves and builds their environments in a fixed order; the rules
// and Gaia handles derive from it. The unsynced half's environment sits above
// drawing (LuaUnsyncedHandle.cpp), which installs the maker of the halves. Built
// on the main thread or the game-load thread, used on the main thread.
#pragma once

#include "LuaSynced/LuaHandle.h"
#include "LuaHosting/LuaRulesParams.h"
#include "System/HashMap.h"
#include "System/InstalledHooks.h"
#include "System/SyncedHash.h"

#include <map>
#include <memory>
#include <string>

class CSplitLuaHandle;

class CSyncedLuaHandle : public CLuaHandle {
public:
	CSyncedLuaHandle(CSplitLuaHandle* base, const std::string& name, int order);
	/// Detaches the handle's Lua unit scripts first.
	~CSyncedLuaHandle() override;

	/// Builds the synced environment and runs the code (none in a dry run's empty text);
	/// subscribes to the bus on success, kills the state on failure.
	bool Init(std::string code, const std::string& file);
	/// Replaces the state and its collector thread by ones restored from a save (made with
	/// this handle's context); subscribes again only with a new state and resubscribe set.
	bool SwapState(lua_State* newL, lua_State* newGC, bool resubscribe);
	/// Fills or empties `debug` by developer mode.
	void EnactDevMode() const override;
	/// Also the action fallbacks, which engine code answers whatever the script defines.
	bool WantsEvent(const std::string& eventName) override;

	bool ResourceExcess(const std::map<int, SResourcePack>& excesses) override;
	bool CommandFallback(const CUnit* unit, const Command& command) override;
	bool AllowCommand(const CUnit* unit, const Command& command, int playerNum, bool fromSynced, bool fromLua) override;
	std::pair<bool, bool> AllowUnitCreation(const UnitDef* unitDef, const CUnit* builder,
	                                        const BuildInfo* buildInfo) override;
	bool AllowUnitTransfer(const CUnit* unit, int newTeam, bool capture) override;
	bool AllowUnitBuildStep(const CUnit* builder, const CUnit* unit, float part) override;
	bool AllowUnitCaptureStep(const CUnit* builder, const CUnit* unit, float part) override;
	bool AllowUnitTransport(const CUnit* transporter, const CUnit* transportee) override;
	bool AllowUnitTransportLoad(const CUnit* transporter, const CUnit* transportee, const float3& loadPos,
	                            bool allowed) override;
	bool AllowUnitTransportUnload(const CUnit* transporter, const CUnit* transportee, const float3& unloadPos,
	                              bool allowed) override;
	bool AllowUnitCloak(const CUnit* unit, const CUnit* enemy) override;
	bool AllowUnitDecloak(const CUnit* unit, const CSolidObject* object, const CWeapon* weapon) override;
	bool AllowUnitKamikaze(const CUnit* unit, const CUnit* target, bool allowed) override;
	bool AllowFeatureCreation(const FeatureDef* featureDef, int teamID, const float3& pos) override;
	bool AllowFeatureBuildStep(const CUnit* builder, const CFeature* feature, float part) override;
	bool AllowResourceLevel(int teamID, const std::string& type, float level) override;
	bool AllowResourceTransfer(int oldTeam, int newTeam, const char* type, float amount) override;
	bool AllowDirectUnitControl(int playerID, const CUnit* unit) override;
	bool AllowBuilderHoldFire(const CUnit* unit, int action) override;
	bool AllowStartPosition(int playerID, int teamID, unsigned char readyState, const float3& clampedPos,
	                        const float3& rawPickPos) override;
	bool TerraformComplete(const CUnit* unit, const CUnit* build) override;
	bool MoveCtrlNotify(const CUnit* unit, int data) override;
	int AllowWeaponTargetCheck(unsigned int attackerID, unsigned int weaponNum, unsigned int weaponDefID) override;
	bool AllowWeaponTarget(unsigned int attackerID, unsigned int targetID, unsigned int weaponNum,
	                       unsigned int weaponDefID, float* targetPriority) override;
	bool AllowWeaponInterceptTarget(const CUnit* interceptorUnit, const CWeapon* interceptorWeapon,
	                                const CProjectile* interceptorTarget) override;
	bool UnitPreDamaged(const CUnit* unit, const CUnit* attacker, float damage, int weaponDefID, int projectileID,
	                    bool paralyzer, float* newDamage, float* impulseMult) override;
	bool FeaturePreDamaged(const CFeature* feature, const CUnit* attacker, float damage, int weaponDefID,
	                       int projectileID, float* newDamage, float* impulseMult) override;
	bool ShieldPreDamaged(const CProjectile* projectile, const CWeapon* shieldEmitter, const CUnit* shieldCarrier,
	                      bool bounceProjectile, const CWeapon* beamEmitter, const CUnit* beamCarrier,
	                      const float3& startPos, const float3& hitPos) override;
	/// A synced action no executor took: handed to GotChatMsg when its first word was registered.
	bool SyncedActionFallback(const std::string& line, int playerID) override;

	CSplitLuaHandle* GetBase() const { return base; }

private:
	friend struct SyncedLuaFunctions;

	/// Steps 2 to 11 of the environment: libraries, the removed globals, the synced
	/// replacements and the `Script` additions.
	void BuildBaseEnvironment();
	/// Step 12: the shared library tables; false stops the load.
	bool AddLibraryTables();
	/// The boolean answer on top of the stack, by the call-in result rules.
	bool ReadBool(const LuaHashString& name, bool def);
	/// What only a full reader learns of a hit: weapon, projectile and attacker; their number.
	int PushDamageTail(int weaponDefID, int projectileID, const CUnit* attacker);

	CSplitLuaHandle* base;
	/// Action word (beginning with "/") to the help text it was registered with.
	std::map<std::string, std::string> textCommands;
	/// Registry reference of the base library's `next`; -1 until Init.
	int origNextRef = -1;
};

/// The unsynced half as its split handle and the synced half reach it.
class CUnsyncedLuaHandle : public CLuaHandle {
public:
	/// Builds the unsynced environment and runs the code; subscribes on success.
	virtual bool Init(std::string code, const std::string& file) = 0;
	/// Calls "RecvFromSynced" with copies of the top count values of the synced state.
	virtual void RecvFromSynced(lua_State* srcState, int count) = 0;

	// Per-object drawing: true tells the drawer that Lua drew the object (or, for a
	// material, the objects of its bin) itself. Once per drawn object in every pass.
	bool DrawUnit(const CUnit* unit) override;
	bool DrawFeature(const CFeature* feature) override;
	bool DrawProjectile(const CProjectile* projectile) override;
	bool DrawMaterial(const LuaMaterial* material) override;
	bool DrawShield(const CUnit* unit, const CWeapon* weapon) override;
	/// The material's id as Lua knows it; the Lua rendering API installs it.
	static inline int (*materialUUID)(const LuaMaterial* material) = [](const LuaMaterial*) { return 0; };

	CSplitLuaHandle* GetBase() const { return base; }

protected:
	/// One object draw call-in: the id, the weapon number when given, the draw mode.
	bool RunObjectDrawCallIn(const LuaHashString& name, int room, int id, const int* weaponNum);

	CUnsyncedLuaHandle(CSplitLuaHandle* base, const std::string& name, int order)
	    : CLuaHandle(name, order, false, false), base(base)
	{
	}

private:
	CSplitLuaHandle* base;
};

/// How a split handle gets its unsynced half: the unsynced Lua layer's maker, handed in
/// by whoever builds the handle. Null, or a maker that answers null: no unsynced half,
/// and the handle never loads.
using UnsyncedHalfMaker = std::unique_ptr<CUnsyncedLuaHandle> (*)(CSplitLuaHandle* base, const std::string& name,
                                                                  int order);

class CSplitLuaHandle {
public:
	/// Both halves get a Lua state here; nothing is loaded or subscribed yet. Every
	/// unsynced half the handle makes reads the game and its minimap through `gameView`.
	CSplitLuaHandle(const std::string& name, int order, UnsyncedHalfMaker makeHalf, const SLuaGameView& gameView = {});
	/// Kills the synced state, then the unsynced one, without the Shutdown call-in.
	virtual ~CSplitLuaHandle();
	CSplitLuaHandle(const CSplitLuaHandle&) = delete;
	CSplitLuaHandle& operator=(const CSplitLuaHandle&) = delete;

	/// Both halves still own a Lua state.
	bool IsValid() const;
	/// A half was marked for killing (Script.Kill, out of memory); the owner frees the
	/// handle after the event dispatch that found it, never from inside a call-in.
	bool IsKilled() const;
	/// A half is inside a Lua call.
	bool IsRunning() const;

	/// Full rights and the subclass's select team for both states, then loads; a dry run
	/// builds the synced environment without code and no unsynced half.
	bool Init(bool dryRun);
	bool InitSynced(bool dryRun);
	bool InitUnsynced();
	/// Builds a fresh unsynced half; refused while the old half still owns a state.
	bool LoadUnsynced();
	/// Kills and destroys the unsynced half; false when it has no state.
	bool FreeUnsynced();
	/// Adopts a synced state and collector thread restored from a save; false (and the
	/// synced half off the bus) for a null state or an unsynced half without a state.
	/// Whoever restores the watch lists afterwards calls UpdateWatchedCallIns on the half.
	bool SwapSyncedHandle(lua_State* newL, lua_State* newGC);
	/// The file's text through the VFS ("r" put in front of the modes in developer
	/// mode); empty when it cannot be read.
	std::string LoadFile(const std::string& name, const std::string& modes) const;

	const std::string& GetName() const { return syncedLuaHandle.GetName(); }
	CSyncedLuaHandle& GetSyncedHandle() { return syncedLuaHandle; }
	/// Null after FreeUnsynced.
	CUnsyncedLuaHandle* GetUnsyncedHandle() { return unsyncedLuaHandle.get(); }
	/// What the unsynced halves read of the game and its minimap: the half there is now and
	/// every half made later.
	const SLuaGameView& GetGameView() const { return gameView; }
	void SetGameView(const SLuaGameView& view);

	virtual bool AddSyncedCode(lua_State* L) = 0;
	virtual bool AddUnsyncedCode(lua_State* L) = 0;
	virtual std::string GetUnsyncedFileName() const = 0;
	virtual std::string GetSyncedFileName() const = 0;
	virtual std::string GetInitFileModes() const = 0;
	virtual int GetInitSelectTeam() const = 0;

	using GameParams = emilib::HashMap<std::string, LuaRulesParams::Param, tarnel::synced_hash<std::string>>;
	/// The game-wide rules parameters; the game clears them when it frees its handles.
	static GameParams gameParams;

protected:
	void KillBoth();

	/// A new unsynced half from the maker the handle was built with; null (logged) without one.
	std::unique_ptr<CUnsyncedLuaHandle> MakeUnsyncedHalf();

	/// Kept for a reload of the unsynced half; before the halves, which the constructor builds with them.
	const UnsyncedHalfMaker makeHalf;
	SLuaGameView gameView;
	CSyncedLuaHandle syncedLuaHandle;
	std::unique_ptr<CUnsyncedLuaHandle> unsyncedLuaHandle;
};
