-- A report of fixed-width columns: string.format with widths, zero padding,
-- signs and precision over integer-valued and halved numbers, one row per call.
local format = string.format

local total = 0
for i = 1, 480000 do
	local row = format("%06d %-10s %+5d %8.1f %3s%%", i, "row" .. (i % 50), (i % 200) - 100, (i % 4000) / 2,
		tostring(i % 100))
	total = (total + #row + row:byte(7)) % 1000000
end
print("strformat-report", total)
