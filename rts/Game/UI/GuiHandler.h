// The command menu of a running game: the grid of command icons built from what
// the selected units offer, laid out from "ctrlpanel.txt" or by LuaUI, split
// into pages, with the armed command the next click on the map completes. One
// instance, `guihandler`, made and deleted by the game's interface; it reaches
// the selection, LuaUI and the terrain view through its peers. Main thread
// only. Unsynced.
#pragma once

#include "Game/UI/InputReceiver.h"
#include "Game/UI/KeySet.h"
#include "Sim/Units/CommandAI/Command.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "System/Rectangle.h"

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

/// Everything the menu asks of the rest of the program; the game installs the real
/// ones, tests their own.
class IGuiHandlerPeers {
public:
	virtual ~IGuiHandlerPeers() = default;

	virtual SMenuCommands GetAvailableCommands() = 0;
	virtual void SetCommandPage(int page) = 0;
	/// The right button is down and its press belongs to the menu (directly or through
	/// the minimap).
	virtual bool IsRightPressOfMenu(const CInputReceiver& menu) = 0;
	virtual void ActiveCommandChanged(const SCommandDescription* command) = 0;

	// LuaUI.
	virtual bool LuaUIExists() = 0;
	/// LuaUI exists and defines "LayoutButtons".
	virtual bool LuaUIHasLayout() = 0;
	/// LuaUI is running one of its call-ins now.
	virtual bool LuaUIInCallIn() = 0;
	/// The layout of the commands, with the counts given in `layout`; false when refused.
	virtual bool LuaUILayoutButtons(const std::vector<SCommandDescription>& commands, SLuaMenuLayout& layout) = 0;
	virtual void FreeLuaUI() = 0;
	/// Shuts the document interface down and loads LuaUI, unloading it again on failure.
	virtual void ReloadLuaUI() = 0;
	/// Once the running call-in has returned: reload (0) or unload (1) LuaUI.
	virtual void QueueLuaUIAction(int action) = 0;

	// The terrain view's metal map.
	virtual bool IsShowingMetal() = 0;
	virtual void SetShowingMetal(bool show) = 0;
	/// Whether the unit definition of that index exists and extracts metal.
	virtual bool IsExtractorDef(int unitDefID) = 0;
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
	std::vector<Command> previewCommands;
	std::vector<SCommandDescription> commands;

	/// The most icons a page may hold, and the farthest icon position a Lua layout may use.
	static constexpr int MaxIconsPerPage = 100;
	static constexpr int MaxLuaIconPosition = 10000;

private:
	/// Reads "ctrlpanel.txt" and applies it.
	void LoadLayoutFile();
	/// Geometry of the icon in `slot` of a grid `columns` wide.
	void PlaceIcon(IconInfo& icon, int slot, int columns) const;
	std::pair<float, float> SlotCentre(int slot) const;
	bool IsValidIndex(int index) const { return index >= 0 && index < static_cast<int>(commands.size()); }

	IGuiHandlerPeers& peers;
};

/// Null while no game runs.
extern CGuiHandler* guihandler;
