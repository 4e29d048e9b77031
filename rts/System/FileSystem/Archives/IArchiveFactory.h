// One factory per archive kind, selected by the lower-case file extension that
// marks the kind. The factories are process-wide static objects without
// per-call state; any thread may create archives through them. Unsynced.
#pragma once

#include <string>

class IArchive;

class IArchiveFactory {
public:
	explicit IArchiveFactory(const std::string& extension) : defaultExtension(extension) {}
	virtual ~IArchiveFactory() = default;

	const std::string& GetDefaultExtension() const { return defaultExtension; }
	/// A new archive owned by the caller, or null.
	IArchive* CreateArchive(const std::string& path) const { return DoCreateArchive(path); }

protected:
	virtual IArchive* DoCreateArchive(const std::string& path) const = 0;

	const std::string defaultExtension;
};

/// Factory of a kind whose archive class is constructed from the path alone.
template <typename Archive> class CSimpleArchiveFactory : public IArchiveFactory {
public:
	using IArchiveFactory::IArchiveFactory;

protected:
	IArchive* DoCreateArchive(const std::string& path) const override { return new Archive(path); }
};
