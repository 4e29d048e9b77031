/*
 * Turns configuration text into colours, line settings and blend factors. LoadConfigFromFile
 * fetches the text and passes it to LoadConfigFromString, which matches each key against tables of
 * member pointers, then the two stipple keys, and finally the colour names. Colours and blend
 * factors are replaced only by a value that parses fully, so a bad line leaves the earlier setting
 * in place.
 */
#include "Interface/UI/CommandColors.h"

#include "Interface/UI/ConfigTextLines.h"
#include "System/FileSystem/FileHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {
// Lower-case file key of each colour number.
constexpr std::array<std::string_view, CCommandColors::NumColors> ColorNames = {
    "start",
    "restart",
    "stop",
    "wait",
    "build",
    "move",
    "attack",
    "fight",
    "guard",
    "patrol",
    "capture",
    "repair",
    "reclaim",
    "restore",
    "resurrect",
    "load",
    "unload",
    "deathwait",
    "customarea",
    "rangeattack",
    "rangebuild",
    "rangeradar",
    "rangesonar",
    "rangeseismic",
    "rangejammer",
    "rangesonarjammer",
    "rangeshield",
    "rangedecloak",
    "rangeextract",
    "rangekamikaze",
    "rangeselfdestruct",
    "rangeinterceptoron",
    "rangeinterceptoroff",
    "unitbox",
    "buildbox",
    "allybuildbox",
    "mousebox",
};

// The position in ColorNames is the colour number, so the names must stay in the order of the
// colors array. The comparison is exact, hence the lower-case argument.
int FindColor(std::string_view lowerName)
{
	const auto it = std::find(ColorNames.begin(), ColorNames.end(), lowerName);
	return (it == ColorNames.end()) ? -1 : static_cast<int>(it - ColorNames.begin());
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
	// The size test must come first, since std::equal reads as many characters from b as a has.
	// Only the letters A to Z are folded.
	return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
		       const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
		       return lower(x) == lower(y);
	       });
}

// Accepts zero, one and 0x302 to 0x308, which leaves out the two src_color factors.
bool IsSourceFactor(unsigned f)
{
	return f <= 1 || (f >= 0x302 && f <= 0x308);
}
// Accepts zero, one and 0x300 to 0x305, which leaves out the two dst_color factors and
// src_alpha_saturate.
bool IsDestFactor(unsigned f)
{
	return f <= 1 || (f >= 0x300 && f <= 0x305);
}

// Up to four blank-separated floats; alpha is 1 unless given.
bool ReadColor(std::string_view value, CCommandColors::Color& out)
{
	CCommandColors::Color c = {0.0f, 0.0f, 0.0f, 1.0f};
	const std::string s(value);
	const char* p = s.c_str();
	int count = 0;
	for (; count < 4; ++count) {
		char* end = nullptr;
		const float v = std::strtof(p, &end);
		// Stops at the first thing that is not a finite number. "1 0.5 0" gives {1, 0.5, 0, 1}; a
		// bad fourth value also leaves alpha at 1.
		if (end == p || !std::isfinite(v))
			break;
		c[count] = v;
		p = end;
	}
	// With fewer than three numbers out is not touched, so the caller keeps its old colour.
	if (count < 3)
		return false;
	out = c;
	return true;
}
} // namespace

// outFactor is written only when the name is found.
bool CCommandColors::ParseBlendMode(std::string_view name, unsigned& outFactor)
{
	static constexpr std::pair<std::string_view, unsigned> Factors[] = {
	    {"zero", 0},
	    {"one", 1},
	    {"src_color", 0x300},
	    {"one_minus_src_color", 0x301},
	    {"src_alpha", 0x302},
	    {"one_minus_src_alpha", 0x303},
	    {"dst_alpha", 0x304},
	    {"one_minus_dst_alpha", 0x305},
	    {"dst_color", 0x306},
	    {"one_minus_dst_color", 0x307},
	    {"src_alpha_saturate", 0x308},
	};
	for (const auto& [n, f] : Factors) {
		if (EqualsNoCase(n, name)) {
			outFactor = f;
			return true;
		}
	}
	return false;
}

