// CLuaHandle, one Lua environment on the event bus: it owns a Lua state with
// its context record, runs every call-in through the protected-call protocol
// (tracebacks, error reports and counts, stack repair), collects garbage in
// time-boxed steps, loads code, offers the `Script` table and follows its
// script's call-ins with its event subscriptions. Concrete handles derive from
// it and are owned by their controllers, which call KillLua before deleting one
// and never delete one while its state runs. Runs on the thread that drives the
// handle: the main thread, or the game-load thread while a game loads.
#pragma once

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaSynced/LuaDebugTraceback.h"
#include "LuaHosting/LuaHashString.h"
#include "System/HashSet.h"
#include "System/TimeProfiler.h"
#include "lib/lua/include/lua.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct SLuaUIDocs;

class Action;
struct CCobDeferredCallin;
struct SRectangle;

/// What the interface call-ins read of a running game and its minimap. Whoever builds a
/// handle hands it in (the program shell the game's side, the windowed view also the
/// minimap's); a handle built without one answers as without a game.
struct SLuaGameView {
	bool (*hasGame)() = [] { return false; };
	/// Seconds between the last two draw frames.
	float (*updateDeltaSeconds)() = [] { return 0.0f; };
	/// The actions the game's input receiver matched last; null for none.
	const std::vector<Action>* (*lastActionList)() = []() -> const std::vector<Action>* { return nullptr; };
	/// The minimap's width and height in pixels; zero without a minimap.
	std::array<int, 2> (*miniMapSize)() = [] { return std::array<int, 2>{}; };
	/// 0 not drawing, 1 normal, 2 shadow, 3 reflection, 4 refraction, 5 deferred.
	int (*gameDrawMode)() = [] { return 0; };
};

class CLuaHandle : public CEventClient {
public:
	/// The name a protected call reports under when it is given none.
	static constexpr const char* UnknownCallIn = "LUS::?";

	/// The Lua state exists afterwards, with the traceback function in its
	/// registry and the `tracy` table; the concrete handle builds the rest.
	CLuaHandle(const std::string& name, int order, bool userMode, bool synced);
	/// Owners call KillLua first; a state still open is closed here, without
	/// the Shutdown call-in. Never while a call of the state runs (asserted).
	~CLuaHandle() override;

	/// The state defines the call-in and, for the events a watch list gates,
	/// something is watched: a handle that watches nothing is not even asked.
	bool WantsEvent(const std::string& eventName) override { return WantsCallIn(L, eventName); }
	void CollectGarbage(bool forced) override;

	// Simulation call-ins: each calls the Lua function of the event's name
	void Load(IArchive* archive) override;
	void GamePreload() override;
	void GameStart() override;
	void GameOver(const std::vector<unsigned char>& winningAllyTeams) override;
	void GamePaused(int playerID, bool paused) override;
	/// Runs the delayed calls of the frame, then the Lua "GameFrame"; a handle
	/// marked for killing only logs that it is disabled and waits for its owner.
	void GameFrame(int frameNum) override;
	void GameFramePost(int frameNum) override;
	void GameProgress(int serverFrameNum) override;
	/// Reads exactly 16 bytes of the identifier; numBytes must be at least 16.
	void GameID(const unsigned char* gameID, unsigned int numBytes) override;
	bool GameSetup(const std::string& state, bool& ready,
	               const std::vector<std::pair<int, std::string>>& playerStates) override;
	/// archive is an open minizip handle (zipFile); a handle in user mode writes nothing.
	void Save(void* archive) override;
	void UnsyncedHeightMapUpdate(const SRectangle& rect) override;
	void Pong(unsigned char pingTag, tarnel_time sendTime, tarnel_time recvTime) override;
	void TeamDied(int teamID) override;
	void TeamChanged(int teamID) override;
	void PlayerChanged(int playerID) override;
	void PlayerAdded(int playerID) override;
	void PlayerRemoved(int playerID, int reason) override;

