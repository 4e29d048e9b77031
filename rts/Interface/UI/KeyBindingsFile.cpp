/*
 * Turns text commands into changes of the key table and moves the whole table to and from key
 * files. Lines arrive through ExecuteCommand, PushAction or Load and meet in
 * ExecuteCommandInternal, which splits them and calls the matching bind, unbind or load method. A
 * key file is run line by line through that same function, so one file can load another, and
 * loadStack holds the names being read to stop a cycle. The three entry points refresh the hotkey
 * map after the work is done, not after each line. Save and Print share FileSave, which writes the
 * table as commands the loader can read back.
 */
#include "Interface/UI/KeyBindings.h"

#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/ScanCodes.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/FileSystem/FileHandler.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/SimpleParser.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace {
constexpr std::string_view Blanks = " \t";

/// Two words, then the rest of the line without trailing blanks as one.
std::vector<std::string> SplitCommand(std::string_view line)
{
	// The third word keeps its inner blanks, so "bind Ctrl+a  select Foo " gives "bind", "Ctrl+a"
	// and "select Foo". A blank line gives an empty list, and callers check the word count before
	// they index.
	std::vector<std::string> words;
	size_t pos = 0;
	while (words.size() < 2) {
		const size_t start = line.find_first_not_of(Blanks, pos);
		if (start == std::string_view::npos)
			return words;
		const size_t end = line.find_first_of(Blanks, start);
		words.emplace_back(line.substr(start, end - start));
		if (end == std::string_view::npos)
			return words;
		pos = end;
	}
	const size_t start = line.find_first_not_of(Blanks, pos);
	if (start == std::string_view::npos)
		return words;
	const size_t last = line.find_last_not_of(Blanks);
	words.emplace_back(line.substr(start, last + 1 - start));
	return words;
}

/// The key-file form of a line: carriage returns dropped, cut at "//".
std::string CleanKeyFileLine(std::string_view raw)
{
	std::string line;
	for (const char c : raw) {
		// Blanks does not hold the carriage return, so one left at a line's end would become part
		// of the last word, such as an action's argument.
		if (c != '\r')
			line += c;
	}
	// The cut is made at the first "//" wherever it stands, so an action in a key file cannot
	// contain one. FileSave relies on the cut when it adds unit descriptions behind a binding.
	const size_t comment = line.find("//");
	if (comment != std::string::npos)
		line.resize(comment);
	return line;
}

/// A key name that reads back as one word: the blank's name would vanish between the words.
std::string SavedKeyName(int keyCode)
{
	const std::string name = keyCodes.GetName(keyCode);
	// A name holding "//" would be cut off as a comment on reading, so it is replaced by the key's
	// code text as well.
	if (!name.empty() && name.find_first_of(" \t") == std::string::npos && name.find("//") == std::string::npos)
		return name;
	return (keyCode == 0x20) ? "space" : CKeyCodes::GetCodeString(keyCode);
}

/// Where "keysave" may write: below the writable data directory only, since
/// the file name may come from Lua or an AI.
std::string KeySavePath(const std::string& name)
{
	// An empty result means refusal, which SaveCommand turns into its warning.
	if (name.empty() || FileSystem::IsAbsolutePath(name))
		return "";
	for (const std::string& part : CSimpleParser::Split(name, "/\\")) {
		// Only a whole path part counts: "a/../b" is refused, while "a..b" passes. Splitting at
		// both kinds of slash makes the test the same on each platform.
		if (part == "..")
			return "";
	}
	const std::string path = dataDirsAccess.LocateFile(name, DataDirsAccess::LOCATE_WRITE);
	return FileSystem::IsAbsolutePath(path) ? path : "";
}
} // namespace

bool CKeyBindings::ExecuteCommand(const std::string& line)
{
	// The result is false for each line, whether or not the command was known or worked, so
	// callers cannot detect failure by it.
	ExecuteCommandInternal(line);
	MaybeBuildHotkeyMap();
	return false;
}

