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
	X(isLeaveTracks, bool, def.leavesGhost, false)                                                                     \
	X(getIdleTime, int, def.idleTime, 0)                                                                               \
	X(getTurnInPlaceDistance, float, 0.0f, 0.0f)                                                                       \
	X(getTurnInPlaceSpeedLimit, float, def.turnInPlaceSpeedLimit, 0.0f)                                                \
	X(isCollide, bool, def.collide, false)                                                                             \
	X(getLosHeight, float, def.sightEmitHeight, 0.0f)                                                                  \
	X(getRadarRadius, int, def.radarDistance, 0)                                                                       \
	X(getSonarRadius, int, def.sonarDistance, 0)                                                                       \
	X(getJammerRadius, int, def.radarDistanceJam, 0)                                                                   \
	X(getSonarJamRadius, int, def.sonarDistanceJam, 0)                                                                 \
	X(getSeismicRadius, int, def.seismicDistance, 0)                                                                   \
	X(getSeismicSignature, float, def.seismicSignature, 0.0f)                                                          \
	X(isBuildRange3D, bool, def.buildRange3D, false)                                                                   \
	X(getUpDirSmoothing, float, def.upDirSmoothing, 0.0f)                                                              \
	X(getMinCollisionSpeed, float, def.minCollisionSpeed, 0.0f)                                                        \
	X(getSlideTolerance, float, def.slideTolerance, 0.0f)                                                              \
	X(getMaxHeightDif, float, def.maxHeightDif, 0.0f)                                                                  \
	X(getArmorType, int, def.armorType, 0)                                                                             \
	X(FlankingBonus_getMode, int, def.flankingBonusMode, 0)                                                            \
	X(FlankingBonus_getMax, float, def.flankingBonusMax, 0.0f)                                                         \
	X(FlankingBonus_getMin, float, def.flankingBonusMin, 0.0f)                                                         \
	X(FlankingBonus_getMobilityAdd, float, def.flankingBonusMobilityAdd, 0.0f)                                         \
	X(getCategoryString, const char*, def.categoryString.c_str(), nullptr)                                             \
	X(getSelfDCountdown, int, def.selfDestructCountdown, 0)                                                            \
	X(isFactoryHeadingTakeoff, bool, def.factoryHeadingTakeoff, false)                                                 \
	X(isAbleToRestore, bool, def.canRestore, false)                                                                    \
	X(isAbleToRepair, bool, def.canRepair, false)                                                                      \
	X(isAbleToSelfRepair, bool, def.canSelfRepair, false)                                                              \
	X(isAbleToReclaim, bool, def.canReclaim, false)                                                                    \
	X(isAbleToAssist, bool, def.canAssist, false)                                                                      \
	X(isAssistable, bool, def.canBeAssisted, false)                                                                    \
	X(isAbleToFireControl, bool, def.canFireControl, false)                                                            \
	X(getFireState, int, def.fireState, 0)                                                                             \
	X(getMoveState, int, def.moveState, 0)                                                                             \
	X(getWingDrag, float, def.wingDrag, 0.0f)                                                                          \
	X(getWingAngle, float, def.wingAngle, 0.0f)                                                                        \
	X(getFrontToSpeed, float, def.frontToSpeed, 0.0f)                                                                  \
	X(getSpeedToFront, float, def.speedToFront, 0.0f)                                                                  \
	X(getMyGravity, float, def.myGravity, 0.0f)                                                                        \
	X(getMaxBank, float, def.maxBank, 0.0f)                                                                            \
	X(getMaxPitch, float, def.maxPitch, 0.0f)                                                                          \
	X(getTurnRadius, float, def.turnRadius, 0.0f)                                                                      \
	X(getWantedHeight, float, def.wantedHeight, 0.0f)                                                                  \
	X(getVerticalSpeed, float, def.verticalSpeed, 0.0f)                                                                \
	X(isHoverAttack, bool, def.hoverAttack, false)                                                                     \
	X(isAirStrafe, bool, def.airStrafe, false)                                                                         \
	X(getDlHoverFactor, float, def.dlHoverFactor, 0.0f)                                                                \
	X(getMaxAcceleration, float, def.maxAcc, 0.0f)                                                                     \
	X(getMaxDeceleration, float, def.maxDec, 0.0f)                                                                     \
	X(getMaxAileron, float, def.maxAileron, 0.0f)                                                                      \
	X(getMaxElevator, float, def.maxElevator, 0.0f)                                                                    \
	X(getMaxRudder, float, def.maxRudder, 0.0f)                                                                        \
	X(getLoadingRadius, float, def.loadingRadius, 0.0f)                                                                \
	X(getUnloadSpread, float, def.unloadSpread, 0.0f)                                                                  \
	X(getTransportCapacity, int, def.transportCapacity, 0)                                                             \
	X(getTransportSize, int, def.transportSize, 0)                                                                     \
	X(getMinTransportSize, int, def.minTransportSize, 0)                                                               \
	X(isAirBase, bool, false, false)                                                                                   \
	X(isFirePlatform, bool, def.isFirePlatform, false)                                                                 \
	X(getTransportMass, float, def.transportMass, 0.0f)                                                                \
	X(getMinTransportMass, float, def.minTransportMass, 0.0f)                                                          \
	X(isHoldSteady, bool, def.holdSteady, false)                                                                       \
	X(isReleaseHeld, bool, def.releaseHeld, false)                                                                     \
	X(isNotTransportable, bool, def.cantBeTransported, false)                                                          \
	X(isTransportByEnemy, bool, def.transportByEnemy, false)                                                           \
	X(getTransportUnloadMethod, int, def.transportUnloadMethod, 0)                                                     \
	X(getFallSpeed, float, def.fallSpeed, 0.0f)                                                                        \
	X(getUnitFallSpeed, float, def.unitFallSpeed, 0.0f)                                                                \
	X(isStartCloaked, bool, def.startCloaked, false)                                                                   \
	X(getCloakCost, float, def.cloakCost, 0.0f)                                                                        \
	X(getCloakCostMoving, float, def.cloakCostMoving, 0.0f)                                                            \
	X(getDecloakDistance, float, def.decloakDistance, 0.0f)                                                            \
	X(isDecloakSpherical, bool, def.decloakSpherical, false)                                                           \
	X(isDecloakOnFire, bool, def.decloakOnFire, false)                                                                 \
	X(isAbleToKamikaze, bool, def.canKamikaze, false)                                                                  \
	X(getKamikazeDist, float, def.kamikazeDist, 0.0f)                                                                  \
	X(isTargetingFacility, bool, def.isTargetingUpgrade, false)                                                        \
	X(canManualFire, bool, def.canManualFire, false)                                                                   \
	X(isNeedGeo, bool, def.needGeo, false)                                                                             \
	X(isFeature, bool, def.isFeature, false)                                                                           \
	X(isHideDamage, bool, def.hideDamage, false)                                                                       \
	X(isShowPlayerName, bool, def.showPlayerName, false)                                                               \
	X(getHighTrajectoryType, int, def.highTrajectoryType, 0)                                                           \
	X(getNoChaseCategory, int, static_cast<int>(def.noChaseCategory), 0)                                               \
	X(getCategory, int, static_cast<int>(def.category), 0)                                                             \
	X(isAbleToDropFlare, bool, def.canDropFlare, false)                                                                \
	X(getFlareReloadTime, float, def.flareReloadTime, 0.0f)                                                            \
	X(getFlareEfficiency, float, def.flareEfficiency, 0.0f)                                                            \
	X(getFlareDelay, float, def.flareDelay, 0.0f)                                                                      \
	X(getFlareTime, int, def.flareTime, 0)                                                                             \
	X(getFlareSalvoSize, int, def.flareSalvoSize, 0)                                                                   \
	X(getFlareSalvoDelay, int, def.flareSalvoDelay, 0)                                                                 \
	X(isAbleToLoopbackAttack, bool, def.canLoopbackAttack, false)                                                      \
	X(isLevelGround, bool, def.levelGround, false)                                                                     \
	X(isDontLand, bool, def.dlHoverFactor >= 0.0f, false)                                                              \
	X(getDecoyDef, int, (def.decoyDef != nullptr) ? def.decoyDef->id : -1, -1)                                         \
	X(getShieldDef, int, (def.shieldWeaponDef != nullptr) ? def.shieldWeaponDef->id : -1, -1)                          \
	X(getStockpileDef, int, (def.stockpileWeaponDef != nullptr) ? def.stockpileWeaponDef->id : -1, -1)                 \
	X(getWeaponMounts, int, UsedWeaponMounts(def), 0)                                                                  \
	X(isUpright, bool, def.upright, false)                                                                             \
	X(isReclaimable, bool, def.reclaimable, false)                                                                     \
	X(getDeathExplosion, int, (def.deathExplosion != nullptr) ? def.deathExplosion->id : -1, -1)                       \
	X(getSelfDExplosion, int, (def.selfDExplosion != nullptr) ? def.selfDExplosion->id : -1, -1)                       \
	X(isAbleToHover, bool, UnitMoveDef(def) != nullptr && UnitMoveDef(def)->speedModClass == MoveDef::Hover, false)    \
	X(getMaxThisUnit, int, def.maxThisUnit, 0)                                                                         \
	X(getHeight, float, ModelHeight(def), 0.0f)                                                                        \
	X(getRadius, float, ModelRadius(def), 0.0f)                                                                        \
	X(isMoveDataAvailable, bool, UnitMoveDef(def) != nullptr, false)

