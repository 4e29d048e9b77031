// The world-drawing actions: shadows, water, terrain mesh and detail, map
// border and shading, model drawers, feature distances, decals, particles,
// view range, level-of-detail scales, wireframes, safe GL and the shader,
// texture and atlas reloads and dumps.
#include "Game/Actions/ActionSupport.h"
#include "Game/Actions/PresentationActionExecutors.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/Actions/UnsyncedActionExecutors.h"
#include "Game/InMapDraw.h"
#include "System/FileSystem/SimpleParser.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace RenderActions {
using Actions::LogSwitch;
using Actions::Switched;
using Actions::Words;

namespace {
	// Looked up on each call and not kept, so executors built at registration act on whichever
	// targets are installed when they run.
	IPresentationTargets& Targets()
	{
		return IPresentationTargets::Get();
	}

	// The reference belongs to the targets object. Take it anew in each Execute, since Set can
	// change which record is current.
	SPresentationState& State()
	{
		return Targets().Presentation();
	}

	class ShadowsActionExecutor : public IUnsyncedActionExecutor {
	public:
		ShadowsActionExecutor()
		    : IUnsyncedActionExecutor(
		          "Shadows", "Control shadow rendering", false,
		          {{"-1", "Disabled"}, {"0", "Off"}, {"1", "Full shadows"}, {"2", "Skip terrain shadows"}})
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// The arguments go through unparsed; the targets interpret them and answer with the
			// resulting configuration or a negative code. The last message therefore reports what
			// was set, not what was typed. The default targets answer -1, which gives the first
			// warning.
			const int config = Targets().ReloadShadows(action.GetArgs());
			if (config == -1)
				LOG_L(L_WARNING, "Shadows are disabled; change your configuration and restart to use them");
			else if (config == -2)
				LOG_L(L_WARNING, "Your hardware/driver setup does not support shadows");
			else
				LOG_L(L_NOTICE, "Set \"shadows\" config-parameter to %i", config);
			return true;
		}
	};

	class DumpShadowsActionExecutor : public IUnsyncedActionExecutor {
	public:
		DumpShadowsActionExecutor() : IUnsyncedActionExecutor("DumpShadows", "Save shadow map textures to files") {}
		bool Execute(const UnsyncedAction&) const override
		{
			Targets().SaveShadowMapTextures();
			return true;
		}
	};

	class MapShadowPolyOffsetActionExecutor : public IUnsyncedActionExecutor {
	public:
		MapShadowPolyOffsetActionExecutor() : IUnsyncedActionExecutor("MapShadowPolyOffset", "") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			const std::vector<std::string> words = Words(action.GetArgs());
			// Missing words count as zero, so "1.5" sets the scale to 1.5 and resets the units to
			// 0 instead of keeping the earlier value.
			const float scale = words.empty() ? 0.0f : StringToInt<float>(words[0]);
			const float units = (words.size() < 2) ? 0.0f : StringToInt<float>(words[1]);
			// Without a terrain drawer nothing is stored, yet the parsed pair is still logged.
			if (SGroundDrawerState* drawer = Targets().GroundDrawer()) {
				drawer->shadowPolyOffsetScale = scale;
				drawer->shadowPolyOffsetUnits = units;
			}
			LOG_L(L_NOTICE, "MapShadowPolygonOffset{Scale,Units}={%f,%f}", scale, units);
			return true;
		}
	};

	class MapMeshDrawerActionExecutor : public IUnsyncedActionExecutor {
	public:
		MapMeshDrawerActionExecutor()
		    : IUnsyncedActionExecutor("mapmeshdrawer", "Switch map-mesh rendering modes: 0=GCM, 1=HLOD, 2=ROAM")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			if (Targets().GroundDrawer() == nullptr)
				return false;
			const std::vector<std::string> words = Words(action.GetArgs());
			// Starts as true so that an absent word and one that is not a number end the same way:
			// -1 is passed, which makes SwitchMeshDrawer step to the next mode.
			bool failed = true;
			const int mode = words.empty() ? -1 : StringToInt<int>(words[0], &failed);
			Targets().SwitchMeshDrawer(failed ? -1 : mode);
			return true;
		}
	};

	class MapBorderActionExecutor : public IUnsyncedActionExecutor {
	public:
		MapBorderActionExecutor()
		    : IUnsyncedActionExecutor(
		          "MapBorder", "Control map-border rendering", false,
		          {{"", "Toggles map-border rendering"}, {"<on|off>", "Set map-border rendering <on|off>"}})
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			SGroundDrawerState* drawer = Targets().GroundDrawer();
			if (drawer == nullptr)
				return false;
			// The present value matters just when there is no argument. With one, Switched starts
			// from false, so the outcome depends on the text alone.
			const bool wanted = action.GetArgs().empty() ? !drawer->mapBorder : Switched(false, action.GetArgs());
			drawer->mapBorder = wanted;
			return true;
		}
	};

	class WaterActionExecutor : public IUnsyncedActionExecutor {
	public:
		WaterActionExecutor()
		    : IUnsyncedActionExecutor("Water", "Set water rendering mode", false,
		                              {{"0", "Basic"},
		                               {"1", "Reflective"},
		                               {"2", "Dynamic"},
		                               {"3", "Reflective & Refractive"},
		                               {"4", "Bump-mapped"}})
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			bool failed = false;
			// Text that does not parse and negative numbers both become -1, the request for the
			// next renderer. Otherwise the remainder is taken: 4 stays 4, 5 becomes 0 and 7
			// becomes 2.
			const int mode = StringToInt<int>(action.GetArgs(), &failed);
			// Five renderers: a mode past them wraps, a missing one picks the next.
			Targets().SetWater(failed ? -1 : ((mode < 0) ? -1 : mode % 5));
			return true;
		}
	};

	class AdvMapShadingActionExecutor : public IUnsyncedActionExecutor {
	public:
		AdvMapShadingActionExecutor()
		    : IUnsyncedActionExecutor(
		          "AdvMapShading", "Control advanced map shading mode", false,
		          {{"", "Toggles advanced map shading mode"}, {"<on|off>", "Set advanced map shading mode <on|off>"}})
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			SGroundDrawerState* drawer = Targets().GroundDrawer();
			if (drawer == nullptr)
				return false;
			// Whether shading can be used is recorded once per ground drawer, at its first use
			// here: a later drawer of another map decides for itself.
			if (drawer != recordedFor) {
				// Both values are recorded together, before the switch below changes advShading.
				// If they were read later, turning the shading off here would look like shading
				// that cannot be used, and it could not be turned on again.
				recordedFor = drawer;
				usable = drawer->advShading;
			}
			// A drawer whose shading was off at the first use is refused from then on, whatever
			// the argument says.
			if (!usable)
				return false;
			drawer->advShading = Switched(drawer->advShading, action.GetArgs());
			LogSwitch("map shaders", drawer->advShading);
			return true;
		}

	private:
		// Mutable because Execute is const. The pointer is just compared with the current drawer,
		// never followed, so it does not keep a drawer alive.
		mutable const SGroundDrawerState* recordedFor = nullptr;
		mutable bool usable = false;
	};

	// One class serves both units and features: the member pointers given at registration choose
	// which type, threading and reselect fields of the record are written. The three must belong
	// to the same kind of drawer.
	class ModelDrawerTypeActionExecutor : public IUnsyncedActionExecutor {
	public:
		ModelDrawerTypeActionExecutor(const char* command, const char* description, int SPresentationState::*type,
		                              bool SPresentationState::*mt, bool SPresentationState::*reselect)
		    : IUnsyncedActionExecutor(command, description), type(type), mt(mt), reselect(reselect)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			const std::vector<std::string> words = Words(action.GetArgs());
			if (words.empty()) {
				LOG_L(L_WARNING, "/%s: wrong syntax", GetCommand().c_str());
				return false;
			}
			bool failed = false;
			const int preferred = StringToInt<int>(words[0], &failed);
			// Leaves before anything is written, so a bad type changes neither the threading flag
			// nor the reselect request.
			if (failed)
				return false;
			SPresentationState& s = State();
			if (words.size() >= 2) {
				// The second word is optional. "1 0" turns threading off and "1 2" turns it on,
				// while "1" alone or an unreadable second word keeps the present setting and still
				// applies the type.
				const int threaded = StringToInt<int>(words[1], &failed);
				if (!failed)
					s.*mt = (threaded != 0);
			}
			s.*type = preferred;
			// Raised even when the type is the same as before, so that a change of threading alone
			// also asks for a new selection.
			s.*reselect = true;
			return true;
		}

	private:
		int SPresentationState::*type;
		bool SPresentationState::*mt;
		bool SPresentationState::*reselect;
	};

	class DrawSkyActionExecutor : public IUnsyncedActionExecutor {
	public:
		DrawSkyActionExecutor() : IUnsyncedActionExecutor("DrawSky", "Whether to actually draw sky") {}
		bool Execute(const UnsyncedAction&) const override
		{
			// Arguments are ignored: each call flips the flag, and no message is logged.
			State().drawSky = !State().drawSky;
			return true;
		}
	};

	class GroundDetailActionExecutor : public IUnsyncedActionExecutor {
	public:
		GroundDetailActionExecutor() : IUnsyncedActionExecutor("GroundDetail", "Set the level of ground detail") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			if (action.GetArgs().empty()) {
				LOG_L(L_WARNING, "/%s: missing argument", GetCommand().c_str());
				return false;
			}
			// The number is passed on unclamped, because the allowed range depends on the mesh
			// mode, which SetGroundDetail checks.
			Targets().SetGroundDetail(StringToInt<int>(action.GetArgs()));
			return true;
		}
	};

	// The two commands share one class because the distances depend on each other: after either
	// command, 0 <= fade <= draw holds. The flag given at registration says which of the two the
	// argument replaces.
	class FeatureDistActionExecutor : public IUnsyncedActionExecutor {
	public:
		FeatureDistActionExecutor(const char* command, bool draw) : IUnsyncedActionExecutor(command, ""), draw(draw) {}
		bool Execute(const UnsyncedAction& action) const override
		{
			SPresentationState& s = State();
			// Text that does not start with a number, the empty string included, reads as 0. For
			// the draw distance this sets both values to 0.
			const float value = std::strtof(action.GetArgs().c_str(), nullptr);
			(draw ? s.featureDrawDistance : s.featureFadeDistance) = value;
			// The draw distance is settled first because it is the upper limit for the fade
			// distance on the next line.
			s.featureDrawDistance = std::max(s.featureDrawDistance, 0.0f);
			// From 3000 and 2500, setting the draw distance to 2000 pulls the fade distance down
			// to 2000. Raising the draw distance to 3000 again leaves the fade distance at 2000,
			// as the earlier value is not remembered.
			s.featureFadeDistance = std::min(std::max(s.featureFadeDistance, 0.0f), s.featureDrawDistance);
			LOG_L(L_INFO, "[FeatureDrawer::%s] {draw,fade}distance set to {%f,%f}", "ConfigNotify",
			      s.featureDrawDistance, s.featureFadeDistance);
			return true;
		}

	private:
		bool draw;
	};

	class NoLuaDrawActionExecutor : public IUnsyncedActionExecutor {
	public:
		NoLuaDrawActionExecutor() : IUnsyncedActionExecutor("NoLuaDraw", "Allow/Disallow Lua to draw on the map") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			bool& allowed = State().luaMapDrawingAllowed;
			if (inMapDrawer != nullptr) {
				// When the map drawer exists, its own flag is the starting point and the record
				// just receives a copy of the result. Toggling from the record instead could start
				// from an outdated value.
				allowed = Switched(inMapDrawer->GetLuaMapDrawingAllowed(), action.GetArgs());
				inMapDrawer->SetLuaMapDrawingAllowed(allowed);
				return true;
			}
			// Without a map drawer the record is the sole holder of the flag, and the message is
			// logged here.
			allowed = Switched(allowed, action.GetArgs());
			LOG_L(L_NOTICE, "[%s] Lua map-drawing is %s", "SetLuaMapDrawingAllowed", allowed ? "enabled" : "disabled");
			return true;
		}
	};

	class GroundDecalsActionExecutor : public IUnsyncedActionExecutor {
	public:
		GroundDecalsActionExecutor() : IUnsyncedActionExecutor("GroundDecals", "Enable/Disable ground-decal rendering")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			IPresentationTargets& targets = Targets();
			bool enabled = targets.GetDrawDecals();
			if (action.GetArgs().empty()) {
				// The answer of SetDrawDecals replaces the wish, since the drawer may stay off.
				// The default targets always answer false, so the log then says disabled even
				// after a request to enable.
				enabled = targets.SetDrawDecals(!enabled);
			} else {
				bool failed = false;
				const int value = StringToInt<int>(action.GetArgs(), &failed);
				// An unreadable argument changes nothing; the message below then reports the
				// present state.
				if (!failed)
					enabled = targets.SetDrawDecals(value != 0);
			}
			LOG_L(L_NOTICE, "Ground-decal rendering %s", enabled ? "enabled" : "disabled");
			return true;
		}
	};

	// Handles flags that take a number and not the on/off words of SwitchActionExecutor. The
	// message pointer is stored without copying its text, so it must outlive the executor; the
	// registrations below pass string literals.
	class ParticleSwitchActionExecutor : public IUnsyncedActionExecutor {
	public:
		ParticleSwitchActionExecutor(const char* command, const char* description, bool SPresentationState::*flag,
		                             const char* message)
		    : IUnsyncedActionExecutor(command, description), flag(flag), message(message)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			bool& value = State().*flag;
			// Without an argument the flag flips. Any number but 0 enables, so "2" and "-1" count
			// as on.
			value = action.GetArgs().empty() ? !value : (StringToInt<int>(action.GetArgs()) != 0);
			LOG_L(L_NOTICE, "%s %s", message, value ? "enabled" : "disabled");
			return true;
		}

	private:
		bool SPresentationState::*flag;
		const char* message;
	};

	class ParticleSoftenActionExecutor : public IUnsyncedActionExecutor {
	public:
		ParticleSoftenActionExecutor()
		    : IUnsyncedActionExecutor("SoftParticles", "Enable/Disable particles softening: 0=disabled, 1=enabled")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			int& value = State().softParticles;
			// Without an argument 0 becomes 1 and 1 becomes 0; the lower bound turns a negative
			// remainder into 0. With an argument, "2" gives 1 and "-1" gives 0, unlike the plain
			// particle switches, where negative numbers enable.
			const int wanted = action.GetArgs().empty() ? std::max((value + 1) % 2, 0)
			                                            : ((StringToInt<int>(action.GetArgs()) > 0) ? 1 : 0);
			// The wish is stored just when softening can be used. Otherwise the record keeps its
			// earlier value and the message says disabled, even if that value is 1. The default
			// targets cannot soften, so with them this command changes nothing.
			const bool stored = Targets().CanSoftenParticles();
			if (stored)
				value = wanted;
			LOG_L(L_NOTICE, "ProjectileDrawer particles-softening %s", (stored && value != 0) ? "enabled" : "disabled");
			return true;
		}
	};

	// Sets one integer limit of the record, chosen by the member pointer. The message is a prefix
	// that the number follows directly, so it must bring its own colon and space.
	class MaxParticlesActionExecutor : public IUnsyncedActionExecutor {
	public:
		MaxParticlesActionExecutor(const char* command, const char* description, int SPresentationState::*value,
		                           const char* message)
		    : IUnsyncedActionExecutor(command, description), value(value), message(message)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			if (action.GetArgs().empty()) {
				LOG_L(L_WARNING, "/%s: wrong syntax", GetCommand().c_str());
				return true;
			}
			int& current = State().*value;
			// A negative limit becomes 0: "-5" stores 0. There is no upper bound here.
			current = std::max(0, StringToInt<int>(action.GetArgs()));
			LOG_L(L_NOTICE, "%s%i", message, current);
			return true;
		}

	private:
		int SPresentationState::*value;
		const char* message;
	};

	// Keeps the order 0.5 <= minViewRange <= maxViewRange <= 65536. Each command limits its new
	// value by the other bound and leaves that other bound as it is.
	class ViewRangeActionExecutor : public IUnsyncedActionExecutor {
	public:
		ViewRangeActionExecutor(const char* command, const char* description, bool minimum)
		    : IUnsyncedActionExecutor(command, description), minimum(minimum)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			if (action.GetArgs().empty())
				return false;
			SPresentationState& s = State();
			const float value = StringToInt<float>(action.GetArgs());
			// A new bound never pushes the other one. With a maximum of 1000, asking for a minimum
			// of 2000 stores 1000; with a minimum of 500, asking for a maximum of 100 stores 500.
			// To move both upwards, set the maximum first.
			if (minimum)
				s.minViewRange = std::min(std::max(value, 0.5f), s.maxViewRange);
			else
				s.maxViewRange = std::min(std::max(value, s.minViewRange), 65536.0f);
			return true;
		}

	private:
		bool minimum;
	};

	// Takes "<units or features> <scale>" for the normal pass, or the same with a pass name in
	// front. Other word counts are answered with a warning and change nothing.
	class LODScaleActionExecutor : public IUnsyncedActionExecutor {
	public:
		LODScaleActionExecutor()
		    : IUnsyncedActionExecutor("LODScale", "Set the scale for either of: LOD (level-of-detail), shadow-LOD, "
		                                          "reflection-LOD, refraction-LOD")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			const std::vector<std::string> words = Words(action.GetArgs());
			if (words.size() != 2 && words.size() != 3) {
				LOG_L(L_WARNING, "/%s: wrong syntax", GetCommand().c_str());
				return true;
			}
			// Row 0 of lodScale is the normal pass, which has no name here; two words leave it
			// selected.
			size_t pass = 0;
			if (words.size() == 3) {
				static const char* const Passes[] = {"shadow", "reflection", "refraction"};
				// The match is exact, case included. An unknown pass name ends the action without
				// a message.
				const auto it = std::find(std::begin(Passes), std::end(Passes), words[0]);
				if (it == std::end(Passes))
					return true;
				// The order of Passes must follow the rows of lodScale after the first: "shadow"
				// is found at 0 and gives row 1, "refraction" at 2 gives row 3.
				pass = 1 + static_cast<size_t>(it - std::begin(Passes));
			}
			// Counting from the end makes both forms read alike. "shadow 1 0.5" writes 0.5 to
			// lodScale[1][1], the features in the shadow pass; "0 2" writes 2 to lodScale[0][0],
			// the units in the normal pass. Any number above 0 means features.
			const size_t index = (StringToInt<int>(words[words.size() - 2]) > 0) ? 1 : 0;
			State().lodScale[pass][index] = StringToInt<float>(words.back());
			return true;
		}
	};

	class SwitchActionExecutor : public IUnsyncedActionExecutor {
	public:
		/// `toggles`: the argument is ignored and the flag flips; else the on/off rule.
		SwitchActionExecutor(const char* command, const char* description, bool SPresentationState::*flag,
		                     const char* label, bool toggles, bool cheatRequired = false)
		    : IUnsyncedActionExecutor(command, description, cheatRequired), flag(flag), label(label), toggles(toggles)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			bool& value = State().*flag;
			value = toggles ? !value : Switched(value, action.GetArgs());
			// A null label switches the flag without a message. The label is kept as a bare
			// pointer, so its text must outlive the executor.
			if (label != nullptr)
				LogSwitch(label, value);
			return true;
		}

	private:
		bool SPresentationState::*flag;
		const char* label;
		bool toggles;
	};

	// Separate from SwitchActionExecutor because this flag lives in the terrain drawer's state,
	// which a pointer to a member of SPresentationState cannot name. Without such a drawer nothing
	// is switched or logged.
	class WireMapActionExecutor : public IUnsyncedActionExecutor {
	public:
		WireMapActionExecutor() : IUnsyncedActionExecutor("WireMap", "Toggle wireframe-mode drawing of map geometry") {}
		bool Execute(const UnsyncedAction&) const override
		{
			if (SGroundDrawerState* drawer = Targets().GroundDrawer()) {
				drawer->wireframe = !drawer->wireframe;
				LogSwitch("wireframe map-drawing mode", drawer->wireframe);
			}
			return true;
		}
	};

	class ReloadShadersActionExecutor : public IUnsyncedActionExecutor {
	public:
		ReloadShadersActionExecutor() : IUnsyncedActionExecutor("ReloadShaders", "Reloads all engine shaders") {}
		bool Execute(const UnsyncedAction&) const override
		{
			// Logged before the call, so the line is already written if the reload takes long or
			// fails.
			LOG_L(L_NOTICE, "Reloading all engine shaders");
			Targets().ReloadShaders();
			return true;
		}
	};

	// Reloads the kinds named in the argument, or all of them when none is named. Going through
	// the kinds and not through the words fixes the order and reloads a kind once even if it is
	// named twice, as with "ceg" and "cegs".
	class ReloadTexturesActionExecutor : public IUnsyncedActionExecutor {
	public:
		ReloadTexturesActionExecutor() : IUnsyncedActionExecutor("ReloadTextures", "Reloads textures") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			// The kind is the name handed to the targets, while the words are the spellings
			// accepted from the user; a null second word means there is just one spelling. Thus
			// "xqmf" reloads the kind "qmf".
			struct SKind {
				const char* kind;
				const char* words[2];
				const char* message;
			};
			static const SKind Kinds[] = {{"lua", {"lua", nullptr}, "Reloading Lua textures"},
			                              {"q3o", {"q3o", nullptr}, "Reloading Q3O textures"},
			                              {"qmf", {"qmf", "xqmf"}, "Reloading QMF textures"},
			                              {"ceg", {"ceg", "cegs"}, "Reloading CEG textures"},
			                              {"decal", {"decal", "decals"}, "Reloading Decal textures"}};
			const std::vector<std::string> words = CSimpleParser::Tokenize(action.GetArgs(), 1);
			for (const SKind& k : Kinds) {
				// Starts as true for an empty list, which selects every kind. A list holding just
				// unknown words selects none, so nothing is reloaded or logged.
				bool selected = words.empty();
				for (const std::string& w : words) {
					const std::string word = StringToLower(w);
					selected = selected || (word == k.words[0]) || (k.words[1] != nullptr && word == k.words[1]);
				}
				if (!selected)
					continue;
				LOG_L(L_NOTICE, "%s", k.message);
				Targets().ReloadTextures(k.kind);
			}
			return true;
		}
	};

	// Words name the atlases to dump, and a last word that names none is taken as the file format.
	// This makes both parts optional.
	class DumpAtlasActionExecutor : public IUnsyncedActionExecutor {
	public:
		DumpAtlasActionExecutor() : IUnsyncedActionExecutor("DumpAtlas", "Save Some Atlases") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			struct SAtlas {
				const char* kind;
				const char* words[2];
				const char* message;
			};
			static const SAtlas Atlases[] = {{"proj", {"proj", nullptr}, "Dumping projectile textures"},
			                                 {"3do", {"3do", nullptr}, "Dumping 3do atlas textures"},
			                                 {"decal", {"decal", "decals"}, "Dumping decal atlas textures"},
			                                 {"icons", {"icons", nullptr}, "Dumping icon atlas textures"}};
			std::vector<std::string> words = CSimpleParser::Tokenize(action.GetArgs(), 1);
			// Lower-cased before the format is split off, so "TGA" is handed on as "tga".
			for (std::string& w : words)
				w = StringToLower(w);
			std::string format = "png";
			// Tells atlas names from a format and accepts both spellings where there are two. It
			// must agree with the selection test further down, which uses the same table.
			const auto names = [](const std::string& w) {
				for (const SAtlas& a : Atlases) {
					if (w == a.words[0] || (a.words[1] != nullptr && w == a.words[1]))
						return true;
				}
				return false;
			};
			// Just the last word can be a format. The words "decals" and "tga" leave "decals" with
			// the format "tga"; "proj" alone keeps "png".
			if (!words.empty() && !names(words.back())) {
				format = words.back();
				// The format has to leave the list, because an empty list is what selects all
				// atlases below: "tga" alone dumps all of them in that format.
				words.pop_back();
			}
			for (const SAtlas& a : Atlases) {
				bool selected = words.empty();
				for (const std::string& w : words)
					selected = selected || w == a.words[0] || (a.words[1] != nullptr && w == a.words[1]);
				if (!selected)
					continue;
				LOG_L(L_NOTICE, "%s", a.message);
				Targets().DumpAtlas(a.kind, format);
			}
			return true;
		}
	};
} // namespace
} // namespace RenderActions