void CKeyBindings::UnBindAll()
{
	keyCodeBindings.clear();
	scanCodeBindings.clear();
	keyCodes.Reset();
	scanCodes.Reset();
	bindingsCount = 0;
	hotkeysStale = true;
	// Chat stays reachable after the table is emptied. Whoever wants a truly empty table has to
	// follow "unbindall" with "unbind enter chat", as LoadCommand and FileSave do.
	Bind("enter", "chat");
}

void CKeyBindings::LoadCommand(const std::vector<std::string>& words, bool reload)
{
	if (reload) {
		ExecuteCommandInternal("unbindall");
		ExecuteCommandInternal("unbind enter chat");
	}
	if (words.size() >= 2) {
		LoadInternal(words[1]);
		return;
	}
	// The defaults are added only when no key file is being read. A bare "keyload" inside a file
	// therefore just runs the default file, and if that is the file being read, LoadInternal
	// refuses it as a cycle.
	if (loadStack.empty())
		LoadDefaults();
	LoadInternal(DEFAULT_FILENAME);
}

bool CKeyBindings::ExecuteCommandInternal(const std::string& line)
{
	const std::vector<std::string> words = SplitCommand(line);
	if (words.empty())
		return false;
	// Only the command word is lowered; keys and actions reach the bind methods as written. A
	// known command with too few words matches no branch and is silently ignored.
	const std::string command = StringToLower(words[0]);
	const size_t n = words.size();
	const auto trace = [&] {
		if (debugEnabled)
			LOG_SL(KeyBindingsLogSection, L_NOTICE, "[CKeyBindings::%s] line=%s", "ExecuteCommandInternal",
			       line.c_str());
	};

	if (command == "keydebug") {
		// The bare command toggles. With an argument, a non-zero number switches on, and text
		// without a leading number reads as 0 and switches off.
		debugEnabled = (n == 1) ? !debugEnabled : (std::strtol(words[1].c_str(), nullptr, 10) != 0);
	} else if (command == "keyload") {
		trace();
		LoadCommand(words, false);
	} else if (command == "keyreload") {
		trace();
		LoadCommand(words, true);
	} else if (command == "keydefaults") {
		LoadDefaults();
	} else if (command == "fakemeta" && n >= 2) {
		SetFakeMetaKey(words[1]);
	} else if (command == "keysym" && n >= 3) {
		AddKeySymbol(words[1], words[2]);
	} else if (command == "bind" && n >= 3) {
		Bind(words[1], words[2]);
	} else if (command == "unbind" && n >= 3) {
		UnBind(words[1], words[2]);
	} else if (command == "unbindaction" && n >= 2) {
		UnBindAction(words[1]);
	} else if (command == "unbindkeyset" && n >= 2) {
		UnBindKeyset(words[1]);
	} else if (command == "unbindall") {
		UnBindAll();
		trace();
	}
	return false;
}

void CKeyBindings::SaveCommand(const Action& action) const
{
	const std::vector<std::string> words = SplitCommand(action.extra);
	const std::string name = words.empty() ? defaultOutFilename : words[0];
	const std::string path = KeySavePath(name);
	if (!path.empty() && Save(path)) {
		LOG_SL(KeyBindingsLogSection, L_NOTICE, "Saved active keybindings at %s", name.c_str());
		return;
	}
	LOG_SL(KeyBindingsLogSection, L_WARNING, "Could not save %s", name.c_str());
}

void CKeyBindings::PushAction(const Action& action)
{
	// These four commands only report or write the table and are known here alone, so a "keysave"
	// line inside a key file does nothing. Everything else goes on with its full raw line.
	if (action.command == "keysave") {
		SaveCommand(action);
	} else if (action.command == "keysyms") {
		keyCodes.PrintNameToCode();
	} else if (action.command == "keyprint") {
		Print();
	} else if (action.command == "keycodes") {
		keyCodes.PrintCodeToName();
	} else {
		ExecuteCommandInternal(action.rawline);
		MaybeBuildHotkeyMap();
	}
}

bool CKeyBindings::Load(const std::string& filename)
{
	const bool loaded = LoadInternal(filename);
	MaybeBuildHotkeyMap();
	return loaded;
}