// Same row format as the unit table, read against a weapon definition. Some rows compute their
// answer: isOnlyForward holds for a weapon that is no turret and whose type is not
// "StarburstLauncher", and isNoAutoTarget for manual fire, a non-zero interceptor or the type
// "Shield". A projectilespeed of 5 answers 5 from getProjectileSpeed and 150 from getMaxVelocity.
// The type comparisons are case-sensitive. In getOnlyTargetCategory, -1 is the answer for a good
// id and 0 the one for a bad id, the reverse of what the id rows elsewhere lead one to expect.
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
	X(isTurret, bool, def.turret, false)                                                                               \
	X(Damage_getParalyzeDamageTime, int, def.damages.paralyzeDamageTime, 0)                                            \
	X(Damage_getImpulseFactor, float, def.damages.impulseFactor, 0.0f)                                                 \
	X(Damage_getImpulseBoost, float, def.damages.impulseBoost, 0.0f)                                                   \
	X(Damage_getCraterMult, float, def.damages.craterMult, 0.0f)                                                       \
	X(Damage_getCraterBoost, float, def.damages.craterBoost, 0.0f)                                                     \
	X(getAreaOfEffect, float, def.damages.damageAreaOfEffect, 0.0f)                                                    \
	X(getEdgeEffectiveness, float, def.damages.edgeEffectiveness, 0.0f)                                                \
	X(isOnlyForward, bool, !def.turret && def.type != "StarburstLauncher", false)                                      \
	X(isFixedLauncher, bool, def.fixedLauncher, false)                                                                 \
	X(isWaterWeapon, bool, def.waterweapon, false)                                                                     \
	X(isFireSubmersed, bool, def.fireSubmersed, false)                                                                 \
	X(isSubMissile, bool, def.submissile, false)                                                                       \
	X(isTracks, bool, def.tracks, false)                                                                               \
	X(isDropped, bool, false, false)                                                                                   \
	X(isParalyzer, bool, def.paralyzer, false)                                                                         \
	X(isImpactOnly, bool, def.impactOnly, false)                                                                       \
	X(isNoAutoTarget, bool, def.manualfire || def.interceptor != 0 || def.type == "Shield", false)                     \
	X(isManualFire, bool, def.manualfire, false)                                                                       \
	X(getInterceptor, int, def.interceptor, 0)                                                                         \
	X(getTargetable, int, def.targetable, 0)                                                                           \
	X(isStockpileable, bool, def.stockpile, false)                                                                     \
	X(getCoverageRange, float, def.coverageRange, 0.0f)                                                                \
	X(getStockpileTime, float, def.stockpileTime, 0.0f)                                                                \
	X(getIntensity, float, def.intensity, 0.0f)                                                                        \
	X(getDuration, float, def.duration, 0.0f)                                                                          \
	X(getFalloffRate, float, def.falloffRate, 0.0f)                                                                    \
	X(isSelfExplode, bool, def.selfExplode, false)                                                                     \
	X(isGravityAffected, bool, def.gravityAffected, false)                                                             \
	X(getHighTrajectory, int, def.highTrajectory, 0)                                                                   \
	X(getMyGravity, float, def.myGravity, 0.0f)                                                                        \
	X(isNoExplode, bool, def.noExplode, false)                                                                         \
	X(getStartVelocity, float, def.startvelocity, 0.0f)                                                                \
	X(getWeaponAcceleration, float, def.weaponacceleration, 0.0f)                                                      \
	X(getTurnRate, float, def.turnrate, 0.0f)                                                                          \
	X(getMaxVelocity, float, def.projectilespeed * 30.0f, 0.0f)                                                        \
	X(getProjectileSpeed, float, def.projectilespeed, 0.0f)                                                            \
	X(getExplosionSpeed, float, def.damages.explosionSpeed, 0.0f)                                                      \
	X(getOnlyTargetCategory, int, -1, 0)                                                                               \
	X(getWobble, float, def.wobble, 0.0f)                                                                              \
	X(getDance, float, def.dance, 0.0f)                                                                                \
	X(getTrajectoryHeight, float, def.trajectoryHeight, 0.0f)                                                          \
	X(isLargeBeamLaser, bool, def.largeBeamLaser, false)                                                               \
	X(isShield, bool, def.type == "Shield", false)                                                                     \
	X(isShieldRepulser, bool, def.shieldRepulser, false)                                                               \
	X(isSmartShield, bool, def.smartShield, false)                                                                     \
	X(isExteriorShield, bool, def.exteriorShield, false)                                                               \
	X(isVisibleShield, bool, def.visibleShield, false)                                                                 \
	X(isVisibleShieldRepulse, bool, def.visibleShieldRepulse, false)                                                   \
	X(getVisibleShieldHitFrames, int, def.visibleShieldHitFrames, 0)                                                   \
	X(Shield_getRadius, float, def.shieldRadius, 0.0f)                                                                 \
	X(Shield_getForce, float, def.shieldForce, 0.0f)                                                                   \
	X(Shield_getMaxSpeed, float, def.shieldMaxSpeed, 0.0f)                                                             \
	X(Shield_getPower, float, def.shieldPower, 0.0f)                                                                   \
	X(Shield_getPowerRegen, float, def.shieldPowerRegen, 0.0f)                                                         \
	X(Shield_getStartingPower, float, def.shieldStartingPower, 0.0f)                                                   \
	X(Shield_getRechargeDelay, int, def.shieldRechargeDelay, 0)                                                        \
	X(Shield_getInterceptType, int, static_cast<int>(def.shieldInterceptType), 0)                                      \
	X(getInterceptedByShieldType, int, static_cast<int>(def.interceptedByShieldType), 0)                               \
	X(isAvoidFriendly, bool, def.avoidFriendly, false)                                                                 \
	X(isAvoidFeature, bool, def.avoidFeature, false)                                                                   \
	X(isAvoidNeutral, bool, def.avoidNeutral, false)                                                                   \
	X(getTargetBorder, float, def.targetBorder, 0.0f)                                                                  \
	X(getCylinderTargetting, float, def.cylinderTargeting, 0.0f)                                                       \
	X(getMinIntensity, float, def.minIntensity, 0.0f)                                                                  \
	X(getHeightBoostFactor, float, def.heightBoostFactor, 0.0f)                                                        \
	X(getProximityPriority, float, def.proximityPriority, 0.0f)                                                        \
	X(getCollisionFlags, int, static_cast<int>(def.collisionFlags), 0)                                                 \
	X(isSweepFire, bool, def.sweepFire, false)                                                                         \
	X(isAbleToAttackGround, bool, def.canAttackGround, false)                                                          \
	X(getCameraShake, float, 0.0f, 0.0f)                                                                               \
	X(getDynDamageExp, float, def.damages.dynDamageExp, 0.0f)                                                          \
	X(getDynDamageMin, float, def.damages.dynDamageMin, 0.0f)                                                          \
	X(getDynDamageRange, float, def.damages.dynDamageRange, 0.0f)                                                      \
	X(isDynDamageInverted, bool, def.damages.dynDamageInverted, false)