	void UnitCreated(const CUnit* unit, const CUnit* builder) override;
	void UnitFinished(const CUnit* unit) override;
	void UnitReverseBuilt(const CUnit* unit) override;
	void UnitConstructionDecayed(const CUnit* unit, float timeSinceLastBuild, float decayPeriod,
	                             float partRemoved) override;
	void UnitFromFactory(const CUnit* unit, const CUnit* factory, bool userOrders) override;
	void UnitDestroyed(const CUnit* unit, const CUnit* attacker, int weaponDefID) override;
	void UnitTaken(const CUnit* unit, int oldTeam, int newTeam) override;
	void UnitGiven(const CUnit* unit, int oldTeam, int newTeam) override;
	void UnitIdle(const CUnit* unit) override;
	void UnitCommand(const CUnit* unit, const Command& command, int playerNum, bool fromSynced, bool fromLua) override;
	void UnitCmdDone(const CUnit* unit, const Command& command) override;
	void UnitDamaged(const CUnit* unit, const CUnit* attacker, float damage, int weaponDefID, int projectileID,
	                 bool paralyzer) override;
	void UnitStunned(const CUnit* unit, bool stunned) override;
	void UnitExperience(const CUnit* unit, float oldExperience) override;
	void UnitHarvestStorageFull(const CUnit* unit) override;
	void UnitSeismicPing(const CUnit* unit, int allyTeam, const float3& pos, float strength) override;
	void UnitEnteredRadar(const CUnit* unit, int allyTeam) override;
	void UnitEnteredLos(const CUnit* unit, int allyTeam) override;
	void UnitLeftRadar(const CUnit* unit, int allyTeam) override;
	void UnitLeftLos(const CUnit* unit, int allyTeam) override;
	void UnitEnteredUnderwater(const CUnit* unit) override;
	void UnitEnteredWater(const CUnit* unit) override;
	void UnitEnteredAir(const CUnit* unit) override;
	void UnitLeftUnderwater(const CUnit* unit) override;
	void UnitLeftWater(const CUnit* unit) override;
	void UnitLeftAir(const CUnit* unit) override;
	void UnitLoaded(const CUnit* unit, const CUnit* transport) override;
	void UnitUnloaded(const CUnit* unit, const CUnit* transport) override;
	void UnitCloaked(const CUnit* unit) override;
	void UnitDecloaked(const CUnit* unit) override;
	void RenderUnitDestroyed(const CUnit* unit) override;
	bool UnitUnitCollision(const CUnit* collider, const CUnit* collidee) override;
	bool UnitFeatureCollision(const CUnit* collider, const CFeature* collidee) override;
	void UnitMoveFailed(const CUnit* unit) override;
	void UnitArrivedAtGoal(const CUnit* unit) override;
	void StockpileChanged(const CUnit* unit, const CWeapon* weapon, int oldCount) override;

	void FeatureCreated(const CFeature* feature) override;
	void FeatureDestroyed(const CFeature* feature) override;
	void FeatureDamaged(const CFeature* feature, const CUnit* attacker, float damage, int weaponDefID,
	                    int projectileID) override;
	void ProjectileCreated(const CProjectile* projectile) override;
	void ProjectileDestroyed(const CProjectile* projectile) override;
	/// True only from a synced handle whose Lua function answered true.
	bool Explosion(int weaponDefID, const WeaponDef* weaponDef, const CExplosionParams& params) override;

