// The read-only interface every content archive kind is read through: a file
// list fixed when the archive is opened, lookup by lower-cased name, and whole
// file reads by id. The caller of the archive loader owns each archive object.
// Any thread may read; the name index and file list never change after the
// constructor, and an optional counting semaphore bounds concurrent readers. Unsynced.
#pragma once

#include "System/HashMap.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum ArchiveType : uint32_t {
	ARCHIVE_TYPE_QDP = 0,
	ARCHIVE_TYPE_QDD = 1,
	ARCHIVE_TYPE_QDZ = 2,
	ARCHIVE_TYPE_QD7 = 3,
	ARCHIVE_TYPE_QVA = 4,
	ARCHIVE_TYPE_BUF = 6,
};

class IArchive {
public:
	struct SFileInfo {
		std::string fileName;
		std::string specialFileName;
		int32_t size = -1;
		int32_t modTime = 0;
	};

	/// A counting semaphore on a mutex and a condition variable: the standard
	/// library's atomic-wait semaphore on this platform can miss a wake-up and
	/// leave a reader asleep for good (seen once in the concurrent-read test).
	class Semaphore {
	public:
		explicit Semaphore(unsigned count) : available(count) {}
		void acquire()
		{
			std::unique_lock lock(mutex);
			released.wait(lock, [this] { return available > 0; });
			--available;
		}
		void release()
		{
			{
				const std::scoped_lock lock(mutex);
				++available;
			}
			released.notify_one();
		}

	private:
		std::mutex mutex;
		std::condition_variable released;
		unsigned available;
	};

	/// Releases one semaphore unit on destruction when it holds one.
	class SemaphoreGuard {
	public:
		explicit SemaphoreGuard(Semaphore* s) : sem(s)
		{
			if (sem != nullptr)
				sem->acquire();
		}
		~SemaphoreGuard()
		{
			if (sem != nullptr)
				sem->release();
		}
		SemaphoreGuard(const SemaphoreGuard&) = delete;
		SemaphoreGuard& operator=(const SemaphoreGuard&) = delete;

	private:
		Semaphore* sem;
	};

	explicit IArchive(const std::string& archiveName) : archiveFile(archiveName) {}
	virtual ~IArchive() = default;
	IArchive(const IArchive&) = delete;
	IArchive& operator=(const IArchive&) = delete;

	virtual uint32_t GetType() const = 0;
	virtual bool IsOpen() = 0;
	virtual uint32_t NumFiles() const = 0;
	/// Replaces buffer with the whole content of file fid; fid must be below NumFiles().
	virtual bool GetFile(uint32_t fid, std::vector<uint8_t>& buffer) = 0;
	virtual const std::string& FileName(uint32_t fid) const = 0;
	/// Uncompressed size in bytes; -1 when unknown or too large to read.
	virtual int32_t FileSize(uint32_t fid) const = 0;
	virtual SFileInfo FileInfo(uint32_t fid) const = 0;
	virtual bool HasLowReadingCost(uint32_t fid) const;
	/// Whether files share compressed blocks, so reading one may decompress others.
	virtual bool CheckForSolid() const { return false; }
	/// SHA-512 of the content; false (hash untouched) when unreadable or empty.
	virtual bool CalcHash(uint32_t fid, uint8_t hash[64], std::vector<uint8_t>& buffer);

	/// The id of the file whose lower-cased name equals the lower-cased query; NumFiles() when none.
	uint32_t FindFile(std::string name) const;
	bool GetFile(const std::string& name, std::vector<uint8_t>& buffer);

	[[nodiscard]] SemaphoreGuard AcquireSemaphoreScoped() const { return SemaphoreGuard(accessSemaphore.get()); }
	static unsigned GetSpinningDiskParallelAccessNum();
	/// The number of threads that may read an archive at once (the pool's thread count, at most 32).
	static unsigned GetNumReaderThreads();

	const std::string& GetArchiveFile() const { return archiveFile; }

protected:
	void SetSemaphore(unsigned count) { accessSemaphore = std::make_unique<Semaphore>(count); }

	const std::string archiveFile;
	emilib::HashMap<std::string, uint32_t> lcNameIndex;
	std::unique_ptr<Semaphore> accessSemaphore;
};
