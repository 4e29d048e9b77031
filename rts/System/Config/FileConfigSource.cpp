/*
 * Keeps settings in memory and in a shared text file, and rewrites the whole file on each change.
 * The constructor loads the file, or creates it when it cannot be opened for reading. SetString
 * and Delete both pass their change to ReadModifyWrite, which locks the file, merges its current
 * text through Read, applies the change and stores the result of Write. The values and the comment
 * blocks are held apart, and Write joins them again by key order.
 */
#include "System/Config/FileConfigSource.h"

#include "System/FileSystem/FileSystem.h"
#include "System/Log/ILog.h"
#include "System/Platform/ScopedFileLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace {
constexpr std::string_view WhiteSpace = " \t\n\v\f\r";

std::string_view StripRight(std::string_view s)
{
	// A string of nothing but white space has no last character to keep; without this test, npos +
	// 1 would wrap to 0.
	const size_t end = s.find_last_not_of(WhiteSpace);
	return (end == std::string_view::npos) ? std::string_view() : s.substr(0, end + 1);
}

std::string_view Strip(std::string_view s)
{
	s = StripRight(s);
	const size_t begin = s.find_first_not_of(WhiteSpace);
	return (begin == std::string_view::npos) ? std::string_view() : s.substr(begin);
}

/// Owns an open descriptor; closing it releases the process's record locks.
class FileDescriptor {
public:
	explicit FileDescriptor(int fd) : fd(fd) {}
	~FileDescriptor()
	{
		if (fd >= 0)
			close(fd);
	}
	// A copy would close the same descriptor twice, and the first close would already drop the
	// locks.
	FileDescriptor(const FileDescriptor&) = delete;
	FileDescriptor& operator=(const FileDescriptor&) = delete;

	int Get() const { return fd; }
	bool IsOpen() const { return fd >= 0; }

private:
	int fd;
};

/// False only for an existing path that is not a regular file (after links).
bool MayBeSettingsFile(const std::string& path)
{
	struct stat info {};
	// A failing stat counts as acceptable, so a missing file still reaches the code that creates
	// it.
	return stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

std::string ReadAll(int fd)
{
	std::string text;
	char buf[8192];
	off_t offset = 0;
	for (;;) {
		// Reading at an explicit offset leaves the descriptor's file position alone, so the text
		// is read from the start wherever that position is.
		const ssize_t n = pread(fd, buf, sizeof(buf), offset);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		text.append(buf, size_t(n));
		offset += n;
	}
	return text;
}

bool WriteAll(int fd, std::string_view text)
{
	size_t done = 0;
	while (done < text.size()) {
		// A write may take only part of the text, so the loop goes on from `done`. Offsets start
		// at 0, which is why callers empty the file first: a shorter text would otherwise leave
		// the old tail behind it.
		const ssize_t n = pwrite(fd, text.data() + done, text.size() - done, off_t(done));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		done += size_t(n);
	}
	return true;
}

/// Replaces the whole content. The old content is only ever replaced by a
/// complete new one: when the file cannot be emptied nothing is written, and
/// when the new text cannot be written in full the old text is put back.
bool ReplaceContent(int fd, const std::string& oldText, const std::string& newText)
{
	if (ftruncate(fd, 0) != 0) {
		LOG_L(L_ERROR, "FileConfigSource: Error: Failed truncating config file.");
		return false;
	}
	if (WriteAll(fd, newText))
		return true;
	if (ftruncate(fd, 0) != 0 || !WriteAll(fd, oldText))
		LOG_L(L_ERROR, "FileConfigSource: Error: could not restore the config file after a failed write");
	// Also false when the old text was put back, because the change itself did not reach the file.
	return false;
}
} // namespace

