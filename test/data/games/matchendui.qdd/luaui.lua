-- Handles every event the bus knows, reads and stirs the interface's own state
-- on each of them, and calls the interface functions every frame. None of it
-- may reach the simulation.
local names = {
	"Load", "GamePreload", "GameStart", "GameOver", "GamePaused", "GameFrame", "GameFramePost",
	"TeamDied", "TeamChanged", "ResourceExcess", "PlayerChanged", "PlayerAdded", "PlayerRemoved",
	"UnitCreated", "UnitFinished", "UnitFromFactory", "UnitReverseBuilt", "UnitConstructionDecayed",
	"UnitDestroyed", "UnitTaken", "UnitGiven", "UnitIdle", "UnitCommand", "UnitCmdDone",
	"UnitDamaged", "UnitStunned", "UnitExperience", "UnitHarvestStorageFull", "UnitSeismicPing",
	"UnitEnteredRadar", "UnitEnteredLos", "UnitLeftRadar", "UnitLeftLos", "UnitEnteredUnderwater",
	"UnitEnteredWater", "UnitEnteredAir", "UnitLeftUnderwater", "UnitLeftWater", "UnitLeftAir",
	"UnitLoaded", "UnitUnloaded", "UnitCloaked", "UnitDecloaked", "UnitUnitCollision",
	"UnitFeatureCollision", "UnitMoved", "UnitMoveFailed", "UnitArrivedAtGoal", "FeatureCreated",
	"FeatureDestroyed", "FeatureDamaged", "FeatureMoved", "ProjectileCreated", "ProjectileDestroyed",
	"Explosion", "StockpileChanged", "Save", "UnsyncedHeightMapUpdate", "Update", "KeyMapChanged",
	"KeyPress", "KeyRelease", "TextInput", "TextEditing", "MouseMove", "MousePress", "MouseRelease",
	"MouseWheel", "IsAbove", "GetTooltip", "DownloadQueued", "DownloadStarted", "DownloadFinished",
	"DownloadFailed", "DownloadProgress", "LastMessagePosition", "DefaultCommand",
	"ActiveCommandChanged", "CameraRotationChanged", "CameraPositionChanged",
	"MiniMapRotationChanged", "MiniMapStateChanged", "MiniMapGeometryChanged", "CommandNotify",
	"AddConsoleLine", "GroupChanged", "GameSetup", "WorldTooltip", "MapDrawCmd", "SunChanged",
	"ViewResize", "DrawGenesis", "DrawWorld", "DrawWorldPreUnit", "DrawPreDecals",
	"DrawWorldPreParticles", "DrawWaterPost", "DrawWorldShadow", "DrawShadowPassTransparent",
	"DrawWorldReflection", "DrawWorldRefraction", "DrawGroundPreForward", "DrawGroundPostForward",
	"DrawGroundPreDeferred", "DrawGroundDeferred", "DrawGroundPostDeferred", "DrawUnitsPostDeferred",
	"DrawFeaturesPostDeferred", "DrawScreenEffects", "DrawScreenPost", "DrawScreen", "DrawInMiniMap",
	"DrawInMiniMapBackground", "DrawBuildSquare", "DrawOpaqueUnitsLua", "DrawOpaqueFeaturesLua",
	"DrawAlphaUnitsLua", "DrawAlphaFeaturesLua", "DrawShadowUnitsLua", "DrawShadowFeaturesLua",
	"FontsChanged", "RenderUnitPreCreated", "RenderUnitCreated", "RenderUnitDestroyed",
	"RenderFeaturePreCreated", "RenderFeatureCreated", "RenderFeatureDestroyed",
	"RenderProjectileCreated", "RenderProjectileDestroyed", "GameProgress", "GameID",
	"SyncedActionFallback", "CommandFallback", "AllowCommand", "AllowUnitCreation",
	"AllowUnitTransfer", "AllowUnitBuildStep", "AllowUnitCaptureStep", "AllowUnitTransport",
	"AllowUnitTransportLoad", "AllowUnitTransportUnload", "AllowUnitCloak", "AllowUnitDecloak",
	"AllowUnitKamikaze", "AllowFeatureCreation", "AllowFeatureBuildStep", "AllowResourceLevel",
	"AllowResourceTransfer", "AllowDirectUnitControl", "AllowBuilderHoldFire", "AllowStartPosition",
	"TerraformComplete", "MoveCtrlNotify", "AllowWeaponTargetCheck", "AllowWeaponTarget",
	"AllowWeaponInterceptTarget", "UnitPreDamaged", "FeaturePreDamaged", "ShieldPreDamaged",
	"DrawUnit", "DrawFeature", "DrawShield", "DrawProjectile", "DrawMaterial", "CollectGarbage",
	"DbgTimingInfo", "Pong", "MetalMapChanged", "Shutdown", "RecvLuaMsg", "GotChatMsg",
	"RecvSkirmishAIMessage", "ConfigureLayout", "DrawLoadScreen", "LoadProgress", "ActivateMenu",
	"ActivateGame", "AllowDraw",
}

local calls = 0
local seen = {}

local function Stir(name, ...)
	calls = calls + 1
	seen[name] = (seen[name] or 0) + select("#", ...)
	-- the interface's own random numbers
	local r = math.random()
	if r < 0 then
		Tarnel.Echo("never")
	end
end

for _, name in ipairs(names) do
	_G[name] = function(...)
		Stir(name, ...)
	end
end

function GameFrame(n, ...)
	Stir("GameFrame", n, ...)
	Tarnel.SetShockFrontFactors(0, 0, 1)
	for id = 0, 3 do
		Script.SetWatchExplosion(id, true)
		Script.GetWatchExplosion(id)
	end
	Tarnel.SetConfigInt("MatchEndUITestFrame", n, true)
	Tarnel.GetConfigInt("MatchEndUITestFrame", 0)
	Tarnel.SetConfigString("MatchEndUITestText", "frame " .. n, true)
	Tarnel.GetConfigFloat("MatchEndUITestFloat", 0.5)
	local commands = Tarnel.GetUICommands()
	if n == 60 then
		Tarnel.Echo("[MatchEndUI] frame 60, " .. (commands and "commands" or "none") .. ", calls " .. calls)
	end
end

function ShockFront(power, dx, dy, dz)
	Stir("ShockFront", power, dx, dy, dz)
end

function LayoutButtons()
	return "disabled"
end
