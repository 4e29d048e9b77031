// Runs arbitrary Lua text through the definitions parser and builds the weapon
// definitions of whatever table it returns, as a game load does: any value of
// any type under any key, tables that contain themselves, odd armour names.
// Nothing may crash, leak or hang; problems come back as warnings and defaults.
#include "Lua/LuaMemPool.h"
#include "Lua/LuaParser.h"
#include "Sim/Misc/CommonDefHandler.h"
#include "Sim/Misc/DamageArrayHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/LuaUser.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// the plain heap, so the sanitizer sees every block of the Lua state
	LuaMemPool::InitStatic(false);
	LuaParser::SetInstructionLimit(2'000'000);
	SLuaAllocLimit::MAX_ALLOC_BYTES = uint64_t(64) << 20;
	// every unknown key of a hostile input would be a warning line
	log_enable_and_disable(false);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	LuaParser parser(std::string(reinterpret_cast<const char*>(data), size), "", 0, false);
	if (!parser.Execute())
		return 0;
	damageArrayHandler.Init(&parser);
	CommonDefHandler::InitStatic();
	try {
		gWeaponDefHandler.Init(&parser);
	} catch (const content_error&) {
		// no WeaponDefs table: the game load ends there
	}
	for (const WeaponDef& def : gWeaponDefHandler.GetWeaponDefsVec())
		(void)def.LoadModel();
	gWeaponDefHandler.Kill();
	damageArrayHandler.Kill();
	return 0;
}
