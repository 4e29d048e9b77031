// The command menu of a running game: the grid of command icons built from what
// the selected units offer, laid out from "ctrlpanel.txt" or by LuaUI, split
// into pages, with the armed command the next click on the map completes. One
// instance, `guihandler`, made and deleted by the game's interface; it reaches
// the selection, LuaUI and the terrain view through its peers. Main thread
// only. Unsynced.
#pragma once

#include "Interface/UI/InputReceiver.h"
#include "Records/Keys/KeySet.h"
#include "Net/Protocol/Action.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "System/Rectangle.h"
#include "System/float3.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

/// The commands the selection offers and the page it remembers.
struct SMenuCommands {
	std::vector<SCommandDescription> commands;
	int commandPage = 0;
};

/// What LuaUI's "LayoutButtons" answers about the commands it was given.
struct SLuaMenuLayout {
	struct SText {
		int cmdIndex;
		std::string text;
	};
	struct SParams {
		int cmdIndex;
		std::unordered_map<int, std::string> params;
	};
	int xIcons = 0;
	int yIcons = 0;
	std::vector<int> removeCmds;
	std::vector<SCommandDescription> customCmds;
	std::vector<int> onlyTextureCmds;
	std::vector<SText> reTextureCmds;
	std::vector<SText> reNamedCmds;
	std::vector<SText> reTooltipCmds;
	std::vector<SParams> reParamsCmds;
	/// Icon position to command index.
	std::unordered_map<int, int> buttonList;
	std::string menuName;
};

class CUnit;
struct UnitDef;

/// The minimap under the pointer, which orders through it aim at.
struct SMiniMapPoint {
	bool over = false;
	/// In full-proxy mode a right click on it gives the default order at its map point.
	bool fullProxy = false;
	/// The unit it would select at its map point there; -1 none.
	int unitID = -1;
};

/// The pointer: where it was last, and the ray from the camera through it with the camera's
/// far view distance.
struct SPointerRay {
	/// Window pixels with y from the top.
	int x = 0;
	int y = 0;
	float3 pos;
	float3 dir = {0.0f, -1.0f, 0.0f};
	float viewRange = 0.0f;
};

/// A button and what its last press left behind: the ray through the pointer then and how
/// far the pointer has moved since, in pixels.
struct SButtonPress {
	float3 pos;
	float3 dir = {0.0f, -1.0f, 0.0f};
	int movement = 0;
	/// The button is down now.
	bool pressed = false;
};

/// The first object along a pointer ray: the distance (negative: none), and the unit or
/// feature hit, -1 when neither.
struct SRayPick {
	float dist = -1.0f;
	int unitID = -1;
	int featureID = -1;
};

/// The local selection as the menu reads it: no units is no selection.
struct SMenuSelection {
	size_t count = 0;
	/// The selected control group, -1 none.
	int group = -1;
	bool buildIconsFirst = false;
};

/// Everything the menu asks of the rest of the program; the game installs the real
/// ones, tests their own. The defaults describe a program without any of it.
class IGuiHandlerPeers {
public:
	enum class DragKind { Circle, Box, Front };

	virtual ~IGuiHandlerPeers() = default;

	// The selection.
	virtual SMenuCommands GetAvailableCommands() { return {}; }
	virtual void SetCommandPage(int page) { (void)page; }
	virtual void ToggleBuildIconsFirst() {}
	/// The offered commands changed since the last layout (a new selection).
	virtual bool CommandsChanged() { return false; }
	/// The command a right click on the unit or feature (-1: none) gives.
	virtual int GetDefaultCmd(int unitID, int featureID)
	{
		(void)unitID, (void)featureID;
		return 0;
	}
	/// Whether a selected unit's command AI would take the order.
	virtual bool AnyUnitAllows(const Command& c)
	{
		(void)c;
		return true;
	}
	/// Whether a selected unit would lose a queued order to this build order.
	virtual bool AnyWillCancelQueued(const Command& c)
	{
		(void)c;
		return false;
	}
	/// Whether a selected unit could shoot at the pointer.
	virtual bool CanAttackPointer() { return true; }
	virtual void GiveSelectionCommand(const Command& c, bool fromUser) { (void)c, (void)fromUser; }

