-- Repetitions given back one byte at a time, followed by a plain byte, maybe behind
-- captures closing: the positions the rest cannot start at are passed over, and a
-- closing capture that has none open raises as before.
local subjects = {"", "=", "key=val k2=v2 ; x", "aaa=", "ab)c", "x$y", "aa_bb_cc", "a\0b=", "==a="}
local patterns = {
	"(%a+)=", "%a+=", "%a*=", "(%a-)=", "%a-=", "((%a+))=", "(%a+)_(%a+)", "(%w*)%s*;",
	".*=", ".-=", "(.*)=", "[%a_]+_", "%a*)", "(%a*))=", "%a+$y", "x$y", "%a*()=", "a+\0b",
	"a*^", "%d*=", "%a+%)c", "(a+)%)", "(a*)b%)", "(%a?)=", "=+a",
}
for _, s in ipairs(subjects) do
	for _, p in ipairs(patterns) do
		local out = {}
		local function try(...)
			local r = {pcall(...)}
			for i = 1, #r do
				r[i] = (type(r[i]) == "string") and string.format("%q", r[i]) or tostring(r[i])
			end
			out[#out + 1] = table.concat(r, ",")
		end
		try(string.find, s, p)
		try(string.match, s, p)
		try(string.gsub, s, p, "<%0>")
		try(function()
			local list = {}
			for a, b in string.gmatch(s, p) do
				list[#list + 1] = tostring(a) .. ":" .. tostring(b)
			end
			return table.concat(list, " ")
		end)
		print(string.format("%q %q %s", s, p, table.concat(out, " | ")))
	end
end
