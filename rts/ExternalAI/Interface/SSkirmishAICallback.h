/* The table of engine functions a skirmish AI calls, handed to it with its
 * init event and valid until its release event: 590 function pointers, 8 bytes
 * each on 64-bit platforms, in a fixed order. Every function takes the caller's
 * own AI id first. Slots 57 and 531 are reserved, and a slot this engine does
 * not offer yet holds null: check such a slot before calling it. Call only from
 * within an event of the engine. Part of the C boundary for AI authors. */
#ifndef TARNEL_SSKIRMISHAICALLBACK_H
#define TARNEL_SSKIRMISHAICALLBACK_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The one list of the slots, in table order: SLOT(number, result, name, parameters) for an
 * offered function skirmishAiCallback_<name>, NOT_OFFERED(number, name) for one that is not
 * offered yet, RESERVED(number) for a slot that stays null. */
#define SKIRMISH_AI_CALLBACK_SLOTS(SLOT, NOT_OFFERED, RESERVED) \
	SLOT(0, int, Engine_handleCommand, (int skirmishAIId, int toId, int commandId, int commandTopic, void* commandData)) \
	SLOT(1, int, Engine_executeCommand, (int skirmishAIId, int unitId, int groupId, void* commandData)) \
	NOT_OFFERED(2, Engine_Version_getMajor) \
	NOT_OFFERED(3, Engine_Version_getMinor) \
	NOT_OFFERED(4, Engine_Version_getPatchset) \
	NOT_OFFERED(5, Engine_Version_getCommits) \
	NOT_OFFERED(6, Engine_Version_getHash) \
	NOT_OFFERED(7, Engine_Version_getBranch) \
	NOT_OFFERED(8, Engine_Version_getAdditional) \
	NOT_OFFERED(9, Engine_Version_getBuildTime) \
	NOT_OFFERED(10, Engine_Version_isRelease) \
	NOT_OFFERED(11, Engine_Version_getNormal) \
	NOT_OFFERED(12, Engine_Version_getSync) \
	NOT_OFFERED(13, Engine_Version_getFull) \
	SLOT(14, int, getNumTeams, (int skirmishAIId)) \
	SLOT(15, int, getNumSkirmishAIs, (int skirmishAIId)) \
	SLOT(16, int, getMaxSkirmishAIs, (int skirmishAIId)) \
	SLOT(17, int, SkirmishAI_getTeamId, (int skirmishAIId)) \
	SLOT(18, int, SkirmishAI_Info_getSize, (int skirmishAIId)) \
	SLOT(19, const char*, SkirmishAI_Info_getKey, (int skirmishAIId, int infoIndex)) \
	SLOT(20, const char*, SkirmishAI_Info_getValue, (int skirmishAIId, int infoIndex)) \
	SLOT(21, const char*, SkirmishAI_Info_getDescription, (int skirmishAIId, int infoIndex)) \
	SLOT(22, const char*, SkirmishAI_Info_getValueByKey, (int skirmishAIId, const char* key)) \
	SLOT(23, int, SkirmishAI_OptionValues_getSize, (int skirmishAIId)) \
	SLOT(24, const char*, SkirmishAI_OptionValues_getKey, (int skirmishAIId, int optionIndex)) \
	SLOT(25, const char*, SkirmishAI_OptionValues_getValue, (int skirmishAIId, int optionIndex)) \
	SLOT(26, const char*, SkirmishAI_OptionValues_getValueByKey, (int skirmishAIId, const char* key)) \
	SLOT(27, void, Log_log, (int skirmishAIId, const char* msg)) \
	SLOT(28, void, Log_exception, (int skirmishAIId, const char* msg, int severity, bool die)) \
	SLOT(29, char, DataDirs_getPathSeparator, (int skirmishAIId)) \
	SLOT(30, const char*, DataDirs_getConfigDir, (int skirmishAIId)) \
	SLOT(31, const char*, DataDirs_getWriteableDir, (int skirmishAIId)) \
	SLOT(32, bool, DataDirs_locatePath, (int skirmishAIId, char* path, int pathMaxSize, const char* relPath, bool writeable, bool create, bool dir, bool common)) \
	SLOT(33, int, DataDirs_Roots_getSize, (int skirmishAIId)) \
	SLOT(34, bool, DataDirs_Roots_getDir, (int skirmishAIId, char* path, int pathMaxSize, int dirIndex)) \
	SLOT(35, bool, DataDirs_Roots_locatePath, (int skirmishAIId, char* path, int pathMaxSize, const char* relPath, bool writeable, bool create, bool dir)) \
	SLOT(36, int, Game_getCurrentFrame, (int skirmishAIId)) \
	NOT_OFFERED(37, Game_getAiInterfaceVersion) \
	SLOT(38, int, Game_getMyTeam, (int skirmishAIId)) \
	SLOT(39, int, Game_getMyAllyTeam, (int skirmishAIId)) \
	NOT_OFFERED(40, Game_getPlayerTeam) \
	NOT_OFFERED(41, Game_getTeams) \
	NOT_OFFERED(42, Game_getTeamSide) \
	NOT_OFFERED(43, Game_getTeamColor) \
	NOT_OFFERED(44, Game_getTeamIncomeMultiplier) \
	NOT_OFFERED(45, Game_getTeamAllyTeam) \
	SLOT(46, float, Game_getTeamResourceCurrent, (int skirmishAIId, int otherTeamId, int resourceId)) \
	NOT_OFFERED(47, Game_getTeamResourceIncome) \
	NOT_OFFERED(48, Game_getTeamResourceUsage) \
	NOT_OFFERED(49, Game_getTeamResourceStorage) \
	NOT_OFFERED(50, Game_getTeamResourcePull) \
	NOT_OFFERED(51, Game_getTeamResourceShare) \
	NOT_OFFERED(52, Game_getTeamResourceSent) \
	NOT_OFFERED(53, Game_getTeamResourceReceived) \
	NOT_OFFERED(54, Game_getTeamResourceExcess) \
	NOT_OFFERED(55, Game_isAllied) \
	NOT_OFFERED(56, Game_isDebugModeEnabled) \
	RESERVED(57) \
	NOT_OFFERED(58, Game_isPaused) \
	NOT_OFFERED(59, Game_getSpeedFactor) \
	NOT_OFFERED(60, Game_getSetupScript) \
	NOT_OFFERED(61, Game_getCategoryFlag) \
	NOT_OFFERED(62, Game_getCategoriesFlag) \
	NOT_OFFERED(63, Game_getCategoryName) \
	NOT_OFFERED(64, Game_getRulesParamFloat) \
	NOT_OFFERED(65, Game_getRulesParamString) \
	SLOT(66, bool, Cheats_isEnabled, (int skirmishAIId)) \
	SLOT(67, bool, Cheats_setEnabled, (int skirmishAIId, bool enable)) \
	SLOT(68, bool, Cheats_setEventsEnabled, (int skirmishAIId, bool enabled)) \
	NOT_OFFERED(69, Cheats_isOnlyPassive) \
	NOT_OFFERED(70, getResources) \
	NOT_OFFERED(71, getResourceByName) \
	NOT_OFFERED(72, Resource_getName) \
	NOT_OFFERED(73, Resource_getOptimum) \
	SLOT(74, float, Economy_getCurrent, (int skirmishAIId, int resourceId)) \
	SLOT(75, float, Economy_getIncome, (int skirmishAIId, int resourceId)) \
	SLOT(76, float, Economy_getUsage, (int skirmishAIId, int resourceId)) \
	SLOT(77, float, Economy_getStorage, (int skirmishAIId, int resourceId)) \
	NOT_OFFERED(78, Economy_getPull) \
	NOT_OFFERED(79, Economy_getShare) \
	NOT_OFFERED(80, Economy_getSent) \
	NOT_OFFERED(81, Economy_getReceived) \
	NOT_OFFERED(82, Economy_getExcess) \
	NOT_OFFERED(83, File_getSize) \
	NOT_OFFERED(84, File_getContent) \
	SLOT(85, int, getUnitDefs, (int skirmishAIId, int* unitDefIds, int unitDefIdsMaxSize)) \
	SLOT(86, int, getUnitDefByName, (int skirmishAIId, const char* unitName)) \
	NOT_OFFERED(87, UnitDef_getHeight) \
	NOT_OFFERED(88, UnitDef_getRadius) \
	SLOT(89, const char*, UnitDef_getName, (int skirmishAIId, int unitDefId)) \
	SLOT(90, const char*, UnitDef_getHumanName, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(91, UnitDef_getUpkeep) \
	SLOT(92, float, UnitDef_getResourceMake, (int skirmishAIId, int unitDefId, int resourceId)) \
	NOT_OFFERED(93, UnitDef_getMakesResource) \
	SLOT(94, float, UnitDef_getCost, (int skirmishAIId, int unitDefId, int resourceId)) \
	SLOT(95, float, UnitDef_getExtractsResource, (int skirmishAIId, int unitDefId, int resourceId)) \
	NOT_OFFERED(96, UnitDef_getResourceExtractorRange) \
	NOT_OFFERED(97, UnitDef_getWindResourceGenerator) \
	NOT_OFFERED(98, UnitDef_getTidalResourceGenerator) \
	NOT_OFFERED(99, UnitDef_getStorage) \
	SLOT(100, float, UnitDef_getBuildTime, (int skirmishAIId, int unitDefId)) \
	SLOT(101, float, UnitDef_getAutoHeal, (int skirmishAIId, int unitDefId)) \
	SLOT(102, float, UnitDef_getIdleAutoHeal, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(103, UnitDef_getIdleTime) \
	SLOT(104, float, UnitDef_getPower, (int skirmishAIId, int unitDefId)) \
	SLOT(105, float, UnitDef_getHealth, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(106, UnitDef_getCategory) \
	SLOT(107, float, UnitDef_getSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(108, float, UnitDef_getTurnRate, (int skirmishAIId, int unitDefId)) \
	SLOT(109, bool, UnitDef_isTurnInPlace, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(110, UnitDef_getTurnInPlaceDistance) \
	NOT_OFFERED(111, UnitDef_getTurnInPlaceSpeedLimit) \
	NOT_OFFERED(112, UnitDef_isUpright) \
	NOT_OFFERED(113, UnitDef_isCollide) \
	SLOT(114, float, UnitDef_getLosRadius, (int skirmishAIId, int unitDefId)) \
	SLOT(115, float, UnitDef_getAirLosRadius, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(116, UnitDef_getLosHeight) \
	NOT_OFFERED(117, UnitDef_getRadarRadius) \
	NOT_OFFERED(118, UnitDef_getSonarRadius) \
	NOT_OFFERED(119, UnitDef_getJammerRadius) \
	NOT_OFFERED(120, UnitDef_getSonarJamRadius) \
	NOT_OFFERED(121, UnitDef_getSeismicRadius) \
	NOT_OFFERED(122, UnitDef_getSeismicSignature) \
	SLOT(123, bool, UnitDef_isStealth, (int skirmishAIId, int unitDefId)) \
	SLOT(124, bool, UnitDef_isSonarStealth, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(125, UnitDef_isBuildRange3D) \
	SLOT(126, float, UnitDef_getBuildDistance, (int skirmishAIId, int unitDefId)) \
	SLOT(127, float, UnitDef_getBuildSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(128, float, UnitDef_getReclaimSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(129, float, UnitDef_getRepairSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(130, float, UnitDef_getMaxRepairSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(131, float, UnitDef_getResurrectSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(132, float, UnitDef_getCaptureSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(133, float, UnitDef_getTerraformSpeed, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(134, UnitDef_getUpDirSmoothing) \
	SLOT(135, float, UnitDef_getMass, (int skirmishAIId, int unitDefId)) \
	SLOT(136, bool, UnitDef_isPushResistant, (int skirmishAIId, int unitDefId)) \
	SLOT(137, bool, UnitDef_isStrafeToAttack, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(138, UnitDef_getMinCollisionSpeed) \
	NOT_OFFERED(139, UnitDef_getSlideTolerance) \
	NOT_OFFERED(140, UnitDef_getMaxHeightDif) \
	SLOT(141, float, UnitDef_getMinWaterDepth, (int skirmishAIId, int unitDefId)) \
	SLOT(142, float, UnitDef_getWaterline, (int skirmishAIId, int unitDefId)) \
	SLOT(143, float, UnitDef_getMaxWaterDepth, (int skirmishAIId, int unitDefId)) \
	SLOT(144, float, UnitDef_getArmoredMultiple, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(145, UnitDef_getArmorType) \
	NOT_OFFERED(146, UnitDef_FlankingBonus_getMode) \
	NOT_OFFERED(147, UnitDef_FlankingBonus_getDir) \
	NOT_OFFERED(148, UnitDef_FlankingBonus_getMax) \
	NOT_OFFERED(149, UnitDef_FlankingBonus_getMin) \
	NOT_OFFERED(150, UnitDef_FlankingBonus_getMobilityAdd) \
	SLOT(151, float, UnitDef_getMaxWeaponRange, (int skirmishAIId, int unitDefId)) \
	SLOT(152, const char*, UnitDef_getTooltip, (int skirmishAIId, int unitDefId)) \
	SLOT(153, const char*, UnitDef_getWreckName, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(154, UnitDef_getDeathExplosion) \
	NOT_OFFERED(155, UnitDef_getSelfDExplosion) \
	NOT_OFFERED(156, UnitDef_getCategoryString) \
	SLOT(157, bool, UnitDef_isAbleToSelfD, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(158, UnitDef_getSelfDCountdown) \
	SLOT(159, bool, UnitDef_isAbleToSubmerge, (int skirmishAIId, int unitDefId)) \
	SLOT(160, bool, UnitDef_isAbleToFly, (int skirmishAIId, int unitDefId)) \
	SLOT(161, bool, UnitDef_isAbleToMove, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(162, UnitDef_isAbleToHover) \
	SLOT(163, bool, UnitDef_isFloater, (int skirmishAIId, int unitDefId)) \
	SLOT(164, bool, UnitDef_isBuilder, (int skirmishAIId, int unitDefId)) \
	SLOT(165, bool, UnitDef_isActivateWhenBuilt, (int skirmishAIId, int unitDefId)) \
	SLOT(166, bool, UnitDef_isOnOffable, (int skirmishAIId, int unitDefId)) \
	SLOT(167, bool, UnitDef_isFullHealthFactory, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(168, UnitDef_isFactoryHeadingTakeoff) \
	NOT_OFFERED(169, UnitDef_isReclaimable) \
	SLOT(170, bool, UnitDef_isCapturable, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(171, UnitDef_isAbleToRestore) \
	NOT_OFFERED(172, UnitDef_isAbleToRepair) \
	NOT_OFFERED(173, UnitDef_isAbleToSelfRepair) \
	NOT_OFFERED(174, UnitDef_isAbleToReclaim) \
	SLOT(175, bool, UnitDef_isAbleToAttack, (int skirmishAIId, int unitDefId)) \
	SLOT(176, bool, UnitDef_isAbleToPatrol, (int skirmishAIId, int unitDefId)) \
	SLOT(177, bool, UnitDef_isAbleToFight, (int skirmishAIId, int unitDefId)) \
	SLOT(178, bool, UnitDef_isAbleToGuard, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(179, UnitDef_isAbleToAssist) \
	NOT_OFFERED(180, UnitDef_isAssistable) \
	SLOT(181, bool, UnitDef_isAbleToRepeat, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(182, UnitDef_isAbleToFireControl) \
	NOT_OFFERED(183, UnitDef_getFireState) \
	NOT_OFFERED(184, UnitDef_getMoveState) \
	NOT_OFFERED(185, UnitDef_getWingDrag) \
	NOT_OFFERED(186, UnitDef_getWingAngle) \
	NOT_OFFERED(187, UnitDef_getFrontToSpeed) \
	NOT_OFFERED(188, UnitDef_getSpeedToFront) \
	NOT_OFFERED(189, UnitDef_getMyGravity) \
	NOT_OFFERED(190, UnitDef_getMaxBank) \
	NOT_OFFERED(191, UnitDef_getMaxPitch) \
	NOT_OFFERED(192, UnitDef_getTurnRadius) \
	NOT_OFFERED(193, UnitDef_getWantedHeight) \
	NOT_OFFERED(194, UnitDef_getVerticalSpeed) \
	NOT_OFFERED(195, UnitDef_isHoverAttack) \
	NOT_OFFERED(196, UnitDef_isAirStrafe) \
	NOT_OFFERED(197, UnitDef_getDlHoverFactor) \
	NOT_OFFERED(198, UnitDef_getMaxAcceleration) \
	NOT_OFFERED(199, UnitDef_getMaxDeceleration) \
	NOT_OFFERED(200, UnitDef_getMaxAileron) \
	NOT_OFFERED(201, UnitDef_getMaxElevator) \
	NOT_OFFERED(202, UnitDef_getMaxRudder) \
	SLOT(203, int, UnitDef_getYardMap, (int skirmishAIId, int unitDefId, int facing, short* yardMap, int yardMapMaxSize)) \
	SLOT(204, int, UnitDef_getXSize, (int skirmishAIId, int unitDefId)) \
	SLOT(205, int, UnitDef_getZSize, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(206, UnitDef_getLoadingRadius) \
	NOT_OFFERED(207, UnitDef_getUnloadSpread) \
	NOT_OFFERED(208, UnitDef_getTransportCapacity) \
	NOT_OFFERED(209, UnitDef_getTransportSize) \
	NOT_OFFERED(210, UnitDef_getMinTransportSize) \
	NOT_OFFERED(211, UnitDef_isAirBase) \
	NOT_OFFERED(212, UnitDef_isFirePlatform) \
	NOT_OFFERED(213, UnitDef_getTransportMass) \
	NOT_OFFERED(214, UnitDef_getMinTransportMass) \
	NOT_OFFERED(215, UnitDef_isHoldSteady) \
	NOT_OFFERED(216, UnitDef_isReleaseHeld) \
	NOT_OFFERED(217, UnitDef_isNotTransportable) \
	NOT_OFFERED(218, UnitDef_isTransportByEnemy) \
	NOT_OFFERED(219, UnitDef_getTransportUnloadMethod) \
	NOT_OFFERED(220, UnitDef_getFallSpeed) \
	NOT_OFFERED(221, UnitDef_getUnitFallSpeed) \
	SLOT(222, bool, UnitDef_isAbleToCloak, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(223, UnitDef_isStartCloaked) \
	NOT_OFFERED(224, UnitDef_getCloakCost) \
	NOT_OFFERED(225, UnitDef_getCloakCostMoving) \
	NOT_OFFERED(226, UnitDef_getDecloakDistance) \
	NOT_OFFERED(227, UnitDef_isDecloakSpherical) \
	NOT_OFFERED(228, UnitDef_isDecloakOnFire) \
	NOT_OFFERED(229, UnitDef_isAbleToKamikaze) \
	NOT_OFFERED(230, UnitDef_getKamikazeDist) \
	NOT_OFFERED(231, UnitDef_isTargetingFacility) \
	NOT_OFFERED(232, UnitDef_canManualFire) \
	NOT_OFFERED(233, UnitDef_isNeedGeo) \
	NOT_OFFERED(234, UnitDef_isFeature) \
	NOT_OFFERED(235, UnitDef_isHideDamage) \
	NOT_OFFERED(236, UnitDef_isShowPlayerName) \
	SLOT(237, bool, UnitDef_isAbleToResurrect, (int skirmishAIId, int unitDefId)) \
	SLOT(238, bool, UnitDef_isAbleToCapture, (int skirmishAIId, int unitDefId)) \
	NOT_OFFERED(239, UnitDef_getHighTrajectoryType) \
	NOT_OFFERED(240, UnitDef_getNoChaseCategory) \
	NOT_OFFERED(241, UnitDef_isAbleToDropFlare) \
	NOT_OFFERED(242, UnitDef_getFlareReloadTime) \
	NOT_OFFERED(243, UnitDef_getFlareEfficiency) \
	NOT_OFFERED(244, UnitDef_getFlareDelay) \
	NOT_OFFERED(245, UnitDef_getFlareDropVector) \
	NOT_OFFERED(246, UnitDef_getFlareTime) \
	NOT_OFFERED(247, UnitDef_getFlareSalvoSize) \
	NOT_OFFERED(248, UnitDef_getFlareSalvoDelay) \
	NOT_OFFERED(249, UnitDef_isAbleToLoopbackAttack) \
	NOT_OFFERED(250, UnitDef_isLevelGround) \
	NOT_OFFERED(251, UnitDef_getMaxThisUnit) \
	NOT_OFFERED(252, UnitDef_getDecoyDef) \
	NOT_OFFERED(253, UnitDef_isDontLand) \
	NOT_OFFERED(254, UnitDef_getShieldDef) \
	NOT_OFFERED(255, UnitDef_getStockpileDef) \
	SLOT(256, int, UnitDef_getBuildOptions, (int skirmishAIId, int unitDefId, int* unitDefIds, int unitDefIdsMaxSize)) \
	NOT_OFFERED(257, UnitDef_getCustomParams) \
	NOT_OFFERED(258, UnitDef_isMoveDataAvailable) \
	NOT_OFFERED(259, UnitDef_MoveData_getXSize) \
	NOT_OFFERED(260, UnitDef_MoveData_getZSize) \
	NOT_OFFERED(261, UnitDef_MoveData_getDepth) \
	NOT_OFFERED(262, UnitDef_MoveData_getMaxSlope) \
	NOT_OFFERED(263, UnitDef_MoveData_getSlopeMod) \
	NOT_OFFERED(264, UnitDef_MoveData_getDepthMod) \
	NOT_OFFERED(265, UnitDef_MoveData_getPathType) \
	NOT_OFFERED(266, UnitDef_MoveData_getCrushStrength) \
	NOT_OFFERED(267, UnitDef_MoveData_getSpeedModClass) \
	NOT_OFFERED(268, UnitDef_MoveData_getTerrainClass) \
	NOT_OFFERED(269, UnitDef_MoveData_getFollowGround) \
	NOT_OFFERED(270, UnitDef_MoveData_isSubMarine) \
	NOT_OFFERED(271, UnitDef_MoveData_getName) \
	NOT_OFFERED(272, UnitDef_getWeaponMounts) \
	NOT_OFFERED(273, UnitDef_WeaponMount_getName) \
	NOT_OFFERED(274, UnitDef_WeaponMount_getWeaponDef) \
	NOT_OFFERED(275, UnitDef_WeaponMount_getSlavedTo) \
	NOT_OFFERED(276, UnitDef_WeaponMount_getMainDir) \
	NOT_OFFERED(277, UnitDef_WeaponMount_getMaxAngleDif) \
	NOT_OFFERED(278, UnitDef_WeaponMount_getBadTargetCategory) \
	NOT_OFFERED(279, UnitDef_WeaponMount_getOnlyTargetCategory) \
	SLOT(280, int, Unit_getLimit, (int skirmishAIId)) \
	SLOT(281, int, Unit_getMax, (int skirmishAIId)) \
	SLOT(282, int, getEnemyUnits, (int skirmishAIId, int* unitIds, int unitIdsMaxSize)) \
	NOT_OFFERED(283, getEnemyUnitsIn) \
	SLOT(284, int, getEnemyUnitsInRadarAndLos, (int skirmishAIId, int* unitIds, int unitIdsMaxSize)) \
	SLOT(285, int, getFriendlyUnits, (int skirmishAIId, int* unitIds, int unitIdsMaxSize)) \
	NOT_OFFERED(286, getFriendlyUnitsIn) \
	SLOT(287, int, getNeutralUnits, (int skirmishAIId, int* unitIds, int unitIdsMaxSize)) \
	NOT_OFFERED(288, getNeutralUnitsIn) \
	SLOT(289, int, getTeamUnits, (int skirmishAIId, int* unitIds, int unitIdsMaxSize)) \
	NOT_OFFERED(290, getSelectedUnits) \
	SLOT(291, int, Unit_getDef, (int skirmishAIId, int unitId)) \
	NOT_OFFERED(292, Unit_getRulesParamFloat) \
	NOT_OFFERED(293, Unit_getRulesParamString) \
	SLOT(294, int, Unit_getTeam, (int skirmishAIId, int unitId)) \
	SLOT(295, int, Unit_getAllyTeam, (int skirmishAIId, int unitId)) \
	NOT_OFFERED(296, Unit_getStockpile) \
	NOT_OFFERED(297, Unit_getStockpileQueued) \
	NOT_OFFERED(298, Unit_getMaxSpeed) \
	NOT_OFFERED(299, Unit_getMaxRange) \
	SLOT(300, float, Unit_getMaxHealth, (int skirmishAIId, int unitId)) \
	SLOT(301, float, Unit_getExperience, (int skirmishAIId, int unitId)) \
	NOT_OFFERED(302, Unit_getGroup) \
	NOT_OFFERED(303, Unit_getCurrentCommands) \
	NOT_OFFERED(304, Unit_CurrentCommand_getType) \
	NOT_OFFERED(305, Unit_CurrentCommand_getId) \
	NOT_OFFERED(306, Unit_CurrentCommand_getOptions) \
	NOT_OFFERED(307, Unit_CurrentCommand_getTag) \
	NOT_OFFERED(308, Unit_CurrentCommand_getTimeOut) \
	NOT_OFFERED(309, Unit_CurrentCommand_getParams) \
	NOT_OFFERED(310, Unit_getSupportedCommands) \
	NOT_OFFERED(311, Unit_SupportedCommand_getId) \
	NOT_OFFERED(312, Unit_SupportedCommand_getName) \
	NOT_OFFERED(313, Unit_SupportedCommand_getToolTip) \
	NOT_OFFERED(314, Unit_SupportedCommand_isShowUnique) \
	NOT_OFFERED(315, Unit_SupportedCommand_isDisabled) \
	NOT_OFFERED(316, Unit_SupportedCommand_getParams) \
	SLOT(317, float, Unit_getHealth, (int skirmishAIId, int unitId)) \
	NOT_OFFERED(318, Unit_getParalyzeDamage) \
	NOT_OFFERED(319, Unit_getCaptureProgress) \
	NOT_OFFERED(320, Unit_getBuildProgress) \
	NOT_OFFERED(321, Unit_getSpeed) \
	SLOT(322, float, Unit_getPower, (int skirmishAIId, int unitId)) \
	NOT_OFFERED(323, Unit_getResourceUse) \
	NOT_OFFERED(324, Unit_getResourceMake) \
	SLOT(325, void, Unit_getPos, (int skirmishAIId, int unitId, float* return_posF3_out)) \
	SLOT(326, void, Unit_getVel, (int skirmishAIId, int unitId, float* return_posF3_out)) \
	NOT_OFFERED(327, Unit_isActivated) \
	NOT_OFFERED(328, Unit_isBeingBuilt) \
	NOT_OFFERED(329, Unit_isCloaked) \
	NOT_OFFERED(330, Unit_isParalyzed) \
	SLOT(331, bool, Unit_isNeutral, (int skirmishAIId, int unitId)) \
	NOT_OFFERED(332, Unit_getBuildingFacing) \
	NOT_OFFERED(333, Unit_getLastUserOrderFrame) \
	NOT_OFFERED(334, Unit_getWeapons) \
	NOT_OFFERED(335, Unit_getWeapon) \
	NOT_OFFERED(336, Team_hasAIController) \
	NOT_OFFERED(337, getEnemyTeams) \
	NOT_OFFERED(338, getAlliedTeams) \
	NOT_OFFERED(339, Team_getRulesParamFloat) \
	NOT_OFFERED(340, Team_getRulesParamString) \
	NOT_OFFERED(341, getGroups) \
	NOT_OFFERED(342, Group_getSupportedCommands) \
	NOT_OFFERED(343, Group_SupportedCommand_getId) \
	NOT_OFFERED(344, Group_SupportedCommand_getName) \
	NOT_OFFERED(345, Group_SupportedCommand_getToolTip) \
	NOT_OFFERED(346, Group_SupportedCommand_isShowUnique) \
	NOT_OFFERED(347, Group_SupportedCommand_isDisabled) \
	NOT_OFFERED(348, Group_SupportedCommand_getParams) \
	NOT_OFFERED(349, Group_OrderPreview_getId) \
	NOT_OFFERED(350, Group_OrderPreview_getOptions) \
	NOT_OFFERED(351, Group_OrderPreview_getTag) \
	NOT_OFFERED(352, Group_OrderPreview_getTimeOut) \
	NOT_OFFERED(353, Group_OrderPreview_getParams) \
	NOT_OFFERED(354, Group_isSelected) \
	NOT_OFFERED(355, Mod_getFileName) \
	NOT_OFFERED(356, Mod_getHash) \
	NOT_OFFERED(357, Mod_getHumanName) \
	NOT_OFFERED(358, Mod_getShortName) \
	NOT_OFFERED(359, Mod_getVersion) \
	NOT_OFFERED(360, Mod_getMutator) \
	NOT_OFFERED(361, Mod_getDescription) \
	NOT_OFFERED(362, Mod_getConstructionDecay) \
	NOT_OFFERED(363, Mod_getConstructionDecayTime) \
	NOT_OFFERED(364, Mod_getConstructionDecaySpeed) \
	NOT_OFFERED(365, Mod_getMultiReclaim) \
	NOT_OFFERED(366, Mod_getReclaimMethod) \
	NOT_OFFERED(367, Mod_getReclaimUnitMethod) \
	NOT_OFFERED(368, Mod_getReclaimUnitEnergyCostFactor) \
	NOT_OFFERED(369, Mod_getReclaimUnitEfficiency) \
	NOT_OFFERED(370, Mod_getReclaimFeatureEnergyCostFactor) \
	NOT_OFFERED(371, Mod_getReclaimAllowEnemies) \
	NOT_OFFERED(372, Mod_getReclaimAllowAllies) \
	NOT_OFFERED(373, Mod_getRepairEnergyCostFactor) \
	NOT_OFFERED(374, Mod_getResurrectEnergyCostFactor) \
	NOT_OFFERED(375, Mod_getCaptureEnergyCostFactor) \
	NOT_OFFERED(376, Mod_getTransportGround) \
	NOT_OFFERED(377, Mod_getTransportHover) \
	NOT_OFFERED(378, Mod_getTransportShip) \
	NOT_OFFERED(379, Mod_getTransportAir) \
	NOT_OFFERED(380, Mod_getFireAtKilled) \
	NOT_OFFERED(381, Mod_getFireAtCrashing) \
	NOT_OFFERED(382, Mod_getFlankingBonusModeDefault) \
	NOT_OFFERED(383, Mod_getLosMipLevel) \
	NOT_OFFERED(384, Mod_getAirMipLevel) \
	NOT_OFFERED(385, Mod_getRadarMipLevel) \
	NOT_OFFERED(386, Mod_getRequireSonarUnderWater) \
	NOT_OFFERED(387, Map_getChecksum) \
	SLOT(388, void, Map_getStartPos, (int skirmishAIId, float* return_posF3_out)) \
	NOT_OFFERED(389, Map_getMousePos) \
	NOT_OFFERED(390, Map_isPosInCamera) \
	SLOT(391, int, Map_getWidth, (int skirmishAIId)) \
	SLOT(392, int, Map_getHeight, (int skirmishAIId)) \
	SLOT(393, int, Map_getHeightMap, (int skirmishAIId, float* heights, int heightsMaxSize)) \
	SLOT(394, int, Map_getCornersHeightMap, (int skirmishAIId, float* cornerHeights, int cornerHeightsMaxSize)) \
	NOT_OFFERED(395, Map_getMinHeight) \
	NOT_OFFERED(396, Map_getMaxHeight) \
	SLOT(397, int, Map_getSlopeMap, (int skirmishAIId, float* slopes, int slopesMaxSize)) \
	SLOT(398, int, Map_getLosMap, (int skirmishAIId, int* losValues, int losValuesMaxSize)) \
	NOT_OFFERED(399, Map_getAirLosMap) \
	SLOT(400, int, Map_getRadarMap, (int skirmishAIId, int* radarValues, int radarValuesMaxSize)) \
	NOT_OFFERED(401, Map_getSonarMap) \
	NOT_OFFERED(402, Map_getSeismicMap) \
	NOT_OFFERED(403, Map_getJammerMap) \
	NOT_OFFERED(404, Map_getSonarJammerMap) \
	SLOT(405, int, Map_getResourceMapRaw, (int skirmishAIId, int resourceId, short* resources, int resourcesMaxSize)) \
	NOT_OFFERED(406, Map_getResourceMapSpotsPositions) \
	NOT_OFFERED(407, Map_getResourceMapSpotsAverageIncome) \
	NOT_OFFERED(408, Map_getResourceMapSpotsNearest) \
	NOT_OFFERED(409, Map_getHash) \
	NOT_OFFERED(410, Map_getName) \
	NOT_OFFERED(411, Map_getHumanName) \
	NOT_OFFERED(412, Map_getElevationAt) \
	NOT_OFFERED(413, Map_getMaxResource) \
	NOT_OFFERED(414, Map_getExtractorRadius) \
	NOT_OFFERED(415, Map_getMinWind) \
	NOT_OFFERED(416, Map_getMaxWind) \
	NOT_OFFERED(417, Map_getCurWind) \
	NOT_OFFERED(418, Map_getTidalStrength) \
	NOT_OFFERED(419, Map_getGravity) \
	NOT_OFFERED(420, Map_getWaterDamage) \
	NOT_OFFERED(421, Map_isDeformable) \
	NOT_OFFERED(422, Map_getHardness) \
	NOT_OFFERED(423, Map_getHardnessModMap) \
	NOT_OFFERED(424, Map_getSpeedModMap) \
	NOT_OFFERED(425, Map_getPoints) \
	NOT_OFFERED(426, Map_Point_getPosition) \
	NOT_OFFERED(427, Map_Point_getColor) \
	NOT_OFFERED(428, Map_Point_getLabel) \
	NOT_OFFERED(429, Map_getLines) \
	NOT_OFFERED(430, Map_Line_getFirstPosition) \
	NOT_OFFERED(431, Map_Line_getSecondPosition) \
	NOT_OFFERED(432, Map_Line_getColor) \
	NOT_OFFERED(433, Map_isPossibleToBuildAt) \
	SLOT(434, void, Map_findClosestBuildSite, (int skirmishAIId, int unitDefId, float* pos_posF3, float searchRadius, int minDist, int facing, float* return_posF3_out)) \
	SLOT(435, int, getFeatureDefs, (int skirmishAIId, int* featureDefIds, int featureDefIdsMaxSize)) \
	SLOT(436, const char*, FeatureDef_getName, (int skirmishAIId, int featureDefId)) \
	SLOT(437, const char*, FeatureDef_getDescription, (int skirmishAIId, int featureDefId)) \
	NOT_OFFERED(438, FeatureDef_getContainedResource) \
	SLOT(439, float, FeatureDef_getMaxHealth, (int skirmishAIId, int featureDefId)) \
	SLOT(440, float, FeatureDef_getReclaimTime, (int skirmishAIId, int featureDefId)) \
	SLOT(441, float, FeatureDef_getMass, (int skirmishAIId, int featureDefId)) \
	SLOT(442, bool, FeatureDef_isUpright, (int skirmishAIId, int featureDefId)) \
	SLOT(443, int, FeatureDef_getDrawType, (int skirmishAIId, int featureDefId)) \
	SLOT(444, const char*, FeatureDef_getModelName, (int skirmishAIId, int featureDefId)) \
	SLOT(445, int, FeatureDef_getResurrectable, (int skirmishAIId, int featureDefId)) \
	SLOT(446, int, FeatureDef_getSmokeTime, (int skirmishAIId, int featureDefId)) \
	SLOT(447, bool, FeatureDef_isDestructable, (int skirmishAIId, int featureDefId)) \
	SLOT(448, bool, FeatureDef_isReclaimable, (int skirmishAIId, int featureDefId)) \
	SLOT(449, bool, FeatureDef_isAutoreclaimable, (int skirmishAIId, int featureDefId)) \
	SLOT(450, bool, FeatureDef_isBlocking, (int skirmishAIId, int featureDefId)) \
	SLOT(451, bool, FeatureDef_isBurnable, (int skirmishAIId, int featureDefId)) \
	SLOT(452, bool, FeatureDef_isFloating, (int skirmishAIId, int featureDefId)) \
	SLOT(453, bool, FeatureDef_isNoSelect, (int skirmishAIId, int featureDefId)) \
	SLOT(454, bool, FeatureDef_isGeoThermal, (int skirmishAIId, int featureDefId)) \
	SLOT(455, int, FeatureDef_getXSize, (int skirmishAIId, int featureDefId)) \
	SLOT(456, int, FeatureDef_getZSize, (int skirmishAIId, int featureDefId)) \
	NOT_OFFERED(457, FeatureDef_getCustomParams) \
	NOT_OFFERED(458, getFeatures) \
	NOT_OFFERED(459, getFeaturesIn) \
	NOT_OFFERED(460, Feature_getDef) \
	NOT_OFFERED(461, Feature_getHealth) \
	NOT_OFFERED(462, Feature_getReclaimLeft) \
	NOT_OFFERED(463, Feature_getPosition) \
	NOT_OFFERED(464, Feature_getRulesParamFloat) \
	NOT_OFFERED(465, Feature_getRulesParamString) \
	NOT_OFFERED(466, Feature_getResurrectDef) \
	NOT_OFFERED(467, Feature_getBuildingFacing) \
	SLOT(468, int, getWeaponDefs, (int skirmishAIId)) \
	SLOT(469, int, getWeaponDefByName, (int skirmishAIId, const char* weaponDefName)) \
	SLOT(470, const char*, WeaponDef_getName, (int skirmishAIId, int weaponDefId)) \
	SLOT(471, const char*, WeaponDef_getType, (int skirmishAIId, int weaponDefId)) \
	SLOT(472, const char*, WeaponDef_getDescription, (int skirmishAIId, int weaponDefId)) \
	SLOT(473, float, WeaponDef_getRange, (int skirmishAIId, int weaponDefId)) \
	SLOT(474, float, WeaponDef_getHeightMod, (int skirmishAIId, int weaponDefId)) \
	SLOT(475, float, WeaponDef_getAccuracy, (int skirmishAIId, int weaponDefId)) \
	SLOT(476, float, WeaponDef_getSprayAngle, (int skirmishAIId, int weaponDefId)) \
	SLOT(477, float, WeaponDef_getMovingAccuracy, (int skirmishAIId, int weaponDefId)) \
	SLOT(478, float, WeaponDef_getTargetMoveError, (int skirmishAIId, int weaponDefId)) \
	SLOT(479, float, WeaponDef_getLeadLimit, (int skirmishAIId, int weaponDefId)) \
	SLOT(480, float, WeaponDef_getLeadBonus, (int skirmishAIId, int weaponDefId)) \
	SLOT(481, float, WeaponDef_getPredictBoost, (int skirmishAIId, int weaponDefId)) \
	NOT_OFFERED(482, WeaponDef_getNumDamageTypes) \
	NOT_OFFERED(483, WeaponDef_Damage_getParalyzeDamageTime) \
	NOT_OFFERED(484, WeaponDef_Damage_getImpulseFactor) \
	NOT_OFFERED(485, WeaponDef_Damage_getImpulseBoost) \
	NOT_OFFERED(486, WeaponDef_Damage_getCraterMult) \
	NOT_OFFERED(487, WeaponDef_Damage_getCraterBoost) \
	NOT_OFFERED(488, WeaponDef_Damage_getTypes) \
	NOT_OFFERED(489, WeaponDef_getAreaOfEffect) \
	SLOT(490, bool, WeaponDef_isNoSelfDamage, (int skirmishAIId, int weaponDefId)) \
	SLOT(491, float, WeaponDef_getFireStarter, (int skirmishAIId, int weaponDefId)) \
	NOT_OFFERED(492, WeaponDef_getEdgeEffectiveness) \
	SLOT(493, float, WeaponDef_getSize, (int skirmishAIId, int weaponDefId)) \
	SLOT(494, float, WeaponDef_getSizeGrowth, (int skirmishAIId, int weaponDefId)) \
	SLOT(495, float, WeaponDef_getCollisionSize, (int skirmishAIId, int weaponDefId)) \
	SLOT(496, int, WeaponDef_getSalvoSize, (int skirmishAIId, int weaponDefId)) \
	SLOT(497, float, WeaponDef_getSalvoDelay, (int skirmishAIId, int weaponDefId)) \
	SLOT(498, float, WeaponDef_getReload, (int skirmishAIId, int weaponDefId)) \
	SLOT(499, float, WeaponDef_getBeamTime, (int skirmishAIId, int weaponDefId)) \
	SLOT(500, bool, WeaponDef_isBeamBurst, (int skirmishAIId, int weaponDefId)) \
	SLOT(501, bool, WeaponDef_isWaterBounce, (int skirmishAIId, int weaponDefId)) \
	SLOT(502, bool, WeaponDef_isGroundBounce, (int skirmishAIId, int weaponDefId)) \
	SLOT(503, float, WeaponDef_getBounceRebound, (int skirmishAIId, int weaponDefId)) \
	SLOT(504, float, WeaponDef_getBounceSlip, (int skirmishAIId, int weaponDefId)) \
	SLOT(505, int, WeaponDef_getNumBounce, (int skirmishAIId, int weaponDefId)) \
	SLOT(506, float, WeaponDef_getMaxAngle, (int skirmishAIId, int weaponDefId)) \
	SLOT(507, float, WeaponDef_getUpTime, (int skirmishAIId, int weaponDefId)) \
	SLOT(508, int, WeaponDef_getFlightTime, (int skirmishAIId, int weaponDefId)) \
	NOT_OFFERED(509, WeaponDef_getCost) \
	SLOT(510, int, WeaponDef_getProjectilesPerShot, (int skirmishAIId, int weaponDefId)) \
	SLOT(511, bool, WeaponDef_isTurret, (int skirmishAIId, int weaponDefId)) \
	NOT_OFFERED(512, WeaponDef_isOnlyForward) \
	NOT_OFFERED(513, WeaponDef_isFixedLauncher) \
	NOT_OFFERED(514, WeaponDef_isWaterWeapon) \
	NOT_OFFERED(515, WeaponDef_isFireSubmersed) \
	NOT_OFFERED(516, WeaponDef_isSubMissile) \
	NOT_OFFERED(517, WeaponDef_isTracks) \
	NOT_OFFERED(518, WeaponDef_isDropped) \
	NOT_OFFERED(519, WeaponDef_isParalyzer) \
	NOT_OFFERED(520, WeaponDef_isImpactOnly) \
	NOT_OFFERED(521, WeaponDef_isNoAutoTarget) \
	NOT_OFFERED(522, WeaponDef_isManualFire) \
	NOT_OFFERED(523, WeaponDef_getInterceptor) \
	NOT_OFFERED(524, WeaponDef_getTargetable) \
	NOT_OFFERED(525, WeaponDef_isStockpileable) \
	NOT_OFFERED(526, WeaponDef_getCoverageRange) \
	NOT_OFFERED(527, WeaponDef_getStockpileTime) \
	NOT_OFFERED(528, WeaponDef_getIntensity) \
	NOT_OFFERED(529, WeaponDef_getDuration) \
	NOT_OFFERED(530, WeaponDef_getFalloffRate) \
	RESERVED(531) \
	NOT_OFFERED(532, WeaponDef_isSelfExplode) \
	NOT_OFFERED(533, WeaponDef_isGravityAffected) \
	NOT_OFFERED(534, WeaponDef_getHighTrajectory) \
	NOT_OFFERED(535, WeaponDef_getMyGravity) \
	NOT_OFFERED(536, WeaponDef_isNoExplode) \
	NOT_OFFERED(537, WeaponDef_getStartVelocity) \
	NOT_OFFERED(538, WeaponDef_getWeaponAcceleration) \
	NOT_OFFERED(539, WeaponDef_getTurnRate) \
	NOT_OFFERED(540, WeaponDef_getMaxVelocity) \
	NOT_OFFERED(541, WeaponDef_getProjectileSpeed) \
	NOT_OFFERED(542, WeaponDef_getExplosionSpeed) \
	NOT_OFFERED(543, WeaponDef_getOnlyTargetCategory) \
	NOT_OFFERED(544, WeaponDef_getWobble) \
	NOT_OFFERED(545, WeaponDef_getDance) \
	NOT_OFFERED(546, WeaponDef_getTrajectoryHeight) \
	NOT_OFFERED(547, WeaponDef_isLargeBeamLaser) \
	NOT_OFFERED(548, WeaponDef_isShield) \
	NOT_OFFERED(549, WeaponDef_isShieldRepulser) \
	NOT_OFFERED(550, WeaponDef_isSmartShield) \
	NOT_OFFERED(551, WeaponDef_isExteriorShield) \
	NOT_OFFERED(552, WeaponDef_isVisibleShield) \
	NOT_OFFERED(553, WeaponDef_isVisibleShieldRepulse) \
	NOT_OFFERED(554, WeaponDef_getVisibleShieldHitFrames) \
	NOT_OFFERED(555, WeaponDef_Shield_getResourceUse) \
	NOT_OFFERED(556, WeaponDef_Shield_getRadius) \
	NOT_OFFERED(557, WeaponDef_Shield_getForce) \
	NOT_OFFERED(558, WeaponDef_Shield_getMaxSpeed) \
	NOT_OFFERED(559, WeaponDef_Shield_getPower) \
	NOT_OFFERED(560, WeaponDef_Shield_getPowerRegen) \
	NOT_OFFERED(561, WeaponDef_Shield_getPowerRegenResource) \
	NOT_OFFERED(562, WeaponDef_Shield_getStartingPower) \
	NOT_OFFERED(563, WeaponDef_Shield_getRechargeDelay) \
	NOT_OFFERED(564, WeaponDef_Shield_getInterceptType) \
	NOT_OFFERED(565, WeaponDef_getInterceptedByShieldType) \
	NOT_OFFERED(566, WeaponDef_isAvoidFriendly) \
	NOT_OFFERED(567, WeaponDef_isAvoidFeature) \
	NOT_OFFERED(568, WeaponDef_isAvoidNeutral) \
	NOT_OFFERED(569, WeaponDef_getTargetBorder) \
	NOT_OFFERED(570, WeaponDef_getCylinderTargetting) \
	NOT_OFFERED(571, WeaponDef_getMinIntensity) \
	NOT_OFFERED(572, WeaponDef_getHeightBoostFactor) \
	NOT_OFFERED(573, WeaponDef_getProximityPriority) \
	NOT_OFFERED(574, WeaponDef_getCollisionFlags) \
	NOT_OFFERED(575, WeaponDef_isSweepFire) \
	NOT_OFFERED(576, WeaponDef_isAbleToAttackGround) \
	NOT_OFFERED(577, WeaponDef_getCameraShake) \
	NOT_OFFERED(578, WeaponDef_getDynDamageExp) \
	NOT_OFFERED(579, WeaponDef_getDynDamageMin) \
	NOT_OFFERED(580, WeaponDef_getDynDamageRange) \
	NOT_OFFERED(581, WeaponDef_isDynDamageInverted) \
	NOT_OFFERED(582, WeaponDef_getCustomParams) \
	SLOT(583, int, Unit_Weapon_getDef, (int skirmishAIId, int unitId, int weaponId)) \
	NOT_OFFERED(584, Unit_Weapon_getReloadFrame) \
	SLOT(585, int, Unit_Weapon_getReloadTime, (int skirmishAIId, int unitId, int weaponId)) \
	SLOT(586, float, Unit_Weapon_getRange, (int skirmishAIId, int unitId, int weaponId)) \
	NOT_OFFERED(587, Unit_Weapon_isShieldEnabled) \
	NOT_OFFERED(588, Unit_Weapon_getShieldPower) \
	NOT_OFFERED(589, Debug_GraphDrawer_isEnabled)


#define SKIRMISH_AI_CALLBACK_MEMBER(number, result, name, parameters) result(*name) parameters;
#define SKIRMISH_AI_CALLBACK_NOT_OFFERED_MEMBER(number, name) void (*name)(void);
#define SKIRMISH_AI_CALLBACK_RESERVED_MEMBER(number) void (*reserved##number)(void);

struct SSkirmishAICallback {
	SKIRMISH_AI_CALLBACK_SLOTS(SKIRMISH_AI_CALLBACK_MEMBER, SKIRMISH_AI_CALLBACK_NOT_OFFERED_MEMBER,
	                           SKIRMISH_AI_CALLBACK_RESERVED_MEMBER)
};

#ifdef __cplusplus
}
#endif

#endif
