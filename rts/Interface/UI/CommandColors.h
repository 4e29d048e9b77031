// How orders and ranges look on the map: a colour per kind of queued order and
// range circle, the selection and build box colours, line widths, blending and
// the stipple of queued lines, and the looks of Lua-defined commands. Filled
// from "cmdcolors.txt" and Lua; the drawers only read it. One instance,
// `cmdColors`, for the whole process. Unsynced; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class CCommandColors {
public:
	using Color = std::array<float, 4>;

	/// The looks of a command Lua defines.
	struct DrawData {
		/// The command whose cursor icon marks this command's target in a drawn queue.
		int32_t drawType = 0;
		Color color = {1.0f, 1.0f, 1.0f, 1.0f};
		/// Whether the area of a command with more than three parameters is drawn too.
		bool showArea = false;
	};

	static constexpr int NumColors = 37;

	CCommandColors() : colors(DefaultColors()) {}
	CCommandColors(const CCommandColors&) = delete;
	CCommandColors& operator=(const CCommandColors&) = delete;

	/// Applies the named file through the archives (a missing one as an empty text); always true.
	bool LoadConfigFromFile(const std::string& fileName);
	/// Changes only the settings the text names; always true.
	bool LoadConfigFromString(std::string_view text);
	/// The GL blend factor of a name without its GL prefix, any case; false for any other name.
	static bool ParseBlendMode(std::string_view name, unsigned& outFactor);

	/// By colour number (0 to NumColors - 1); each entry lives as long as this object.
	const Color& GetColor(int index) const { return colors[index]; }
	/// By lower-case name ("move", "rangeattack"), or null.
	const Color* GetColorByName(std::string_view lowerName) const;

	void SetCustomCommandDrawData(int cmdID, const DrawData& data) { customCmds[cmdID] = data; }
	void RemoveCustomCommandDrawData(int cmdID) { customCmds.erase(cmdID); }
	/// Null when Lua gave the command no looks.
	const DrawData* GetCustomCommandDrawData(int cmdID) const
	{
		const auto it = customCmds.find(cmdID);
		return (it == customCmds.end()) ? nullptr : &it->second;
	}

	// The queue drawers' view of the queued-line settings.
	bool UseSeparateSegments() const { return useColorRestarts; }
	bool UseFixedStartColour() const { return useRestartColor; }
	float StartAlphaScale() const { return restartAlpha; }
	float QueueLineWidth() const { return queuedLineWidth; }
	unsigned QueueBlendSrc() const { return queuedBlendSrc; }
	unsigned QueueBlendDst() const { return queuedBlendDst; }
	uint32_t StipplePattern() const { return static_cast<uint32_t>(stipplePattern); }
	int StippleFactor() const { return stippleFactor; }
	float StippleSpeed() const { return stippleSpeed; }

