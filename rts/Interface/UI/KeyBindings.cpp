/*
 * Maps key sets and key chains to action lines and finds the actions for what was pressed.
 * Bindings live in two maps, one for key codes and one for scan codes, each keyed by the last key
 * set of the chain; a lookup fetches that bucket and then checks the earlier keys. A running
 * binding index records the order of binding and decides precedence between matches. Init must
 * come before the first Bind, and changes to the bindings only mark the hotkey map stale until
 * MaybeBuildHotkeyMap rebuilds it.
 */
#include "Interface/UI/KeyBindings.h"

#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/ScanCodes.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

LOG_REGISTER_SECTION_GLOBAL(KeyBindingsLogSection)

CONFIG(int, KeyChainTimeout)
    .defaultValue(750)
    .minimumValue(0)
    .description("Timeout in milliseconds waiting for a key chain shortcut.");

CKeyBindings keyBindings;

namespace {
constexpr const char* RegisteredActions[] = {
    "bind",    "unbind",    "unbindall", "unbindaction", "unbindkeyset", "fakemeta", "keydebug",
    "keyload", "keyreload", "keysave",   "keysyms",      "keycodes",     "keyprint",
};

constexpr const char* StatefulCommands[] = {
    "drawinmap", "moveforward", "moveback", "moveright", "moveleft",  "moveup",
    "movedown",  "moveslow",    "movefast", "movetilt",  "movereset", "moverotate",
};

bool CompareActionByBindingOrder(const Action& a, const Action& b)
{
	return a.bindingIndex < b.bindingIndex;
}

// Exact modifiers come before Any bindings, whatever their age; within each group the earlier
// binding wins. An Any binding with index 2 therefore sorts after an exact one with index 9.
bool CompareActionByTriggerOrder(const Action& a, const Action& b)
{
	const bool anyA = !a.keyChain.empty() && a.keyChain.back().HasAny();
	const bool anyB = !b.keyChain.empty() && b.keyChain.back().HasAny();
	if (anyA != anyB)
		return !anyA;
	return a.bindingIndex < b.bindingIndex;
}

// Returned by reference when a lookup finds nothing, so they must outlive every caller's use of
// the reference.
const CKeyBindings::ActionList EmptyActionList;
const CKeyBindings::HotkeyList EmptyHotkeyList;

CKeySet AnyForm(CKeySet ks)
{
	ks.SetAnyBit();
	return ks;
}

bool KeySetsMatch(const CKeySet& bound, const CKeySet& pressed)
{
	if (bound.Type() != pressed.Type() || bound.Key() != pressed.Key())
		return false;
	// An Any bit on either side makes the modifiers irrelevant, but the key and its type must
	// still agree.
	return bound.Mod() == pressed.Mod() || bound.HasAny() || pressed.HasAny();
}

/// Where an action sits in the hotkey map: the command word, a blank and the arguments.
std::string HotkeyText(const Action& action)
{
	return action.extra.empty() ? action.command : action.command + " " + action.extra;
}

/// The piece between two separating commas, with every comma inside it taken as the comma key.
std::string ChainPiece(const std::string& text, size_t begin, size_t end)
{
	// The comma key's code as "%#x" writes it.
	constexpr const char* CommaKey = "0x2c";
	std::string piece;
	for (size_t i = begin; i < end; ++i) {
		if (text[i] == ',')
			piece += CommaKey;
		else
			piece += text[i];
	}
	// Key texts are read into a buffer of this size.
	constexpr size_t MaxPieceChars = 255;
	if (piece.size() > MaxPieceChars)
		piece.resize(MaxPieceChars);
	return piece;
}
} // namespace

size_t CKeyBindings::KeySetHash::operator()(const CKeySet& ks) const
{
	constexpr uint64_t Modulus = 0xDA3E39CB94B95BDBull;
	const uint64_t key = static_cast<uint64_t>(static_cast<int64_t>(ks.Key()));
	uint64_t sum = key * 0x5851F42D4C957F2Dull + uint64_t{ks.Mod()} * 0x853C49E6748FEA9Bull;
	// One subtraction is a full reduction, because the modulus is above 2^63 and a 64-bit sum is
	// therefore below twice its value. The type is not mixed in; key codes and scan codes are kept
	// in separate maps anyway.
	if (sum >= Modulus)
		sum -= Modulus;
	return static_cast<size_t>(sum);
}

