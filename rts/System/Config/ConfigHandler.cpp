/*
 * Layers configuration sources behind one handler and answers a lookup from the first source that
 * holds the key: the overlay, safe-mode values if requested, the settings files, headless values
 * if they apply, then the declared defaults. Writes go to the overlay or to the first settings
 * file. Changed values wait in a queue until Update hands them to the observers. Values set for
 * content are also charged to a handle with a byte budget until another write or a Delete releases
 * them. The mutex covers the observer tables and the queue, not the sources or the content
 * charges.
 */
#include "System/Config/ConfigHandler.h"

#include "System/Config/ConfigLocater.h"
#include "System/Config/ConfigSource.h"
#include "System/Config/ConfigVariable.h"
#include "System/Config/FileConfigSource.h"
#include "System/Exceptions.h"
#include "System/FileSystem/FileSystem.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "System/TarnelAssert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

// While this is false, entries in the settings files that repeat what lower sources give are
// removed on load, and persistent writes avoid creating new ones.
CONFIG(bool, StoreDefaultSettings)
    .defaultValue(false)
    .description("tarnelsettings.cfg will save the settings values, if they match the implicit defaults and were set "
                 "by a user explicitly");

// Null until Instantiate has run and again after Deallocate, which deletes the handler.
ConfigHandler* configHandler = nullptr;

namespace {
/// The one settings file the user named must serve: running on defaults instead would
/// lose every setting the user meant, and write none back. A path to something other
/// than a regular file is left to the file source, which says so and skips it.
void RequireSettingsFile(const std::string& path)
{
	// A failing stat, as for a file that does not exist yet, falls through to the attempts below.
	struct stat info {};
	if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
		return;
	// Reading is tried first, so a file that can be read but not written is accepted. The second
	// attempt creates a missing file, and as it does not truncate, existing content survives.
	int fd = FileSystem::OpenRegularFile(path, O_RDONLY);
	if (fd < 0)
		fd = FileSystem::OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
	if (fd >= 0) {
		// The descriptor only proves that the file can be opened; nothing is read through it.
		close(fd);
		return;
	}
	throw user_error("settings file \"" + path + "\" given by --config can neither be read nor created (" +
	                 std::strerror(errno) + "): name a readable file, or one in a writable directory");
}

// One subscription. The holder is never dereferenced here; it is the identity by which
// subscriptions are found and removed.
struct NamedConfigNotifyCallback {
	ConfigHandler::ConfigNotifyCallback callback;
	void* holder;
};

/// A line break in a key or value, or a key that the file would read back
/// differently, would let one setting write others into the settings file.
bool IsStorableEntry(std::string_view key, std::string_view value)
{
	// Blanks are refused only at the edges of a key, so "a b" passes while " a" and "a " do not. A
	// value may hold "=" and blanks, but "1\nOther=2" is refused because its second line would
	// read as a setting of its own.
	constexpr std::string_view Blanks = " \t\n\v\f\r";
	if (key.find_first_of("\r\n=") != std::string_view::npos || value.find_first_of("\r\n") != std::string_view::npos)
		return false;
	// The empty key passes here, before front() and back(), which need at least one character.
	return key.empty() ||
	       (Blanks.find(key.front()) == std::string_view::npos && Blanks.find(key.back()) == std::string_view::npos);
}

// Spells line breaks out as \n and \r, so a refused key cannot split the log message over several
// lines.
std::string Printable(std::string_view text)
{
	std::string out;
	for (const char c : text) {
		if (c == '\n')
			out += "\\n";
		else if (c == '\r')
			out += "\\r";
		else
			out += c;
	}
	return out;
}

// The handler behind the global pointer. It owns its sources for its whole life; the raw source
// pointers among its members point into that list and are set once, in the constructor.
class ConfigHandlerImpl : public ConfigHandler {
public:
	ConfigHandlerImpl(const std::vector<std::string>& locations, bool safemode, bool headlessValues);