private:
	static constexpr std::array<Color, NumColors> DefaultColors()
	{
		return {{
		    {1.0f, 1.0f, 1.0f, 0.7f}, {0.4f, 0.4f, 0.4f, 0.7f}, {0.0f, 0.0f, 0.0f, 0.7f}, {0.5f, 0.5f, 0.5f, 0.7f},
		    {0.0f, 1.0f, 0.0f, 0.7f}, {0.5f, 1.0f, 0.5f, 0.7f}, {1.0f, 0.2f, 0.2f, 0.7f}, {0.5f, 0.5f, 1.0f, 0.7f},
		    {0.3f, 0.3f, 1.0f, 0.7f}, {0.3f, 0.3f, 1.0f, 0.7f}, {1.0f, 1.0f, 0.3f, 0.7f}, {0.3f, 1.0f, 1.0f, 0.7f},
		    {1.0f, 0.2f, 1.0f, 0.7f}, {0.0f, 1.0f, 0.0f, 0.7f}, {0.2f, 0.6f, 1.0f, 0.7f}, {0.3f, 1.0f, 1.0f, 0.7f},
		    {1.0f, 1.0f, 0.0f, 0.7f}, {0.5f, 0.5f, 0.5f, 0.7f}, {0.5f, 0.5f, 0.5f, 0.5f}, {1.0f, 0.3f, 0.3f, 0.7f},
		    {0.3f, 1.0f, 0.3f, 0.7f}, {0.3f, 1.0f, 0.3f, 0.7f}, {0.3f, 0.3f, 1.0f, 0.7f}, {0.8f, 0.1f, 0.8f, 0.7f},
		    {1.0f, 0.3f, 0.3f, 0.7f}, {1.0f, 0.3f, 0.3f, 0.7f}, {0.8f, 0.8f, 0.3f, 0.7f}, {0.3f, 0.3f, 1.0f, 0.7f},
		    {1.0f, 0.3f, 0.3f, 0.7f}, {0.8f, 0.8f, 0.1f, 0.7f}, {0.8f, 0.1f, 0.1f, 0.7f}, {1.0f, 1.0f, 1.0f, 0.7f},
		    {0.0f, 0.0f, 0.0f, 0.7f}, {0.0f, 1.0f, 0.0f, 0.9f}, {0.0f, 1.0f, 0.0f, 0.9f}, {0.8f, 0.8f, 0.2f, 0.9f},
		    {1.0f, 1.0f, 1.0f, 0.9f},
		}};
	}

	/// Indexed by colour number (the order of the names in the file's table).
	std::array<Color, NumColors> colors;

public:
	const Color& unitBox = colors[33];
	const Color& buildBox = colors[34];
	const Color& allyBuildBox = colors[35];
	const Color& mouseBox = colors[36];
	const Color& start = colors[0];
	const Color& restart = colors[1];
	const Color& stop = colors[2];
	const Color& wait = colors[3];
	const Color& build = colors[4];
	const Color& move = colors[5];
	const Color& attack = colors[6];
	const Color& fight = colors[7];
	const Color& guard = colors[8];
	const Color& patrol = colors[9];
	const Color& capture = colors[10];
	const Color& repair = colors[11];
	const Color& reclaim = colors[12];
	const Color& restore = colors[13];
	const Color& resurrect = colors[14];
	const Color& load = colors[15];
	const Color& unload = colors[16];
	const Color& deathWait = colors[17];
	const Color& customArea = colors[18];
	const Color& rangeAttack = colors[19];
	const Color& rangeBuild = colors[20];
	const Color& rangeRadar = colors[21];
	const Color& rangeSonar = colors[22];
	const Color& rangeSeismic = colors[23];
	const Color& rangeJammer = colors[24];
	const Color& rangeSonarJammer = colors[25];
	const Color& rangeShield = colors[26];
	const Color& rangeDecloak = colors[27];
	const Color& rangeExtract = colors[28];
	const Color& rangeKamikaze = colors[29];
	const Color& rangeSelfDestruct = colors[30];
	const Color& rangeInterceptorOn = colors[31];
	const Color& rangeInterceptorOff = colors[32];

	bool alwaysDrawQueue = false;
	bool useQueueIcons = true;
	bool useColorRestarts = true;
	bool useRestartColor = true;
	bool buildBoxesOnShift = true;

	float queueIconAlpha = 0.5f;
	float queueIconScale = 1.0f;
	float restartAlpha = 0.25f;

	float queuedLineWidth = 1.49f;
	float selectedLineWidth = 1.49f;
	float mouseBoxLineWidth = 1.49f;
	float unitBoxLineWidth = 1.49f;

	float stippleSpeed = 1.0f;
	/// A bit pattern; the line drawer uses its low 16 bits. All bits set means solid.
	int32_t stipplePattern = -1;
	int32_t stippleFactor = 1;

	unsigned queuedBlendSrc = 0x302;
	unsigned queuedBlendDst = 0x303;
	unsigned selectedBlendSrc = 0x302;
	unsigned selectedBlendDst = 0x303;
	unsigned mouseBoxBlendSrc = 0x302;
	unsigned mouseBoxBlendDst = 0x303;

private:
	std::unordered_map<int, DrawData> customCmds;
};

inline CCommandColors cmdColors;