	// The event bus and the game.
	virtual void ActiveCommandChanged(const SCommandDescription* command) { (void)command; }
	/// True when a Lua handler consumed the order.
	virtual bool CommandNotify(const Command& c)
	{
		(void)c;
		return false;
	}
	virtual const std::vector<Action>& GetLastActionList()
	{
		static const std::vector<Action> none;
		return none;
	}
	virtual void ProcessGameAction(const Action& action) { (void)action; }
	virtual std::vector<std::string> GetHotkeys(const std::string& action)
	{
		(void)action;
		return {};
	}
	virtual void StoreInvertQueueKey(bool invert) { (void)invert; }
	virtual void PlayFailedSound() {}
	virtual bool IsGuiHidden() { return false; }

	// The mouse and the view.
	virtual void SetButtonPressed(int button, bool pressed) { (void)button, (void)pressed; }
	virtual SButtonPress GetButtonPress(int button)
	{
		(void)button;
		return {};
	}
	/// The drag movement, in pixels, above which a press and release become a drag.
	virtual int DragThreshold(DragKind kind)
	{
		(void)kind;
		return 4;
	}
	virtual SPointerRay GetPointerRay() { return {}; }
	/// Window pixels (y up) and depth of a world position through the camera; a depth
	/// above 1 lies behind it.
	virtual float3 ProjectToWindow(const float3& pos)
	{
		(void)pos;
		return {0.0f, 0.0f, 2.0f};
	}
	/// View size and offsets in pixels; x, y from the bottom left.
	virtual SReceiverViewGeometry GetViewGeometry() { return {}; }
	/// The right button is down and its press belongs to the menu (directly or through
	/// the minimap).
	virtual bool IsRightPressOfMenu(const CInputReceiver& menu)
	{
		(void)menu;
		return false;
	}
	/// Some other receiver than the menu is under the pointer.
	virtual bool IsOtherReceiverAt(int x, int y, const CInputReceiver& menu)
	{
		(void)x, (void)y, (void)menu;
		return false;
	}
	virtual bool IsAboveMiniMap(int x, int y)
	{
		(void)x, (void)y;
		return false;
	}
	/// The minimap, when it is the receiver under (x, y); none while the interface is
	/// hidden or the pointer is outside the window.
	virtual SMiniMapPoint MiniMapAt(int x, int y)
	{
		(void)x, (void)y;
		return {};
	}
	virtual void ChangeCursor(const std::string& name, float scale) { (void)name, (void)scale; }

	// The world, unsynced.
	/// Distance along from..to to the ground, water ignored; negative when it misses.
	virtual float LineGroundCol(const float3& from, const float3& to)
	{
		(void)from, (void)to;
		return -1.0f;
	}
	virtual SRayPick Pick(const float3& from, const float3& dir, float length)
	{
		(void)from, (void)dir, (void)length;
		return {};
	}
	virtual float GetHeightReal(float x, float z)
	{
		(void)x, (void)z;
		return 0.0f;
	}
	virtual bool IsInMap(const float3& pos)
	{
		(void)pos;
		return true;
	}
	/// Feature ids are encoded after the unit ids in target parameters.
	virtual int MaxUnits() { return 32000; }
	/// The unit definition of that id; null when none.
	virtual const UnitDef* GetUnitDef(int64_t id)
	{
		(void)id;
		return nullptr;
	}
	/// Snapped to the build grid and the ground.
	virtual float3 Pos2BuildPos(const BuildInfo& build) { return build.pos; }
	virtual bool TestBuildSquare(const BuildInfo& build)
	{
		(void)build;
		return true;
	}
	/// A building under the ray to build around: a unit, or a queued build order.
	virtual std::optional<BuildInfo> GetBuildTarget(const float3& from, const float3& dir, float length)
	{
		(void)from, (void)dir, (void)length;
		return std::nullopt;
	}

	// LuaUI.
	virtual bool LuaUIExists() { return false; }
	/// LuaUI exists and defines "LayoutButtons".
	virtual bool LuaUIHasLayout() { return false; }
	/// LuaUI is running one of its call-ins now.
	virtual bool LuaUIInCallIn() { return false; }
	/// The layout of the commands, with the counts given in `layout`; false when refused.
	virtual bool LuaUILayoutButtons(const std::vector<SCommandDescription>& commands, SLuaMenuLayout& layout)
	{
		(void)commands, (void)layout;
		return false;
	}
	virtual void FreeLuaUI() {}
	/// Shuts the document interface down and loads LuaUI, unloading it again on failure.
	virtual void ReloadLuaUI() {}
	/// Once the running call-in has returned: reload (0) or unload (1) LuaUI.
	virtual void QueueLuaUIAction(int action) { (void)action; }

