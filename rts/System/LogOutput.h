// The log file front: knows the log file's name, places it in the writable
// directory (the working directory by then), moves the previous run's file
// aside when asked to, registers it with the file sink and writes the blocks
// that open every log. One global instance; main thread during start-up only.
// Unsynced.
#pragma once

#include <string>

class CLogOutput {
public:
	/// Only a call before Initialize changes the log file.
	void SetFileName(std::string name);
	/// The working directory with a separator at its end, then the name.
	static std::string CreateFilePath(const std::string& fileName);

	/// Opens the log file once; later calls do nothing. Needs the configuration handler.
	void Initialize();
	/// Moves an existing file at the log path into "log/" under its modification date.
	void RotateLogFile() const;

	/// Applies the section configuration and prints the section block.
	static void LogSectionInfo();
	/// Prints the declared settings whose values differ from their defaults.
	static void LogConfigInfo();
	static void LogSystemInfo();
	static void LogExceptionInfo(const char* type, const char* what);

	const std::string& GetFilePath() const { return filePath; }
	bool IsInitialized() const { return !filePath.empty(); }

private:
	std::string fileName = "infolog.txt";
	std::string filePath;
};

extern CLogOutput logOutput;
