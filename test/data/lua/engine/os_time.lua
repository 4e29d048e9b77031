-- os.time of fixed dates: single-precision seconds, so a present date is a
-- multiple of 128; huge fields and times are clamped instead of overflowing
local t = os.time({year = 2020, month = 1, day = 1, hour = 0})
print(t % 128, t > 1500000000)
-- thirty seconds later is the same number or the next one on the grid, whatever the zone
local later = os.time({year = 2020, month = 1, day = 1, hour = 0, sec = 30}) - t
print(later == 0 or later == 128)
print(os.time({year = 2020, month = 1, day = 2, hour = 0}) - t)
local noon = os.time({year = 2020, month = 6, day = 15})
local d = os.date("*t", noon)
print(d.year, d.month, d.day, d.hour >= 11 and d.hour <= 13)
print(os.time({year = 1e30, month = 1, day = 1}))
print(os.time({year = -1e30, month = 1e30, day = -1e30}))
print(os.time({year = 2020, month = 1, day = 1, hour = 1e30, min = -1e30, sec = 1e30}) ~= 0)
print(os.date("!%Y", 1e30), os.date("!*t", -1e30))
print(os.difftime(1e30, -1e30) > 0)
print(os.date("!%Y-%m-%d %H:%M:%S", 1577836800))