	// What the drawing shows.
	virtual SMenuSelection GetSelection() { return {}; }
	/// Binds the build picture of a valid unit definition to the 2D texture unit.
	virtual bool BindUnitDefImage(int unitDefID)
	{
		(void)unitDefID;
		return false;
	}
	/// Binds a named texture, loading it on first use; false when it cannot be had.
	virtual bool BindNamedTexture(const std::string& name)
	{
		(void)name;
		return false;
	}

	/// Whether a building may be placed there (queued orders it overlaps given); draws its
	/// squares.
	virtual bool ShowUnitBuildSquare(const BuildInfo& build, const std::vector<Command>& overlapping)
	{
		(void)build, (void)overlapping;
		return true;
	}
	/// The translucent model of a building about to be placed, in the current colour.
	virtual void DrawBuildGhost(const BuildInfo& build) { (void)build; }

	// The terrain view's metal map.
	virtual bool IsShowingMetal() { return false; }
	virtual void SetShowingMetal(bool show) { (void)show; }
};

class CGuiHandler : public CInputReceiver {
public:
	struct IconInfo {
		int commandsID = -1;
		/// y1 is the top edge.
		TRectangle<float> visual;
		TRectangle<float> selection = {-1.0f, -1.0f, -1.0f, -1.0f};
	};

	/// Reads the layout file and the settings; `peers` must outlive the menu.
	explicit CGuiHandler(IGuiHandlerPeers& peers, bool autoShowMetal = false, bool hasStencilBuffer = false);
	~CGuiHandler() override;

	/// Every configurable field back to its first value.
	void LoadDefaults();
	/// Applies a layout text over the current values, then derives the geometry; always true.
	bool LoadConfig(std::string_view text);
	/// The slot of a text like "a0" (row letter from the top, column from the left); -1 when invalid.
	int ParseIconSlot(std::string_view text) const;
	void ParseFillOrder(std::string_view text);
	void ResizeIconArray(size_t n);
	/// "ctrlpanel.txt" for an empty name; always true.
	bool ReloadConfigFromFile(const std::string& name);
	bool ReloadConfigFromString(std::string_view text);

	void LayoutIcons(bool forceLayout);
	/// False when LuaUI refuses or answers bad sizes.
	bool LayoutCustomIcons(bool forceLayout);
	static void AppendPrevAndNext(std::vector<SCommandDescription>& list);
	void ConvertCommands(std::vector<SCommandDescription>& list) const;
	/// The page showing the armed command; -1 none.
	int FindInCommandPage() const;
	void RevertToCmdDesc(const SCommandDescription& cmdDesc, bool isDefaultCommand, bool samePage);
	void SetActiveCommandIndex(int index);
	/// Null: no command armed.
	void SetShowingMetal(const SCommandDescription* cmdDesc);
	bool EnableLuaUI(bool enableCommand);
	bool DisableLuaUI(bool layoutIcons);

	// Input: window pixels, y from the top; buttons 1 left, 3 right, negated from the minimap.
	/// The icon under the pointer on the shown page, over all pages; -1 none.
	int IconAtPos(int x, int y) const;
	bool IsAbove(int x, int y) override;
	bool AboveGui(int x, int y) const;
	/// The command of that slot on the shown page; -1 none.
	int GetIconPosCommand(int slot) const;
	bool MousePress(int x, int y, int button) override;
	void MouseRelease(int x, int y, int button) override;
	/// The minimap's form, with its own ray.
	void MouseRelease(int x, int y, int button, const float3& rayStart, const float3& rayDir);
	bool KeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	bool KeyReleased(int keyCode, int scanCode) override;
	/// Arms the command, or gives it at once when it needs no target; a negative index disarms.
	bool SetActiveCommand(int cmdIndex, bool rightMouseButton);
	/// The command an action names, for the key set that ran it as the n-th action of its key.
	bool SetActiveCommand(const Action& action, const CKeySet& keySet, size_t actionIndex);
	/// The first form under the given buttons and modifiers, restored afterwards.
	bool SetActiveCommand(int cmdIndex, int button, bool leftMouseButton, bool rightMouseButton, bool alt, bool ctrl,
	                      bool meta, bool shift);
	void CancelActiveCommand();
	void FinishCommand(int button);
	bool ProcessLocalActions(const Action& action);
	bool ProcessBuildActions(const Action& action);
	/// Runs the "@flags@action" lines of a custom command.
	void RunCustomCommands(const std::vector<std::string>& cmds, bool rightMouseButton);
	/// Once per drawn frame.
	void Update();
	void SetCursorIcon();
	std::string GetTooltip(int x, int y) override;
	std::string GetBuildTooltip() const;