// Rows for feature definitions, with plain field reads throughout. The failure value of the number
// rows is 0 and of the flag rows false, both of which a real feature can have too, so these
// answers do not show whether the id was good. The text rows do: c_str() is never null, even for
// an empty string, so a null from getName means a bad id. The metal and energy a feature contains
// are not here, because they need a resource id; they come from the getContainedResource row of
// the resource table.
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

// Per-resource getters: (family, name, metal value, energy value); 0.0 for any other resource.
#define SKIRMISH_AI_RESOURCE_GETTERS(X)                                                                                \
	X(UnitDef, getUpkeep, def.upkeep.metal, def.upkeep.energy)                                                         \
	X(UnitDef, getMakesResource, def.makesResource.metal, 0.0f)                                                        \
	X(UnitDef, getResourceExtractorRange, (def.extractsMetal > 0.0f) ? def.extractRange : 0.0f, 0.0f)                  \
	X(UnitDef, getWindResourceGenerator, 0.0f, def.windGenerator.energy)                                               \
	X(UnitDef, getTidalResourceGenerator, 0.0f, def.tidalGenerator.energy)                                             \
	X(UnitDef, getStorage, def.storage.metal, def.storage.energy)                                                      \
	X(FeatureDef, getContainedResource, def.metal, def.energy)                                                         \
	X(WeaponDef, getCost, def.cost.metal, def.cost.energy)                                                             \
	X(WeaponDef, Shield_getResourceUse, 0.0f, def.shieldResourceUse.energy)                                            \
	X(WeaponDef, Shield_getPowerRegenResource, 0.0f, def.shieldPowerRegenResource.energy)