	void FinalizeLoad() override;
	void SetString(const std::string& key, const std::string& value, bool useOverlay, bool notify) override;
	std::string GetString(const std::string& key) const override;
	bool IsSet(const std::string& key) const override;
	bool IsReadOnly(const std::string& key) const override;
	bool IsDeprecated(const std::string& key) const override;
	void Delete(const std::string& key) override;
	std::string GetConfigFile() const override { return writableSource->GetFilename(); }
	ValueMap GetData() const override;
	ValueMap GetDataWithoutDefaults() const override;
	void Update() override;
	void EnableWriting(bool enable) override { writingEnabled = enable; }
	void AddObserver(ConfigNotifyCallback callback, void* holder, const std::vector<std::string>& keys) override;
	void RemoveObserver(void* holder) override;
	std::string SetContentString(const std::string& handle, const std::string& key, const std::string& value,
	                             bool useOverlay) override;
	std::size_t ContentBytes(const std::string& handle) const override;

private:
	void RemoveDefaults();
	void RemoveDeprecated();
	/// Stores a persistent value, or drops the file's own copy when the
	/// lower sources give the same text anyway.
	void StoreInWritableSource(const std::string& key, const std::string& value);
	const ReadOnlyConfigSource* FindSource(const std::string& key) const;
	std::vector<NamedConfigNotifyCallback> SubscribersOf(const std::string& key);
	bool IsSubscribed(const std::string& key, void* holder);
	void Requeue(const ValueMap& undelivered);
	/// The key's value is no longer content's: whichever handle set it holds it no more.
	void ReleaseContentKey(const std::string& key);
	void StoreString(const std::string& key, const std::string& value, bool useOverlay, bool notify);

	/// Which handle set each key whose content value is in force, and what it costs that handle.
	struct SContentCharge {
		std::string handle;
		std::size_t bytes = 0;
	};
	// Each key has at most one charge, so the handle that wrote it last pays for it. This map and
	// the totals must change together.
	std::map<std::string, SContentCharge> contentKeys;
	/// The sum of each handle's charges.
	std::map<std::string, std::size_t> contentTotals;

	OverlayConfigSource* overlay = nullptr;
	FileConfigSource* writableSource = nullptr;
	/// Highest priority first; the handler owns them.
	std::vector<std::unique_ptr<ReadOnlyConfigSource>> sources;
	/// The settings files in source order, writable one first.
	std::vector<FileConfigSource*> fileSources;
	const DefaultConfigSource* defaults = nullptr;