	// Orders.
	bool GetQueueKeystate() const;
	uint8_t CreateOptions(bool rightMouseButton) const;
	uint8_t CreateOptions(int button) const { return CreateOptions(button != 1); }
	/// The index of the default command under the pointer; -1 none.
	int GetDefaultCommand(int x, int y, const float3& rayStart, const float3& rayDir) const;
	bool TryTarget(const SCommandDescription& cmdDesc) const;
	float GetNumberInput(const SCommandDescription& cmdDesc) const;
	/// Button 0 or below: the order preview. The failure result has id FailedCommandID.
	Command GetCommand(int mouseX, int mouseY, int buttonHint, bool preview, const float3& rayStart,
	                   const float3& rayDir);
	Command GetOrderPreview();
	void GiveCommand(const Command& cmd, bool fromUser = true) { commandsToGive.emplace_back(cmd, fromUser); }
	void GiveCommandsNow();
	Command CheckCommand(const Command& c) const;
	static bool ZeroRadiusAllowed(const Command& c);

	// What the drawing shows.
	/// How an icon texture name splits: a background filling the icon and an overlay inset
	/// by the scales times the icon size ("&xscale x yscale&overlay&background").
	struct STextureSpec {
		std::string background;
		std::string overlay;
		float xScale = 1.0f;
		float yScale = 1.0f;
	};
	/// Which textures an icon draws once binding was tried.
	struct STextureChoice {
		/// Empty: nothing bound, the icon is drawn untextured.
		std::string fill;
		std::string overlay;
		/// False makes the label be drawn as for an untextured icon.
		bool textured = false;
	};
	/// Nullopt for an empty name or a malformed composite.
	static std::optional<STextureSpec> ParseTextureName(const std::string& name);
	static STextureChoice ChooseTextures(const STextureSpec& spec,
	                                     const std::function<bool(const std::string&)>& canBind);
	/// The frame's opacity: `frameAlpha`, or the receivers' common one when negative.
	float GetFrameAlpha() const { return (frameAlpha < 0.0f) ? guiAlpha : frameAlpha; }
	/// The name of a mode command's current mode, else its name.
	static std::string GetIconLabel(const SCommandDescription& cd);
	/// A light per mode of a mode command, the current one lit; none for fewer than two modes.
	static std::vector<std::array<float, 4>> GetOptionLEDColors(const SCommandDescription& cd);
	/// Empty with nothing selected; the group only when one is selected (not negative).
	static std::string GetSelectionInfoText(size_t selectedCount, int selectedGroup);
	/// The first parameter that begins with the tag, without it.
	static std::string FindCornerText(const std::string& tag, const std::vector<std::string>& params);

	// Drawing, with a current GL context: the menu in the screen pass, in normalised view
	// units.
	void Draw() override;
	void DrawButtons();
	/// Binds one texture name; false when nothing could be bound.
	bool BindTextureString(const std::string& name);
	/// False when nothing could be bound (the icon then draws untextured).
	bool DrawTexture(const IconInfo& icon, const std::string& name);
	bool DrawUnitBuildIcon(const IconInfo& icon, int unitDefID);
	void DrawCustomButton(const IconInfo& icon, bool highlight);
	void DrawName(const IconInfo& icon, const std::string& text, bool offsetForLEDs);
	void DrawNWtext(const IconInfo& icon, const std::string& text) { DrawCornerText(icon, text, true, false); }
	void DrawSWtext(const IconInfo& icon, const std::string& text) { DrawCornerText(icon, text, false, false); }
	void DrawNEtext(const IconInfo& icon, const std::string& text) { DrawCornerText(icon, text, true, true); }
	void DrawSEtext(const IconInfo& icon, const std::string& text) { DrawCornerText(icon, text, false, true); }
	void DrawIconFrame(const IconInfo& icon);
	/// The additive tint of an icon under the pointer or armed.
	void DrawHilightQuad(const IconInfo& icon);
	void DrawPrevArrow(const IconInfo& icon) { DrawArrow(icon, false); }
	void DrawNextArrow(const IconInfo& icon) { DrawArrow(icon, true); }
	void DrawOptionLEDs(const IconInfo& icon);
	void DrawMenuName();
	void DrawSelectionInfo();
	void DrawNumberInput();