FileConfigSource::FileConfigSource(const std::string& filename) : filename(filename)
{
	if (!MayBeSettingsFile(filename)) {
		LOG_L(L_ERROR, "FileConfigSource: Error: config file \"%s\" is not a regular file; it is not used",
		      filename.c_str());
		return;
	}
	const FileDescriptor reader(FileSystem::OpenRegularFile(filename, O_RDONLY));
	if (reader.IsOpen()) {
		// Declared after the descriptor and so destroyed before it: the lock ends while the
		// descriptor is still open.
		const ScopedFileLock lock(reader.Get(), false);
		Read(ReadAll(reader.Get()));
		return;
	}

	// Opened only to make the file exist; nothing is written. Without O_TRUNC, content that
	// another process puts there in the meantime survives.
	const FileDescriptor creator(FileSystem::OpenRegularFile(filename, O_WRONLY | O_APPEND | O_CREAT, 0666));
	if (!creator.IsOpen())
		LOG_L(L_ERROR, "FileConfigSource: Error: Could not write to config file \"%s\"", filename.c_str());
}

void FileConfigSource::SetString(const std::string& key, const std::string& value)
{
	// A setting that cannot reach the file would otherwise vanish at exit unnoticed.
	if (!ReadModifyWrite([&]() { SetStringInternal(key, value); }))
		LOG_L(L_WARNING, "FileConfigSource: could not write \"%s\" to config file \"%s\"; it is kept until exit only",
		      key.c_str(), filename.c_str());
}

void FileConfigSource::Delete(const std::string& key)
{
	ReadModifyWrite([&]() { DeleteInternal(key); });
}

void FileConfigSource::Read(const std::string& text)
{
	// The blocks are rebuilt from the text on each read, so a comment deleted from the file does
	// not come back from memory.
	comments.clear();
	std::string pending;

	size_t begin = 0;
	while (begin < text.size()) {
		size_t end = text.find('\n', begin);
		if (end == std::string::npos)
			end = text.size();
		const std::string_view line(text.data() + begin, end - begin);
		begin = end + 1;

		const std::string_view stripped = Strip(line);
		if (stripped.empty() || stripped.front() == '#') {
			// Only the right end is trimmed, so the indentation of a comment stays as the user
			// wrote it. Blank lines count as part of the block.
			pending.append(StripRight(line)).push_back('\n');
			continue;
		}
		// The first equals sign divides the line, so "a = b=c" gives key "a" and value "b=c". A
		// '#' after it belongs to the value.
		const size_t eq = stripped.find('=');
		if (eq == std::string_view::npos) {
			const std::string shown(StripRight(line));
			LOG_L(L_ERROR, "ConfigSource: Error: Can not parse line: %s", shown.c_str());
			continue;
		}
		const std::string key(Strip(stripped.substr(0, eq)));
		// When a key occurs twice in the text, the later line's value wins.
		data[key] = std::string(Strip(stripped.substr(eq + 1)));
		if (!pending.empty()) {
			comments[key] = std::move(pending);
			pending.clear();
		}
	}
	if (!pending.empty())
		comments[TrailingCommentsKey] = std::move(pending);
}

std::string FileConfigSource::Write() const
{
	std::string text;
	auto comment = comments.begin();
	for (const auto& [key, value] : data) {
		// Merges two sequences in ascending key order. A block whose key was deleted is still
		// written: with values a and c and a block for b, the block lands before c.
		for (; comment != comments.end() && comment->first <= key; ++comment)
			text += comment->second;
		text.append(key).append(" = ").append(value).push_back('\n');
	}
	for (; comment != comments.end(); ++comment)
		text += comment->second;
	return text;
}

bool FileConfigSource::ReadModifyWrite(const std::function<void()>& modify)
{
	const FileDescriptor file(FileSystem::OpenRegularFile(filename, O_RDWR));
	if (!file.IsOpen()) {
		modify();
		return false;
	}

	const ScopedFileLock lock(file.Get(), true);
	const std::string oldText = ReadAll(file.Get());
	Read(oldText);
	// Has to follow Read, because the file's values overwrite those in memory and would undo the
	// change.
	modify();
	// Uses the same descriptor as the read. Opening and closing the file a second time would
	// release the process's record locks in the middle of the update.
	return ReplaceContent(file.Get(), oldText, Write());
}