	// Two views of the same subscriptions: by key for delivery, by holder for removal. Each change
	// has to reach both.
	std::unordered_map<std::string, std::vector<NamedConfigNotifyCallback>> observers;
	std::unordered_map<void*, std::vector<std::string>> observerKeys;
	/// Guards observers, observerKeys and changedValues; never held while an observer runs.
	std::mutex changedValuesMutex;
	// Holds one value per key, so several changes between two Updates reach the observers as one
	// call with the latest text.
	ValueMap changedValues;
	// While false, persistent values are not stored; overlay writes still are.
	bool writingEnabled = true;
};

ConfigHandlerImpl::ConfigHandlerImpl(const std::vector<std::string>& locations, bool safemode, bool headlessValues)
{
	// At least one location is required, because the first one becomes the writable source.
	TARNEL_ASSERT(!locations.empty());

	auto overlaySource = std::make_unique<OverlayConfigSource>();
	// The plain pointer is taken before the move, which leaves the unique_ptr empty.
	overlay = overlaySource.get();
	sources.push_back(std::move(overlaySource));
	// Placed above the settings files, so a safe-mode value hides what the player configured.
	if (safemode)
		sources.push_back(std::make_unique<SafemodeConfigSource>());

	for (const std::string& location : locations) {
		auto file = std::make_unique<FileConfigSource>(location);
		fileSources.push_back(file.get());
		sources.push_back(std::move(file));
	}
	writableSource = fileSources.front();

	// Defaults chosen for a window (full screen, anti-aliasing, ...) mean
	// nothing to the headless program and the lobby library, which declare their
	// own; what the player wrote into a settings file still wins over both.
	if (headlessValues || TarnelVersion::IsMarovine())
		sources.push_back(std::make_unique<HeadlessConfigSource>());

	// Added last, so a declared default answers only when no other source has the key.
	auto defaultSource = std::make_unique<DefaultConfigSource>();
	defaults = defaultSource.get();
	sources.push_back(std::move(defaultSource));
}

const ReadOnlyConfigSource* ConfigHandlerImpl::FindSource(const std::string& key) const
{
	for (const auto& source : sources) {
		if (source->IsSet(key))
			return source.get();
	}
	return nullptr;
}

// Clamps on reading, so the result can differ from the stored text. A key without metadata is
// returned as stored, and a key that no source holds throws user_error.
std::string ConfigHandlerImpl::GetString(const std::string& key) const
{
	const ReadOnlyConfigSource* source = FindSource(key);
	if (source == nullptr) {
		throw user_error("ConfigHandler: Error: Key does not exist: " + key +
		                 "\nPlease add the key to the list of allowed configuration values.");
	}
	const std::string text = source->GetString(key);
	const ConfigVariableMetaData* metaData = ConfigVariable::GetMetaData(key);
	return (metaData != nullptr) ? metaData->Clamp(text) : text;
}

bool ConfigHandlerImpl::IsSet(const std::string& key) const
{
	return FindSource(key) != nullptr;
}

// A deprecated key counts as read-only too.
bool ConfigHandlerImpl::IsReadOnly(const std::string& key) const
{
	const ConfigVariableMetaData* metaData = ConfigVariable::GetMetaData(key);
	return metaData != nullptr && (metaData->readOnly.Get() != 0 || metaData->deprecated.Get() != 0);
}

bool ConfigHandlerImpl::IsDeprecated(const std::string& key) const
{
	const ConfigVariableMetaData* metaData = ConfigVariable::GetMetaData(key);
	return metaData != nullptr && metaData->deprecated.Get() != 0;
}

void ConfigHandlerImpl::SetString(const std::string& key, const std::string& value, bool useOverlay, bool notify)
{
	// A text that StoreString will refuse leaves the old value in force, so the content charge for
	// it must stay as well.
	if (IsStorableEntry(key, value))
		ReleaseContentKey(key);
	StoreString(key, value, useOverlay, notify);
}

void ConfigHandlerImpl::ReleaseContentKey(const std::string& key)
{
	const auto charged = contentKeys.find(key);
	if (charged == contentKeys.end())
		return;
	const auto total = contentTotals.find(charged->second.handle);
	// The charge names the handle and the amount, so it is read here and erased only at the end.
	total->second -= charged->second.bytes;
	if (total->second == 0)
		contentTotals.erase(total);
	contentKeys.erase(charged);
}

// Returns an empty text unless the budget refuses the write. Say a handle holds 100 bytes, 30 of
// them for this key, and the new key and value need 50: held drops to 70, and the write passes if
// 120 is within ContentHandleBytes.
std::string ConfigHandlerImpl::SetContentString(const std::string& handle, const std::string& key,
                                                const std::string& value, bool useOverlay)
{
	// Refused with the handler's own message, or kept out of the closed file: nothing
	// of the handle's is stored, so nothing is charged.
	if (!IsStorableEntry(key, value) || (!useOverlay && !writingEnabled)) {
		SetString(key, value, useOverlay, true);
		return {};
	}
	const std::size_t bytes = key.size() + value.size();
	const auto totalIt = contentTotals.find(handle);
	std::size_t held = (totalIt == contentTotals.end()) ? 0 : totalIt->second;
	// A value the handle replaces frees what the old one cost it.
	if (const auto own = contentKeys.find(key); own != contentKeys.end() && own->second.handle == handle)
		held -= own->second.bytes;
	// Checked before anything changes, so after a refusal the previous value and its charge both
	// remain.
	if (held + bytes > ContentHandleBytes) {
		return "past the settings budget of " + handle + " (" + std::to_string(ContentHandleBytes) +
		       " bytes of keys and values; it holds " + std::to_string(held) + " without this key, which needs " +
		       std::to_string(bytes) + ")";
	}
	// Ends the charge of whichever handle set the key before, which may be a different one.
	ReleaseContentKey(key);
	StoreString(key, value, useOverlay, true);
	contentKeys[key] = {handle, bytes};
	// The release above may have erased this handle's total; the lookup then starts it again at 0.
	contentTotals[handle] += bytes;
	return {};
}

std::size_t ConfigHandlerImpl::ContentBytes(const std::string& handle) const
{
	const auto total = contentTotals.find(handle);
	return (total == contentTotals.end()) ? 0 : total->second;
}

// Does not touch the content charges; the callers settle those around it.
void ConfigHandlerImpl::StoreString(const std::string& key, const std::string& value, bool useOverlay, bool notify)
{
	if (!IsStorableEntry(key, value)) {
		LOG_L(L_WARNING,
		      "ConfigHandler: refused to set \"%s\": keys may not hold line breaks, \"=\" or edge blanks, values no "
		      "line breaks",
		      Printable(key).c_str());
		return;
	}
	// A persistent write cancels a temporary one.
	if (!useOverlay)
		overlay->Delete(key);
	// The overlay entry has to be gone by now for a persistent write: a temporary value equal to
	// the new one would otherwise end the call here, and the file would never get it. The
	// comparison uses the clamped text from GetString.
	if (IsSet(key) && GetString(key) == value)
		return;

	if (useOverlay)
		overlay->SetString(key, value);
	else if (writingEnabled)
		StoreInWritableSource(key, value);

	if (!notify)
		return;
	const std::scoped_lock lock(changedValuesMutex);
	// Queues the text as it was passed in, without the clamping that GetString applies.
	changedValues[key] = value;
}

void ConfigHandlerImpl::StoreInWritableSource(const std::string& key, const std::string& value)
{
	if (!Get<bool>("StoreDefaultSettings")) {
		const auto writable =
		    std::find_if(sources.begin(), sources.end(), [this](const auto& s) { return s.get() == writableSource; });
		// Only the sources below the writable file matter, since they would answer once its own
		// entry is gone.
		for (auto it = writable + 1; it != sources.end(); ++it) {
			if (!(*it)->IsSet(key))
				continue;
			if ((*it)->GetString(key) == value) {
				writableSource->Delete(key);
				return;
			}
			// The nearest lower source that has the key decides. With a default of 4 and a second
			// file saying 2, writing 4 must be stored: dropping it because it matches the default
			// would let the 2 show through.
			break;
		}
	}
	writableSource->SetString(key, value);
}

// Removes the key from every source that can be written, overlay included. Read-only sources are
// skipped by the cast, so a default may still answer afterwards. No notification is queued.
void ConfigHandlerImpl::Delete(const std::string& key)
{
	ReleaseContentKey(key);
	for (const auto& source : sources) {
		if (auto* writable = dynamic_cast<ReadWriteConfigSource*>(source.get()))
			writable->Delete(key);
	}
}

// Gives the stored texts of all sources merged; unlike GetString it does not clamp them.
ConfigHandler::ValueMap ConfigHandlerImpl::GetData() const
{
	ValueMap result;
	// Lowest priority first, so that higher sources overwrite.
	for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
		for (const auto& [key, value] : (*it)->GetData())
			result[key] = value;
	}
	return result;
}