	// Interface call-ins: presentation events, each calling the Lua function of its name. Screen
	// points reach Lua from the view's bottom-left corner; draw call-ins allow GL calls meanwhile.
	void Update() override;
	void FontsChanged() override;
	void SunChanged() override;
	void ViewResize() override;
	void DrawGenesis() override;
	void DrawWorld() override;
	void DrawWorldPreUnit() override;
	void DrawPreDecals() override;
	void DrawWorldPreParticles(bool drawAboveWater, bool drawBelowWater, bool drawReflection,
	                           bool drawRefraction) override;
	void DrawWaterPost() override;
	void DrawWorldShadow() override;
	void DrawShadowPassTransparent() override;
	void DrawWorldReflection() override;
	void DrawWorldRefraction() override;
	void DrawGroundPreForward() override;
	void DrawGroundPostForward() override;
	void DrawGroundPreDeferred() override;
	void DrawGroundDeferred() override;
	void DrawGroundPostDeferred() override;
	void DrawUnitsPostDeferred() override;
	void DrawFeaturesPostDeferred() override;
	void DrawScreenEffects() override;
	void DrawScreenPost() override;
	void DrawScreen() override;
	void DrawInMiniMap() override;
	void DrawInMiniMapBackground() override;
	void DrawOpaqueUnitsLua(bool deferredPass, bool drawReflection, bool drawRefraction) override;
	void DrawOpaqueFeaturesLua(bool deferredPass, bool drawReflection, bool drawRefraction) override;
	void DrawAlphaUnitsLua(bool drawReflection, bool drawRefraction) override;
	void DrawAlphaFeaturesLua(bool drawReflection, bool drawRefraction) override;
	void DrawShadowUnitsLua() override;
	void DrawShadowFeaturesLua() override;
	void DrawBuildSquare(int unitDefID, int x, int z, int facing,
	                     const std::vector<unsigned char>& buildStates) override;
	bool KeyMapChanged() override;
	bool KeyPress(int keyCode, int scanCode, bool isRepeat) override;
	bool KeyRelease(int keyCode, int scanCode) override;
	bool TextInput(const std::string& utf8Text) override;
	bool TextEditing(const std::string& utf8Text, unsigned int start, unsigned int length) override;
	bool MouseMove(int x, int y, int dx, int dy, int button) override;
	bool MousePress(int x, int y, int button) override;
	void MouseRelease(int x, int y, int button) override;
	bool MouseWheel(bool up, float value) override;
	bool IsAbove(int x, int y) override;
	std::string GetTooltip(int x, int y) override;
	bool DefaultCommand(const CUnit* unit, const CFeature* feature, int& commandID) override;
	void ActiveCommandChanged(const SCommandDescription* command) override;
	void CameraRotationChanged(const float3& rotation) override;
	void CameraPositionChanged(const float3& position) override;
	void MiniMapRotationChanged(float newRotation, float oldRotation) override;
	void MiniMapStateChanged(bool minimized, bool maximized, bool slaveMode) override;
	void MiniMapGeometryChanged(const int2& newPos, const int2& newDim, const int2& oldPos,
	                            const int2& oldDim) override;
	bool CommandNotify(const Command& command) override;
	/// True also when the Lua function is missing: the line stays in the console.
	bool AddConsoleLine(const std::string& message, const std::string& section, int level) override;
	bool GroupChanged(int groupID) override;
	std::string WorldTooltip(const CUnit* unit, const CFeature* feature, const float3* groundPos) override;
	bool MapDrawCmd(int playerID, int kind, const float3* pos0, const float3* pos1, const std::string* label) override;
	void DownloadQueued(int downloadID, const std::string& archiveName, const std::string& archiveType) override;
	void DownloadStarted(int downloadID) override;
	void DownloadFinished(int downloadID) override;
	void DownloadFailed(int downloadID, int errorID) override;
	void DownloadProgress(int downloadID, long downloaded, long total) override;

	// Called directly, not through the bus
	/// The message with all its bytes; the Lua function's boolean answer.
	bool RecvLuaMsg(const std::string& msg, int playerID);
	/// Routes a network Lua message by script id: 100 the rules handle's synced half, 300 the
	/// Gaia handle's, 2000 the user interface (by the mode byte). A sender that is no player of
	/// the game is dropped.
	static void HandleLuaMsg(int playerID, int script, int mode, const std::vector<std::uint8_t>& data);
	/// The reply of the Lua function as text (a number as its text), null when there is none;
	/// its length goes to outSize. The text is the handle's copy and stays valid until the
	/// next call. data may be null (only the team is passed); a negative size means
	/// zero-terminated data.
	const char* RecvSkirmishAIMessage(int aiTeam, const char* data, int size, std::size_t* outSize);
	/// The COB bridge: args[0] comes back 1 on success and 0 on failure, args[1..9] the
	/// results. An unsynced handle that cannot see the unit leaves args untouched.
	void Cob2Lua(const LuaHashString& name, const CUnit* unit, int& argsCount, int args[10]);
	/// One Lua call for the deferred COB call-ins of a frame that share the function name.
	void Cob2LuaBatch(const LuaHashString& name, const std::vector<CCobDeferredCallin>& callins);
	/// A chat-style action sent to this handle; without a taker the user interface tries
	/// its layout configuration, every other handle answers false.
	virtual bool GotChatMsg(const std::string& msg, int playerID);

	/// True lets the state swap buffers itself and keeps its named textures over a reload.
	virtual bool PersistOnReload() const { return false; }
	virtual bool SecondaryGLContext() const { return false; }
	/// True when the state's raw global of that name is a function ("CollectGarbage" always).
	virtual bool HasCallIn(lua_State* L, const std::string& callInName) const;
	/// Subscribes the handle to the event when it wants it (WantsEvent), else unsubscribes; true.
	virtual bool UpdateCallIn(lua_State* L, const std::string& callInName);
	/// Follows a change of the watch lists with the subscriptions of the events they gate.
	void UpdateWatchedCallIns();
	/// Pushes a developer-mode change into the state; only the synced half does something.
	virtual void EnactDevMode() const {}