// Which commas separate: every choice that makes each piece a key set is a
// valid reading, and the wanted one prefers a separator at the last comma,
// then at the one before, and so on. Trying the choices in that order takes
// 2^commas parses for a text that fails early; choosing, from the end, the
// nearest separator whose piece parses and whose prefix can be read takes a
// quadratic number.
bool ParseKeyChain(const std::string& keystring, CKeyChain& kc, size_t limit)
{
	// Cleared up front, so a failed parse leaves the caller with an empty chain.
	kc.clear();

	// Boundaries: before the text, every comma, after the text.
	std::vector<size_t> bounds{static_cast<size_t>(-1)};
	for (size_t i = 0; i < keystring.size(); ++i) {
		if (keystring[i] == ',')
			bounds.push_back(i);
	}
	bounds.push_back(keystring.size());
	const size_t n = bounds.size();
	// A comma at an index beyond limit must separate and cannot stand for the comma key. The
	// boundaries before and after the text are never counted as forced.
	const auto forced = [&](size_t b) { return b > 0 && b + 1 < n && bounds[b] > limit; };

	// Holds -1 for not yet tried, else the parse result, so each piece is parsed at most once
	// across both searches below.
	std::vector<std::vector<int8_t>> pieceValid(n, std::vector<int8_t>(n, -1));
	const auto valid = [&](size_t from, size_t to) {
		int8_t& memo = pieceValid[from][to];
		if (memo < 0) {
			CKeySet ks;
			// For the first boundary the + 1 wraps the largest size_t round to 0, so the piece
			// begins at the first character.
			memo = ks.Parse(ChainPiece(keystring, bounds[from] + 1, bounds[to]), false) ? 1 : 0;
		}
		return memo == 1;
	};

	// readable[b]: the text before boundary b splits into key sets ending there.
	std::vector<bool> readable(n, false);
	readable[0] = true;
	// In "a,b" the boundaries are -1, 1 and 3. Boundary 1 is readable through "a", and boundary 3
	// is then readable through "b" from boundary 1, without trying the whole text as one piece.
	for (size_t to = 1; to < n; ++to) {
		for (size_t from = to; from-- > 0;) {
			if (readable[from] && valid(from, to)) {
				readable[to] = true;
				break;
			}
			// A separator no choice may drop ends the search for earlier ones.
			if (forced(from))
				break;
		}
	}
	if (!readable[n - 1])
		return false;

	std::vector<size_t> separators{n - 1};
	for (size_t to = n - 1; to > 0;) {
		size_t from = to;
		// This always finds a match, so from cannot wrap: to is readable, and the search above
		// found its separator with the same tests in the same order. That is also why the forced
		// commas need no second check.
		while (from-- > 0) {
			if (readable[from] && valid(from, to))
				break;
		}
		separators.push_back(from);
		to = from;
	}
	// The separators were collected from the end of the text, so walking them backwards puts the
	// key sets in the order they are pressed. The parse result is ignored because each piece was
	// found valid above.
	for (size_t i = separators.size() - 1; i > 0; --i) {
		CKeySet ks;
		ks.Parse(ChainPiece(keystring, bounds[separators[i]] + 1, bounds[separators[i - 1]]), false);
		kc.push_back(ks);
	}
	return true;
}

void FilterByKeychain(const CKeyBindings::ActionList& in, const CKeyChain& kc, CKeyBindings::ActionList& out)
{
	for (const Action& action : in) {
		const CKeyChain& bound = action.keyChain;
		if (bound.size() > kc.size())
			continue;
		// Compares from the last key backwards, so a binding matches when it is a suffix of what
		// was pressed: "a,b" fires after x, a, b but not after b alone. The size check above keeps
		// std::equal from reading past the start of kc.
		if (std::equal(bound.rbegin(), bound.rend(), kc.rbegin(), KeySetsMatch))
			out.push_back(action);
	}
}

