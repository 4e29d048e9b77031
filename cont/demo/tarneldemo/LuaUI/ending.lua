-- At the game over, below the engine's end-game box (its result, statistics and
-- graphs): which side won, by its name, and where the replay of the game lies.
local ending = {}

local SIZE = 18
local PATH_SIZE = 13
local lines

-- The side's name as the game writes it, "Verdant" (the team's own is lower case).
local function SideOf(allyTeam)
	for _, teamID in ipairs(Tarnel.GetTeamList(allyTeam) or {}) do
		local _, _, _, _, side = Tarnel.GetTeamInfo(teamID)
		if side and side ~= "" then
			return string.upper(string.sub(side, 1, 1)) .. string.sub(side, 2)
		end
	end
	return "Ally team " .. allyTeam
end

local function Path()
	local path = Tarnel.GetReplayRecordingFilePath and Tarnel.GetReplayRecordingFilePath()
	if path == nil or path == "" then
		return "No replay was recorded"
	end
	-- the recorder names it within the data directory
	if string.sub(path, 1, 1) ~= "/" then
		return "Replay: " .. path .. " in the data directory"
	end
	return "Replay: " .. path
end

function ending.GameOver(winners)
	local names = {}
	for i, allyTeam in ipairs(winners or {}) do
		names[i] = SideOf(allyTeam)
	end
	local result = (#names == 0) and "Nobody won" or (table.concat(names, " and ") .. " won")
	lines = {result, Path()}
	Tarnel.Echo("[Demo] end shown: " .. table.concat(lines, "; "))
end

-- In the strip below the box, left of the players' list.
function ending.Draw()
	if lines == nil or Tarnel.GetViewGeometry == nil then
		return
	end
	local vsx, vsy = Tarnel.GetViewGeometry()
	-- a long path in smaller letters, so that it fits
	local pathSize = math.min(PATH_SIZE, vsx * 0.74 / math.max(1, gl.GetTextWidth(lines[2])))
	local width = math.max(gl.GetTextWidth(lines[1]) * SIZE, gl.GetTextWidth(lines[2]) * pathSize)
	local middle = vsx * 0.40
	local top = vsy * 0.095
	gl.Color(0.05, 0.05, 0.08, 0.85)
	gl.Rect(middle - width / 2 - 10, top - SIZE - pathSize - 18, middle + width / 2 + 10, top)
	gl.Color(1, 0.92, 0.55, 1)
	gl.Text(lines[1], middle, top - 5 - SIZE, SIZE, "oc")
	gl.Color(1, 1, 1, 1)
	gl.Text(lines[2], middle, top - 11 - SIZE - pathSize, pathSize, "oc")
end

return ending
