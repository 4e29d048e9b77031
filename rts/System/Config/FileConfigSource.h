// A settings file ("key = value" lines) as a configuration source. Every
// change is a locked read-modify-write of the whole file, so several engine
// and lobby processes can share one file; user comments travel with the key
// that follows them. Owned by the configuration handler; used from the main
// thread only. Unsynced.
#pragma once

#include "System/Config/ConfigSource.h"

#include <functional>
#include <string>

class FileConfigSource : public ReadWriteConfigSource {
public:
	/// Reads the file under a shared lock, creating it empty when it is missing.
	/// A file that can be neither read nor created leaves the source empty; so
	/// does anything but a regular file (a FIFO or a device would block or
	/// never end), which is then never opened.
	explicit FileConfigSource(const std::string& filename);

	void SetString(const std::string& key, const std::string& value) override;
	/// Rewrites the file even when the key is absent.
	void Delete(const std::string& key) override;

	const std::string& GetFilename() const { return filename; }

	/// Key under which comment lines after the last value line are kept; it
	/// sorts after every key of printable ASCII characters.
	static constexpr const char* TrailingCommentsKey = "\x7f";

private:
	/// Merges the text's values into memory (the text wins) and rebuilds the comments.
	void Read(const std::string& text);
	/// The file's whole new content, from memory and the comments.
	std::string Write() const;
	/// Exclusive lock, re-read, modify, rewrite. When the file cannot be
	/// opened or rewritten the change is made in memory only and false is
	/// returned; the file then keeps its old content.
	bool ReadModifyWrite(const std::function<void()>& modify);

	void SetStringInternal(const std::string& key, const std::string& value) { data[key] = value; }
	void DeleteInternal(const std::string& key) { data.erase(key); }

	std::string filename;
	/// Comment blocks (whole lines, each ending in a line feed) by the key of
	/// the value line that followed them.
	std::map<std::string, std::string> comments;
};
