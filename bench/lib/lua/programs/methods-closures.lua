-- Objects made of closures: each method a closure over the object's private
-- state, called through a field of the interface table with dot syntax.
local function newAccount(balance)
	local history = 0
	local self = {}
	function self.deposit(v)
		balance = balance + v
		history = history + 1
	end
	function self.withdraw(v)
		if v > balance then
			return false
		end
		balance = balance - v
		history = history + 1
		return true
	end
	function self.balance()
		return balance
	end
	function self.history()
		return history
	end
	return self
end

local accounts = {}
for i = 1, 100 do
	accounts[i] = newAccount(i)
end
local refused = 0
for round = 1, 36000 do
	for i = 1, 100 do
		local a = accounts[i]
		a.deposit(round % 5)
		if not a.withdraw((round + i) % 9) then
			refused = refused + 1
		end
	end
	if round % 3000 == 0 then
		accounts[round / 3000] = newAccount(round % 77)
	end
end
local total, history = 0, 0
for i = 1, 100 do
	total = total + accounts[i].balance()
	history = history + accounts[i].history()
end
print("methods-closures", total, history, refused)
