-- Reads texts in the bracketed TDF format (start scripts, setup texts) into
-- nested tables. The engine calls TDF.ParseText(text) and turns the result
-- into its section tree.
--
-- The format:
--   [name]            a section; its body follows in braces
--   {
--     key = value;    an entry: the value runs to the next ";" (it may hold
--                     "=", brackets, braces, "//" and line breaks) and is
--                     trimmed of blanks at both ends
--     [inner] { ... } sections nest
--   }
--   // and /* */      comments, wherever a key or a section may start
-- Entries may also stand outside any section. Section names and keys are
-- lower-cased; a section named again adds to the first one, a key given
-- again keeps its later value, and of a section and an entry that share a
-- name in one section the later one stays. Every value is returned as the text
-- it was written with, never converted to a number, so seeds, passwords
-- and long numbers keep every digit.
--
-- A malformed text raises an error naming the line and what was expected;
-- the messages never quote the text, which may hold passwords.

local byte, find, lower, sub = string.byte, string.find, string.lower, string.sub
local error, format, type = error, string.format, type

-- Deeper nesting than any start script needs; the engine refuses it too.
local MaxDepth = 32

local Slash, Star = byte("/"), byte("*")
local OpenBracket, CloseBrace = byte("["), byte("}")
local Equals = byte("=")
local Blank = {[byte(" ")] = true, [byte("\t")] = true, [byte("\r")] = true, [byte("\n")] = true,
	[byte("\v")] = true, [byte("\f")] = true}

local function LineOf(text, pos)
	local line = 1
	local at = find(text, "\n", 1, true)
	while at and at < pos do
		line = line + 1
		at = find(text, "\n", at + 1, true)
	end
	return line
end

local function Fail(text, pos, message)
	error(format("TDF text, line %d: %s", LineOf(text, pos), message), 0)
end

-- The text between first and last without the blanks at its ends.
local function Trimmed(text, first, last)
	while first <= last and Blank[byte(text, first)] do
		first = first + 1
	end
	while last >= first and Blank[byte(text, last)] do
		last = last - 1
	end
	return sub(text, first, last)
end

-- The position of the next character that is neither blank nor inside a
-- comment, or nil at the end of the text.
local function SkipBlanks(text, pos)
	while true do
		pos = find(text, "%S", pos)
		if not pos or byte(text, pos) ~= Slash then
			return pos
		end
		local second = byte(text, pos + 1)
		if second == Slash then
			local lineEnd = find(text, "\n", pos + 2, true)
			if not lineEnd then
				return nil
			end
			pos = lineEnd + 1
		elseif second == Star then
			local _, commentEnd = find(text, "*/", pos + 2, true)
			if not commentEnd then
				Fail(text, pos, "a comment has no closing '*/'")
			end
			pos = commentEnd + 1
		else
			return pos
		end
	end
end

-- Reads "[name]" and the "{" after it at pos; returns the lower-case name
-- and the position after the brace.
local function ReadSectionHead(text, pos)
	local close = find(text, "[%]\n]", pos + 1)
	if not close or byte(text, close) ~= byte("]") then
		Fail(text, pos, "a section name has no closing ']' on its line")
	end
	local name = lower(Trimmed(text, pos + 1, close - 1))
	if name == "" then
		Fail(text, pos, "a section has an empty name")
	end
	local brace = SkipBlanks(text, close + 1)
	if not brace or byte(text, brace) ~= byte("{") then
		Fail(text, brace or #text, "expected '{' after a section name")
	end
	return name, brace + 1
end

-- Reads "key = value;" at pos into section; returns the position after it.
local function ReadEntry(text, pos, section)
	-- a key ends at "="; any other structural character or a line break
	-- before it means the entry is malformed
	local equals = find(text, "[=;{}%[%]\n]", pos)
	if not equals or byte(text, equals) ~= Equals then
		Fail(text, pos, "expected 'key=value;'")
	end
	local key = lower(Trimmed(text, pos, equals - 1))
	if key == "" then
		Fail(text, pos, "an entry has an empty key")
	end
	local semicolon = find(text, ";", equals + 1, true)
	if not semicolon then
		Fail(text, equals, "a value has no closing ';'")
	end
	section[key] = Trimmed(text, equals + 1, semicolon - 1)
	return semicolon + 1
end

local TDF = {}

function TDF.ParseText(text)
	if type(text) ~= "string" then
		error("TDF.ParseText expects a text", 0)
	end
	local root = {}
	local open = {root}
	local openedAt = {}
	local depth = 1
	-- a byte-order mark left by a text editor
	local pos = (sub(text, 1, 3) == "\239\187\191") and 4 or 1

	while true do
		pos = SkipBlanks(text, pos)
		if not pos then
			break
		end
		local c = byte(text, pos)
		if c == OpenBracket then
			local name, bodyPos = ReadSectionHead(text, pos)
			if depth > MaxDepth then
				Fail(text, pos, format("sections nest deeper than %d levels", MaxDepth))
			end
			local parent = open[depth]
			local section = parent[name]
			if type(section) ~= "table" then
				section = {}
				parent[name] = section
			end
			depth = depth + 1
			open[depth] = section
			openedAt[depth] = pos
			pos = bodyPos
		elseif c == CloseBrace then
			if depth == 1 then
				Fail(text, pos, "'}' closes no section")
			end
			open[depth] = nil
			depth = depth - 1
			pos = pos + 1
		else
			pos = ReadEntry(text, pos, open[depth])
		end
	end
	if depth > 1 then
		Fail(text, openedAt[depth], "a section has no closing '}'")
	end
	return root
end

return TDF