// Getters writing three floats: (family, name, float3 expression); nothing written for a bad id.
#define SKIRMISH_AI_VECTOR_GETTERS(X)                                                                                  \
	X(UnitDef, FlankingBonus_getDir, def.flankingBonusDir)                                                             \
	X(UnitDef, getFlareDropVector, def.flareDropVector)

// Weapon mount getters: (name, C result type, expression over `mount`, failure value), for the
// mount index 0 to 31 of a used mount.
#define SKIRMISH_AI_WEAPONMOUNT_GETTERS(X)                                                                             \
	X(getName, const char*, "", nullptr)                                                                               \
	X(getWeaponDef, int, mount.def->id, -1)                                                                            \
	X(getSlavedTo, int, mount.slavedTo, -1)                                                                            \
	X(getMaxAngleDif, float, mount.maxMainDirAngleDif, 0.0f)                                                           \
	X(getBadTargetCategory, int, static_cast<int>(mount.badTargetCat), 0)                                              \
	X(getOnlyTargetCategory, int, static_cast<int>(mount.onlyTargetCat), 0)

// Move definition getters: (name, C result type, expression over `md`, failure value), for a
// unit definition that has a move definition.
#define SKIRMISH_AI_MOVEDATA_GETTERS(X)                                                                                \
	X(getXSize, int, md.xsize, 0)                                                                                      \
	X(getZSize, int, md.zsize, 0)                                                                                      \
	X(getDepth, float, md.depth, 0.0f)                                                                                 \
	X(getMaxSlope, float, md.maxSlope, 0.0f)                                                                           \
	X(getSlopeMod, float, md.slopeMod, 0.0f)                                                                           \
	X(getPathType, int, md.pathType, -1)                                                                               \
	X(getCrushStrength, float, md.crushStrength, 0.0f)                                                                 \
	X(getSpeedModClass, int, md.speedModClass, -1)                                                                     \
	X(getTerrainClass, int, md.terrainClass, -1)                                                                       \
	X(getFollowGround, bool, md.followGround, false)                                                                   \
	X(isSubMarine, bool, md.isSubmarine, false)                                                                        \
	X(getName, const char*, md.name.c_str(), nullptr)