// The pointer leads into this object's own array, so it shows later changes to the colour.
const CCommandColors::Color* CCommandColors::GetColorByName(std::string_view lowerName) const
{
	const int index = FindColor(lowerName);
	return (index < 0) ? nullptr : &colors[index];
}

bool CCommandColors::LoadConfigFromFile(const std::string& fileName)
{
	std::string text;
	CFileHandler file(fileName, "rMmeb");
	// For a missing file text stays empty and no setting changes.
	if (file.FileExists())
		file.LoadStringData(text);
	return LoadConfigFromString(text);
}

bool CCommandColors::LoadConfigFromString(std::string_view text)
{
	struct SFlag {
		std::string_view key;
		// A pointer to a member lets one loop below serve every setting of a type; a new setting
		// needs only a line in its table.
		bool CCommandColors::*field;
	};
	struct SFloat {
		std::string_view key;
		float CCommandColors::*field;
	};
	struct SBlend {
		std::string_view key;
		unsigned CCommandColors::*field;
		// Tells which of the two factor checks applies to the setting.
		bool source;
	};
	static constexpr SFlag Flags[] = {
	    {"alwaysdrawqueue", &CCommandColors::alwaysDrawQueue},
	    {"usequeueicons", &CCommandColors::useQueueIcons},
	    {"usecolorrestarts", &CCommandColors::useColorRestarts},
	    {"userestartcolor", &CCommandColors::useRestartColor},
	    {"buildboxesonshift", &CCommandColors::buildBoxesOnShift},
	};
	static constexpr SFloat Floats[] = {
	    {"queueiconalpha", &CCommandColors::queueIconAlpha},
	    {"queueiconscale", &CCommandColors::queueIconScale},
	    {"restartalpha", &CCommandColors::restartAlpha},
	    {"queuedlinewidth", &CCommandColors::queuedLineWidth},
	    {"selectedlinewidth", &CCommandColors::selectedLineWidth},
	    {"mouseboxlinewidth", &CCommandColors::mouseBoxLineWidth},
	    {"unitboxlinewidth", &CCommandColors::unitBoxLineWidth},
	    {"stipplespeed", &CCommandColors::stippleSpeed},
	};
	static constexpr SBlend Blends[] = {
	    {"queuedblendsrc", &CCommandColors::queuedBlendSrc, true},
	    {"queuedblenddst", &CCommandColors::queuedBlendDst, false},
	    {"selectedblendsrc", &CCommandColors::selectedBlendSrc, true},
	    {"selectedblenddst", &CCommandColors::selectedBlendDst, false},
	    {"mouseboxblendsrc", &CCommandColors::mouseBoxBlendSrc, true},
	    {"mouseboxblenddst", &CCommandColors::mouseBoxBlendDst, false},
	};

	// The callback runs once per setting, so a return inside it ends only the handling of that
	// key.
	ConfigText::ForEachSetting(text, [&](const std::string& key, const std::string& value) {
		for (const SFlag& f : Flags) {
			if (f.key == key) {
				this->*f.field = ConfigText::ReadInt(value) != 0;
				return;
			}
		}
		for (const SFloat& f : Floats) {
			if (f.key == key) {
				ConfigText::ReadFloat(value, this->*f.field);
				return;
			}
		}
		for (const SBlend& b : Blends) {
			if (b.key != key)
				continue;
			unsigned factor = 0;
			// Both checks must pass. "src_color" parses to 0x300 but is refused for
			// queuedblendsrc, and the old factor stays.
			if (ParseBlendMode(value, factor) && (b.source ? IsSourceFactor(factor) : IsDestFactor(factor)))
				this->*b.field = factor;
			return;
		}
		if (key == "stipplepattern") {
			ConfigText::ReadCInt(value, stipplePattern);
			return;
		}
		if (key == "stipplefactor") {
			ConfigText::ReadCInt(value, stippleFactor);
			return;
		}
		// Colour names are tried last, and a key that matches nothing is ignored. The result of
		// ReadColor is not needed, because on failure it leaves the colour as it was.
		if (const int index = FindColor(key); index >= 0)
			ReadColor(value, colors[index]);
	});
	return true;
}
