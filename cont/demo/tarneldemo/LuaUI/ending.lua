-- At the game over, below the engine's end-game box (its result, statistics and
-- graphs): which side won, by its name, and where the replay of the game lies.
local ending = {}

local SIZE = 20
local lines

local function SideOf(allyTeam)
	for _, teamID in ipairs(Tarnel.GetTeamList(allyTeam) or {}) do
		local _, _, _, _, side = Tarnel.GetTeamInfo(teamID)
		if side and side ~= "" then
			return side
		end
	end
	return "ally team " .. allyTeam
end

local function Path()
	local path = Tarnel.GetReplayRecordingFilePath and Tarnel.GetReplayRecordingFilePath()
	if path == nil or path == "" then
		return "no replay was recorded"
	end
	-- the recorder names it within the data directory
	if string.sub(path, 1, 1) ~= "/" then
		return "replay: " .. path .. " in the data directory"
	end
	return "replay: " .. path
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

function ending.Draw()
	if lines == nil or Tarnel.GetViewGeometry == nil then
		return
	end
	local vsx, vsy = Tarnel.GetViewGeometry()
	local width = 0
	for i, line in ipairs(lines) do
		width = math.max(width, gl.GetTextWidth(line) * (i == 1 and SIZE * 1.4 or SIZE))
	end
	local top = vsy * 0.17
	local height = SIZE * 1.4 + SIZE * 1.6 + 24
	gl.Color(0.05, 0.05, 0.08, 0.8)
	gl.Rect(vsx / 2 - width / 2 - 12, top - height, vsx / 2 + width / 2 + 12, top)
	gl.Color(1, 0.92, 0.55, 1)
	gl.Text(lines[1], vsx / 2, top - 10 - SIZE * 1.4, SIZE * 1.4, "oc")
	gl.Color(1, 1, 1, 1)
	gl.Text(lines[2], vsx / 2, top - 14 - SIZE * 1.4 - SIZE * 1.3, SIZE, "oc")
end

return ending