namespace UnsyncedActions {
// Registers one run of commands per call, in the order written here. The caller places each group
// among the other runs of the registry, so moving a line or a case's content changes the order of
// the commands. A group is meant to be added once per registry.
void AddRenderActionExecutors(UnsyncedGameCommands& commands, ERenderGroup group)
{
	using namespace RenderActions;
	using S = SPresentationState;
	switch (group) {
	case ERenderGroup::World:
		Add<ShadowsActionExecutor>(commands);
		Add<DumpShadowsActionExecutor>(commands);
		Add<MapShadowPolyOffsetActionExecutor>(commands);
		Add<MapMeshDrawerActionExecutor>(commands);
		Add<MapBorderActionExecutor>(commands);
		Add<WaterActionExecutor>(commands);
		Add<AdvMapShadingActionExecutor>(commands);
		// The three member pointers must name the unit fields together here and the feature fields
		// together below; the compiler would accept a mixture, since both sets have the same
		// types.
		Add<ModelDrawerTypeActionExecutor>(commands, "UnitDrawer", "Forces particular Unit drawer type",
		                                   &S::unitDrawerType, &S::unitDrawerMT, &S::unitDrawerReselect);
		Add<ModelDrawerTypeActionExecutor>(commands, "FeatureDrawer", "Forces particular Feature drawer type",
		                                   &S::featureDrawerType, &S::featureDrawerMT, &S::featureDrawerReselect);
		return;
	case ERenderGroup::Sky:
		Add<DrawSkyActionExecutor>(commands);
		return;
	case ERenderGroup::Detail:
		Add<GroundDetailActionExecutor>(commands);
		// The flag tells which distance the argument sets: false for the fade distance, true for
		// the draw distance.
		Add<FeatureDistActionExecutor>(commands, "FeatureFadeDistance", false);
		Add<FeatureDistActionExecutor>(commands, "FeatureDrawDistance", true);
		return;
	case ERenderGroup::SafeGL:
		// The closing false selects the on/off rule, so an argument is honoured; the wireframe
		// switches below pass true there and ignore theirs.
		Add<SwitchActionExecutor>(commands, "SafeGL", "Enables/Disables OpenGL safe-mode", &S::safeGL,
		                          "OpenGL safe-mode", false);
		return;
	case ERenderGroup::NoLuaDraw:
		Add<NoLuaDrawActionExecutor>(commands);
		return;
	case ERenderGroup::Particles:
		Add<GroundDecalsActionExecutor>(commands);
		Add<ParticleSwitchActionExecutor>(commands, "DistSortProjectiles",
		                                  "Enable/Disable sorting drawn projectiles by camera distance",
		                                  &S::distSortProjectiles, "ProjectileDrawer distance-sorting");
		Add<ParticleSoftenActionExecutor>(commands);
		Add<ParticleSwitchActionExecutor>(commands, "DrawOrderParticles",
		                                  "Enable/Disable particles draw order: 0=disabled, 1=enabled",
		                                  &S::drawOrderParticles, "ProjectileDrawer draw order");
		Add<MaxParticlesActionExecutor>(commands, "MaxParticles",
		                                "Set the maximum number of particles (Graphics setting)", &S::maxParticles,
		                                "Set maximum particles to: ");
		Add<MaxParticlesActionExecutor>(commands, "MaxNanoParticles",
		                                "Set the maximum number of nano-particles (Graphic setting)",
		                                &S::maxNanoParticles, "Set maximum nano-particles to: ");
		// The closing flag picks the bound: true sets the minimum, false the maximum.
		Add<ViewRangeActionExecutor>(commands, "MinViewRange", "Set minimum view-distance", true);
		Add<ViewRangeActionExecutor>(commands, "MaxViewRange", "Set maximum view-distance", false);
		return;
	case ERenderGroup::Wireframes:
		Add<LODScaleActionExecutor>(commands);
		// Two flags close this call: false for the on/off rule, then true to require cheats. It is
		// the one switch in this function that passes the second flag; the others keep its default
		// of false.
		Add<SwitchActionExecutor>(commands, "airmesh", "Show/Hide the smooth air-mesh map overlay", &S::airMesh,
		                          "smooth air-mesh map overlay", false, true);
		Add<SwitchActionExecutor>(commands, "WireModel", "Toggle wireframe-mode drawing of model geometry",
		                          &S::wireModel, "wireframe model-drawing mode", true);
		Add<WireMapActionExecutor>(commands);
		Add<SwitchActionExecutor>(commands, "WireSky", "Toggle wireframe-mode drawing of skydome geometry", &S::wireSky,
		                          "wireframe sky-drawing mode", true);
		Add<SwitchActionExecutor>(commands, "WireWater", "Toggle wireframe-mode drawing of water geometry",
		                          &S::wireWater, "wireframe water-drawing mode", true);
		return;
	case ERenderGroup::Reloads:
		Add<ReloadShadersActionExecutor>(commands);
		Add<ReloadTexturesActionExecutor>(commands);
		Add<DumpAtlasActionExecutor>(commands);
		return;
	}
}
} // namespace UnsyncedActions
