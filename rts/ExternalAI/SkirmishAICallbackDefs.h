// The functions through which a skirmish AI plug-in reads the game's unit,
// weapon and feature definitions: the lists, lookups by name, and one getter
// per field, all made from one table so that every getter checks the definition
// id before it reads and answers the same failure value. Definitions do not
// change during a game; main thread or game-load thread. Unsynced.
#pragma once

// Field getters: (name, C result type, definition field expression, failure value). The
// expression reads `def`, the checked definition.
#define SKIRMISH_AI_UNITDEF_GETTERS(X)                                                                                 \
	X(getName, const char*, def.name.c_str(), nullptr)                                                                 \
	X(getHumanName, const char*, def.humanName.c_str(), nullptr)                                                       \
	X(getBuildTime, float, def.buildTime, 0.0f)                                                                        \
	X(getAutoHeal, float, def.autoHeal * 0.5f, 0.0f)                                                                   \
	X(getIdleAutoHeal, float, def.idleAutoHeal * 0.5f, 0.0f)                                                           \
	X(getPower, float, def.power, 0.0f)                                                                                \
	X(getHealth, float, def.health, 0.0f)                                                                              \
	X(getSpeed, float, def.speed, 0.0f)                                                                                \
	X(getTurnRate, float, def.turnRate, 0.0f)                                                                          \
	X(isTurnInPlace, bool, def.turnInPlace, false)                                                                     \
	X(getMass, float, def.mass, 0.0f)                                                                                  \
	X(getXSize, int, def.xsize, 0)                                                                                     \
	X(getZSize, int, def.zsize, 0)                                                                                     \
	X(getBuildDistance, float, def.buildDistance, 0.0f)                                                                \
	X(getBuildSpeed, float, def.buildSpeed, 0.0f)                                                                      \
	X(getReclaimSpeed, float, def.reclaimSpeed, 0.0f)                                                                  \
	X(getRepairSpeed, float, def.repairSpeed, 0.0f)                                                                    \
	X(getMaxRepairSpeed, float, def.maxRepairSpeed, 0.0f)                                                              \
	X(getResurrectSpeed, float, def.resurrectSpeed, 0.0f)                                                              \
	X(getCaptureSpeed, float, def.captureSpeed, 0.0f)                                                                  \
	X(getTerraformSpeed, float, def.terraformSpeed, 0.0f)                                                              \
	X(getLosRadius, float, def.sightDistance, 0.0f)                                                                    \
	X(getAirLosRadius, float, def.airSightDistance, 0.0f)                                                              \
	X(getMaxWeaponRange, float, def.maxWeaponRange, 0.0f)                                                              \
	X(getMaxSlope, float, def.maxHeightDif, 0.0f)                                                                      \
	X(getMinWaterDepth, float, def.minWaterDepth, 0.0f)                                                                \
	X(getMaxWaterDepth, float, def.maxWaterDepth, 0.0f)                                                                \
	X(getWaterline, float, def.waterline, 0.0f)                                                                        \
	X(getArmoredMultiple, float, def.armoredMultiple, 0.0f)                                                            \
	X(getTooltip, const char*, def.description.c_str(), nullptr)                                                       \
	X(getWreckName, const char*, def.wreckName.c_str(), nullptr)                                                       \
	X(getBuildPic, const char*, def.buildPic.c_str(), nullptr)                                                         \
	X(isBuilder, bool, def.builder, false)                                                                             \
	X(isActivateWhenBuilt, bool, def.activateWhenBuilt, false)                                                         \
	X(isOnOffable, bool, def.onOffable, false)                                                                         \
	X(isFullHealthFactory, bool, def.fullHealthFactory, false)                                                         \
	X(isCapturable, bool, def.capturable, false)                                                                       \
	X(isRepairable, bool, def.repairable, false)                                                                       \
	X(isAbleToMove, bool, def.canMove, false)                                                                          \
	X(isAbleToAttack, bool, def.canAttack, false)                                                                      \
	X(isAbleToFight, bool, def.canFight, false)                                                                        \
	X(isAbleToPatrol, bool, def.canPatrol, false)                                                                      \
	X(isAbleToGuard, bool, def.canGuard, false)                                                                        \
	X(isAbleToRepeat, bool, def.canRepeat, false)                                                                      \
	X(isAbleToResurrect, bool, def.canResurrect, false)                                                                \
	X(isAbleToCapture, bool, def.canCapture, false)                                                                    \
	X(isAbleToCloak, bool, def.canCloak, false)                                                                        \
	X(isAbleToSelfD, bool, def.canSelfDestruct, false)                                                                 \
	X(isAbleToSubmerge, bool, def.canSubmerge, false)                                                                  \
	X(isAbleToFly, bool, def.canFly, false)                                                                            \
	X(isFloater, bool, def.floatOnWater, false)                                                                        \
	X(isStealth, bool, def.stealth, false)                                                                             \
	X(isSonarStealth, bool, def.sonarStealth, false)                                                                   \
	X(isPushResistant, bool, def.pushResistant, false)                                                                 \
	X(isStrafeToAttack, bool, def.strafeToAttack, false)                                                               \
	X(isLeaveTracks, bool, def.leavesGhost, false)