// Produces the prototype that belongs to one table row. The name is pasted together, so UnitDef
// and FlankingBonus_getMax become skirmishAiCallback_UnitDef_FlankingBonus_getMax, and a rename in
// a row changes the exported symbol that plug-ins look for. The semicolon is part of the macro,
// which is why the rows stand without one. The type is taken from the same row that the definition
// uses, so the two cannot drift apart. The parameter is called defId for all three families, and
// the family in the name tells which table the id belongs to.
#define SKIRMISH_AI_DECLARE_GETTER(family, name, type)                                                                 \
	type skirmishAiCallback_##family##_##name(int skirmishAIId, int defId);
// Takes all four columns of a row but drops expr and fail. Because a dropped argument never
// reaches the compiler, a file that includes this header needs neither the definition classes nor
// the helpers such as ModelHeight that unit rows name; those have to be known just where the rows
// are expanded into bodies. A mistake in an expression therefore does not show in files that use
// the declarations alone. For the row getXSize, what remains is a function that returns int and
// takes the AI id and a definition id.
#define SKIRMISH_AI_DECLARE_UNITDEF(name, type, expr, fail) SKIRMISH_AI_DECLARE_GETTER(UnitDef, name, type)
// Weapon counterpart of the macro above. Row names with a prefix keep it in the symbol, so
// Shield_getRadius is declared as skirmishAiCallback_WeaponDef_Shield_getRadius and
// Damage_getCraterMult as skirmishAiCallback_WeaponDef_Damage_getCraterMult. The prefix groups
// names and nothing more: the id passed is still that of the weapon definition, and a weapon that
// is no shield answers with whatever its shield fields hold. Callers that care should ask isShield
// first.
#define SKIRMISH_AI_DECLARE_WEAPONDEF(name, type, expr, fail) SKIRMISH_AI_DECLARE_GETTER(WeaponDef, name, type)
// Feature counterpart. The family part is what keeps the tables from clashing: getName, getMass,
// getXSize and isReclaimable occur for units and for features, and functions with C linkage cannot
// be overloaded, so two of them with the same full name and parameters would be one symbol. A new
// row needs a name that is unique within its own table and nowhere else.
#define SKIRMISH_AI_DECLARE_FEATUREDEF(name, type, expr, fail) SKIRMISH_AI_DECLARE_GETTER(FeatureDef, name, type)

