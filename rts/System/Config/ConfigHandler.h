// The configuration handler: every setting is read and written through the
// global `configHandler`, which asks its ordered sources (overlay, safe-mode
// values, settings files, defaults) and clamps what it returns to the declared
// limits. Changes are queued and delivered to observers by Update, which the
// main loop calls on the main thread. Created by Instantiate during start-up,
// owned by the global pointer. Reads and writes happen on the main thread.
// Unsynced: synced code never reads it.
#pragma once

#include "System/Config/ConfigValue.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class ConfigHandler {
public:
	using ConfigNotifyCallback = std::function<void(const std::string& key, const std::string& value)>;
	using ValueMap = std::map<std::string, std::string>;

	/// Replaces the global handler. An empty configSource means the default
	/// settings-file locations; otherwise that file alone is used.
	/// With headlessValues the settings declared with a headless value take it, unless a
	/// settings file sets them (the program without a window says so when it starts).
	/// Throws user_error when the given file can neither be read nor created.
	static void Instantiate(const std::string& configSource = "", bool safemode = false, bool headlessValues = false);
	/// Replaces the global handler with one over the given settings files,
	/// the first being the writable one. `locations` must not be empty.
	static void InstantiateWithLocations(const std::vector<std::string>& locations, bool safemode,
	                                     bool headlessValues = false);
	/// Deletes the global handler; nothing happens when there is none.
	static void Deallocate();

	virtual ~ConfigHandler() = default;

	/// Prunes the settings files; called once by Instantiate.
	virtual void FinalizeLoad() = 0;
	/// Stores the value (in the overlay, lost at exit, or in the writable
	/// settings file) and queues a notification for the next Update.
	virtual void SetString(const std::string& key, const std::string& value, bool useOverlay = false,
	                       bool notify = true) = 0;
	/// The effective value, clamped to the key's declared limits. Throws
	/// user_error for a key that no source holds.
	virtual std::string GetString(const std::string& key) const = 0;
	virtual bool IsSet(const std::string& key) const = 0;
	virtual bool IsReadOnly(const std::string& key) const = 0;
	virtual bool IsDeprecated(const std::string& key) const = 0;
	/// Why content (Lua code, and the command lines it runs) may not store the value under the
	/// key, or null when it may. Content writes only keys declared writable by content; a key
	/// that this program does not declare only to the overlay (memory, this process), because
	/// the other program or a later build may read it from the file; and no long values.
	static const char* ContentRefusal(const std::string& key, std::size_t valueBytes, bool useOverlay);
	/// The longest value content may store.
	static constexpr std::size_t ContentValueBytes = 4096;
	/// What the content of one handle may hold in settings at most: the bytes of the keys and
	/// values it set that are still in force, in the overlay and in the file alike. Without it
	/// a script could grow this run's memory, or the file, one new key at a time.
	static constexpr std::size_t ContentHandleBytes = 256 * 1024;
	/// Stores a value that content of the handle (its name) sets, once ContentRefusal has
	/// allowed it: empty when the value is taken, else why not (the handle's budget would be
	/// passed), and the earlier value stays. The handle is charged for the key while the value
	/// is in force; a later write by the person, another handle's write or a Delete releases it.
	virtual std::string SetContentString(const std::string& handle, const std::string& key, const std::string& value,
	                                     bool useOverlay) = 0;
	/// The bytes of keys and values that content of the handle holds.
	virtual std::size_t ContentBytes(const std::string& handle) const = 0;
	/// Removes the key from the overlay and from every settings file.
	virtual void Delete(const std::string& key) = 0;
	virtual std::string GetConfigFile() const = 0;
	/// Every key of every source with its unclamped effective text.
	virtual ValueMap GetData() const = 0;
	/// What the settings files give that differs from the defaults.
	virtual ValueMap GetDataWithoutDefaults() const = 0;
	/// Delivers the queued changes to the observers. Main thread only.
	virtual void Update() = 0;
	virtual void EnableWriting(bool enable) = 0;
	/// Names the handle whose command lines run (empty: none does): the settings commands then
	/// store only what ContentRefusal allows, within that handle's budget.
	void MarkContentCommands(std::string handle) { contentCommands = std::move(handle); }
	bool RunningContentCommands() const { return !contentCommands.empty(); }
	const std::string& ContentCommandsHandle() const { return contentCommands; }
	/// Subscribes the callback to each key under the holder's address.
	virtual void AddObserver(ConfigNotifyCallback callback, void* holder, const std::vector<std::string>& keys) = 0;
	/// Removes every subscription made under the holder.
	virtual void RemoveObserver(void* holder) = 0;

	/// T = bool, int, unsigned, float or std::string; bools are read as numbers,
	/// so a stored "true" reads as false.
	template <typename T> T Get(const std::string& key) const
	{
		return TypedStringConvertibleOptionalValue<T>::FromString(GetString(key));
	}
	/// Reads the value as a word ("yes", "on", "true", numbers...), unlike
	/// Get<bool>, which takes only numbers.
	bool Get(const std::string& key) const;
	template <typename T> void Set(const std::string& key, const T& value, bool useOverlay = false, bool notify = true)
	{
		SetString(key, TypedStringConvertibleOptionalValue<T>::ToString(value), useOverlay, notify);
	}

private:
	std::string contentCommands;
};

/// Null before Instantiate and after Deallocate.
extern ConfigHandler* configHandler;