	// The aids in the world (and on the minimap, in its map transform), with a current GL
	// context.
	void DrawMapStuff(bool onMiniMap);
	/// The rings of a unit type at a position; the unit's own sensor radii when it is of that type.
	void DrawUnitDefRanges(const CUnit* unit, const UnitDef* def, const float3& pos);
	void DrawArea(float3 pos, float radius, const float* color);
	void DrawSelectCircle(const float3& pos, float radius, const float* color);
	void DrawSelectBox(const float3& start, const float3& end, const float3& cameraPos);
	void DrawFormationFrontOrder(int button, float maxSize, bool onMiniMap, const float3& cameraPos,
	                             const float3& mouseDir);
	void DrawMiniMapMarker(const float3& pos);
	/// The "Centroid" cursor over the selection's centre for a formation command.
	void DrawCentroidCursor();

	/// A ground ring of an overlay: the radius and the command colour it is drawn in.
	struct SRangeRing {
		float radius;
		const std::array<float, 4>* color;
	};
	/// The sensor radii a unit has now.
	struct SSensorRadii {
		int radar, sonar, seismic, jammer, sonarJammer;
	};
	/// What the ranges of a unit under the pointer read of it.
	struct SPointedUnit {
		/// Its own definition, never null.
		const UnitDef* def;
		int allyTeam;
		SSensorRadii sensors;
		float decloakDistance;
		/// It has a stockpile weapon that intercepts and holds no shot.
		bool emptyInterceptor;
	};
	/// The rings of a unit type, in drawing order: build, shield, the sensors (the unit's own
	/// radii when it is given and of that very type), kamikaze with self-destruct.
	static std::vector<SRangeRing> UnitDefRings(const UnitDef& def, const UnitDef* unitDef,
	                                            const SSensorRadii* unitSensors);
	/// The definition an enemy's rings come from: its decoy's, when it has one.
	static const UnitDef* ShownDef(const SPointedUnit& unit, bool fullView, int localAllyTeam);
	/// The rings of the unit under the pointer: those of the shown definition, its real
	/// decloak distance and its coverage (switched off for an enemy's empty interceptor).
	struct SPointedRings {
		std::vector<SRangeRing> type;
		std::optional<SRangeRing> decloak;
		std::optional<SRangeRing> coverage;
	};
	static SPointedRings PointedUnitRings(const SPointedUnit& unit, bool fullView, int localAllyTeam);

	// Builds and fronts.
	/// Fills `buildInfos`; returns its size.
	size_t GetBuildPositions(const BuildInfo& startInfo, const BuildInfo& endInfo, const float3& rayStart,
	                         const float3& rayDir);
	void FillRowOfBuildPos(const BuildInfo& startInfo, float x, float z, float xStep, float zStep, int n, int facing,
	                       bool skipCancelling, std::vector<BuildInfo>& outInfos) const;
	/// For fronts given by their ends, the first point moves to the middle.
	void ProcessFrontPositions(float3& pos0, const float3& pos1) const;

	int inCommand = -1;
	int buildFacing = 0;
	int buildSpacing = 0;
	bool autoShowMetal = false;
	int maxPage = 0;
	int activePage = 0;
	int defaultCmdMemory = -1;
	int explicitCommand = -1;
	int iconPressCommand = -1;
	int curKeyCommand = 0;
	int deadIconSlot = -1;
	int prevPageSlot = -1;
	int nextPageSlot = -1;
	int xIcons = 2;
	int yIcons = 8;
	int iconsCount = 0;
	int iconsPerPage = 0;
	int failedSound = -1;
	float xPos = 0.0f;
	float yPos = 0.175f;
	float textBorder = 0.003f;
	float iconBorder = 0.003f;
	float frameBorder = 0.003f;
	float xIconSize = 0.06f;
	float yIconSize = 0.06f;
	float xSelectionPos = 0.018f;
	float ySelectionPos = 0.127f;
	float xIconStep = 0.0f;
	float yIconStep = 0.0f;
	/// (-1, -1): no page number.
	std::pair<float, float> pageNumberPos = {0.0f, 0.0f};
	/// Negative: the receivers' common alpha.
	float frameAlpha = -1.0f;
	float textureAlpha = 0.8f;
	bool needShift = false;
	bool invertQueueKey = false;
	bool activeMousePress = false;
	bool forceLayoutUpdate = false;
	bool dropShadows = true;
	bool useOptionLEDs = true;
	/// Set: only the icon itself takes a click, not the gap around it.
	bool selectGaps = true;
	bool selectThrough = false;
	bool outlineFonts = false;
	bool drawSelectionInfo = true;
	bool gatherMode = false;
	bool miniMapMarker = true;
	bool newAttackMode = true;
	bool attackRect = false;
	bool invColorSelect = true;
	bool frontByEnds = false;
	bool hasStencilBuffer = false;
	/// The menu's frame; y1 is the bottom edge here.
	TRectangle<float> buttonBox;
	CKeySet lastKeySet;
	std::string menuName;
	std::vector<int> iconFillOrder;
	std::vector<IconInfo> icons;
	std::vector<std::pair<Command, bool>> commandsToGive;
	std::vector<BuildInfo> buildInfos;
	std::vector<Command> previewCommands;
	std::vector<SCommandDescription> commands;