// Looks only at the settings files, so overlay, safe-mode and headless values do not appear. A key
// without a declared default is kept whatever its value.
ConfigHandler::ValueMap ConfigHandlerImpl::GetDataWithoutDefaults() const
{
	const ValueMap& defaultValues = defaults->GetData();
	ValueMap result;
	// Runs from the last file to the first, so that the writable file overwrites the others.
	for (auto it = fileSources.rbegin(); it != fileSources.rend(); ++it) {
		for (const auto& [key, value] : (*it)->GetData()) {
			const auto def = defaultValues.find(key);
			if (def == defaultValues.end() || def->second != value)
				result[key] = value;
		}
	}
	return result;
}

void ConfigHandlerImpl::FinalizeLoad()
{
	if (!Get<bool>("StoreDefaultSettings"))
		RemoveDefaults();
	RemoveDeprecated();
}

void ConfigHandlerImpl::RemoveDefaults()
{
	// A copy, because it grows into what all sources walked so far would give. With a default of
	// 4, a lower file's 2 is kept and becomes the baseline; a 2 in the file above it is then
	// redundant and deleted, while a 4 there stays.
	ValueMap baseline = defaults->GetData();
	for (auto it = fileSources.rbegin(); it != fileSources.rend(); ++it) {
		// The loop walks a copy because Delete changes the source's own data.
		const ValueMap snapshot = (*it)->GetData();
		for (const auto& [key, value] : snapshot) {
			const auto base = baseline.find(key);
			if (base != baseline.end() && base->second == value)
				(*it)->Delete(key);
			else
				baseline[key] = value;
		}
	}
}