// Appends both lists to out as one sorted run, dropping an action line found in both maps in
// favour of the earlier binding. Both inputs must already be in trigger order, since the final
// merge relies on it. Entries in out from before the call are left alone.
void MergeActionListsByTrigger(const CKeyBindings::ActionList& codeList, const CKeyBindings::ActionList& scanList,
                               CKeyBindings::ActionList& out)
{
	if (codeList.empty()) {
		out.insert(out.end(), scanList.begin(), scanList.end());
		return;
	}
	// Positions are kept as indices because the push_backs below may reallocate out and invalidate
	// iterators.
	const size_t start = out.size();
	out.insert(out.end(), codeList.begin(), codeList.end());
	size_t codeEnd = out.size();

	for (const Action& scanAction : scanList) {
		const auto same = std::find_if(out.begin() + start, out.begin() + codeEnd,
		                               [&](const Action& a) { return a.line == scanAction.line; });
		if (same == out.begin() + codeEnd) {
			out.push_back(scanAction);
			continue;
		}
		// If the line is bound by code with index 5 and by scan with index 3, the code entry is
		// erased and the scan entry appended. With the indices the other way round the scan entry
		// is skipped. The erase shortens the code run, hence the decrement of codeEnd.
		if (scanAction.bindingIndex < same->bindingIndex) {
			out.erase(same);
			--codeEnd;
			out.push_back(scanAction);
		}
	}
	std::inplace_merge(out.begin() + start, out.begin() + codeEnd, out.end(), CompareActionByTriggerOrder);
}

CKeyBindings::~CKeyBindings()
{
	// The observer callback captures this, so it must be removed before the object goes. The flag
	// skips the removal when Kill has already done it.
	if (observing && configHandler != nullptr)
		configHandler->RemoveObserver(this);
}

void CKeyBindings::Init()
{
	// Kill empties the hotkey map without marking it stale, so a later Init has to force the
	// rebuild.
	hotkeysStale = true;
	debugEnabled = false;
	KeySetSettings() = SKeySetSettings{};

	keyCodeBindings.reserve(32);
	scanCodeBindings.reserve(32);
	hotkeys.reserve(32);
	statefulCommands.reserve(16);
	// Must be filled before the first Bind, which looks here to decide on the Any bit; bindings
	// already made are not revisited.
	statefulCommands.insert(std::begin(StatefulCommands), std::end(StatefulCommands));

	for (const char* name : RegisteredActions)
		RegisterAction(name);
	SortRegisteredActions();

	if (configHandler != nullptr) {
		KeySetSettings().keyChainTimeoutMs = configHandler->Get<int>("KeyChainTimeout");
		configHandler->AddObserver(
		    [this](const std::string& key, const std::string& value) { ConfigNotify(key, value); }, this,
		    {"KeyChainTimeout"});
		observing = true;
	}
}

void CKeyBindings::Kill()
{
	keyCodeBindings.clear();
	scanCodeBindings.clear();
	hotkeys.clear();
	loadStack.clear();
	statefulCommands.clear();
	if (observing && configHandler != nullptr)
		configHandler->RemoveObserver(this);
	observing = false;
}

void CKeyBindings::ConfigNotify(const std::string& /*key*/, const std::string& /*value*/)
{
	// Reads the setting back as an int, just as Init does, instead of parsing the text it was
	// handed.
	if (configHandler != nullptr)
		KeySetSettings().keyChainTimeoutMs = configHandler->Get<int>("KeyChainTimeout");
}

void CKeyBindings::LoadDefaults()
{
	if (debugEnabled)
		LOG_SL(KeyBindingsLogSection, L_NOTICE, "[CKeyBindings::%s]", "LoadDefaults");
	SetFakeMetaKey("space");
	// Adds to whatever is bound already; a line already present under the same final key set is
	// skipped by AddActionToKeyMap. The table's order becomes the precedence order.
	for (const SDefaultBinding& binding : defaultBindings)
		Bind(binding.keystring, binding.action);
}