bool CKeyBindings::LoadInternal(const std::string& filename)
{
	// Names are compared as written, so the same file under two spellings counts as two until one
	// spelling repeats.
	if (std::find(loadStack.begin(), loadStack.end(), filename) != loadStack.end()) {
		LOG_SL(KeyBindingsLogSection, L_WARNING,
		       "[CKeyBindings::%s] Cyclic keys file inclusion: %s, load stack:", "LoadInternal", filename.c_str());
		LOG_SL(KeyBindingsLogSection, L_WARNING, " !-> %s", filename.c_str());
		for (auto it = loadStack.rbegin(); it != loadStack.rend(); ++it)
			LOG_SL(KeyBindingsLogSection, L_WARNING, "  -> %s", it->c_str());
		return false;
	}
	if (debugEnabled) {
		LOG_SL(KeyBindingsLogSection, L_NOTICE, "[CKeyBindings::%s] filename=%s%s", "LoadInternal", filename.c_str(),
		       loadStack.empty() ? "" : ", load stack:");
		for (auto it = loadStack.rbegin(); it != loadStack.rend(); ++it)
			LOG_SL(KeyBindingsLogSection, L_NOTICE, "  -> %s", it->c_str());
	}

	loadStack.push_back(filename);
	std::string text;
	{
		// The whole text is read and the handler closed before the first line runs, so nested
		// loads do not keep outer files open. A file that does not exist leaves the text empty and
		// still counts as loaded.
		CFileHandler file(filename, "rMmeb");
		if (file.FileExists())
			file.LoadStringData(text);
	}
	size_t pos = 0;
	while (pos < text.size()) {
		// The last line may lack a line feed: for "a\nb" the second search finds nothing, end
		// becomes 3, pos becomes 4 and the loop stops.
		const size_t end = std::min(text.find('\n', pos), text.size());
		const std::string line = CleanKeyFileLine(std::string_view(text).substr(pos, end - pos));
		pos = end + 1;
		if (line.find_first_not_of(Blanks) != std::string::npos)
			ExecuteCommandInternal(line);
	}
	// By value: a nested load of the same stack depth has already popped its own name.
	loadStack.pop_back();
	return true;
}

bool CKeyBindings::FileSave(FILE* out) const
{
	if (out == nullptr)
		return false;

	std::fprintf(out, "\n");
	std::fprintf(out, "unbindall          // clear the defaults\n");
	std::fprintf(out, "unbind enter chat  // clear the defaults\n");
	std::fprintf(out, "\n");

	// Key symbols come before the bindings, because a binding may use a name that must already be
	// defined when the file is read back.
	keyCodes.SaveUserKeySymbols(out);
	scanCodes.SaveUserKeySymbols(out);

	// "none" too: reading the file back after the defaults would otherwise keep theirs.
	const int fakeMeta = GetFakeMetaKey();
	std::fprintf(out, "fakemeta  %s\n\n", (fakeMeta == -1) ? "none" : SavedKeyName(fakeMeta).c_str());

	constexpr std::string_view BuildPrefix = "buildunit_";
	// The list comes in binding order, and reading the file binds in the same order, so actions
	// sharing a key keep their sequence.
	for (const Action& action : GetActionList()) {
		const UnitDef* unitDef = nullptr;
		if (action.command.starts_with(BuildPrefix) && action.command.size() > BuildPrefix.size())
			unitDef = unitDefHandler->GetUnitDefByName(action.command.substr(BuildPrefix.size()));
		if (unitDef == nullptr) {
			std::fprintf(out, "bind %18s  %s\n", action.boundWith.c_str(), action.rawline.c_str());
			continue;
		}
		const std::string comment = "  // " + unitDef->humanName + " - " + unitDef->description;
		std::fprintf(out, "bind %18s  %-20s%s\n", action.boundWith.c_str(), action.rawline.c_str(), comment.c_str());
	}
	return true;
}

bool CKeyBindings::Save(const std::string& filename) const
{
	FILE* out = std::fopen(filename.c_str(), "wt");
	if (out == nullptr)
		return false;
	const bool saved = FileSave(out);
	// Buffered output may reach the disk only on closing, so the result of fclose counts too. It
	// stands first so that the file is closed whatever FileSave returned.
	return (std::fclose(out) == 0) && saved;
}

void CKeyBindings::Print() const
{
	FileSave(stdout);
}