	/// The most icons a page may hold, and the farthest icon position a Lua layout may use.
	static constexpr int MaxIconsPerPage = 100;
	static constexpr int MaxLuaIconPosition = 10000;
	/// The id of the result that makes no order.
	static constexpr int FailedCommandID = 150;
	/// A drag over the whole map with the smallest building would order millions; a 50 by
	/// 50 rectangle still fits.
	static constexpr size_t MaxBuildPositions = 2500;
	static constexpr int MaxCustomCommandDepth = 9;

private:
	/// Reads "ctrlpanel.txt" and applies it.
	void LoadLayoutFile();
	/// Geometry of the icon in `slot` of a grid `columns` wide.
	void PlaceIcon(IconInfo& icon, int slot, int columns) const;
	std::pair<float, float> SlotCentre(int slot) const;
	bool IsValidIndex(int index) const { return index >= 0 && index < static_cast<int>(commands.size()); }
	/// Normalised view coordinates of a window pixel.
	std::pair<float, float> ToView(int x, int y) const;
	/// The ray's ground point distance; negative when it misses.
	float GroundDist(const float3& start, const float3& dir) const;
	float RayRange() const;
	void CycleMode(SCommandDescription& cd, int newMode, uint8_t options);
	Command GetAreaCommand(const SCommandDescription& cd, int button, uint8_t options, const float3& rayStart,
	                       const float3& rayDir);
	Command GetRectangleCommand(const SCommandDescription& cd, int button, uint8_t options, const float3& rayStart,
	                            const float3& rayDir);
	Command GetBuildCommand(const SCommandDescription& cd, int button, bool preview, uint8_t options,
	                        const float3& rayStart, const float3& rayDir);
	Command GetFrontCommand(const SCommandDescription& cd, int button, uint8_t options, const float3& rayStart,
	                        const float3& rayDir);

	/// The ray the overlays start from: the minimap pointer's or the camera's.
	struct SOverlayRay {
		float3 pos;
		float3 dir;
		bool onMiniMap = false;
	};
	SOverlayRay ChooseOverlayRay(bool onMiniMap);
	void DrawDragShape(const SOverlayRay& ray, bool onMiniMap);
	/// The unit whose ranges were drawn, null none.
	const CUnit* DrawPointedUnitRanges(const SOverlayRay& ray);
	void DrawBuildersRanges(const CUnit* pointed);
	void DrawPlacement(const SOverlayRay& ray, const CUnit* pointed, bool onMiniMap);
	void DrawAttackRanges(const SOverlayRay& ray, const CUnit* pointed, bool onMiniMap);

	void DrawIcon(int index, bool underPointer);
	/// The frame or the page arrow of an icon; true when its label is left out.
	bool DrawIconDecoration(const IconInfo& icon, const SCommandDescription& cd, bool textured, bool highlight);
	void DrawDisabledShade(const IconInfo& icon, const SCommandDescription& cd);
	void DrawHighlightFrame(const IconInfo& icon);
	void DrawCornerText(const IconInfo& icon, const std::string& text, bool top, bool right);
	void DrawArrow(const IconInfo& icon, bool next);

	/// The aim cones of a unit's targeting weapons (a debugging aid).
	void DrawWeaponCones(const CUnit& unit);

	/// The unit cone of the weapon cones, compiled on first use in the GL context the menu
	/// draws in and deleted with the menu, which goes before the context; 0 none.
	unsigned int coneList = 0;
	/// The minimap marker's spin, seconds in 0..60.
	float miniMapMarkerAngle = 0.0f;
	IGuiHandlerPeers& peers;
};

/// Null while no game runs.
extern CGuiHandler* guihandler;