	/// The "Shutdown" call-in.
	void Shutdown();
	/// Runs and forgets the delayed calls registered for exactly this frame.
	void RunDelayedFunctions(int frameNum);

	/// "Lua::Callins::Synced" or "Lua::Callins::Unsynced": always on, so it must stay cheap.
	static CTickTimer& CallInTimer(bool synced);

	/// A drawer's pass of per-object draw call-ins (DrawUnit for each unit it draws,
	/// say), opened through the event bus. The thousands of calls of a pass then
	/// share what each would set up alone: each handle's bound is armed at its first
	/// call and lifted at the pass's end, so the pass's calls share the wall-clock
	/// bound of one unsynced call-in, and the unsynced call-in timer is read when
	/// the first handle joins and at the pass's end instead of around every call, so
	/// it counts the drawer's work between the calls too. Passes nest; the outermost
	/// one counts. Main thread only.
	using ObjectDrawPass = CEventHandler::ObjectDrawPass;
	/// Protected call of the function below the inArgs arguments on the stack;
	/// returns the Lua status and appends the report text to traceStr on failure.
	int RunCallInTraceback(lua_State* L, const LuaHashString* name, std::string* traceStr, int inArgs, int outArgs,
	                       int errFuncIndex, bool popErrFunc);
	/// The form every call-in uses: logs a failure, kills the handle on
	/// LUA_ERRMEM and returns false; outArgs may be LUA_MULTRET.
	bool RunCallInTraceback(lua_State* L, const LuaHashString& name, int inArgs, int outArgs, int errFuncIndex,
	                        bool popErrFunc);
	/// Calls this handle's global function with the values of srcState's stack
	/// and leaves its results there; their number, 0 when missing or failed.
	int XCall(lua_State* srcState, const char* funcName);
	/// Compiles text (no precompiled chunks) and runs it; true when both succeeded.
	bool LoadCode(lua_State* L, std::string code, const std::string& chunkName);
	/// Warns about and empties a stack that is not empty.
	void CheckStack();
	/// Takes the handle off the bus and closes the state, after the "Shutdown"
	/// call-in when callShutdown is set.
	void KillLua(bool callShutdown);
	/// Gives the state the documents' table `RmlUi` (LuaUI's state only); KillLua lets
	/// the documents go before the state closes.
	bool InitializeRmlUi(const SLuaUIDocs& docs);

	/// Stores the `Script` table into the table on top of the stack and extends `table`.
	bool AddBasicCalls(lua_State* L);
	/// Opens the socket library and runs the base content's socket script; without the
	/// script (or the access rules) the state goes on without sockets, with an error line.
	void InitLuaSocket(lua_State* L);
	/// Adds `Encoding` and the `math` extensions to the table on top of the stack.
	bool AddCommonModules(lua_State* L);
	/// Fills the table under name in the table on top of the stack, creating it when the filler succeeds.
	static bool AddEntriesToTable(lua_State* L, const char* name, bool (*fillEntries)(lua_State*));
	/// Fills (enable) or empties the global table of a library, keeping the table object.
	void SwapEnableModule(lua_State* L, bool enable, const char* globalName, lua_CFunction opener) const;

	/// Marks the state's owner for killing and takes it off the bus; the
	/// owner destroys it later. Also `Script.Kill`.
	static int KillActiveHandle(lua_State* L);
	/// `loadstring` of the handles that install it.
	static int LoadStringData(lua_State* L);
	/// `print` of every handle: the standard library's, within the state's log budget.
	static int Print(lua_State* L);

	/// Switches developer mode for every live handle. Switching it on needs the
	/// local setting AllowLuaDevMode, so that no start script or remote host
	/// can grant it to this machine.
	static void SetDevMode(bool value);
	static bool GetDevMode() { return devMode; }

	static luaContextData* GetLuaContextData(lua_State* L);
	static CLuaHandle* GetHandle(lua_State* L) { return static_cast<CLuaHandle*>(GetLuaContextData(L)->owner); }

