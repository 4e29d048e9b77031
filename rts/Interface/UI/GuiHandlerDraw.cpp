// What the menu's drawing shows, decided without GL: icon textures, mode
// labels and lights, the selection summary, corner texts and the range rings
// of unit types and of the unit under the pointer.
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/GuiHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/WeaponDef.h"

#include <cstdlib>
#include <string>

// Turns command descriptions, unit types and pointed-at units into strings, colours and lists of
// radii, without changing menu state. ParseTextureName splits an icon name and ChooseTextures
// decides from that result what fills the icon. For rings, PointedUnitRings picks a type through
// ShownDef, hands it to UnitDefRings and adds the rings that depend on the unit itself. Rings hold
// pointers into the shared cmdColors rather than colour values, so they must not outlive it.
std::optional<CGuiHandler::STextureSpec> CGuiHandler::ParseTextureName(const std::string& name)
{
	if (name.empty())
		return std::nullopt;
	if (name[0] != '&')
		return STextureSpec{name, "", 1.0f, 1.0f};

	const char* begin = name.c_str() + 1;
	char* end = nullptr;
	const float xScale = std::strtof(begin, &end);
	// strtof stops at the first character it can't use, so "&0.1x0.2&over&back" must halt on the
	// 'x' here and on the second '&' below.
	if (end == begin || *end != 'x')
		return std::nullopt;
	begin = end + 1;
	const float yScale = std::strtof(begin, &end);
	if (end == begin || *end != '&' || end[1] == '\0')
		return std::nullopt;
	const std::string rest(end + 1);
	const size_t amp = rest.find('&');
	if (amp == std::string::npos)
		return std::nullopt;
	// The text after the last separator goes first: "&0.1x0.2&over&back" gives "back", then
	// "over", 0.1 and 0.2.
	return STextureSpec{rest.substr(amp + 1), rest.substr(0, amp), xScale, yScale};
}

// Follows the same fallback order as DrawTexture, with canBind in place of real binding. When the
// background binds but a named overlay doesn't, fill is set while textured stays false.
CGuiHandler::STextureChoice CGuiHandler::ChooseTextures(const STextureSpec& spec,
                                                        const std::function<bool(const std::string&)>& canBind)
{
	STextureChoice choice;
	std::string overlay = spec.overlay;
	if (canBind(spec.background)) {
		choice.fill = spec.background;
	} else if (!overlay.empty() && canBind(overlay)) {
		// The overlay stands in for a missing background and fills the icon.
		choice.fill = overlay;
		overlay.clear();
	} else {
		return choice;
	}
	if (overlay.empty()) {
		choice.textured = true;
		return choice;
	}
	choice.textured = canBind(overlay);
	if (choice.textured)
		choice.overlay = overlay;
	return choice;
}

std::string CGuiHandler::GetIconLabel(const SCommandDescription& cd)
{
	if (cd.type != SCommandDescription::ICON_MODE || cd.params.empty())
		return cd.name;
	// params[0] holds the current mode and the labels follow it, hence the + 1: {"1", "Off", "On"}
	// gives k = 2 and "On". Text that isn't a number reads as 0 and picks the first label.
	const long k = std::strtol(cd.params[0].c_str(), nullptr, 10) + 1;
	if (k >= 0 && k < static_cast<long>(cd.params.size()))
		return cd.params[static_cast<size_t>(k)];
	return cd.name;
}

std::vector<std::array<float, 4>> CGuiHandler::GetOptionLEDColors(const SCommandDescription& cd)
{
	std::vector<std::array<float, 4>> lights;
	// Fewer than three params means fewer than two modes, so there is nothing to tell apart and no
	// lights are returned.
	if (cd.type != SCommandDescription::ICON_MODE || cd.params.size() < 3)
		return lights;
	const int modes = static_cast<int>(cd.params.size()) - 1;
	const int current = static_cast<int>(std::strtol(cd.params[0].c_str(), nullptr, 10));
	for (int j = 0; j < modes; ++j) {
		std::array<float, 4> c = {0.25f, 0.25f, 0.25f, 0.5f};
		if (j == current) {
			// Two modes run red, green; three run red, yellow, green; from four on, the current
			// light is light grey whatever its position. An index outside the modes leaves each
			// light dim.
			if (modes >= 4)
				c = {0.75f, 0.75f, 0.75f, 0.75f};
			else if (j == 0)
				c = {1.0f, 0.0f, 0.0f, 0.75f};
			else if (j == 1 && modes == 2)
				c = {0.0f, 1.0f, 0.0f, 0.75f};
			else if (j == 1)
				c = {1.0f, 1.0f, 0.0f, 0.75f};
			else
				c = {0.0f, 1.0f, 0.0f, 0.75f};
		}
		lights.push_back(c);
	}
	return lights;
}

