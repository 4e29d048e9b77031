-- The unsynced half of the rules: every unit gets two levels of detail, each with
-- an opaque and a shadow material. The near level runs this file's shader, which
-- reads the engine's random vector (drawn anew each time the material is set
-- up), the team colour and a value of the unit's own; the far level the engine's
-- model shader. The units are drawn by Lua too (the DrawUnit call-in, which
-- leaves the drawing to the engine). What was drawn, and how many units took
-- each level in the last frame drawn, is written to the log every 30 seconds of
-- game time, so that a test can tell the drawing happened.
local NEAR_UUID, FAR_UUID = 101, 102
-- world distance along the view beyond which a unit takes the far level
local FAR_DISTANCE = 1200

local vertex = [[
#version 120
void main() { gl_Position = ftransform(); }
]]
local fragment = [[
#version 120
uniform vec3 rndVec;
uniform vec4 teamColor;
uniform float glow;
void main() { gl_FragColor = vec4(mix(teamColor.rgb, vec3(0.5) + 0.25 * rndVec, 0.25) * glow, 1.0); }
]]

local shader
local near, far, shadow
local given = 0
-- the units given materials, still alive
local units = {}
local drawn = {[NEAR_UUID] = 0, [FAR_UUID] = 0}
local unitDraws = 0

-- Materials are made once the first unit needs them: the GL context is there by then.
local function Materials()
	if near ~= nil then
		return near ~= false
	end
	shader = gl.CreateShader and gl.CreateShader({vertex = vertex, fragment = fragment})
	if not shader then
		-- the headless program has no GL: its functions do nothing, and neither does this
		if gl.GetShaderLog then
			Tarnel.Echo("[DemoDraw] rules shader failed: " .. gl.GetShaderLog())
		end
		near = false
		return false
	end
	near = Tarnel.UnitRendering.GetMaterial("opaque", {shader = shader, uuid = NEAR_UUID, culling = GL.BACK})
	far = Tarnel.UnitRendering.GetMaterial("opaque", {shader = "q3o", uuid = FAR_UUID})
	shadow = Tarnel.UnitRendering.GetMaterial("shadow", {shader = "q3o"})
	return true
end

local function Give(unitID, teamID)
	if not Materials() then
		return
	end
	local UR = Tarnel.UnitRendering
	UR.SetLODCount(unitID, 2)
	UR.SetLODLength(unitID, 1, 0)
	UR.SetLODDistance(unitID, 2, FAR_DISTANCE)
	UR.SetMaterial(unitID, 1, "opaque", near)
	UR.SetMaterial(unitID, 2, "opaque", far)
	UR.SetMaterial(unitID, 1, "shadow", shadow)
	UR.SetMaterial(unitID, 2, "shadow", shadow)
	UR.SetForwardMaterialUniform(unitID, "opaque", 1, "glow", GL.FLOAT, {0.9 + 0.05 * (teamID % 3)})
	UR.SetUnitLuaDraw(unitID, true)
	given = given + 1
	units[unitID] = true
end

function UnitCreated(unitID, unitDefID, teamID)
	Give(unitID, teamID)
end

function UnitDestroyed(unitID)
	units[unitID] = nil
end

-- How many of the units the last drawn frame chose at each level of detail.
local function LODs()
	local counts = {0, 0}
	for unitID in pairs(units) do
		local count, current = Tarnel.UnitRendering.GetLODCount(unitID)
		if count == 2 and current ~= nil then
			counts[current + 1] = (counts[current + 1] or 0) + 1
		end
	end
	return counts[1], counts[2]
end

function DrawUnit(unitID, drawMode)
	unitDraws = unitDraws + 1
	return false
end

function DrawMaterial(uuid)
	if drawn[uuid] then
		drawn[uuid] = drawn[uuid] + 1
	end
	return false
end

function GameFrame(frame)
	if frame > 0 and frame % 900 == 0 then
		local atNear, atFar = LODs()
		Tarnel.Echo(string.format("[DemoDraw] rules frame=%d units=%d near=%d far=%d unitdraws=%d lods=%d,%d", frame,
			given, drawn[NEAR_UUID], drawn[FAR_UUID], unitDraws, atNear, atFar))
	end
end