bool CKeyBindings::Bind(const std::string& keystring, const std::string& actionLine)
{
	if (debugEnabled) {
		LOG_SL(KeyBindingsLogSection, L_NOTICE, "[CKeyBindings::%s] index=%i keystr=%s line=%s", "Bind",
		       bindingsCount + 1, keystring.c_str(), actionLine.c_str());
	}
	Action action(actionLine);
	// The text as given is kept because BuildHotkeyMap lists it as the shortcut.
	action.boundWith = keystring;
	if (action.command.empty()) {
		LOG_SL(KeyBindingsLogSection, L_WARNING, "Bind: empty action: %s", actionLine.c_str());
		return false;
	}
	if (!ParseKeyChain(keystring, action.keyChain) || action.keyChain.empty()) {
		LOG_SL(KeyBindingsLogSection, L_WARNING, "Bind: could not parse key: %s", keystring.c_str());
		return false;
	}
	// Held-key commands react whatever the modifiers.
	if (statefulCommands.contains(action.command))
		action.keyChain.back().SetAnyBit();

	// Must follow the Any bit above, since the last key set is also the map key. The result is
	// ignored: binding a line that is already there still counts as success.
	AddActionToKeyMap(action.keyChain.back().IsKeyCode() ? keyCodeBindings : scanCodeBindings, action);
	return true;
}

bool CKeyBindings::AddActionToKeyMap(KeyMap& bindings, Action& action)
{
	ActionList& al = bindings[action.keyChain.back()];
	if (std::any_of(al.begin(), al.end(), [&](const Action& a) { return a.line == action.line; }))
		return false;
	// Taken only once the action is sure to be stored, so a duplicate uses up no index and the
	// first binding keeps its rank.
	action.bindingIndex = ++bindingsCount;
	al.push_back(action);
	hotkeysStale = true;
	return true;
}

bool CKeyBindings::RemoveCommandFromList(ActionList& al, const std::string& command)
{
	// Matches the command word alone, so every binding of that command in the list goes, whatever
	// its arguments.
	const auto removed = std::remove_if(al.begin(), al.end(), [&](const Action& a) { return a.command == command; });
	const bool any = removed != al.end();
	al.erase(removed, al.end());
	return any;
}

bool CKeyBindings::RemoveActionFromKeyMap(const std::string& command, KeyMap& bindings)
{
	bool any = false;
	for (auto it = bindings.begin(); it != bindings.end();) {
		any |= RemoveCommandFromList(it->second, command);
		// Emptied buckets are removed during the walk; erase returns the next entry, which keeps
		// the iterator valid.
		it = it->second.empty() ? bindings.erase(it) : std::next(it);
	}
	return any;
}

bool CKeyBindings::UnBind(const std::string& keystring, const std::string& command)
{
	CKeyChain kc;
	if (!ParseKeyChain(keystring, kc) || kc.empty()) {
		LOG_SL(KeyBindingsLogSection, L_WARNING, "UnBind: could not parse key: %s", keystring.c_str());
		return false;
	}
	if (debugEnabled)
		LOG_SL(KeyBindingsLogSection, L_NOTICE, "[CKeyBindings::%s] keystr=%s command=%s", "UnBind", keystring.c_str(),
		       command.c_str());

	KeyMap& bindings = kc.back().IsKeyCode() ? keyCodeBindings : scanCodeBindings;
	const auto it = bindings.find(kc.back());
	if (it == bindings.end() || !RemoveCommandFromList(it->second, command))
		return false;
	if (it->second.empty())
		bindings.erase(it);
	hotkeysStale = true;
	return true;
}

bool CKeyBindings::UnBindKeyset(const std::string& keystring)
{
	if (debugEnabled)
		LOG_SL(KeyBindingsLogSection, L_NOTICE, "[CKeyBindings::%s] keystr=%s", "UnBindKeyset", keystring.c_str());
	CKeySet ks;
	if (!ks.Parse(keystring, true)) {
		LOG_SL(KeyBindingsLogSection, L_WARNING, "UnBindKeyset: could not parse key: %s", keystring.c_str());
		return false;
	}
	KeyMap& bindings = ks.IsKeyCode() ? keyCodeBindings : scanCodeBindings;
	// Drops the whole bucket, including longer chains that end in this key set.
	if (bindings.erase(ks) == 0)
		return false;
	hotkeysStale = true;
	return true;
}