std::string CGuiHandler::GetSelectionInfoText(size_t selectedCount, int selectedGroup)
{
	if (selectedCount == 0)
		return "";
	std::string text = "Selected units " + std::to_string(selectedCount);
	// A negative group means none: 3 units in group 2 give "Selected units 3 [Group 2]", with -1
	// just "Selected units 3".
	if (selectedGroup >= 0)
		text += " [Group " + std::to_string(selectedGroup) + "]";
	return text;
}

// The first param starting with the tag wins and the tag is cut off: "$nw$5" with tag "$nw$" gives
// "5". No match and a bare tag both give an empty string.
std::string CGuiHandler::FindCornerText(const std::string& tag, const std::vector<std::string>& params)
{
	for (const std::string& p : params) {
		if (p.compare(0, tag.size(), tag) == 0)
			return p.substr(tag.size());
	}
	return "";
}

std::vector<CGuiHandler::SRangeRing> CGuiHandler::UnitDefRings(const UnitDef& def, const UnitDef* unitDef,
                                                               const SSensorRadii* unitSensors)
{
	std::vector<SRangeRing> rings;
	if (def.builder && def.buildDistance > 0.0f)
		rings.push_back({def.buildDistance, &cmdColors.rangeBuild});
	if (def.shieldWeaponDef != nullptr)
		rings.push_back({def.shieldWeaponDef->shieldRadius, &cmdColors.rangeShield});
	if (def.onOffable || def.activateWhenBuilt) {
		// Live sensor radii apply only when def is the unit's real type. With a decoy the pointers
		// differ and the decoy's own figures are used, so the rings don't reveal the real unit.
		const bool own = unitSensors != nullptr && unitDef == &def;
		const std::pair<int, const std::array<float, 4>*> sensors[] = {
		    {own ? unitSensors->radar : def.radarDistance, &cmdColors.rangeRadar},
		    {own ? unitSensors->sonar : def.sonarDistance, &cmdColors.rangeSonar},
		    {own ? unitSensors->seismic : def.seismicDistance, &cmdColors.rangeSeismic},
		    {own ? unitSensors->jammer : def.radarDistanceJam, &cmdColors.rangeJammer},
		    {own ? unitSensors->sonarJammer : def.sonarDistanceJam, &cmdColors.rangeSonarJammer},
		};
		for (const auto& [radius, color] : sensors) {
			if (radius > 0)
				rings.push_back({static_cast<float>(radius), color});
		}
	}
	if (def.kamikazeDist > 0.0f) {
		rings.push_back({def.kamikazeDist, &cmdColors.rangeKamikaze});
		if (def.selfDExplosion != nullptr)
			rings.push_back({def.selfDExplosion->damages.damageAreaOfEffect, &cmdColors.rangeSelfDestruct});
	}
	return rings;
}

// A decoy type replaces the real one only for a unit of another ally team seen without full view.
const UnitDef* CGuiHandler::ShownDef(const SPointedUnit& unit, bool fullView, int localAllyTeam)
{
	if (fullView || unit.allyTeam == localAllyTeam || unit.def->decoyDef == nullptr)
		return unit.def;
	return unit.def->decoyDef;
}

CGuiHandler::SPointedRings CGuiHandler::PointedUnitRings(const SPointedUnit& unit, bool fullView, int localAllyTeam)
{
	const UnitDef* shown = ShownDef(unit, fullView, localAllyTeam);
	const bool enemy = !fullView && unit.allyTeam != localAllyTeam;
	SPointedRings rings;
	rings.type = UnitDefRings(*shown, unit.def, &unit.sensors);
	if (unit.decloakDistance > 0.0f)
		rings.decloak = SRangeRing{unit.decloakDistance, &cmdColors.rangeDecloak};
	if (shown->maxCoverage > 0.0f) {
		// The "off" colour is kept for enemy units with an empty interceptor; own units and full
		// view get the "on" colour.
		const bool off = enemy && unit.emptyInterceptor;
		rings.coverage =
		    SRangeRing{shown->maxCoverage, off ? &cmdColors.rangeInterceptorOff : &cmdColors.rangeInterceptorOn};
	}
	return rings;
}