void ConfigHandlerImpl::RemoveDeprecated()
{
	for (const auto& [key, metaData] : ConfigVariable::GetMetaDataMap()) {
		if (metaData->deprecated.Get() == 0)
			continue;
		// Additional settings files are purged as well, not just the writable one.
		for (FileConfigSource* file : fileSources)
			file->Delete(key);
	}
}

// A holder that names a key twice gets two entries in both tables and is called twice for each
// change.
void ConfigHandlerImpl::AddObserver(ConfigNotifyCallback callback, void* holder, const std::vector<std::string>& keys)
{
	const std::scoped_lock lock(changedValuesMutex);
	for (const std::string& key : keys) {
		observers[key].push_back({callback, holder});
		observerKeys[holder].push_back(key);
	}
}

void ConfigHandlerImpl::RemoveObserver(void* holder)
{
	const std::scoped_lock lock(changedValuesMutex);
	const auto keysIt = observerKeys.find(holder);
	// An unknown holder is ignored, so removing twice does no harm.
	if (keysIt == observerKeys.end())
		return;

	for (const std::string& key : keysIt->second) {
		const auto obsIt = observers.find(key);
		if (obsIt == observers.end())
			continue;
		auto& list = obsIt->second;
		// Takes out one entry for each listed key; a key subscribed twice is listed twice, so both
		// entries go.
		const auto entry = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.holder == holder; });
		if (entry == list.end())
			continue;
		*entry = std::move(list.back());
		// The last entry has filled the gap, so the remaining observers of a key need not be
		// called in the order they subscribed.
		list.pop_back();
		if (list.empty())
			observers.erase(obsIt);
	}
	observerKeys.erase(keysIt);
}

// Returns a copy, so the caller can walk it without the lock while callbacks change the real list.
std::vector<NamedConfigNotifyCallback> ConfigHandlerImpl::SubscribersOf(const std::string& key)
{
	const std::scoped_lock lock(changedValuesMutex);
	const auto it = observers.find(key);
	return (it == observers.end()) ? std::vector<NamedConfigNotifyCallback>() : it->second;
}

bool ConfigHandlerImpl::IsSubscribed(const std::string& key, void* holder)
{
	const std::scoped_lock lock(changedValuesMutex);
	const auto it = observers.find(key);
	if (it == observers.end())
		return false;
	return std::any_of(it->second.begin(), it->second.end(), [&](const auto& e) { return e.holder == holder; });
}

