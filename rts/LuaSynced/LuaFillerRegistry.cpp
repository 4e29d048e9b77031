/*
 * Keeps one function pointer per slot in a fixed array, written by Register and called by Fill
 * when an environment is built. Access takes no lock, so registration has to be finished before
 * another thread reads the slots.
 */
#include "LuaSynced/LuaFillerRegistry.h"

#include "System/TarnelAssert.h"

#include <array>
#include <cstddef>

namespace {
// Count must stay the last enumerator, since it sizes both arrays.
constexpr std::size_t SlotCount = static_cast<std::size_t>(LuaFillerSlot::Count);

// Constant-initialised, so registrations from the static initialisers of other
// libraries find it ready whatever the order of initialisation.
constinit std::array<LuaFillerRegistry::Filler, SlotCount> fillers{};

// Matched to the enum by position, so a new slot needs its name at the same place; a missing one
// at the end would leave a null name.
constexpr std::array<const char*, SlotCount> slotNames = {
    "LuaUnitDefs::PushEntries",     "LuaWeaponDefs::PushEntries",   "LuaFeatureDefs::PushEntries",
    "LuaSyncedCtrl::PushEntries",   "LuaSyncedRead::PushEntries",   "LuaUnsyncedCtrl::PushEntries",
    "LuaUnsyncedCtrl::PushEntries", "LuaUnsyncedRead::PushEntries", "LuaUICommand::PushEntries",
    "LuaDebugExtra::PushEntries",   "LuaOpenGL::PushEntries",       "LuaConstPlatform::PushEntries",
    "LuaObjectRendering<Unit>",     "LuaObjectRendering<Feature>",  "LuaSyncedMoveCtrl::PushMoveCtrl",
    "CLuaUnitScript::PushEntries",  "LuaMetalMap::PushCtrlEntries", "LuaMetalMap::PushReadEntries",
    "LuaPathFinder::PushEntries",
};

std::size_t Index(LuaFillerSlot slot)
{
	const auto index = static_cast<std::size_t>(slot);
	TARNEL_ASSERT_MSG(index < SlotCount, "no such Lua filler slot");
	return index;
}
} // namespace

void LuaFillerRegistry::Register(LuaFillerSlot slot, Filler filler)
{
	fillers[Index(slot)] = filler;
}

LuaFillerRegistry::Filler LuaFillerRegistry::Get(LuaFillerSlot slot)
{
	return fillers[Index(slot)];
}

bool LuaFillerRegistry::Fill(LuaFillerSlot slot, lua_State* L)
{
	const Filler filler = fillers[Index(slot)];
	// An empty slot succeeds without touching the stack.
	return filler == nullptr || filler(L);
}

const char* LuaFillerRegistry::SlotName(LuaFillerSlot slot)
{
	return slotNames[Index(slot)];
}
