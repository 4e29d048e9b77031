/*
 * Writes formatted log records to the registered files, or keeps them in memory while there are
 * none. The record function takes the one mutex, writes out whatever was buffered and then the new
 * record, so older lines come first. Helpers ending in Locked expect the caller to hold that
 * mutex, which is not recursive, so they never call the public functions that take it. Static
 * objects register the sink at start-up and close the files at exit.
 */
#include "System/Log/FileSink.h"

#include "System/FileSystem/FileSystem.h"
#include "System/Log/Backend.h"
#include "System/Log/FramePrefixer.h"
#include "System/Log/ILog.h"
#include "System/Log/LogUtil.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace log_file {
// The stream is a plain pointer with no destructor behind it: whoever removes an entry must close
// the stream first. It is null after a failed reopening, and the loops over the entries skip it
// then.
struct LogFileEntry {
	std::string path;
	FILE* stream = nullptr;
	/// Empty: every section.
	std::string sections;
	int minLevel = 0;
	int flushLevel = 0;
	/// Written to the stream so far, the byte-order mark too.
	unsigned long long bytes = 0;
};
using LogFilesContainer = std::vector<LogFileEntry>;

struct LogRecord {
	int level = 0;
	std::string section;
	std::string text;
};
} // namespace log_file

namespace {
constexpr size_t FilePrefixSize = 128;
constexpr size_t StreamBufferSize = 1024;
constexpr unsigned char Utf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

struct SFileSinkState {
	/// Guards everything below; never held while logging through the front end.
	std::mutex mutex;
	log_file::LogFilesContainer files; // sorted by path
	std::deque<log_file::LogRecord> buffer;
	// The sum of RecordBytes over the buffer, so each push and pop must adjust it.
	size_t bufferedBytes = 0;
	size_t droppedRecords = 0;
	/// Cleared once the files were closed at exit; later records are only buffered.
	bool valid = true;
	unsigned long long sizeLimit = log_file::DefaultSizeLimitBytes;
};

// Built on the first call, so a record logged during another translation unit's static
// initialisation finds it ready.
SFileSinkState& State()
{
	// Never destroyed, so records logged during static destruction stay safe.
	static SFileSinkState* const state = new SFileSinkState();
	return *state;
}

const char* SectionName(const char* section)
{
	return (section == nullptr) ? "" : section;
}

// The commas on both sides make only whole names match: with ",Sound,VFS," the section Sound
// becomes ",Sound," and is found, while Sou becomes ",Sou," and is not. The default section
// becomes ",,", which that list lacks. A list without its outer commas would lose its first and
// last names.
bool AcceptsSection(const log_file::LogFileEntry& entry, const char* section)
{
	if (entry.sections.empty())
		return true;
	std::string needle = ",";
	needle.append(SectionName(section)).append(",");
	return entry.sections.find(needle) != std::string::npos;
}

FILE* OpenLogFile(const char* filePath);

// One rotation: the full file becomes "<path>.1", replacing an older one, and the path starts afresh.
void RotateLocked(log_file::LogFileEntry& entry, unsigned long long sizeLimit)
{
	std::fclose(entry.stream);
	const std::string older = entry.path + ".1";
	std::rename(entry.path.c_str(), older.c_str());
	entry.stream = OpenLogFile(entry.path.c_str());
	entry.bytes = sizeof(Utf8ByteOrderMark);
	if (entry.stream == nullptr)
		return;
	char note[512];
	std::snprintf(note, sizeof(note),
	              "Warning: the log reached its size limit of %llu bytes; its older part is in \"%s\"", sizeLimit,
	              older.c_str());
	// Written straight to the stream, so the note passes no filter and cannot start another
	// rotation.
	const int written = log_file::writeToFile(entry.stream, note, true);
	entry.bytes += (written > 0) ? static_cast<unsigned long long>(written) : 0;
}

void WriteToFilesLocked(SFileSinkState& state, int level, const char* section, const char* text)
{
	for (log_file::LogFileEntry& entry : state.files) {
		if (level < entry.minLevel || !AcceptsSection(entry, section) || entry.stream == nullptr)
			continue;
		const int written = log_file::writeToFile(entry.stream, text, level >= entry.flushLevel);
		entry.bytes += (written > 0) ? static_cast<unsigned long long>(written) : 0;
		// Checked after the write, so a record is never split: with a limit of 1000 and 990 bytes
		// written, a 30-byte line still goes to the old file, which rotates at 1020.
		if (entry.bytes >= state.sizeLimit)
			RotateLocked(entry, state.sizeLimit);
	}
}

void NoteDroppedLocked(SFileSinkState& state)
{
	if (state.droppedRecords == 0)
		return;
	char note[256];
	std::snprintf(note, sizeof(note),
	              "Warning: %zu log records were dropped while no log file was open (the oldest go first past %zu "
	              "records or %zu MiB)",
	              state.droppedRecords, log_file::MaxBufferedRecords, log_file::MaxBufferedBytes / (1024 * 1024));
	// The note passes the same level and section filters as a default-section warning.
	// WriteBufferLocked asks for it first because the dropped records are older than the ones
	// still kept.
	WriteToFilesLocked(state, LOG_LEVEL_WARNING, "", note);
	state.droppedRecords = 0;
}

void WriteBufferLocked(SFileSinkState& state)
{
	NoteDroppedLocked(state);
	// writeToFile makes the time prefix, so buffered records carry the time at which they are
	// written out, not that at which they arrived.
	for (const log_file::LogRecord& record : state.buffer)
		WriteToFilesLocked(state, record.level, record.section.c_str(), record.text.c_str());
	state.buffer.clear();
	state.bufferedBytes = 0;
}

size_t RecordBytes(const log_file::LogRecord& record)
{
	return sizeof(record) + record.section.size() + record.text.size();
}

// Without a bound, a run whose log file never opens would keep every record in memory.
void BufferLocked(SFileSinkState& state, int level, const char* section, const char* text)
{
	log_file::LogRecord& record = state.buffer.emplace_back(log_file::LogRecord{level, SectionName(section), text});
	state.bufferedBytes += RecordBytes(record);

	// The newest record survives the byte bound even alone: a 5 MiB record pushes out everything
	// before it and stays. By count, the 4097th record pushes out the first.
	while (state.buffer.size() > log_file::MaxBufferedRecords ||
	       (state.bufferedBytes > log_file::MaxBufferedBytes && state.buffer.size() > 1)) {
		state.bufferedBytes -= RecordBytes(state.buffer.front());
		state.buffer.pop_front();
		++state.droppedRecords;
	}
}

void FlushLocked(const SFileSinkState& state)
{
	for (const log_file::LogFileEntry& entry : state.files) {
		if (entry.stream != nullptr)
			std::fflush(entry.stream);
	}
}

FILE* OpenLogFile(const char* filePath)
{
	// A FIFO without a reader would hold a plain open for ever.
	FILE* stream = FileSystem::OpenRegularFileStream(filePath, "wb");
	if (stream == nullptr)
		return nullptr;
	// The buffer mode must be chosen before the first write to the stream.
	std::setvbuf(stream, nullptr, _IOFBF, StreamBufferSize);
	std::fwrite(Utf8ByteOrderMark, 1, sizeof(Utf8ByteOrderMark), stream);
	return stream;
}

// Compares the text of the paths only, so "a.log" and "./a.log" count as two files.
auto FindEntry(log_file::LogFilesContainer& files, const char* filePath)
{
	return std::find_if(files.begin(), files.end(), [&](const auto& entry) { return entry.path == filePath; });
}

// At exit the files are closed before the process ends; the state object itself lives on.
class CFileContainerCloser {
public:
	CFileContainerCloser() = default;
	~CFileContainerCloser()
	{
		// This call locks the mutex itself, so the lock below must come after it; one thread
		// locking a std::mutex twice is undefined behaviour.
		log_file_removeAllLogFiles();
		SFileSinkState& state = State();
		std::scoped_lock lock(state.mutex);
		state.valid = false;
	}
	CFileContainerCloser(const CFileContainerCloser&) = delete;
	CFileContainerCloser& operator=(const CFileContainerCloser&) = delete;
};

class FileSinkRegistrator {
public:
	FileSinkRegistrator()
	{
		log_backend_registerSink(&log_sink_record_file);
		log_backend_registerCleanup(&log_sink_cleanup_file);
	}
	~FileSinkRegistrator()
	{
		log_backend_unregisterCleanup(&log_sink_cleanup_file);
		log_backend_unregisterSink(&log_sink_record_file);
	}
	FileSinkRegistrator(const FileSinkRegistrator&) = delete;
	FileSinkRegistrator& operator=(const FileSinkRegistrator&) = delete;
};

// Destroyed in reverse order: the sink is unregistered before the files close.
const CFileContainerCloser fileContainerCloser;
const FileSinkRegistrator fileSinkRegistrator;
} // namespace

