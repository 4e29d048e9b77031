-- Searches whose first item may match nothing or sits inside captures: every
-- start position the search passes over without trying must be one where no
-- match could start, and errors of malformed patterns come as before.
local subjects = {"", ";", "a;b", "  ;  x ; ", "key=val k2=v2", "((x))", "a1b22c333", "x\0y;z", "   "}
local patterns = {
	"%s*;%s*", "%s?;", "%s-;", "a*b", "[%d]*c", ".-b", "x*", "%a*=", "%d?%a",
	"(%a+)=", "((%a)%a)", "()%d+", "(()%a)()", "(%s*);", "%(*x", "%z?;", "[;%s]*y",
	"a?$", "%s*%d+", "%a-%d", "b*[bc]",
}
for _, s in ipairs(subjects) do
	for _, p in ipairs(patterns) do
		local out = {}
		out[#out + 1] = table.concat({tostring(string.find(s, p))}, ",")
		out[#out + 1] = table.concat({tostring(string.find(s, p, 3))}, ",")
		out[#out + 1] = tostring(string.match(s, p))
		local r, n = string.gsub(s, p, "<%0>")
		out[#out + 1] = r .. "/" .. n
		local list = {}
		for a, b in string.gmatch(s, p) do
			list[#list + 1] = tostring(a) .. ":" .. tostring(b)
		end
		out[#out + 1] = table.concat(list, " ")
		print(string.format("%q %q %s", s, p, table.concat(out, " | ")))
	end
end

-- patterns that are malformed after a first item that may match nothing, or
-- past more captures than allowed, raise the same errors, on any subject
local bad = {"%s*[", "a?%", "x-[%a", "%d*%b", "(" .. string.rep("(", 32) .. "%", string.rep("(", 33) .. "[",
	string.rep("(", 32) .. "[a"}
for _, p in ipairs(bad) do
	for _, s in ipairs({"", "abc", "  x"}) do
		print(pcall(string.find, s, p), pcall(string.gsub, s, p, "-"))
	end
end