	lua_State* GetLuaState() const { return L; }
	bool IsValid() const { return L != nullptr; }
	bool IsRunning() const { return D.callDepth > 0; }
	bool IsKilled() const { return killMe; }
	const std::string& GetKillMsg() const { return killMsg; }
	int GetCallInErrors() const { return callinErrors; }
	bool GetUserMode() const { return userMode; }
	const luaContextData& GetContext() const { return D; }
	/// What the call-ins read of the game and its minimap, as the handle's builder handed it.
	const SLuaGameView& GetGameView() const { return gameView; }
	void SetGameView(const SLuaGameView& view) { gameView = view; }
	/// What the handle's code may log; the lines logged about it count too.
	CLogBudget& GetLogBudget() { return D.logBudget; }

protected:
	// One delayed call: registry references of the function and its arguments.
	struct SDelayedCall {
		int funcRef;
		std::vector<int> argRefs;
	};

	/// The prologue of one call-in. Reserves stack room (without room it raises
	/// "stack overflow (name)" outside any protected call, which the panic
	/// function turns into a content_error for the caller), then looks the
	/// script's function up. Only when it exists does it open the call-in
	/// timer, which records even with the profiler off, and put the traceback
	/// handler below the function when asked: a missing call-in runs no Lua
	/// and costs one lookup. The handler is popped when the scope ends.
	class CallInScope {
	public:
		CallInScope(const CLuaHandle& handle, lua_State* L, const LuaHashString& name, int room, bool traceback);
		/// The function is on top of the stack.
		bool Found() const { return found; }
		int GetErrFuncIdx() const { return traceBack ? traceBack->GetErrFuncIdx() : 0; }

	private:
		std::optional<ScopedTickTimer> timer;
		std::optional<LuaUtils::ScopedDebugTraceBack> traceBack;
		bool found = false;
	};
	static void CheckStackRoom(lua_State* L, int room, const char* name);
	/// The protected call of RunCallInTraceback, with the stack repaired; on
	/// failure the error value is left on top.
	int RunProtected(lua_State* L, const char* callInName, int inArgs, int outArgs, int errFuncIndex);
	/// The same for a state that may draw: the GL matrix record is checked and restored.
	int RunProtectedDrawing(lua_State* L, luaContextData& lcd, const char* callInName, int inArgs, int outArgs,
	                        int errFuncIndex);
	/// Appends the error value's report to traceStr, pops it and counts a runtime error.
	void TakeCallInError(lua_State* L, int status, std::string* traceStr);
	/// The failure half of RunCallInTraceback: the log line and, out of memory, the kill.
	void ReportCallInError(lua_State* L, const LuaHashString& name, int status, int errFuncIndex, bool popErrFunc);