extern "C" {

// The buffer is not written here; its records wait for the next one to reach the sink or for
// writeBufferToFiles.
void log_file_addLogFile(const char* filePath, const char* sections, int minLevel, int flushLevel)
{
	if (filePath == nullptr)
		return;
	SFileSinkState& state = State();
	{
		std::scoped_lock lock(state.mutex);
		if (FindEntry(state.files, filePath) != state.files.end())
			return;

		if (FILE* stream = OpenLogFile(filePath); stream != nullptr) {
			state.files.push_back({filePath, stream, (sections == nullptr) ? "" : sections, minLevel, flushLevel,
			                       sizeof(Utf8ByteOrderMark)});
			// Moves the new entry down to its place, as one step of an insertion sort: a, c, b
			// becomes a, b, c.
			for (size_t i = state.files.size() - 1; i > 0 && state.files[i - 1].path > state.files[i].path; --i)
				std::swap(state.files[i - 1], state.files[i]);
			return;
		}
	}
	// Logged without the lock held: the record comes back through this sink.
	LOG_L(L_ERROR, "[%s] failed to open log file \"%s\" for writing", "log_file_addLogFile", filePath);
}

void log_file_removeLogFile(const char* filePath)
{
	if (filePath == nullptr)
		return;
	SFileSinkState& state = State();
	std::scoped_lock lock(state.mutex);
	const auto it = FindEntry(state.files, filePath);
	if (it == state.files.end())
		return;
	if (it->stream != nullptr)
		std::fclose(it->stream);
	state.files.erase(it);
}

void log_file_removeAllLogFiles()
{
	SFileSinkState& state = State();
	std::scoped_lock lock(state.mutex);
	for (const log_file::LogFileEntry& entry : state.files) {
		if (entry.stream != nullptr)
			std::fclose(entry.stream);
	}
	state.files.clear();
}

// The stream still belongs to the sink: a rotation or a removal closes it, and a pointer kept from
// before is then dangling.
FILE* log_file_getLogFileStream(const char* filePath)
{
	if (filePath == nullptr)
		return nullptr;
	SFileSinkState& state = State();
	std::scoped_lock lock(state.mutex);
	const auto it = FindEntry(state.files, filePath);
	return (it == state.files.end()) ? nullptr : it->stream;
}

void log_file_setSizeLimit(unsigned long long bytes)
{
	SFileSinkState& state = State();
	std::scoped_lock lock(state.mutex);
	state.sizeLimit = bytes;
}

void log_sink_record_file(int level, const char* section, const char* text)
{
	SFileSinkState& state = State();
	std::scoped_lock lock(state.mutex);
	if (state.valid && !state.files.empty()) {
		WriteBufferLocked(state);
		WriteToFilesLocked(state, level, section, text);
		return;
	}
	BufferLocked(state, level, section, text);
}

void log_sink_cleanup_file()
{
	log_file::flushFiles();
}
}

namespace log_file {
// Unlike the sink function, this neither buffers nor writes out the buffer: with no file open the
// record goes nowhere.
void writeToFiles(int level, const char* section, const char* text)
{
	SFileSinkState& state = State();
	std::scoped_lock lock(state.mutex);
	WriteToFilesLocked(state, level, section, text);
}

void writeBufferToFiles()
{
	SFileSinkState& state = State();
	std::scoped_lock lock(state.mutex);
	WriteBufferLocked(state);
}

int writeToFile(FILE* stream, const char* text, bool flush)
{
	char prefix[FilePrefixSize];
	log_framePrefixer_createPrefix(prefix, sizeof(prefix));
	std::fputs(prefix, stream);
	const std::size_t escaped = log_util_writeEscaped(stream, text);
	std::fputc('\n', stream);
	if (flush)
		std::fflush(stream);
	// The count feeds the size limit: the prefix "[t=00:00:01.500000] " of 20 characters, 5 from
	// the escaper and the line feed make 26.
	return static_cast<int>(std::strlen(prefix) + escaped + 1);
}

void flushFiles()
{
	SFileSinkState& state = State();
	std::scoped_lock lock(state.mutex);
	FlushLocked(state);
}
} // namespace log_file
