// Runs arbitrary Lua text through the definitions parser and builds the weapon
// definitions of whatever table it returns, as a game load does: any value of
// any type under any key, tables that contain themselves, odd armour names.
// Nothing may crash, leak or hang; problems come back as warnings and defaults.
#include "LuaHosting/LuaParser.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/DamageArrayHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits();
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