extern "C" {
// The expansion has to stay inside extern "C", since the plain symbol names depend on it. Some
// unit getters prepare others: isMoveDataAvailable tells whether the MoveData calls have something
// to read, and getWeaponMounts gives the number of mounts, so that 3 means the mount ids 0 to 2.
// Rows that answer the id of another definition, such as getDecoyDef, give -1 both when there is
// none and when the unit id is bad. getAutoHeal and getIdleAutoHeal answer half of the stored
// field, so 10 becomes 5. getHeight and getRadius may load the model and can take longer than a
// field read.
SKIRMISH_AI_UNITDEF_GETTERS(SKIRMISH_AI_DECLARE_UNITDEF)
SKIRMISH_AI_WEAPONDEF_GETTERS(SKIRMISH_AI_DECLARE_WEAPONDEF)
SKIRMISH_AI_FEATUREDEF_GETTERS(SKIRMISH_AI_DECLARE_FEATUREDEF)
#define SKIRMISH_AI_DECLARE_RESOURCE(family, name, metal, energy)                                                      \
	float skirmishAiCallback_##family##_##name(int skirmishAIId, int defId, int resourceId);
#define SKIRMISH_AI_DECLARE_VECTOR(family, name, expr)                                                                 \
	void skirmishAiCallback_##family##_##name(int skirmishAIId, int defId, float* return_posF3_out);
#define SKIRMISH_AI_DECLARE_WEAPONMOUNT(name, type, expr, fail)                                                        \
	type skirmishAiCallback_UnitDef_WeaponMount_##name(int skirmishAIId, int unitDefId, int weaponMountId);
#define SKIRMISH_AI_DECLARE_MOVEDATA(name, type, expr, fail)                                                           \
	type skirmishAiCallback_UnitDef_MoveData_##name(int skirmishAIId, int unitDefId);
SKIRMISH_AI_RESOURCE_GETTERS(SKIRMISH_AI_DECLARE_RESOURCE)
SKIRMISH_AI_VECTOR_GETTERS(SKIRMISH_AI_DECLARE_VECTOR)
SKIRMISH_AI_WEAPONMOUNT_GETTERS(SKIRMISH_AI_DECLARE_WEAPONMOUNT)
SKIRMISH_AI_MOVEDATA_GETTERS(SKIRMISH_AI_DECLARE_MOVEDATA)
/// The move definition's speed factor for the depth of water at that height.
float skirmishAiCallback_UnitDef_MoveData_getDepthMod(int skirmishAIId, int unitDefId, float height);
/// The number of custom parameters; both arrays given (each sized from a call without them),
/// every key and value pointer written in the table's order.
int skirmishAiCallback_UnitDef_getCustomParams(int skirmishAIId, int unitDefId, const char** keys, const char** values);
// Follows the same two-call pattern as the unit version: first with null arrays for the count,
// then with two arrays of at least that many pointers. If just one array is given, nothing is
// written and the count is still returned. There is no capacity to pass, so an array that is too
// small would be overrun. The pointers refer to text inside the weapon definition; the caller
// copies what it wants to change and frees nothing.
int skirmishAiCallback_WeaponDef_getCustomParams(int skirmishAIId, int weaponDefId, const char** keys,
                                                 const char** values);
// Here too a 0 can mean a feature without parameters or an id that names no feature; getName
// answers null in the second case and tells them apart. Entry i of the keys belongs to entry i of
// the values, but the position of a key is not a fixed property to rely on, so a caller should
// search by key text.
int skirmishAiCallback_FeatureDef_getCustomParams(int skirmishAIId, int featureDefId, const char** keys,
                                                  const char** values);
/// The number of armour types.
int skirmishAiCallback_WeaponDef_getNumDamageTypes(int skirmishAIId);
/// Copy rule over the damage per armour type.
int skirmishAiCallback_WeaponDef_Damage_getTypes(int skirmishAIId, int weaponDefId, float* types, int typesMaxSize);
// Kept out of the vector table because it needs a mount id besides the unit id. It writes three
// floats for a used mount and leaves the output as it was for a bad unit id, an unused mount or a
// null pointer. As there is no return value, a caller should check the mount id against
// getWeaponMounts first or preset the floats to something it can recognise.
void skirmishAiCallback_UnitDef_WeaponMount_getMainDir(int skirmishAIId, int unitDefId, int weaponMountId,
                                                       float* return_posF3_out);

/// Copy rule over the ids of the real definitions 1, 2, ...; a negative capacity is returned as is.
int skirmishAiCallback_getUnitDefs(int skirmishAIId, int* unitDefIds, int unitDefIdsMaxSize);
/// Case-insensitive; -1 when none has that name.
int skirmishAiCallback_getUnitDefByName(int skirmishAIId, const char* unitName);
// Answers just the size of the weapon definition table and, unlike the unit and feature lists,
// takes no array and writes no ids. The size counts the table's entry 0 as well, so it is an upper
// bound for indices: a size of 40 covers the entries 0 to 39. A caller that walks them should
// still be ready for the failure value of a getter.
int skirmishAiCallback_getWeaponDefs(int skirmishAIId);
// Lowers the given name before the lookup, so upper and lower case are treated alike. A null name
// and an unknown name both answer -1, which the caller has to test before it passes the result on
// as a weapon definition id.
int skirmishAiCallback_getWeaponDefByName(int skirmishAIId, const char* weaponDefName);
// Same copy rule as for the unit list: a null array answers the number of features, a negative
// capacity comes back unchanged, and otherwise the answer is the number of ids written. The ids
// start at 1, because entry 0 of the table is left out, so a table of 10 entries gives 9 ids. An
// empty table, or one that holds entry 0 alone, gives 0. A short array receives the lowest ids.
int skirmishAiCallback_getFeatureDefs(int skirmishAIId, int* featureDefIds, int featureDefIdsMaxSize);
/// The yard map's cells turned by the facing (0 to 3, others as 0); the count with a null array.
int skirmishAiCallback_UnitDef_getYardMap(int skirmishAIId, int unitDefId, int facing, short* yardMap,
                                          int yardMapMaxSize);
/// Resource 0 metal, 1 energy; 0.0 for any other id.
float skirmishAiCallback_UnitDef_getCost(int skirmishAIId, int unitDefId, int resourceId);
}
