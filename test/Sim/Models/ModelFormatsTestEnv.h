// Fixture of the model format tests: the files a test writes are one game
// archive mapped into a fresh global VFS, the "Model" and "Piece" log sections
// are let through down to Info and captured, and models are read straight
// through a reader. Single-threaded.
#pragma once

#include "Sim/Models/3DModel.h"
#include "System/Exceptions.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "System/Log/LogCapture.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>

class CModelFormatsTest : public CVFSTestBase {
protected:
	CModelFormatsTest()
	    : savedModel(log_filter_section_getMinLevel("Model")), savedPiece(log_filter_section_getMinLevel("Piece"))
	{
		log_filter_section_setMinLevel(LOG_LEVEL_INFO, "Model");
		log_filter_section_setMinLevel(LOG_LEVEL_INFO, "Piece");
	}
	~CModelFormatsTest() override
	{
		if (mounted)
			CVFSHandler::FreeGlobalInstance();
		log_filter_section_setMinLevel(savedModel, "Model");
		log_filter_section_setMinLevel(savedPiece, "Piece");
	}

	/// Maps the files (path in the archive to bytes) as the only game archive,
	/// replacing what an earlier call mapped.
	void Mount(const std::map<std::string, std::string>& files)
	{
		if (mounted)
			CVFSHandler::FreeGlobalInstance();
		const std::string number = std::to_string(++mounts);
		AddDirArchive({"models" + number + ".qdd", "Models " + number, 1, {}}, files);
		CVFSHandler::SetGlobalInstance(new CVFSHandler());
		CVFSHandler::GetGlobalInstance()->AddArchive("Models " + number, false);
		mounted = true;
	}

	/// A whole line, alone or behind its section's "[Section] " and level prefixes.
	bool Logged(const std::string& line) const
	{
		for (const std::string& text : log.Texts()) {
			if (text == line)
				return true;
			const std::size_t prefix = text.find("] ");
			if (text.empty() || text[0] != '[' || prefix == std::string::npos)
				continue;
			std::string rest = text.substr(prefix + 2);
			for (const char* level : {"Error: ", "Warning: "}) {
				if (rest.rfind(level, 0) == 0)
					rest.erase(0, std::strlen(level));
			}
			if (rest == line)
				return true;
		}
		return false;
	}

	bool LoggedPart(const std::string& part) const { return log.AllText().find(part) != std::string::npos; }

	CLogCapture log;

private:
	const int savedModel;
	const int savedPiece;
	bool mounted = false;
	int mounts = 0;
};

/// The content_error text the body throws, or "" when it throws none.
inline std::string ContentErrorText(const std::function<void()>& body)
{
	try {
		body();
	} catch (const content_error& e) {
		return e.what();
	}
	return "";
}

inline std::vector<std::string> PieceNames(const S3DModel& model)
{
	std::vector<std::string> names;
	for (const S3DModelPiece* p : model.pieceObjects)
		names.push_back(p->name);
	return names;
}

inline std::uint16_t BoneID(const SVertexData& v, int slot)
{
	return static_cast<std::uint16_t>(v.boneIDsLow[slot] | (v.boneIDsHigh[slot] << 8));
}
