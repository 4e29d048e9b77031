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
	SLOT(2, const char*, Engine_Version_getMajor, (int skirmishAIId)) \
	SLOT(3, const char*, Engine_Version_getMinor, (int skirmishAIId)) \
	SLOT(4, const char*, Engine_Version_getPatchset, (int skirmishAIId)) \
	SLOT(5, const char*, Engine_Version_getCommits, (int skirmishAIId)) \
	SLOT(6, const char*, Engine_Version_getHash, (int skirmishAIId)) \
	SLOT(7, const char*, Engine_Version_getBranch, (int skirmishAIId)) \
	SLOT(8, const char*, Engine_Version_getAdditional, (int skirmishAIId)) \
	SLOT(9, const char*, Engine_Version_getBuildTime, (int skirmishAIId)) \
	SLOT(10, bool, Engine_Version_isRelease, (int skirmishAIId)) \
	SLOT(11, const char*, Engine_Version_getNormal, (int skirmishAIId)) \
	SLOT(12, const char*, Engine_Version_getSync, (int skirmishAIId)) \
	SLOT(13, const char*, Engine_Version_getFull, (int skirmishAIId)) \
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
	SLOT(37, int, Game_getAiInterfaceVersion, (int skirmishAIId)) \
	SLOT(38, int, Game_getMyTeam, (int skirmishAIId)) \
	SLOT(39, int, Game_getMyAllyTeam, (int skirmishAIId)) \
	SLOT(40, int, Game_getPlayerTeam, (int skirmishAIId, int playerId)) \
	SLOT(41, int, Game_getTeams, (int skirmishAIId)) \
	SLOT(42, const char*, Game_getTeamSide, (int skirmishAIId, int otherTeamId)) \
	SLOT(43, void, Game_getTeamColor, (int skirmishAIId, int otherTeamId, short* return_colorS3_out)) \
	SLOT(44, float, Game_getTeamIncomeMultiplier, (int skirmishAIId, int otherTeamId)) \
	SLOT(45, int, Game_getTeamAllyTeam, (int skirmishAIId, int otherTeamId)) \
	SLOT(46, float, Game_getTeamResourceCurrent, (int skirmishAIId, int otherTeamId, int resourceId)) \
	SLOT(47, float, Game_getTeamResourceIncome, (int skirmishAIId, int otherTeamId, int resourceId)) \
	SLOT(48, float, Game_getTeamResourceUsage, (int skirmishAIId, int otherTeamId, int resourceId)) \
	SLOT(49, float, Game_getTeamResourceStorage, (int skirmishAIId, int otherTeamId, int resourceId)) \
	SLOT(50, float, Game_getTeamResourcePull, (int skirmishAIId, int otherTeamId, int resourceId)) \
	SLOT(51, float, Game_getTeamResourceShare, (int skirmishAIId, int otherTeamId, int resourceId)) \
	SLOT(52, float, Game_getTeamResourceSent, (int skirmishAIId, int otherTeamId, int resourceId)) \
	SLOT(53, float, Game_getTeamResourceReceived, (int skirmishAIId, int otherTeamId, int resourceId)) \
	SLOT(54, float, Game_getTeamResourceExcess, (int skirmishAIId, int otherTeamId, int resourceId)) \
	SLOT(55, bool, Game_isAllied, (int skirmishAIId, int firstAllyTeamId, int secondAllyTeamId)) \
	SLOT(56, bool, Game_isDebugModeEnabled, (int skirmishAIId)) \
	RESERVED(57) \
	SLOT(58, bool, Game_isPaused, (int skirmishAIId)) \
	SLOT(59, float, Game_getSpeedFactor, (int skirmishAIId)) \
	SLOT(60, const char*, Game_getSetupScript, (int skirmishAIId)) \
	SLOT(61, int, Game_getCategoryFlag, (int skirmishAIId, const char* categoryName)) \
	SLOT(62, int, Game_getCategoriesFlag, (int skirmishAIId, const char* categoryNames)) \
	SLOT(63, void, Game_getCategoryName, (int skirmishAIId, int categoryFlag, char* name, int nameMaxSize)) \
	SLOT(64, float, Game_getRulesParamFloat, (int skirmishAIId, const char* name, float defaultValue)) \
	SLOT(65, const char*, Game_getRulesParamString, (int skirmishAIId, const char* name, const char* defaultValue)) \
	SLOT(66, bool, Cheats_isEnabled, (int skirmishAIId)) \
	SLOT(67, bool, Cheats_setEnabled, (int skirmishAIId, bool enable)) \
	SLOT(68, bool, Cheats_setEventsEnabled, (int skirmishAIId, bool enabled)) \
	SLOT(69, bool, Cheats_isOnlyPassive, (int skirmishAIId)) \
	SLOT(70, int, getResources, (int skirmishAIId)) \
	SLOT(71, int, getResourceByName, (int skirmishAIId, const char* resourceName)) \
	SLOT(72, const char*, Resource_getName, (int skirmishAIId, int resourceId)) \
	SLOT(73, float, Resource_getOptimum, (int skirmishAIId, int resourceId)) \
	SLOT(74, float, Economy_getCurrent, (int skirmishAIId, int resourceId)) \
	SLOT(75, float, Economy_getIncome, (int skirmishAIId, int resourceId)) \
	SLOT(76, float, Economy_getUsage, (int skirmishAIId, int resourceId)) \
	SLOT(77, float, Economy_getStorage, (int skirmishAIId, int resourceId)) \
	SLOT(78, float, Economy_getPull, (int skirmishAIId, int resourceId)) \
	SLOT(79, float, Economy_getShare, (int skirmishAIId, int resourceId)) \
	SLOT(80, float, Economy_getSent, (int skirmishAIId, int resourceId)) \
	SLOT(81, float, Economy_getReceived, (int skirmishAIId, int resourceId)) \
	SLOT(82, float, Economy_getExcess, (int skirmishAIId, int resourceId)) \
	SLOT(83, int, File_getSize, (int skirmishAIId, const char* fileName)) \
	SLOT(84, bool, File_getContent, (int skirmishAIId, const char* fileName, void* buffer, int bufferLen)) \
	SLOT(85, int, getUnitDefs, (int skirmishAIId, int* unitDefIds, int unitDefIdsMaxSize)) \
	SLOT(86, int, getUnitDefByName, (int skirmishAIId, const char* unitName)) \
	SLOT(87, float, UnitDef_getHeight, (int skirmishAIId, int unitDefId)) \
	SLOT(88, float, UnitDef_getRadius, (int skirmishAIId, int unitDefId)) \
	SLOT(89, const char*, UnitDef_getName, (int skirmishAIId, int unitDefId)) \
	SLOT(90, const char*, UnitDef_getHumanName, (int skirmishAIId, int unitDefId)) \
	SLOT(91, float, UnitDef_getUpkeep, (int skirmishAIId, int unitDefId, int resourceId)) \
	SLOT(92, float, UnitDef_getResourceMake, (int skirmishAIId, int unitDefId, int resourceId)) \
	SLOT(93, float, UnitDef_getMakesResource, (int skirmishAIId, int unitDefId, int resourceId)) \
	SLOT(94, float, UnitDef_getCost, (int skirmishAIId, int unitDefId, int resourceId)) \
	SLOT(95, float, UnitDef_getExtractsResource, (int skirmishAIId, int unitDefId, int resourceId)) \
	SLOT(96, float, UnitDef_getResourceExtractorRange, (int skirmishAIId, int unitDefId, int resourceId)) \
	SLOT(97, float, UnitDef_getWindResourceGenerator, (int skirmishAIId, int unitDefId, int resourceId)) \
	SLOT(98, float, UnitDef_getTidalResourceGenerator, (int skirmishAIId, int unitDefId, int resourceId)) \
	SLOT(99, float, UnitDef_getStorage, (int skirmishAIId, int unitDefId, int resourceId)) \
	SLOT(100, float, UnitDef_getBuildTime, (int skirmishAIId, int unitDefId)) \
	SLOT(101, float, UnitDef_getAutoHeal, (int skirmishAIId, int unitDefId)) \
	SLOT(102, float, UnitDef_getIdleAutoHeal, (int skirmishAIId, int unitDefId)) \
	SLOT(103, int, UnitDef_getIdleTime, (int skirmishAIId, int unitDefId)) \
	SLOT(104, float, UnitDef_getPower, (int skirmishAIId, int unitDefId)) \
	SLOT(105, float, UnitDef_getHealth, (int skirmishAIId, int unitDefId)) \
	SLOT(106, int, UnitDef_getCategory, (int skirmishAIId, int unitDefId)) \
	SLOT(107, float, UnitDef_getSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(108, float, UnitDef_getTurnRate, (int skirmishAIId, int unitDefId)) \
	SLOT(109, bool, UnitDef_isTurnInPlace, (int skirmishAIId, int unitDefId)) \
	SLOT(110, float, UnitDef_getTurnInPlaceDistance, (int skirmishAIId, int unitDefId)) \
	SLOT(111, float, UnitDef_getTurnInPlaceSpeedLimit, (int skirmishAIId, int unitDefId)) \
	SLOT(112, bool, UnitDef_isUpright, (int skirmishAIId, int unitDefId)) \
	SLOT(113, bool, UnitDef_isCollide, (int skirmishAIId, int unitDefId)) \
	SLOT(114, float, UnitDef_getLosRadius, (int skirmishAIId, int unitDefId)) \
	SLOT(115, float, UnitDef_getAirLosRadius, (int skirmishAIId, int unitDefId)) \
	SLOT(116, float, UnitDef_getLosHeight, (int skirmishAIId, int unitDefId)) \
	SLOT(117, int, UnitDef_getRadarRadius, (int skirmishAIId, int unitDefId)) \
	SLOT(118, int, UnitDef_getSonarRadius, (int skirmishAIId, int unitDefId)) \
	SLOT(119, int, UnitDef_getJammerRadius, (int skirmishAIId, int unitDefId)) \
	SLOT(120, int, UnitDef_getSonarJamRadius, (int skirmishAIId, int unitDefId)) \
	SLOT(121, int, UnitDef_getSeismicRadius, (int skirmishAIId, int unitDefId)) \
	SLOT(122, float, UnitDef_getSeismicSignature, (int skirmishAIId, int unitDefId)) \
	SLOT(123, bool, UnitDef_isStealth, (int skirmishAIId, int unitDefId)) \
	SLOT(124, bool, UnitDef_isSonarStealth, (int skirmishAIId, int unitDefId)) \
	SLOT(125, bool, UnitDef_isBuildRange3D, (int skirmishAIId, int unitDefId)) \
	SLOT(126, float, UnitDef_getBuildDistance, (int skirmishAIId, int unitDefId)) \
	SLOT(127, float, UnitDef_getBuildSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(128, float, UnitDef_getReclaimSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(129, float, UnitDef_getRepairSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(130, float, UnitDef_getMaxRepairSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(131, float, UnitDef_getResurrectSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(132, float, UnitDef_getCaptureSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(133, float, UnitDef_getTerraformSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(134, float, UnitDef_getUpDirSmoothing, (int skirmishAIId, int unitDefId)) \
	SLOT(135, float, UnitDef_getMass, (int skirmishAIId, int unitDefId)) \
	SLOT(136, bool, UnitDef_isPushResistant, (int skirmishAIId, int unitDefId)) \
	SLOT(137, bool, UnitDef_isStrafeToAttack, (int skirmishAIId, int unitDefId)) \
	SLOT(138, float, UnitDef_getMinCollisionSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(139, float, UnitDef_getSlideTolerance, (int skirmishAIId, int unitDefId)) \
	SLOT(140, float, UnitDef_getMaxHeightDif, (int skirmishAIId, int unitDefId)) \
	SLOT(141, float, UnitDef_getMinWaterDepth, (int skirmishAIId, int unitDefId)) \
	SLOT(142, float, UnitDef_getWaterline, (int skirmishAIId, int unitDefId)) \
	SLOT(143, float, UnitDef_getMaxWaterDepth, (int skirmishAIId, int unitDefId)) \
	SLOT(144, float, UnitDef_getArmoredMultiple, (int skirmishAIId, int unitDefId)) \
	SLOT(145, int, UnitDef_getArmorType, (int skirmishAIId, int unitDefId)) \
	SLOT(146, int, UnitDef_FlankingBonus_getMode, (int skirmishAIId, int unitDefId)) \
	SLOT(147, void, UnitDef_FlankingBonus_getDir, (int skirmishAIId, int unitDefId, float* return_posF3_out)) \
	SLOT(148, float, UnitDef_FlankingBonus_getMax, (int skirmishAIId, int unitDefId)) \
	SLOT(149, float, UnitDef_FlankingBonus_getMin, (int skirmishAIId, int unitDefId)) \
	SLOT(150, float, UnitDef_FlankingBonus_getMobilityAdd, (int skirmishAIId, int unitDefId)) \
	SLOT(151, float, UnitDef_getMaxWeaponRange, (int skirmishAIId, int unitDefId)) \
	SLOT(152, const char*, UnitDef_getTooltip, (int skirmishAIId, int unitDefId)) \
	SLOT(153, const char*, UnitDef_getWreckName, (int skirmishAIId, int unitDefId)) \
	SLOT(154, int, UnitDef_getDeathExplosion, (int skirmishAIId, int unitDefId)) \
	SLOT(155, int, UnitDef_getSelfDExplosion, (int skirmishAIId, int unitDefId)) \
	SLOT(156, const char*, UnitDef_getCategoryString, (int skirmishAIId, int unitDefId)) \
	SLOT(157, bool, UnitDef_isAbleToSelfD, (int skirmishAIId, int unitDefId)) \
	SLOT(158, int, UnitDef_getSelfDCountdown, (int skirmishAIId, int unitDefId)) \
	SLOT(159, bool, UnitDef_isAbleToSubmerge, (int skirmishAIId, int unitDefId)) \
	SLOT(160, bool, UnitDef_isAbleToFly, (int skirmishAIId, int unitDefId)) \
	SLOT(161, bool, UnitDef_isAbleToMove, (int skirmishAIId, int unitDefId)) \
	SLOT(162, bool, UnitDef_isAbleToHover, (int skirmishAIId, int unitDefId)) \
	SLOT(163, bool, UnitDef_isFloater, (int skirmishAIId, int unitDefId)) \
	SLOT(164, bool, UnitDef_isBuilder, (int skirmishAIId, int unitDefId)) \
	SLOT(165, bool, UnitDef_isActivateWhenBuilt, (int skirmishAIId, int unitDefId)) \
	SLOT(166, bool, UnitDef_isOnOffable, (int skirmishAIId, int unitDefId)) \
	SLOT(167, bool, UnitDef_isFullHealthFactory, (int skirmishAIId, int unitDefId)) \
	SLOT(168, bool, UnitDef_isFactoryHeadingTakeoff, (int skirmishAIId, int unitDefId)) \
	SLOT(169, bool, UnitDef_isReclaimable, (int skirmishAIId, int unitDefId)) \
	SLOT(170, bool, UnitDef_isCapturable, (int skirmishAIId, int unitDefId)) \
	SLOT(171, bool, UnitDef_isAbleToRestore, (int skirmishAIId, int unitDefId)) \
	SLOT(172, bool, UnitDef_isAbleToRepair, (int skirmishAIId, int unitDefId)) \
	SLOT(173, bool, UnitDef_isAbleToSelfRepair, (int skirmishAIId, int unitDefId)) \
	SLOT(174, bool, UnitDef_isAbleToReclaim, (int skirmishAIId, int unitDefId)) \
	SLOT(175, bool, UnitDef_isAbleToAttack, (int skirmishAIId, int unitDefId)) \
	SLOT(176, bool, UnitDef_isAbleToPatrol, (int skirmishAIId, int unitDefId)) \
	SLOT(177, bool, UnitDef_isAbleToFight, (int skirmishAIId, int unitDefId)) \
	SLOT(178, bool, UnitDef_isAbleToGuard, (int skirmishAIId, int unitDefId)) \
	SLOT(179, bool, UnitDef_isAbleToAssist, (int skirmishAIId, int unitDefId)) \
	SLOT(180, bool, UnitDef_isAssistable, (int skirmishAIId, int unitDefId)) \
	SLOT(181, bool, UnitDef_isAbleToRepeat, (int skirmishAIId, int unitDefId)) \
	SLOT(182, bool, UnitDef_isAbleToFireControl, (int skirmishAIId, int unitDefId)) \
	SLOT(183, int, UnitDef_getFireState, (int skirmishAIId, int unitDefId)) \
	SLOT(184, int, UnitDef_getMoveState, (int skirmishAIId, int unitDefId)) \
	SLOT(185, float, UnitDef_getWingDrag, (int skirmishAIId, int unitDefId)) \
	SLOT(186, float, UnitDef_getWingAngle, (int skirmishAIId, int unitDefId)) \
	SLOT(187, float, UnitDef_getFrontToSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(188, float, UnitDef_getSpeedToFront, (int skirmishAIId, int unitDefId)) \
	SLOT(189, float, UnitDef_getMyGravity, (int skirmishAIId, int unitDefId)) \
	SLOT(190, float, UnitDef_getMaxBank, (int skirmishAIId, int unitDefId)) \
	SLOT(191, float, UnitDef_getMaxPitch, (int skirmishAIId, int unitDefId)) \
	SLOT(192, float, UnitDef_getTurnRadius, (int skirmishAIId, int unitDefId)) \
	SLOT(193, float, UnitDef_getWantedHeight, (int skirmishAIId, int unitDefId)) \
	SLOT(194, float, UnitDef_getVerticalSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(195, bool, UnitDef_isHoverAttack, (int skirmishAIId, int unitDefId)) \
	SLOT(196, bool, UnitDef_isAirStrafe, (int skirmishAIId, int unitDefId)) \
	SLOT(197, float, UnitDef_getDlHoverFactor, (int skirmishAIId, int unitDefId)) \
	SLOT(198, float, UnitDef_getMaxAcceleration, (int skirmishAIId, int unitDefId)) \
	SLOT(199, float, UnitDef_getMaxDeceleration, (int skirmishAIId, int unitDefId)) \
	SLOT(200, float, UnitDef_getMaxAileron, (int skirmishAIId, int unitDefId)) \
	SLOT(201, float, UnitDef_getMaxElevator, (int skirmishAIId, int unitDefId)) \
	SLOT(202, float, UnitDef_getMaxRudder, (int skirmishAIId, int unitDefId)) \
	SLOT(203, int, UnitDef_getYardMap, (int skirmishAIId, int unitDefId, int facing, short* yardMap, int yardMapMaxSize)) \
	SLOT(204, int, UnitDef_getXSize, (int skirmishAIId, int unitDefId)) \
	SLOT(205, int, UnitDef_getZSize, (int skirmishAIId, int unitDefId)) \
	SLOT(206, float, UnitDef_getLoadingRadius, (int skirmishAIId, int unitDefId)) \
	SLOT(207, float, UnitDef_getUnloadSpread, (int skirmishAIId, int unitDefId)) \
	SLOT(208, int, UnitDef_getTransportCapacity, (int skirmishAIId, int unitDefId)) \
	SLOT(209, int, UnitDef_getTransportSize, (int skirmishAIId, int unitDefId)) \
	SLOT(210, int, UnitDef_getMinTransportSize, (int skirmishAIId, int unitDefId)) \
	SLOT(211, bool, UnitDef_isAirBase, (int skirmishAIId, int unitDefId)) \
	SLOT(212, bool, UnitDef_isFirePlatform, (int skirmishAIId, int unitDefId)) \
	SLOT(213, float, UnitDef_getTransportMass, (int skirmishAIId, int unitDefId)) \
	SLOT(214, float, UnitDef_getMinTransportMass, (int skirmishAIId, int unitDefId)) \
	SLOT(215, bool, UnitDef_isHoldSteady, (int skirmishAIId, int unitDefId)) \
	SLOT(216, bool, UnitDef_isReleaseHeld, (int skirmishAIId, int unitDefId)) \
	SLOT(217, bool, UnitDef_isNotTransportable, (int skirmishAIId, int unitDefId)) \
	SLOT(218, bool, UnitDef_isTransportByEnemy, (int skirmishAIId, int unitDefId)) \
	SLOT(219, int, UnitDef_getTransportUnloadMethod, (int skirmishAIId, int unitDefId)) \
	SLOT(220, float, UnitDef_getFallSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(221, float, UnitDef_getUnitFallSpeed, (int skirmishAIId, int unitDefId)) \
	SLOT(222, bool, UnitDef_isAbleToCloak, (int skirmishAIId, int unitDefId)) \
	SLOT(223, bool, UnitDef_isStartCloaked, (int skirmishAIId, int unitDefId)) \
	SLOT(224, float, UnitDef_getCloakCost, (int skirmishAIId, int unitDefId)) \
	SLOT(225, float, UnitDef_getCloakCostMoving, (int skirmishAIId, int unitDefId)) \
	SLOT(226, float, UnitDef_getDecloakDistance, (int skirmishAIId, int unitDefId)) \
	SLOT(227, bool, UnitDef_isDecloakSpherical, (int skirmishAIId, int unitDefId)) \
	SLOT(228, bool, UnitDef_isDecloakOnFire, (int skirmishAIId, int unitDefId)) \
	SLOT(229, bool, UnitDef_isAbleToKamikaze, (int skirmishAIId, int unitDefId)) \
	SLOT(230, float, UnitDef_getKamikazeDist, (int skirmishAIId, int unitDefId)) \
	SLOT(231, bool, UnitDef_isTargetingFacility, (int skirmishAIId, int unitDefId)) \
	SLOT(232, bool, UnitDef_canManualFire, (int skirmishAIId, int unitDefId)) \
	SLOT(233, bool, UnitDef_isNeedGeo, (int skirmishAIId, int unitDefId)) \
	SLOT(234, bool, UnitDef_isFeature, (int skirmishAIId, int unitDefId)) \
	SLOT(235, bool, UnitDef_isHideDamage, (int skirmishAIId, int unitDefId)) \
	SLOT(236, bool, UnitDef_isShowPlayerName, (int skirmishAIId, int unitDefId)) \
	SLOT(237, bool, UnitDef_isAbleToResurrect, (int skirmishAIId, int unitDefId)) \
	SLOT(238, bool, UnitDef_isAbleToCapture, (int skirmishAIId, int unitDefId)) \
	SLOT(239, int, UnitDef_getHighTrajectoryType, (int skirmishAIId, int unitDefId)) \
	SLOT(240, int, UnitDef_getNoChaseCategory, (int skirmishAIId, int unitDefId)) \
	SLOT(241, bool, UnitDef_isAbleToDropFlare, (int skirmishAIId, int unitDefId)) \
	SLOT(242, float, UnitDef_getFlareReloadTime, (int skirmishAIId, int unitDefId)) \
	SLOT(243, float, UnitDef_getFlareEfficiency, (int skirmishAIId, int unitDefId)) \
	SLOT(244, float, UnitDef_getFlareDelay, (int skirmishAIId, int unitDefId)) \
	SLOT(245, void, UnitDef_getFlareDropVector, (int skirmishAIId, int unitDefId, float* return_posF3_out)) \
	SLOT(246, int, UnitDef_getFlareTime, (int skirmishAIId, int unitDefId)) \
	SLOT(247, int, UnitDef_getFlareSalvoSize, (int skirmishAIId, int unitDefId)) \
	SLOT(248, int, UnitDef_getFlareSalvoDelay, (int skirmishAIId, int unitDefId)) \
	SLOT(249, bool, UnitDef_isAbleToLoopbackAttack, (int skirmishAIId, int unitDefId)) \
	SLOT(250, bool, UnitDef_isLevelGround, (int skirmishAIId, int unitDefId)) \
	SLOT(251, int, UnitDef_getMaxThisUnit, (int skirmishAIId, int unitDefId)) \
	SLOT(252, int, UnitDef_getDecoyDef, (int skirmishAIId, int unitDefId)) \
	SLOT(253, bool, UnitDef_isDontLand, (int skirmishAIId, int unitDefId)) \
	SLOT(254, int, UnitDef_getShieldDef, (int skirmishAIId, int unitDefId)) \
	SLOT(255, int, UnitDef_getStockpileDef, (int skirmishAIId, int unitDefId)) \
	SLOT(256, int, UnitDef_getBuildOptions, (int skirmishAIId, int unitDefId, int* unitDefIds, int unitDefIdsMaxSize)) \
	SLOT(257, int, UnitDef_getCustomParams, (int skirmishAIId, int unitDefId, const char** keys, const char** values)) \
	SLOT(258, bool, UnitDef_isMoveDataAvailable, (int skirmishAIId, int unitDefId)) \
	SLOT(259, int, UnitDef_MoveData_getXSize, (int skirmishAIId, int unitDefId)) \
	SLOT(260, int, UnitDef_MoveData_getZSize, (int skirmishAIId, int unitDefId)) \
	SLOT(261, float, UnitDef_MoveData_getDepth, (int skirmishAIId, int unitDefId)) \
	SLOT(262, float, UnitDef_MoveData_getMaxSlope, (int skirmishAIId, int unitDefId)) \
	SLOT(263, float, UnitDef_MoveData_getSlopeMod, (int skirmishAIId, int unitDefId)) \
	SLOT(264, float, UnitDef_MoveData_getDepthMod, (int skirmishAIId, int unitDefId, float height)) \
	SLOT(265, int, UnitDef_MoveData_getPathType, (int skirmishAIId, int unitDefId)) \
	SLOT(266, float, UnitDef_MoveData_getCrushStrength, (int skirmishAIId, int unitDefId)) \
	SLOT(267, int, UnitDef_MoveData_getSpeedModClass, (int skirmishAIId, int unitDefId)) \
	SLOT(268, int, UnitDef_MoveData_getTerrainClass, (int skirmishAIId, int unitDefId)) \
	SLOT(269, bool, UnitDef_MoveData_getFollowGround, (int skirmishAIId, int unitDefId)) \
	SLOT(270, bool, UnitDef_MoveData_isSubMarine, (int skirmishAIId, int unitDefId)) \
	SLOT(271, const char*, UnitDef_MoveData_getName, (int skirmishAIId, int unitDefId)) \
	SLOT(272, int, UnitDef_getWeaponMounts, (int skirmishAIId, int unitDefId)) \
	SLOT(273, const char*, UnitDef_WeaponMount_getName, (int skirmishAIId, int unitDefId, int weaponMountId)) \
	SLOT(274, int, UnitDef_WeaponMount_getWeaponDef, (int skirmishAIId, int unitDefId, int weaponMountId)) \
	SLOT(275, int, UnitDef_WeaponMount_getSlavedTo, (int skirmishAIId, int unitDefId, int weaponMountId)) \
	SLOT(276, void, UnitDef_WeaponMount_getMainDir, (int skirmishAIId, int unitDefId, int weaponMountId, float* return_posF3_out)) \
	SLOT(277, float, UnitDef_WeaponMount_getMaxAngleDif, (int skirmishAIId, int unitDefId, int weaponMountId)) \
	SLOT(278, int, UnitDef_WeaponMount_getBadTargetCategory, (int skirmishAIId, int unitDefId, int weaponMountId)) \
	SLOT(279, int, UnitDef_WeaponMount_getOnlyTargetCategory, (int skirmishAIId, int unitDefId, int weaponMountId)) \
	SLOT(280, int, Unit_getLimit, (int skirmishAIId)) \
	SLOT(281, int, Unit_getMax, (int skirmishAIId)) \
	SLOT(282, int, getEnemyUnits, (int skirmishAIId, int* unitIds, int unitIdsMaxSize)) \
	SLOT(283, int, getEnemyUnitsIn, (int skirmishAIId, float* pos_posF3, float radius, bool spherical, int* unitIds, int unitIdsMaxSize)) \
	SLOT(284, int, getEnemyUnitsInRadarAndLos, (int skirmishAIId, int* unitIds, int unitIdsMaxSize)) \
	SLOT(285, int, getFriendlyUnits, (int skirmishAIId, int* unitIds, int unitIdsMaxSize)) \
	SLOT(286, int, getFriendlyUnitsIn, (int skirmishAIId, float* pos_posF3, float radius, bool spherical, int* unitIds, int unitIdsMaxSize)) \
	SLOT(287, int, getNeutralUnits, (int skirmishAIId, int* unitIds, int unitIdsMaxSize)) \
	SLOT(288, int, getNeutralUnitsIn, (int skirmishAIId, float* pos_posF3, float radius, bool spherical, int* unitIds, int unitIdsMaxSize)) \
	SLOT(289, int, getTeamUnits, (int skirmishAIId, int* unitIds, int unitIdsMaxSize)) \
	SLOT(290, int, getSelectedUnits, (int skirmishAIId, int* unitIds, int unitIdsMaxSize)) \
	SLOT(291, int, Unit_getDef, (int skirmishAIId, int unitId)) \
	SLOT(292, float, Unit_getRulesParamFloat, (int skirmishAIId, int unitId, const char* name, float defaultValue)) \
	SLOT(293, const char*, Unit_getRulesParamString, (int skirmishAIId, int unitId, const char* name, const char* defaultValue)) \
	SLOT(294, int, Unit_getTeam, (int skirmishAIId, int unitId)) \
	SLOT(295, int, Unit_getAllyTeam, (int skirmishAIId, int unitId)) \
	SLOT(296, int, Unit_getStockpile, (int skirmishAIId, int unitId)) \
	SLOT(297, int, Unit_getStockpileQueued, (int skirmishAIId, int unitId)) \
	SLOT(298, float, Unit_getMaxSpeed, (int skirmishAIId, int unitId)) \
	SLOT(299, float, Unit_getMaxRange, (int skirmishAIId, int unitId)) \
	SLOT(300, float, Unit_getMaxHealth, (int skirmishAIId, int unitId)) \
	SLOT(301, float, Unit_getExperience, (int skirmishAIId, int unitId)) \
	SLOT(302, int, Unit_getGroup, (int skirmishAIId, int unitId)) \
	SLOT(303, int, Unit_getCurrentCommands, (int skirmishAIId, int unitId)) \
	SLOT(304, int, Unit_CurrentCommand_getType, (int skirmishAIId, int unitId)) \
	SLOT(305, int, Unit_CurrentCommand_getId, (int skirmishAIId, int unitId, int commandId)) \
	SLOT(306, short, Unit_CurrentCommand_getOptions, (int skirmishAIId, int unitId, int commandId)) \
	SLOT(307, int, Unit_CurrentCommand_getTag, (int skirmishAIId, int unitId, int commandId)) \
	SLOT(308, int, Unit_CurrentCommand_getTimeOut, (int skirmishAIId, int unitId, int commandId)) \
	SLOT(309, int, Unit_CurrentCommand_getParams, (int skirmishAIId, int unitId, int commandId, float* params, int paramsMaxSize)) \
	SLOT(310, int, Unit_getSupportedCommands, (int skirmishAIId, int unitId)) \
	SLOT(311, int, Unit_SupportedCommand_getId, (int skirmishAIId, int unitId, int supportedCommandId)) \
	SLOT(312, const char*, Unit_SupportedCommand_getName, (int skirmishAIId, int unitId, int supportedCommandId)) \
	SLOT(313, const char*, Unit_SupportedCommand_getToolTip, (int skirmishAIId, int unitId, int supportedCommandId)) \
	SLOT(314, bool, Unit_SupportedCommand_isShowUnique, (int skirmishAIId, int unitId, int supportedCommandId)) \
	SLOT(315, bool, Unit_SupportedCommand_isDisabled, (int skirmishAIId, int unitId, int supportedCommandId)) \
	SLOT(316, int, Unit_SupportedCommand_getParams, (int skirmishAIId, int unitId, int supportedCommandId, const char** params, int paramsMaxSize)) \
	SLOT(317, float, Unit_getHealth, (int skirmishAIId, int unitId)) \
	SLOT(318, float, Unit_getParalyzeDamage, (int skirmishAIId, int unitId)) \
	SLOT(319, float, Unit_getCaptureProgress, (int skirmishAIId, int unitId)) \
	SLOT(320, float, Unit_getBuildProgress, (int skirmishAIId, int unitId)) \
	SLOT(321, float, Unit_getSpeed, (int skirmishAIId, int unitId)) \
	SLOT(322, float, Unit_getPower, (int skirmishAIId, int unitId)) \
	SLOT(323, float, Unit_getResourceUse, (int skirmishAIId, int unitId, int resourceId)) \
	SLOT(324, float, Unit_getResourceMake, (int skirmishAIId, int unitId, int resourceId)) \
	SLOT(325, void, Unit_getPos, (int skirmishAIId, int unitId, float* return_posF3_out)) \
	SLOT(326, void, Unit_getVel, (int skirmishAIId, int unitId, float* return_posF3_out)) \
	SLOT(327, bool, Unit_isActivated, (int skirmishAIId, int unitId)) \
	SLOT(328, bool, Unit_isBeingBuilt, (int skirmishAIId, int unitId)) \
	SLOT(329, bool, Unit_isCloaked, (int skirmishAIId, int unitId)) \
	SLOT(330, bool, Unit_isParalyzed, (int skirmishAIId, int unitId)) \
	SLOT(331, bool, Unit_isNeutral, (int skirmishAIId, int unitId)) \
	SLOT(332, int, Unit_getBuildingFacing, (int skirmishAIId, int unitId)) \
	SLOT(333, int, Unit_getLastUserOrderFrame, (int skirmishAIId, int unitId)) \
	SLOT(334, int, Unit_getWeapons, (int skirmishAIId, int unitId)) \
	SLOT(335, int, Unit_getWeapon, (int skirmishAIId, int unitId, int weaponId)) \
	SLOT(336, bool, Team_hasAIController, (int skirmishAIId, int teamId)) \
	SLOT(337, int, getEnemyTeams, (int skirmishAIId, int* teamIds, int teamIdsMaxSize)) \
	SLOT(338, int, getAlliedTeams, (int skirmishAIId, int* teamIds, int teamIdsMaxSize)) \
	SLOT(339, float, Team_getRulesParamFloat, (int skirmishAIId, int teamId, const char* name, float defaultValue)) \
	SLOT(340, const char*, Team_getRulesParamString, (int skirmishAIId, int teamId, const char* name, const char* defaultValue)) \
	SLOT(341, int, getGroups, (int skirmishAIId, int* groupIds, int groupIdsMaxSize)) \
	SLOT(342, int, Group_getSupportedCommands, (int skirmishAIId, int groupId)) \
	SLOT(343, int, Group_SupportedCommand_getId, (int skirmishAIId, int groupId, int supportedCommandId)) \
	SLOT(344, const char*, Group_SupportedCommand_getName, (int skirmishAIId, int groupId, int supportedCommandId)) \
	SLOT(345, const char*, Group_SupportedCommand_getToolTip, (int skirmishAIId, int groupId, int supportedCommandId)) \
	SLOT(346, bool, Group_SupportedCommand_isShowUnique, (int skirmishAIId, int groupId, int supportedCommandId)) \
	SLOT(347, bool, Group_SupportedCommand_isDisabled, (int skirmishAIId, int groupId, int supportedCommandId)) \
	SLOT(348, int, Group_SupportedCommand_getParams, (int skirmishAIId, int groupId, int supportedCommandId, const char** params, int paramsMaxSize)) \
	SLOT(349, int, Group_OrderPreview_getId, (int skirmishAIId, int groupId)) \
	SLOT(350, short, Group_OrderPreview_getOptions, (int skirmishAIId, int groupId)) \
	SLOT(351, int, Group_OrderPreview_getTag, (int skirmishAIId, int groupId)) \
	SLOT(352, int, Group_OrderPreview_getTimeOut, (int skirmishAIId, int groupId)) \
	SLOT(353, int, Group_OrderPreview_getParams, (int skirmishAIId, int groupId, float* params, int paramsMaxSize)) \
	SLOT(354, bool, Group_isSelected, (int skirmishAIId, int groupId)) \
	SLOT(355, const char*, Mod_getFileName, (int skirmishAIId)) \
	SLOT(356, int, Mod_getHash, (int skirmishAIId)) \
	SLOT(357, const char*, Mod_getHumanName, (int skirmishAIId)) \
	SLOT(358, const char*, Mod_getShortName, (int skirmishAIId)) \
	SLOT(359, const char*, Mod_getVersion, (int skirmishAIId)) \
	SLOT(360, const char*, Mod_getMutator, (int skirmishAIId)) \
	SLOT(361, const char*, Mod_getDescription, (int skirmishAIId)) \
	SLOT(362, bool, Mod_getConstructionDecay, (int skirmishAIId)) \
	SLOT(363, int, Mod_getConstructionDecayTime, (int skirmishAIId)) \
	SLOT(364, float, Mod_getConstructionDecaySpeed, (int skirmishAIId)) \
	SLOT(365, int, Mod_getMultiReclaim, (int skirmishAIId)) \
	SLOT(366, int, Mod_getReclaimMethod, (int skirmishAIId)) \
	SLOT(367, int, Mod_getReclaimUnitMethod, (int skirmishAIId)) \
	SLOT(368, float, Mod_getReclaimUnitEnergyCostFactor, (int skirmishAIId)) \
	SLOT(369, float, Mod_getReclaimUnitEfficiency, (int skirmishAIId)) \
	SLOT(370, float, Mod_getReclaimFeatureEnergyCostFactor, (int skirmishAIId)) \
	SLOT(371, bool, Mod_getReclaimAllowEnemies, (int skirmishAIId)) \
	SLOT(372, bool, Mod_getReclaimAllowAllies, (int skirmishAIId)) \
	SLOT(373, float, Mod_getRepairEnergyCostFactor, (int skirmishAIId)) \
	SLOT(374, float, Mod_getResurrectEnergyCostFactor, (int skirmishAIId)) \
	SLOT(375, float, Mod_getCaptureEnergyCostFactor, (int skirmishAIId)) \
	SLOT(376, bool, Mod_getTransportGround, (int skirmishAIId)) \
	SLOT(377, bool, Mod_getTransportHover, (int skirmishAIId)) \
	SLOT(378, bool, Mod_getTransportShip, (int skirmishAIId)) \
	SLOT(379, bool, Mod_getTransportAir, (int skirmishAIId)) \
	SLOT(380, bool, Mod_getFireAtKilled, (int skirmishAIId)) \
	SLOT(381, bool, Mod_getFireAtCrashing, (int skirmishAIId)) \
	SLOT(382, int, Mod_getFlankingBonusModeDefault, (int skirmishAIId)) \
	SLOT(383, int, Mod_getLosMipLevel, (int skirmishAIId)) \
	SLOT(384, int, Mod_getAirMipLevel, (int skirmishAIId)) \
	SLOT(385, int, Mod_getRadarMipLevel, (int skirmishAIId)) \
	SLOT(386, bool, Mod_getRequireSonarUnderWater, (int skirmishAIId)) \
	SLOT(387, int, Map_getChecksum, (int skirmishAIId)) \
	SLOT(388, void, Map_getStartPos, (int skirmishAIId, float* return_posF3_out)) \
	SLOT(389, void, Map_getMousePos, (int skirmishAIId, float* return_posF3_out)) \
	SLOT(390, bool, Map_isPosInCamera, (int skirmishAIId, float* pos_posF3, float radius)) \
	SLOT(391, int, Map_getWidth, (int skirmishAIId)) \
	SLOT(392, int, Map_getHeight, (int skirmishAIId)) \
	SLOT(393, int, Map_getHeightMap, (int skirmishAIId, float* heights, int heightsMaxSize)) \
	SLOT(394, int, Map_getCornersHeightMap, (int skirmishAIId, float* cornerHeights, int cornerHeightsMaxSize)) \
	SLOT(395, float, Map_getMinHeight, (int skirmishAIId)) \
	SLOT(396, float, Map_getMaxHeight, (int skirmishAIId)) \
	SLOT(397, int, Map_getSlopeMap, (int skirmishAIId, float* slopes, int slopesMaxSize)) \
	SLOT(398, int, Map_getLosMap, (int skirmishAIId, int* losValues, int losValuesMaxSize)) \
	SLOT(399, int, Map_getAirLosMap, (int skirmishAIId, int* airLosValues, int airLosValuesMaxSize)) \
	SLOT(400, int, Map_getRadarMap, (int skirmishAIId, int* radarValues, int radarValuesMaxSize)) \
	SLOT(401, int, Map_getSonarMap, (int skirmishAIId, int* sonarValues, int sonarValuesMaxSize)) \
	SLOT(402, int, Map_getSeismicMap, (int skirmishAIId, int* seismicValues, int seismicValuesMaxSize)) \
	SLOT(403, int, Map_getJammerMap, (int skirmishAIId, int* jammerValues, int jammerValuesMaxSize)) \
	SLOT(404, int, Map_getSonarJammerMap, (int skirmishAIId, int* sonarJammerValues, int sonarJammerValuesMaxSize)) \
	SLOT(405, int, Map_getResourceMapRaw, (int skirmishAIId, int resourceId, short* resources, int resourcesMaxSize)) \
	SLOT(406, int, Map_getResourceMapSpotsPositions, (int skirmishAIId, int resourceId, float* spots, int spotsMaxSize)) \
	SLOT(407, float, Map_getResourceMapSpotsAverageIncome, (int skirmishAIId, int resourceId)) \
	SLOT(408, void, Map_getResourceMapSpotsNearest, (int skirmishAIId, int resourceId, float* pos_posF3, float* return_posF3_out)) \
	SLOT(409, int, Map_getHash, (int skirmishAIId)) \
	SLOT(410, const char*, Map_getName, (int skirmishAIId)) \
	SLOT(411, const char*, Map_getHumanName, (int skirmishAIId)) \
	SLOT(412, float, Map_getElevationAt, (int skirmishAIId, float x, float z)) \
	SLOT(413, float, Map_getMaxResource, (int skirmishAIId, int resourceId)) \
	SLOT(414, float, Map_getExtractorRadius, (int skirmishAIId, int resourceId)) \
	SLOT(415, float, Map_getMinWind, (int skirmishAIId)) \
	SLOT(416, float, Map_getMaxWind, (int skirmishAIId)) \
	SLOT(417, float, Map_getCurWind, (int skirmishAIId)) \
	SLOT(418, float, Map_getTidalStrength, (int skirmishAIId)) \
	SLOT(419, float, Map_getGravity, (int skirmishAIId)) \
	SLOT(420, float, Map_getWaterDamage, (int skirmishAIId)) \
	SLOT(421, bool, Map_isDeformable, (int skirmishAIId)) \
	SLOT(422, float, Map_getHardness, (int skirmishAIId)) \
	SLOT(423, int, Map_getHardnessModMap, (int skirmishAIId, float* hardMods, int hardModsMaxSize)) \
	SLOT(424, int, Map_getSpeedModMap, (int skirmishAIId, int speedModClass, float* speedMods, int speedModsMaxSize)) \
	SLOT(425, int, Map_getPoints, (int skirmishAIId, bool includeAllies)) \
	SLOT(426, void, Map_Point_getPosition, (int skirmishAIId, int pointId, float* return_posF3_out)) \
	SLOT(427, void, Map_Point_getColor, (int skirmishAIId, int pointId, short* return_colorS3_out)) \
	SLOT(428, const char*, Map_Point_getLabel, (int skirmishAIId, int pointId)) \
	SLOT(429, int, Map_getLines, (int skirmishAIId, bool includeAllies)) \
	SLOT(430, void, Map_Line_getFirstPosition, (int skirmishAIId, int lineId, float* return_posF3_out)) \
	SLOT(431, void, Map_Line_getSecondPosition, (int skirmishAIId, int lineId, float* return_posF3_out)) \
	SLOT(432, void, Map_Line_getColor, (int skirmishAIId, int lineId, short* return_colorS3_out)) \
	SLOT(433, bool, Map_isPossibleToBuildAt, (int skirmishAIId, int unitDefId, float* pos_posF3, int facing)) \
	SLOT(434, void, Map_findClosestBuildSite, (int skirmishAIId, int unitDefId, float* pos_posF3, float searchRadius, int minDist, int facing, float* return_posF3_out)) \
	SLOT(435, int, getFeatureDefs, (int skirmishAIId, int* featureDefIds, int featureDefIdsMaxSize)) \
	SLOT(436, const char*, FeatureDef_getName, (int skirmishAIId, int featureDefId)) \
	SLOT(437, const char*, FeatureDef_getDescription, (int skirmishAIId, int featureDefId)) \
	SLOT(438, float, FeatureDef_getContainedResource, (int skirmishAIId, int defId, int resourceId)) \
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
	SLOT(457, int, FeatureDef_getCustomParams, (int skirmishAIId, int featureDefId, const char** keys, const char** values)) \
	SLOT(458, int, getFeatures, (int skirmishAIId, int* featureIds, int featureIdsMaxSize)) \
	SLOT(459, int, getFeaturesIn, (int skirmishAIId, float* pos_posF3, float radius, bool spherical, int* featureIds, int featureIdsMaxSize)) \
	SLOT(460, int, Feature_getDef, (int skirmishAIId, int featureId)) \
	SLOT(461, float, Feature_getHealth, (int skirmishAIId, int featureId)) \
	SLOT(462, float, Feature_getReclaimLeft, (int skirmishAIId, int featureId)) \
	SLOT(463, void, Feature_getPosition, (int skirmishAIId, int featureId, float* return_posF3_out)) \
	SLOT(464, float, Feature_getRulesParamFloat, (int skirmishAIId, int featureId, const char* name, float defaultValue)) \
	SLOT(465, const char*, Feature_getRulesParamString, (int skirmishAIId, int featureId, const char* name, const char* defaultValue)) \
	SLOT(466, int, Feature_getResurrectDef, (int skirmishAIId, int featureId)) \
	SLOT(467, int, Feature_getBuildingFacing, (int skirmishAIId, int featureId)) \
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
	SLOT(482, int, WeaponDef_getNumDamageTypes, (int skirmishAIId)) \
	SLOT(483, int, WeaponDef_Damage_getParalyzeDamageTime, (int skirmishAIId, int weaponDefId)) \
	SLOT(484, float, WeaponDef_Damage_getImpulseFactor, (int skirmishAIId, int weaponDefId)) \
	SLOT(485, float, WeaponDef_Damage_getImpulseBoost, (int skirmishAIId, int weaponDefId)) \
	SLOT(486, float, WeaponDef_Damage_getCraterMult, (int skirmishAIId, int weaponDefId)) \
	SLOT(487, float, WeaponDef_Damage_getCraterBoost, (int skirmishAIId, int weaponDefId)) \
	SLOT(488, int, WeaponDef_Damage_getTypes, (int skirmishAIId, int weaponDefId, float* types, int typesMaxSize)) \
	SLOT(489, float, WeaponDef_getAreaOfEffect, (int skirmishAIId, int weaponDefId)) \
	SLOT(490, bool, WeaponDef_isNoSelfDamage, (int skirmishAIId, int weaponDefId)) \
	SLOT(491, float, WeaponDef_getFireStarter, (int skirmishAIId, int weaponDefId)) \
	SLOT(492, float, WeaponDef_getEdgeEffectiveness, (int skirmishAIId, int weaponDefId)) \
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
	SLOT(509, float, WeaponDef_getCost, (int skirmishAIId, int weaponDefId, int resourceId)) \
	SLOT(510, int, WeaponDef_getProjectilesPerShot, (int skirmishAIId, int weaponDefId)) \
	SLOT(511, bool, WeaponDef_isTurret, (int skirmishAIId, int weaponDefId)) \
	SLOT(512, bool, WeaponDef_isOnlyForward, (int skirmishAIId, int weaponDefId)) \
	SLOT(513, bool, WeaponDef_isFixedLauncher, (int skirmishAIId, int weaponDefId)) \
	SLOT(514, bool, WeaponDef_isWaterWeapon, (int skirmishAIId, int weaponDefId)) \
	SLOT(515, bool, WeaponDef_isFireSubmersed, (int skirmishAIId, int weaponDefId)) \
	SLOT(516, bool, WeaponDef_isSubMissile, (int skirmishAIId, int weaponDefId)) \
	SLOT(517, bool, WeaponDef_isTracks, (int skirmishAIId, int weaponDefId)) \
	SLOT(518, bool, WeaponDef_isDropped, (int skirmishAIId, int weaponDefId)) \
	SLOT(519, bool, WeaponDef_isParalyzer, (int skirmishAIId, int weaponDefId)) \
	SLOT(520, bool, WeaponDef_isImpactOnly, (int skirmishAIId, int weaponDefId)) \
	SLOT(521, bool, WeaponDef_isNoAutoTarget, (int skirmishAIId, int weaponDefId)) \
	SLOT(522, bool, WeaponDef_isManualFire, (int skirmishAIId, int weaponDefId)) \
	SLOT(523, int, WeaponDef_getInterceptor, (int skirmishAIId, int weaponDefId)) \
	SLOT(524, int, WeaponDef_getTargetable, (int skirmishAIId, int weaponDefId)) \
	SLOT(525, bool, WeaponDef_isStockpileable, (int skirmishAIId, int weaponDefId)) \
	SLOT(526, float, WeaponDef_getCoverageRange, (int skirmishAIId, int weaponDefId)) \
	SLOT(527, float, WeaponDef_getStockpileTime, (int skirmishAIId, int weaponDefId)) \
	SLOT(528, float, WeaponDef_getIntensity, (int skirmishAIId, int weaponDefId)) \
	SLOT(529, float, WeaponDef_getDuration, (int skirmishAIId, int weaponDefId)) \
	SLOT(530, float, WeaponDef_getFalloffRate, (int skirmishAIId, int weaponDefId)) \
	RESERVED(531) \
	SLOT(532, bool, WeaponDef_isSelfExplode, (int skirmishAIId, int weaponDefId)) \
	SLOT(533, bool, WeaponDef_isGravityAffected, (int skirmishAIId, int weaponDefId)) \
	SLOT(534, int, WeaponDef_getHighTrajectory, (int skirmishAIId, int weaponDefId)) \
	SLOT(535, float, WeaponDef_getMyGravity, (int skirmishAIId, int weaponDefId)) \
	SLOT(536, bool, WeaponDef_isNoExplode, (int skirmishAIId, int weaponDefId)) \
	SLOT(537, float, WeaponDef_getStartVelocity, (int skirmishAIId, int weaponDefId)) \
	SLOT(538, float, WeaponDef_getWeaponAcceleration, (int skirmishAIId, int weaponDefId)) \
	SLOT(539, float, WeaponDef_getTurnRate, (int skirmishAIId, int weaponDefId)) \
	SLOT(540, float, WeaponDef_getMaxVelocity, (int skirmishAIId, int weaponDefId)) \
	SLOT(541, float, WeaponDef_getProjectileSpeed, (int skirmishAIId, int weaponDefId)) \
	SLOT(542, float, WeaponDef_getExplosionSpeed, (int skirmishAIId, int weaponDefId)) \
	SLOT(543, int, WeaponDef_getOnlyTargetCategory, (int skirmishAIId, int weaponDefId)) \
	SLOT(544, float, WeaponDef_getWobble, (int skirmishAIId, int weaponDefId)) \
	SLOT(545, float, WeaponDef_getDance, (int skirmishAIId, int weaponDefId)) \
	SLOT(546, float, WeaponDef_getTrajectoryHeight, (int skirmishAIId, int weaponDefId)) \
	SLOT(547, bool, WeaponDef_isLargeBeamLaser, (int skirmishAIId, int weaponDefId)) \
	SLOT(548, bool, WeaponDef_isShield, (int skirmishAIId, int weaponDefId)) \
	SLOT(549, bool, WeaponDef_isShieldRepulser, (int skirmishAIId, int weaponDefId)) \
	SLOT(550, bool, WeaponDef_isSmartShield, (int skirmishAIId, int weaponDefId)) \
	SLOT(551, bool, WeaponDef_isExteriorShield, (int skirmishAIId, int weaponDefId)) \
	SLOT(552, bool, WeaponDef_isVisibleShield, (int skirmishAIId, int weaponDefId)) \
	SLOT(553, bool, WeaponDef_isVisibleShieldRepulse, (int skirmishAIId, int weaponDefId)) \
	SLOT(554, int, WeaponDef_getVisibleShieldHitFrames, (int skirmishAIId, int weaponDefId)) \
	SLOT(555, float, WeaponDef_Shield_getResourceUse, (int skirmishAIId, int weaponDefId, int resourceId)) \
	SLOT(556, float, WeaponDef_Shield_getRadius, (int skirmishAIId, int weaponDefId)) \
	SLOT(557, float, WeaponDef_Shield_getForce, (int skirmishAIId, int weaponDefId)) \
	SLOT(558, float, WeaponDef_Shield_getMaxSpeed, (int skirmishAIId, int weaponDefId)) \
	SLOT(559, float, WeaponDef_Shield_getPower, (int skirmishAIId, int weaponDefId)) \
	SLOT(560, float, WeaponDef_Shield_getPowerRegen, (int skirmishAIId, int weaponDefId)) \
	SLOT(561, float, WeaponDef_Shield_getPowerRegenResource, (int skirmishAIId, int weaponDefId, int resourceId)) \
	SLOT(562, float, WeaponDef_Shield_getStartingPower, (int skirmishAIId, int weaponDefId)) \
	SLOT(563, int, WeaponDef_Shield_getRechargeDelay, (int skirmishAIId, int weaponDefId)) \
	SLOT(564, int, WeaponDef_Shield_getInterceptType, (int skirmishAIId, int weaponDefId)) \
	SLOT(565, int, WeaponDef_getInterceptedByShieldType, (int skirmishAIId, int weaponDefId)) \
	SLOT(566, bool, WeaponDef_isAvoidFriendly, (int skirmishAIId, int weaponDefId)) \
	SLOT(567, bool, WeaponDef_isAvoidFeature, (int skirmishAIId, int weaponDefId)) \
	SLOT(568, bool, WeaponDef_isAvoidNeutral, (int skirmishAIId, int weaponDefId)) \
	SLOT(569, float, WeaponDef_getTargetBorder, (int skirmishAIId, int weaponDefId)) \
	SLOT(570, float, WeaponDef_getCylinderTargetting, (int skirmishAIId, int weaponDefId)) \
	SLOT(571, float, WeaponDef_getMinIntensity, (int skirmishAIId, int weaponDefId)) \
	SLOT(572, float, WeaponDef_getHeightBoostFactor, (int skirmishAIId, int weaponDefId)) \
	SLOT(573, float, WeaponDef_getProximityPriority, (int skirmishAIId, int weaponDefId)) \
	SLOT(574, int, WeaponDef_getCollisionFlags, (int skirmishAIId, int weaponDefId)) \
	SLOT(575, bool, WeaponDef_isSweepFire, (int skirmishAIId, int weaponDefId)) \
	SLOT(576, bool, WeaponDef_isAbleToAttackGround, (int skirmishAIId, int weaponDefId)) \
	SLOT(577, float, WeaponDef_getCameraShake, (int skirmishAIId, int weaponDefId)) \
	SLOT(578, float, WeaponDef_getDynDamageExp, (int skirmishAIId, int weaponDefId)) \
	SLOT(579, float, WeaponDef_getDynDamageMin, (int skirmishAIId, int weaponDefId)) \
	SLOT(580, float, WeaponDef_getDynDamageRange, (int skirmishAIId, int weaponDefId)) \
	SLOT(581, bool, WeaponDef_isDynDamageInverted, (int skirmishAIId, int weaponDefId)) \
	SLOT(582, int, WeaponDef_getCustomParams, (int skirmishAIId, int weaponDefId, const char** keys, const char** values)) \
	SLOT(583, int, Unit_Weapon_getDef, (int skirmishAIId, int unitId, int weaponId)) \
	SLOT(584, int, Unit_Weapon_getReloadFrame, (int skirmishAIId, int unitId, int weaponId)) \
	SLOT(585, int, Unit_Weapon_getReloadTime, (int skirmishAIId, int unitId, int weaponId)) \
	SLOT(586, float, Unit_Weapon_getRange, (int skirmishAIId, int unitId, int weaponId)) \
	SLOT(587, bool, Unit_Weapon_isShieldEnabled, (int skirmishAIId, int unitId, int weaponId)) \
	SLOT(588, float, Unit_Weapon_getShieldPower, (int skirmishAIId, int unitId, int weaponId)) \
	SLOT(589, bool, Debug_GraphDrawer_isEnabled, (int skirmishAIId))


/* Turns an offered slot into one function pointer member that carries the slot's own signature, so
   the compiler checks each call an AI makes through it. The list wraps the parameters in
   parentheses, which keeps their commas inside one macro argument and lets them be pasted straight
   after the pointer name. Slot 44 becomes float(*Game_getTeamIncomeMultiplier) (int skirmishAIId,
   int otherTeamId); with its number dropped. The number therefore does not place the member: only
   the entry's position in the list does. The semicolon belongs to the macro because the list puts
   no separator between entries. */
#define SKIRMISH_AI_CALLBACK_MEMBER(number, result, name, parameters) result(*name) parameters;
/* A slot not offered yet still takes up one pointer, so the slots after it keep their offsets. It
   keeps its name too, which lets an AI compare the member with null by that name. The type void
   (*)(void) is only a placeholder, as this form of entry carries no result or parameters; a real
   call needs the true signature. Changing such an entry to SLOT in the same place changes the
   member's type but neither its name nor its offset, as long as function pointers share one size. */
#define SKIRMISH_AI_CALLBACK_NOT_OFFERED_MEMBER(number, name) void (*name)(void);
/* Reserved slots have no name in the list, so the number is pasted into one: RESERVED(57) gives
   reserved57 and RESERVED(531) gives reserved531. Here the number does matter, since two members
   of the same name in a struct would not compile. The pasting needs a plain literal in the list,
   because an operand of ## is not macro-expanded first. As with the other two forms the member is
   one function pointer wide; leaving it out would move each later slot down by one. */
#define SKIRMISH_AI_CALLBACK_RESERVED_MEMBER(number) void (*reserved##number)(void);

/* An AI library reaches a function by the member's offset fixed when the library was compiled, not
   by its name at run time. With 8-byte pointers and no padding, slot n lies at n * 8: slot 58 at
   byte 464, slot 589 at byte 4712, and the whole table takes 4720 bytes. Inserting, removing or
   swapping entries would make an already built AI call a different function, often with another
   signature, and the compiler would not notice. Changing a parameter list in place breaks such an
   AI as well, although the offsets stay the same. */
struct SSkirmishAICallback {
	/* The three member macros are passed by bare name, without parentheses, so they expand only
	   when the list applies them to its entries. The whole struct body comes from this one
	   expansion: around the first reserved slot it yields Game_isDebugModeEnabled, reserved57 and
	   Game_isPaused, in that order. No semicolon follows the call because each member already ends
	   with its own. Any other expansion of the list with three different macros walks the same
	   entries in the same order, so a table built that way lines up with these members by
	   position. */
	SKIRMISH_AI_CALLBACK_SLOTS(SKIRMISH_AI_CALLBACK_MEMBER, SKIRMISH_AI_CALLBACK_NOT_OFFERED_MEMBER,
	                           SKIRMISH_AI_CALLBACK_RESERVED_MEMBER)
};

#ifdef __cplusplus
}
#endif

#endif