#define SKIRMISH_AI_WEAPONDEF_GETTERS(X)                                                                               \
	X(getName, const char*, def.name.c_str(), nullptr)                                                                 \
	X(getType, const char*, def.type.c_str(), nullptr)                                                                 \
	X(getDescription, const char*, def.description.c_str(), nullptr)                                                   \
	X(getRange, float, def.range, 0.0f)                                                                                \
	X(getHeightMod, float, def.heightmod, 0.0f)                                                                        \
	X(getAccuracy, float, def.accuracy, 0.0f)                                                                          \
	X(getSprayAngle, float, def.sprayAngle, 0.0f)                                                                      \
	X(getMovingAccuracy, float, def.movingAccuracy, 0.0f)                                                              \
	X(getTargetMoveError, float, def.targetMoveError, 0.0f)                                                            \
	X(getLeadLimit, float, def.leadLimit, 0.0f)                                                                        \
	X(getLeadBonus, float, def.leadBonus, 0.0f)                                                                        \
	X(getPredictBoost, float, def.predictBoost, 0.0f)                                                                  \
	X(getFireStarter, float, def.fireStarter, 0.0f)                                                                    \
	X(isNoSelfDamage, bool, def.noSelfDamage, false)                                                                   \
	X(getSize, float, def.size, 0.0f)                                                                                  \
	X(getSizeGrowth, float, def.sizeGrowth, 0.0f)                                                                      \
	X(getCollisionSize, float, def.collisionSize, 0.0f)                                                                \
	X(getSalvoSize, int, def.salvosize, 0)                                                                             \
	X(getSalvoDelay, float, def.salvodelay, 0.0f)                                                                      \
	X(getReload, float, def.reload, 0.0f)                                                                              \
	X(getBeamTime, float, def.beamtime, 0.0f)                                                                          \
	X(isBeamBurst, bool, def.beamburst, false)                                                                         \
	X(isWaterBounce, bool, def.waterBounce, false)                                                                     \
	X(isGroundBounce, bool, def.groundBounce, false)                                                                   \
	X(getBounceRebound, float, def.bounceRebound, 0.0f)                                                                \
	X(getBounceSlip, float, def.bounceSlip, 0.0f)                                                                      \
	X(getNumBounce, int, def.numBounce, 0)                                                                             \
	X(getMaxAngle, float, def.maxAngle, 0.0f)                                                                          \
	X(getUpTime, float, def.uptime, 0.0f)                                                                              \
	X(getFlightTime, int, def.flighttime, 0)                                                                           \
	X(getProjectilesPerShot, int, def.projectilespershot, 0)                                                           \
	X(isTurret, bool, def.turret, false)

