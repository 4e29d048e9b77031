// The split handle: both halves, their loading order, the unsynced reload and
// the swap of a saved synced state.
#include "LuaSynced/LuaHandleSynced.h"

#include "LuaHosting/EventHandler.h"
#include "System/FileSystem/FileHandler.h"
#include "System/Log/ILog.h"
#include "System/Threading/LoadLock.h"

CSplitLuaHandle::GameParams CSplitLuaHandle::gameParams;

namespace {
void GiveFullRights(CLuaHandle& half, int selectTeam)
{
	if (!half.IsValid())
		return;
	luaContextData* context = CLuaHandle::GetLuaContextData(half.GetLuaState());
	context->fullCtrl = true;
	context->fullRead = true;
	context->ctrlTeam = CEventClient::AllAccessTeam;
	context->readTeam = CEventClient::AllAccessTeam;
	context->readAllyTeam = CEventClient::AllAccessTeam;
	context->selectTeam = selectTeam;
}
} // namespace

CSplitLuaHandle::CSplitLuaHandle(const std::string& name, int order, UnsyncedHalfMaker makeHalf,
                                 const SLuaGameView& gameView)
    : makeHalf(makeHalf), gameView(gameView), syncedLuaHandle(this, name, order), unsyncedLuaHandle(MakeUnsyncedHalf())
{
}

void CSplitLuaHandle::SetGameView(const SLuaGameView& view)
{
	gameView = view;
	if (unsyncedLuaHandle)
		unsyncedLuaHandle->SetGameView(view);
}

std::unique_ptr<CUnsyncedLuaHandle> CSplitLuaHandle::MakeUnsyncedHalf()
{
	std::unique_ptr<CUnsyncedLuaHandle> half =
	    makeHalf != nullptr ? makeHalf(this, syncedLuaHandle.GetName(), syncedLuaHandle.GetOrder() + 1) : nullptr;
	if (half == nullptr) {
		LOG_L(L_ERROR, "[%s::%s] %s: this program has no unsynced Lua layer to build the unsynced half",
		      "SplitLuaHandle", "MakeUnsyncedHalf", syncedLuaHandle.GetName().c_str());
	} else {
		half->SetGameView(gameView);
	}
	return half;
}

CSplitLuaHandle::~CSplitLuaHandle()
{
	syncedLuaHandle.KillLua(false);
	if (unsyncedLuaHandle)
		unsyncedLuaHandle->KillLua(false);
	// The unsynced half goes first: it reads the synced one through its base.
	unsyncedLuaHandle.reset();
}

bool CSplitLuaHandle::IsValid() const
{
	return syncedLuaHandle.IsValid() && unsyncedLuaHandle && unsyncedLuaHandle->IsValid();
}

bool CSplitLuaHandle::IsKilled() const
{
	return syncedLuaHandle.IsKilled() || (unsyncedLuaHandle && unsyncedLuaHandle->IsKilled());
}

bool CSplitLuaHandle::IsRunning() const
{
	return syncedLuaHandle.IsRunning() || (unsyncedLuaHandle && unsyncedLuaHandle->IsRunning());
}

void CSplitLuaHandle::KillBoth()
{
	syncedLuaHandle.KillLua(false);
	if (unsyncedLuaHandle)
		unsyncedLuaHandle->KillLua(false);
}

bool CSplitLuaHandle::Init(bool dryRun)
{
	GiveFullRights(syncedLuaHandle, GetInitSelectTeam());
	if (unsyncedLuaHandle)
		GiveFullRights(*unsyncedLuaHandle, GetInitSelectTeam());
	if (!InitSynced(dryRun))
		return false;
	return dryRun || InitUnsynced();
}

bool CSplitLuaHandle::InitSynced(bool dryRun)
{
	if (!IsValid()) {
		KillBoth();
		return false;
	}
	std::string code;
	if (!dryRun) {
		code = LoadFile(GetSyncedFileName(), GetInitFileModes());
		if (code.empty()) {
			KillBoth();
			return false;
		}
	}
	// The entry file may create GL objects; the lock brings the context to this thread.
	const auto lock = CLoadLock::GetScopedLock();
	const bool loaded = syncedLuaHandle.Init(std::move(code), GetSyncedFileName());
	if (!IsValid() || !loaded) {
		KillBoth();
		return false;
	}
	syncedLuaHandle.CheckStack();
	return true;
}

bool CSplitLuaHandle::InitUnsynced()
{
	if (!IsValid()) {
		KillBoth();
		return false;
	}
	std::string code = LoadFile(GetUnsyncedFileName(), GetInitFileModes());
	if (code.empty()) {
		KillBoth();
		return false;
	}
	const auto lock = CLoadLock::GetScopedLock();
	const bool loaded = unsyncedLuaHandle->Init(std::move(code), GetUnsyncedFileName());
	if (!IsValid() || !loaded) {
		KillBoth();
		return false;
	}
	unsyncedLuaHandle->CheckStack();
	return true;
}

bool CSplitLuaHandle::LoadUnsynced()
{
	// Building over a half that still owns a state would close a state the bus
	// and other handles may still point at; the caller frees it first.
	if (unsyncedLuaHandle && unsyncedLuaHandle->IsValid()) {
		LOG_L(L_WARNING, "[%s::%s] the unsynced half of %s is still loaded", "SplitLuaHandle", "LoadUnsynced",
		      GetName().c_str());
		return false;
	}
	unsyncedLuaHandle.reset();
	unsyncedLuaHandle = MakeUnsyncedHalf();
	if (unsyncedLuaHandle == nullptr)
		return false;
	if (!unsyncedLuaHandle->IsValid()) {
		unsyncedLuaHandle->KillLua(false);
		return false;
	}
	// A rebuilt half gets the rights the first one started with, not the
	// context's defaults, which would hide every object from it.
	GiveFullRights(*unsyncedLuaHandle, GetInitSelectTeam());
	return InitUnsynced();
}

bool CSplitLuaHandle::FreeUnsynced()
{
	if (!unsyncedLuaHandle || !unsyncedLuaHandle->IsValid())
		return false;
	// Never from inside one of its own calls: that call would return into freed memory.
	if (unsyncedLuaHandle->IsRunning())
		return false;
	unsyncedLuaHandle->KillLua(false);
	unsyncedLuaHandle.reset();
	return true;
}

bool CSplitLuaHandle::SwapSyncedHandle(lua_State* newL, lua_State* newGC)
{
	return syncedLuaHandle.SwapState(newL, newGC, GetUnsyncedHandle() != nullptr && GetUnsyncedHandle()->IsValid());
}

std::string CSplitLuaHandle::LoadFile(const std::string& name, const std::string& modes) const
{
	const std::string vfsModes = CLuaHandle::GetDevMode() ? "r" + modes : modes;
	CFileHandler file(name, vfsModes);
	std::string text;
	if (!file.LoadStringData(text))
		return {};
	return text;
}