void ConfigHandlerImpl::Requeue(const ValueMap& undelivered)
{
	const std::scoped_lock lock(changedValuesMutex);
	// A value queued by a callback meanwhile is newer and stays.
	for (const auto& [key, value] : undelivered)
		changedValues.try_emplace(key, value);
}

void ConfigHandlerImpl::Update()
{
	ValueMap pending;
	{
		const std::scoped_lock lock(changedValuesMutex);
		// Empties the queue in one short step. Values set by callbacks land in the fresh queue and
		// wait for the next Update, so observers that set values cannot keep this loop running.
		pending.swap(changedValues);
	}
	// Observers run without the lock, so they may set values or unsubscribe;
	// one removed by an earlier callback is not called any more.
	try {
		for (const auto& [key, value] : pending) {
			for (const NamedConfigNotifyCallback& entry : SubscribersOf(key)) {
				if (IsSubscribed(key, entry.holder))
					entry.callback(key, value);
			}
		}
	} catch (...) {
		// The whole batch goes back, including keys already handled, so observers must accept
		// hearing the same value again after an exception.
		Requeue(pending);
		throw;
	}
}
} // namespace

void ConfigHandler::Instantiate(const std::string& configSource, bool safemode, bool headlessValues)
{
	std::vector<std::string> locations;
	if (configSource.empty())
		ConfigLocater::GetDefaultLocations(locations);
	else {
		// Throws before the running handler is replaced, so a bad path leaves that one in place.
		RequireSettingsFile(configSource);
		locations.push_back(configSource);
	}
	InstantiateWithLocations(locations, safemode, headlessValues);
}

void ConfigHandler::InstantiateWithLocations(const std::vector<std::string>& locations, bool safemode,
                                             bool headlessValues)
{
	TARNEL_ASSERT(!locations.empty());
	// The new handler starts with no observers and an empty overlay; subscriptions made with the
	// old one do not carry over.
	Deallocate();

	LOG_L(L_NOTICE, "Using writeable configuration source: \"%s\"", locations.front().c_str());
	for (size_t i = 1; i < locations.size(); ++i)
		LOG_L(L_NOTICE, "Using additional read-only configuration source: \"%s\"", locations[i].c_str());

	configHandler = new ConfigHandlerImpl(locations, safemode, headlessValues);
	configHandler->FinalizeLoad();
}

// Goes through GetString, so the text is clamped first and an unknown key throws.
bool ConfigHandler::Get(const std::string& key) const
{
	return StringToBool(GetString(key));
}

void ConfigHandler::Deallocate()
{
	ConfigHandler* old = configHandler;
	// Cleared before the delete, so code that runs during destruction finds null and not a
	// half-destroyed handler.
	configHandler = nullptr;
	delete old;
}

// Returns null when content may set the key, otherwise a string literal with the reason, which the
// caller must not free. The order of the tests picks the reason: a key both deprecated and
// read-only is reported as deprecated.
const char* ConfigHandler::ContentRefusal(const std::string& key, std::size_t valueBytes, bool useOverlay)
{
	const ConfigVariableMetaData* metaData = ConfigVariable::GetMetaData(key);
	if (metaData != nullptr) {
		if (metaData->deprecated.Get() != 0)
			return "deprecated";
		if (metaData->readOnly.Get() != 0)
			return "read-only";
		if (metaData->contentWritable.Get() == 0)
			return "not writable by content";
	} else if (!useOverlay) {
		// An undeclared key is refused only for persistent writes; in the overlay it passes on to
		// the length test.
		return "not declared by this program, so content may set it only for this run (the overlay)";
	}
	// Measures the value alone, and a value of exactly ContentValueBytes still passes. The budget
	// for a handle's keys and values together is applied separately in SetContentString.
	if (valueBytes > ContentValueBytes)
		return "given a value longer than content may store (4096 bytes)";
	return nullptr;
}