	/// The call-in protocol for call-ins without results: push pushes the
	/// arguments and returns their number. True when the function ran.
	template <typename Push> bool RunCallIn(const LuaHashString& name, int room, bool traceback, Push&& push)
	{
		const CallInScope scope(*this, L, name, room, traceback);
		if (!scope.Found())
			return false;
		const int args = push();
		return RunCallInTraceback(L, name, args, 0, scope.GetErrFuncIdx(), false);
	}
	/// The call-in protocol for call-ins with answers: push pushes the arguments
	/// and returns their number, read reads the answer from the results on top
	/// of the stack, which are popped afterwards.
	template <typename R, typename Push, typename Read>
	R RunAnswerCallIn(const LuaHashString& name, int room, bool traceback, int results, R missing, R failed,
	                  Push&& push, Read&& read)
	{
		const CallInScope scope(*this, L, name, room, traceback);
		if (!scope.Found())
			return missing;
		const int args = push();
		if (!RunCallInTraceback(L, name, args, results, scope.GetErrFuncIdx(), false))
			return failed;
		const R answer = read();
		lua_pop(L, results);
		return answer;
	}
	/// Arms the bound for the rest of the open object draw pass; called at a
	/// handle's first per-object call-in in the pass, outside any of its calls.
	void JoinObjectDrawPass(const char* callInName);
	/// Lifts the bound a pass armed; a handle that dies in a pass leaves it first.
	void LeaveObjectDrawPass();
	void ObjectDrawPassEnded() override;
	static bool InObjectDrawPass() { return eventHandler.InObjectDrawPass(); }
	/// The argument-less draw call-ins: the drawing flag raised for the call and lowered after.
	void RunDrawCallIn(const LuaHashString& name);
	/// The screen and minimap draw call-ins with the size they draw in; restore puts the
	/// drawing flag back instead of lowering it.
	void RunSizedDrawCallIn(const LuaHashString& name, const std::array<int, 2>& size, bool restore);
	/// The object-pass draw call-ins with their pass flags; the drawing flag is put back after.
	void DrawObjectsLua(std::initializer_list<bool> flags, const char* name);
	/// The flag call-ins of the interface: one boolean answer, false when missing or failed.
	/// Defined with the interface call-ins, its only users.
	template <typename Push> bool RunFlagCallIn(const LuaHashString& name, int room, Push&& push);
	/// The call-ins with the unit id, its definition id and its team as their arguments.
	void UnitCallIn(const LuaHashString& name, const CUnit* unit);
	/// The four sight and radar call-ins.
	void LosCallIn(const LuaHashString& name, const CUnit* unit, int allyTeam);
	/// The two collision call-ins; the deprecation line is logged once per frame per stamp.
	bool CollisionCallIn(const LuaHashString& name, int& deprecationStamp, int colliderID, int collideeID);
	bool WantsCallIn(lua_State* L, const std::string& callInName) const;
	struct SWatchGate {
		const char* event;
		std::vector<bool> CLuaHandle::*list;
	};
	static const std::array<SWatchGate, 9>& WatchGates();
	/// The watch list that gates the event's call-in, or null.
	const std::vector<bool>* WatchGate(const std::string& eventName) const;
	/// Whether a watch list holds a set bit at the id; an id outside the list is unwatched.
	static bool IsWatched(const std::vector<bool>& list, int id)
	{
		return id >= 0 && static_cast<std::size_t>(id) < list.size() && list[static_cast<std::size_t>(id)];
	}
	/// The projectile passes the watch filter of the projectile call-ins.
	bool IsProjectileWatched(const CProjectile* projectile) const;

	/// "LUA_ERRRUN" and the other names of the Lua statuses in error reports.
	static const char* StatusName(int status);
	static void PushTracebackFuncToRegistry(lua_State* L);
	static int HandlePanic(lua_State* L);

	bool userMode;
	bool killMe = false;
	int callinErrors = 0;

	lua_State* L = nullptr;
	lua_State* L_GC = nullptr;
	luaContextData D;
	SLuaGameView gameView;

	std::string killMsg;
	/// The last reply of RecvSkirmishAIMessage.
	std::string aiReply;
	std::map<int, std::vector<SDelayedCall>> delayedCallsByFrame;

	std::vector<bool> watchUnitDefs;
	std::vector<bool> watchFeatureDefs;
	std::vector<bool> watchProjectileDefs;
	std::vector<bool> watchExplosionDefs;
	std::vector<bool> watchAllowTargetDefs;

private:
	friend struct LuaHandleScript;

	/// The documents the state was offered to, which it lets go of as it closes; null: none.
	const SLuaUIDocs* uiDocs = nullptr;
	// The saved game copies the synced half's state and lists out and back.
	friend struct CLuaStateCollector;

	static inline bool devMode = false;
	/// The handles whose bound the open pass armed.
	static inline int objectDrawPassHandles = 0;
	/// The unsynced call-in timer, running from the first handle's joining to the pass's end.
	static inline std::optional<ScopedTickTimer> objectDrawPassTimer;
};

using LuaContextSet = emilib::HashSet<luaContextData*>;
/// Contexts of the live handles, by synced flag; read by the memory-usage query.
extern LuaContextSet SYNCED_LUAHANDLE_CONTEXTS;
extern LuaContextSet UNSYNCED_LUAHANDLE_CONTEXTS;
extern "C" LuaContextSet* LUAHANDLE_CONTEXTS[2];

/// The window and view geometry the interface call-ins pass on, in pixels; the unsynced Lua
/// layer installs the reader of the window's state while the program starts.
struct SLuaViewGeometry {
	int screenSizeX = 0, screenSizeY = 0, screenPosX = 0, screenPosY = 0;
	int winSizeX = 0, winSizeY = 0, winPosX = 0, winPosY = 0;
	/// Top, left, bottom, right.
	std::array<int, 4> winBorder = {};
	int viewSizeX = 0, viewSizeY = 0, viewPosX = 0, viewPosY = 0;
};
struct SLuaViewHooks {
	SLuaViewGeometry (*geometry)() = [] { return SLuaViewGeometry(); };
};
