/*
 * Registers PushEntries during static initialisation and fills the Platform table when it is
 * called. An installed graphics filler adds its entries first; the system and hardware entries
 * follow in either case.
 */
#include "LuaUnsynced/LuaConstPlatform.h"

#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaHosting/LuaUtils.h"
#include "System/Platform/Misc.h"
#include "System/Threading/ThreadAffinity.h"

namespace {
// Constant initialisation matters: the filler is installed by another file's static initialiser,
// whose order against this file is not fixed, and a dynamic initialiser here could wipe it.
constinit LuaConstPlatform::GraphicsFiller graphicsFiller = nullptr;

const bool platformSlotFilled = [] {
	LuaFillerRegistry::Register(LuaFillerSlot::ConstPlatform, LuaConstPlatform::PushEntries);
	return true;
}();
} // namespace

namespace LuaConstPlatform {
void SetGraphicsFiller(GraphicsFiller filler)
{
	graphicsFiller = filler;
}

bool PushEntries(lua_State* L)
{
	if (graphicsFiller != nullptr)
		graphicsFiller(L);

	LuaPushNamedString(L, "osName", Platform::GetOSNameStr());
	LuaPushNamedString(L, "osVersion", Platform::GetOSVersionStr());
	LuaPushNamedString(L, "osFamily", Platform::GetOSFamilyStr());
	LuaPushNamedString(L, "architecture", Platform::GetArchitectureStr());
	LuaPushNamedString(L, "hwConfig", Platform::GetHardwareStr());
	LuaPushNamedNumber(L, "cpuLogicalCores", static_cast<float>(Threading::GetLogicalCpuCores()));
	LuaPushNamedNumber(L, "cpuPhysicalCores", static_cast<float>(Threading::GetPhysicalCpuCores()));
	LuaPushNamedString(L, "cpuBrand", Threading::GetCPUBrand());
	LuaPushNamedNumber(L, "totalRAM", static_cast<float>(Platform::TotalRAM() / 1000000));
	LuaPushNamedString(L, "sysInfoHash", Platform::GetSysInfoHash());
	LuaPushNamedString(L, "macAddrHash", Platform::GetMacAddrHash());
	// Derived from the missing filler, not from a setting.
	LuaPushNamedBool(L, "isHeadless", graphicsFiller == nullptr);
	LuaPushNamedBool(L, "hasSyncChecksums", true);
	return true;
}
} // namespace LuaConstPlatform
