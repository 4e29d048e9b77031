-- The unsynced half of the rules, which the demo leaves empty: it reads every
-- team, so it writes each order a person gives to any team's unit, in the
-- frame the simulation takes it. Every program of a game, and its replay, must
-- write the same lines. The orders are those the interface of the scripted
-- input test writes for its own team: builds, moves and attacks, none that a
-- factory gives a new unit to lead it out of its yard.
function UnitCommand(unitID, unitDefID, unitTeam, cmdID, cmdParams, cmdOpts, cmdTag, playerID, fromSynced, fromLua)
	if fromLua or not (cmdID < 0 or cmdID == CMD.MOVE or cmdID == CMD.ATTACK) then
		return
	end
	local params = {}
	for i, v in ipairs(cmdParams or {}) do
		params[i] = string.format("%.0f", v)
	end
	Tarnel.Echo(string.format("[DemoPair] order team=%d frame=%d unit=%d kind=%s cmd=%d queued=%d params=%s",
		unitTeam, Tarnel.GetGameFrame(), unitID, UnitDefs[unitDefID].customParams.role, cmdID,
		(cmdOpts and cmdOpts.shift) and 1 or 0, table.concat(params, ",")))
end