#define SKIRMISH_AI_FEATUREDEF_GETTERS(X)                                                                              \
	X(getName, const char*, def.name.c_str(), nullptr)                                                                 \
	X(getDescription, const char*, def.description.c_str(), nullptr)                                                   \
	X(getMaxHealth, float, def.health, 0.0f)                                                                           \
	X(getReclaimTime, float, def.reclaimTime, 0.0f)                                                                    \
	X(getMass, float, def.mass, 0.0f)                                                                                  \
	X(isUpright, bool, def.upright, false)                                                                             \
	X(getDrawType, int, def.drawType, 0)                                                                               \
	X(getModelName, const char*, def.modelName.c_str(), nullptr)                                                       \
	X(getResurrectable, int, def.resurrectable, 0)                                                                     \
	X(getSmokeTime, int, def.smokeTime, 0)                                                                             \
	X(isDestructable, bool, def.destructable, false)                                                                   \
	X(isReclaimable, bool, def.reclaimable, false)                                                                     \
	X(isAutoreclaimable, bool, def.autoreclaim, false)                                                                 \
	X(isBlocking, bool, def.blocking, false)                                                                           \
	X(isBurnable, bool, def.burnable, false)                                                                           \
	X(isFloating, bool, def.floating, false)                                                                           \
	X(isNoSelect, bool, def.noSelect, false)                                                                           \
	X(isGeoThermal, bool, def.geoThermal, false)                                                                       \
	X(getXSize, int, def.xsize, 0)                                                                                     \
	X(getZSize, int, def.zsize, 0)

#define SKIRMISH_AI_DECLARE_GETTER(family, name, type)                                                                 \
	type skirmishAiCallback_##family##_##name(int skirmishAIId, int defId);
#define SKIRMISH_AI_DECLARE_UNITDEF(name, type, expr, fail) SKIRMISH_AI_DECLARE_GETTER(UnitDef, name, type)
#define SKIRMISH_AI_DECLARE_WEAPONDEF(name, type, expr, fail) SKIRMISH_AI_DECLARE_GETTER(WeaponDef, name, type)
#define SKIRMISH_AI_DECLARE_FEATUREDEF(name, type, expr, fail) SKIRMISH_AI_DECLARE_GETTER(FeatureDef, name, type)

extern "C" {
SKIRMISH_AI_UNITDEF_GETTERS(SKIRMISH_AI_DECLARE_UNITDEF)
SKIRMISH_AI_WEAPONDEF_GETTERS(SKIRMISH_AI_DECLARE_WEAPONDEF)
SKIRMISH_AI_FEATUREDEF_GETTERS(SKIRMISH_AI_DECLARE_FEATUREDEF)

/// Copy rule over the ids of the real definitions 1, 2, ...; a negative capacity is returned as is.
int skirmishAiCallback_getUnitDefs(int skirmishAIId, int* unitDefIds, int unitDefIdsMaxSize);
/// Case-insensitive; -1 when none has that name.
int skirmishAiCallback_getUnitDefByName(int skirmishAIId, const char* unitName);
int skirmishAiCallback_getWeaponDefs(int skirmishAIId);
int skirmishAiCallback_getWeaponDefByName(int skirmishAIId, const char* weaponDefName);
int skirmishAiCallback_getFeatureDefs(int skirmishAIId, int* featureDefIds, int featureDefIdsMaxSize);
/// The yard map's cells turned by the facing (0 to 3, others as 0); the count with a null array.
int skirmishAiCallback_UnitDef_getYardMap(int skirmishAIId, int unitDefId, int facing, short* yardMap,
                                          int yardMapMaxSize);
/// Resource 0 metal, 1 energy; 0.0 for any other id.
float skirmishAiCallback_UnitDef_getCost(int skirmishAIId, int unitDefId, int resourceId);
}
