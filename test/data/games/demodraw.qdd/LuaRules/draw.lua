-- The unsynced half of the rules: every unit gets two levels of detail, each with
-- an opaque and a shadow material. The near level runs this file's shader, which
-- reads the engine's random vector (drawn anew each time the material is set
-- up), the team colour and a value of the unit's own; the far level the engine's
-- model shader. The units are drawn by Lua too (the DrawUnit call-in, which
-- leaves the drawing to the engine). What was drawn is written to the log every
-- 30 seconds of game time, so that a test can tell the drawing happened.
local NEAR_UUID, FAR_UUID = 101, 102
local FAR_LENGTH = 1500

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
	UR.SetLODLength(unitID, 2, FAR_LENGTH)
	UR.SetMaterial(unitID, 1, "opaque", near)
	UR.SetMaterial(unitID, 2, "opaque", far)
	UR.SetMaterial(unitID, 1, "shadow", shadow)
	UR.SetMaterial(unitID, 2, "shadow", shadow)
	UR.SetForwardMaterialUniform(unitID, "opaque", 1, "glow", GL.FLOAT, {0.9 + 0.05 * (teamID % 3)})
	UR.SetUnitLuaDraw(unitID, true)
	given = given + 1
end

function UnitCreated(unitID, unitDefID, teamID)
	Give(unitID, teamID)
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
		Tarnel.Echo(string.format("[DemoDraw] rules frame=%d units=%d near=%d far=%d unitdraws=%d", frame, given,
			drawn[NEAR_UUID], drawn[FAR_UUID], unitDraws))
	end
end