bool CKeyBindings::UnBindAction(const std::string& command)
{
	if (debugEnabled)
		LOG_SL(KeyBindingsLogSection, L_NOTICE, "[CKeyBindings::%s] command=%s", "UnBindAction", command.c_str());
	// Both results are stored before they are tested; calling the functions inside the condition
	// would let a hit in the first map skip the second.
	const bool fromCodes = RemoveActionFromKeyMap(command, keyCodeBindings);
	const bool fromScans = RemoveActionFromKeyMap(command, scanCodeBindings);
	if (!fromCodes && !fromScans)
		return false;
	hotkeysStale = true;
	return true;
}

bool CKeyBindings::SetFakeMetaKey(const std::string& keystring)
{
	std::string lower = keystring;
	// Lowercases ASCII letters only, so "None" and "NONE" also switch the key off. The original
	// spelling is what gets parsed below.
	std::transform(lower.begin(), lower.end(), lower.begin(),
	               [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
	if (lower == "none") {
		KeySetSettings().fakeMetaKey = -1;
		return true;
	}
	CKeySet ks;
	if (!ks.Parse(keystring, true)) {
		LOG_SL(KeyBindingsLogSection, L_WARNING, "SetFakeMetaKey: could not parse key: %s", keystring.c_str());
		return false;
	}
	// The setting holds a bare number without a type, so a scan code could not be told from a key
	// code. On either failure the previous key stays in force.
	if (!ks.IsKeyCode()) {
		LOG_SL(KeyBindingsLogSection, L_WARNING, "SetFakeMetaKey: can't assign to scancode: %s", keystring.c_str());
		return false;
	}
	KeySetSettings().fakeMetaKey = ks.Key();
	return true;
}

bool CKeyBindings::AddKeySymbol(const std::string& keysym, const std::string& keystring)
{
	CKeySet ks;
	if (!ks.Parse(keystring, true)) {
		LOG_SL(KeyBindingsLogSection, L_WARNING, "AddKeySymbol: could not parse key: %s", keystring.c_str());
		return false;
	}
	// The type of the parsed key picks the table, so a symbol for a scan code is not added to the
	// key code names.
	IKeys& keys = ks.IsKeyCode() ? static_cast<IKeys&>(keyCodes) : static_cast<IKeys&>(scanCodes);
	const bool added = keys.AddKeySymbol(keysym, ks.Key());
	if (!added)
		LOG_SL(KeyBindingsLogSection, L_WARNING, "AddKeySymbol: could not add: %s", keysym.c_str());
	return added;
}

// Returns a reference into the map, valid only until the bindings change. A negative key, meaning
// no key, gives the empty list; forceAny looks up the Any bucket of the same key.
const CKeyBindings::ActionList& CKeyBindings::GetActionList(const CKeySet& ks, bool forceAny) const
{
	if (ks.Key() < 0)
		return EmptyActionList;
	const CKeySet key = forceAny ? AnyForm(ks) : ks;
	const KeyMap& bindings = key.IsKeyCode() ? keyCodeBindings : scanCodeBindings;
	const auto it = bindings.find(key);
	return (it == bindings.end()) ? EmptyActionList : it->second;
}

CKeyBindings::ActionList CKeyBindings::GetActionList(const CKeyChain& kc) const
{
	ActionList out;
	if (kc.empty())
		return out;
	FilterByKeychain(GetActionList(kc.back(), false), kc, out);
	// A chain that already ends in an Any set was served by the first lookup; a second one would
	// list its actions twice.
	if (!kc.back().HasAny())
		FilterByKeychain(GetActionList(kc.back(), true), kc, out);
	return out;
}

CKeyBindings::ActionList CKeyBindings::GetActionList(const CKeyChain& kc, const CKeyChain& sc) const
{
	ActionList out;
	ActionList codeList;
	ActionList scanList;
	// The first pass collects only exact bindings from both maps and the second only Any bindings,
	// so all exact matches precede the Any ones. A last key that already carries the Any bit is
	// left to the second pass, which would otherwise repeat it.
	if (!kc.empty() && !kc.back().HasAny())
		FilterByKeychain(GetActionList(kc.back(), false), kc, codeList);
	if (!sc.empty() && !sc.back().HasAny())
		FilterByKeychain(GetActionList(sc.back(), false), sc, scanList);
	MergeActionListsByTrigger(codeList, scanList, out);

	codeList.clear();
	scanList.clear();
	if (!kc.empty())
		FilterByKeychain(GetActionList(kc.back(), true), kc, codeList);
	if (!sc.empty())
		FilterByKeychain(GetActionList(sc.back(), true), sc, scanList);
	MergeActionListsByTrigger(codeList, scanList, out);

	if (debugEnabled) {
		const std::string keyCode = kc.empty() ? "" : kc.back().GetCodeString();
		const std::string scanCode = sc.empty() ? "" : sc.back().GetCodeString();
		LOG_SL(KeyBindingsLogSection, L_NOTICE,
		       "GetActions: codeChain=\"%s\" scanChain=\"%s\" keyCode=\"%s\" scanCode=\"%s\":", kc.GetString().c_str(),
		       sc.GetString().c_str(), keyCode.c_str(), scanCode.c_str());
		DebugActionList(out);
	}
	return out;
}

CKeyBindings::ActionList CKeyBindings::GetActionList(int keyCode, int scanCode, unsigned char modifiers) const
{
	CKeyChain kc;
	CKeyChain sc;
	// Each chain holds a single key set, so bindings of two or more keys cannot match through this
	// overload.
	kc.emplace_back(keyCode, modifiers, CKeySet::KeyCodeType);
	sc.emplace_back(scanCode, modifiers, CKeySet::ScanCodeType);
	return GetActionList(kc, sc);
}

CKeyBindings::ActionList CKeyBindings::GetActionList(int keyCode, int scanCode) const
{
	return GetActionList(keyCode, scanCode, CKeySet::GetCurrentModifiers());
}

CKeyBindings::ActionList CKeyBindings::GetActionList() const
{
	ActionList out;
	for (const auto& [ks, al] : keyCodeBindings)
		out.insert(out.end(), al.begin(), al.end());
	for (const auto& [ks, al] : scanCodeBindings)
		out.insert(out.end(), al.begin(), al.end());
	// The maps iterate in no useful order; sorting by index restores the order of binding, which
	// the hotkey lists then inherit.
	std::sort(out.begin(), out.end(), CompareActionByBindingOrder);
	return out;
}

const CKeyBindings::HotkeyList& CKeyBindings::GetHotkeys(const std::string& action) const
{
	// The argument must be spelled as HotkeyText builds it, arguments included. The answer
	// reflects the last rebuild, not bindings changed since.
	const auto it = hotkeys.find(action);
	return (it == hotkeys.end()) ? EmptyHotkeyList : it->second;
}

void CKeyBindings::BuildHotkeyMap()
{
	if (debugEnabled)
		LOG_SL(KeyBindingsLogSection, L_NOTICE, "[CKeyBindings::%s]", "BuildHotkeyMap");
	hotkeys.clear();
	// An action bound to several keys collects them under one entry, earliest binding first.
	for (const Action& action : GetActionList())
		hotkeys[HotkeyText(action)].push_back(action.boundWith);
}

void CKeyBindings::MaybeBuildHotkeyMap()
{
	// Many binds in a row cost one rebuild, done when this is next called.
	if (!hotkeysStale)
		return;
	BuildHotkeyMap();
	hotkeysStale = false;
}

void CKeyBindings::DebugActionList(const ActionList& actionList) const
{
	LOG_SL(KeyBindingsLogSection, L_NOTICE, "Action List:");
	if (actionList.empty()) {
		LOG_SL(KeyBindingsLogSection, L_NOTICE, "   EMPTY");
		return;
	}
	int position = 1;
	for (const Action& action : actionList) {
		LOG_SL(KeyBindingsLogSection, L_NOTICE, "   %i.  action=\"%s\"  rawline=\"%s\"  shortcut=\"%s\"  index=\"%i\"",
		       position++, action.command.c_str(), action.rawline.c_str(), action.boundWith.c_str(),
		       action.bindingIndex);
	}
}
