// The binding table: which actions a key press runs (key sets and key chains,
// by key code or scan code, to ordered action lists), the reverse hotkey map,
// the fake meta key, the built-in defaults and the key-file command language
// ("bind", "unbind", "keyload", "keysave"...). One global, `keyBindings`, set
// up with a game's interface; main thread only. Unsynced.
#pragma once

#include "Interface/UI/Console.h"
#include "Records/Keys/KeySet.h"
#include "Net/Protocol/Action.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CKeyBindings : public CommandReceiver {
public:
	using ActionList = std::vector<Action>;
	using HotkeyList = std::vector<std::string>;

	struct KeySetHash {
		size_t operator()(const CKeySet& ks) const;
	};
	using KeyMap = std::unordered_map<CKeySet, ActionList, KeySetHash>;

	static constexpr const char* DEFAULT_FILENAME = "uikeys.txt";
	static constexpr const char* defaultOutFilename = "uikeys.tmp";

	~CKeyBindings() override;

	void Init();
	void Kill();
	void LoadDefaults();
	void ConfigNotify(const std::string& key, const std::string& value);

	bool Bind(const std::string& keystring, const std::string& actionLine);
	bool UnBind(const std::string& keystring, const std::string& command);
	bool UnBindKeyset(const std::string& keystring);
	bool UnBindAction(const std::string& command);
	bool SetFakeMetaKey(const std::string& keystring);
	bool AddKeySymbol(const std::string& keysym, const std::string& keystring);

	/// The stored list of the key set (its Any form with `forceAny`); a view, valid until the table changes.
	const ActionList& GetActionList(const CKeySet& ks, bool forceAny = false) const;
	ActionList GetActionList(const CKeyChain& kc) const;
	/// The actions of a press, exact modifiers first, then Any, each in binding order.
	ActionList GetActionList(const CKeyChain& kc, const CKeyChain& sc) const;
	ActionList GetActionList(int keyCode, int scanCode, unsigned char modifiers) const;
	/// With the modifiers held now.
	ActionList GetActionList(int keyCode, int scanCode) const;
	/// Every bound action in binding order.
	ActionList GetActionList() const;

	const HotkeyList& GetHotkeys(const std::string& action) const;
	void BuildHotkeyMap();
	void MaybeBuildHotkeyMap();
	void DebugActionList(const ActionList& actionList) const;

	// The command language and the key file.
	void PushAction(const Action& action) override;
	bool ExecuteCommand(const std::string& line);
	bool ExecuteCommandInternal(const std::string& line);
	/// Reads a key file through the VFS; false only on a cyclic inclusion.
	bool Load(const std::string& filename = DEFAULT_FILENAME);
	bool LoadInternal(const std::string& filename);
	/// Writes the table as a key file to the path (platform file functions).
	bool Save(const std::string& filename) const;
	bool FileSave(FILE* out) const;
	void Print() const;

	int GetFakeMetaKey() const { return KeySetSettings().fakeMetaKey; }
	int GetKeyChainTimeout() const { return KeySetSettings().keyChainTimeoutMs; }
	int GetBindingsCount() const { return bindingsCount; }
	bool IsDebugEnabled() const { return debugEnabled; }

	static constexpr int NumDefaultBindings = 170;
	struct SDefaultBinding {
		const char* keystring;
		const char* action;
	};
	static const SDefaultBinding defaultBindings[NumDefaultBindings];

private:
	bool AddActionToKeyMap(KeyMap& bindings, Action& action);
	static bool RemoveCommandFromList(ActionList& al, const std::string& command);
	bool RemoveActionFromKeyMap(const std::string& command, KeyMap& bindings);
	void UnBindAll();
	void LoadCommand(const std::vector<std::string>& words, bool reload);
	void SaveCommand(const Action& action) const;

	KeyMap keyCodeBindings;
	KeyMap scanCodeBindings;
	std::unordered_map<std::string, HotkeyList> hotkeys;
	std::vector<std::string> loadStack;
	int bindingsCount = 0;
	std::unordered_set<std::string> statefulCommands;
	bool hotkeysStale = true;
	bool debugEnabled = false;
	bool observing = false;
};

extern CKeyBindings keyBindings;

/// The log section of the key bindings and their commands.
constexpr const char* KeyBindingsLogSection = "KeyBindings";

/// Parses a key text into a chain; a comma is a separator or the comma key,
/// whichever makes every piece a key set, later commas preferring to separate.
/// Commas after `limit` always separate.
bool ParseKeyChain(const std::string& keystring, CKeyChain& kc, size_t limit = std::string::npos);
/// Appends the actions whose own chain ends the pressed chain.
void FilterByKeychain(const CKeyBindings::ActionList& in, const CKeyChain& kc, CKeyBindings::ActionList& out);
/// Appends code then scan actions without repeated lines, in trigger order.
void MergeActionListsByTrigger(const CKeyBindings::ActionList& codeList, const CKeyBindings::ActionList& scanList,
                               CKeyBindings::ActionList& out);
