-- Frame 1 creates two tanks; each later frame up to 30 gives one faulty order,
-- which must raise a Lua error naming its line here; frame 60 ends the game.
local tanks = {}
local huge = {}
for i = 1, 100000 do
	huge[i] = i
end
local faults = {
	function() Tarnel.GiveOrderToUnit("tank", CMD.MOVE, {1, 2, 3}, {}) end,
	function() Tarnel.GiveOrderToUnit(tanks[1], "move", {1, 2, 3}, {}) end,
	function() Tarnel.GiveOrderToUnit(tanks[1], CMD.MOVE, {0 / 0, 1 / 0, -1 / 0}, {}) end,
	function() Tarnel.GiveOrderToUnit(tanks[1], CMD.MOVE, huge, {}) end,
	function() Tarnel.GiveOrderToUnit(tanks[1], CMD.MOVE, {1, 2, 3}, {"nonsense", 7, {}}) end,
	function() Tarnel.GiveOrderToUnit(tanks[1], CMD.ATTACK, {tanks[1]}, 1e30) end,
	function() Tarnel.GiveOrderToUnit(1e9, CMD.STOP, {}, {}) end,
	function() Tarnel.GiveOrderToUnitArray(tanks[1], CMD.STOP, {}, {}) end,
	function() Tarnel.GiveOrderToUnitArray({tanks[1], "x", 1e9, -5}, CMD.FIGHT, {1, 2}, {}) end,
	function() Tarnel.GiveOrderToUnitMap({[tanks[1]] = true}, -999999, {}, {}) end,
	function() Tarnel.GiveOrderArrayToUnit(tanks[1], {{CMD.MOVE}, {"x"}, 5}) end,
	function() Tarnel.GiveOrderArrayToUnitArray({tanks[2]}, {{CMD.MOVE, {1, 2, 3}, {"shift"}}, {CMD.MOVE, nil}}) end,
	function() Tarnel.CreateUnit("no such unit", 100, 0, 100, 0, 0) end,
	function() Tarnel.CreateUnit("tank", 0 / 0, 0, 100, 0, 0) end,
	function() Tarnel.CreateUnit("tank", 100, 0, 100, 9, 77) end,
	function() Tarnel.DestroyUnit({}) end,
	function() Tarnel.SetUnitMoveGoal(tanks[2], 1 / 0, 0, 0, -1) end,
	function() Tarnel.GameOver("everyone") end,
}
function GameFrame(n)
	if n == 1 then
		tanks[1] = Tarnel.CreateUnit("tank", 200, 0, 200, 0, 0)
		tanks[2] = Tarnel.CreateUnit("tank", 260, 0, 200, 0, 0)
		Tarnel.SetUnitMoveGoal(tanks[2], 600, 0, 400)
	elseif faults[n - 1] then
		faults[n - 1]()
	elseif n == 60 then
		Tarnel.GameOver({0})
	end
end
