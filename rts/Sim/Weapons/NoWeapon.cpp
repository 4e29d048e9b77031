/*
 * Registers the placeholder class with creg, without members to save.
 */
#include "Sim/Weapons/NoWeapon.h"

CR_BIND_DERIVED(CNoWeapon, CWeapon)
CR_REG_METADATA(CNoWeapon, )
