-- The configuration of a map archive that has no "mapinfo.lua" of its own.
-- The engine gives the map file's names in the table Map (fileName, fullName,
-- configFile). An older map may carry its settings in the legacy text file
-- Map.configFile ("maps/name.qmd"): when it exists and the base content's text
-- parser is there, its MAP section becomes the configuration (keys are read
-- without regard to case), with TEAM<n> sections as the start positions.

local function BaseName(path)
	local name = path:match("([^/\\]+)$") or path
	return (name:gsub("%.[^.]*$", ""))
end

local function LowerKeys(tbl)
	local out = {}
	for key, value in pairs(tbl) do
		if type(key) == "string" then
			key = key:lower()
		end
		if type(value) == "table" then
			value = LowerKeys(value)
		end
		out[key] = value
	end
	return out
end

local function ReadLegacyConfig(path)
	if not (VFS.FileExists(path) and VFS.FileExists("gamedata/parse_tdf.lua")) then
		return nil
	end
	local text = VFS.LoadFile(path)
	local TDF = VFS.Include("gamedata/parse_tdf.lua")
	if type(text) ~= "string" or type(TDF) ~= "table" or type(TDF.ParseText) ~= "function" then
		return nil
	end
	local parsed = TDF.ParseText(text)
	if type(parsed) ~= "table" then
		return nil
	end
	return LowerKeys(parsed).map
end

local function StartPositions(legacyMap)
	local teams = {}
	for key, section in pairs(legacyMap) do
		local team = type(key) == "string" and tonumber(key:match("^team(%d+)$"))
		if team and type(section) == "table" then
			teams[team] = {startPos = {x = tonumber(section.startposx), z = tonumber(section.startposz)}}
		end
	end
	return teams
end

local mapinfo = {
	name = BaseName(Map.fileName),
	mapfile = Map.fullName,
}

local legacyMap = ReadLegacyConfig(Map.configFile)
if type(legacyMap) == "table" then
	for key, value in pairs(legacyMap) do
		if type(key) == "string" and not key:match("^team%d+$") then
			mapinfo[key] = value
		end
	end
	mapinfo.teams = StartPositions(legacyMap)
end

return mapinfo
