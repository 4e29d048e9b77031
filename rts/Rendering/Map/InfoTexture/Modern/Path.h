// The info texture "path": where the selected units can go (how fast their move
// definition crosses each 2 x 2 block, structures counted where the viewer's
// ally team sees) or where the armed building can stand. Computed on the CPU a
// slice of rows per update on the thread pool, uploaded row by row. Owned by
// the handler. Main thread; the row tasks read the simulation only, between
// simulation frames. Unsynced.
#pragma once

#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/InfoTexture/Modern/ModernInfoTexture.h"
#include "System/Color.h"
#include "System/HashSet.h"
#include "System/Misc/TarnelTime.h"
#include "System/SyncedHash.h"

#include <set>
#include <vector>

struct MoveDef;
struct UnitDef;

class CPathTexture : public CModernInfoTexture, public IPathViewChoice {
public:
	/// The build view's colours by outcome: 1 placeable, 2 a feature in the way, 3 blocked.
	static SColor BuildColor(int index);

	/// Throws opengl_error when the framebuffer is incomplete.
	explicit CPathTexture(IInfoTextureHandler& handler);

	/// Marks the texture as shown now.
	unsigned GetTexture() override;
	bool IsUpdateNeeded() override;
	void Update() override;

	void ShowMoveDef(int pathType) override;
	void ShowUnitDef(int unitDefId) override;
	const MoveDef* GetSelectedMoveDef() const;
	const UnitDef* GetCurrentBuildCmdUnitDef() const;

	int GetSelectionKey() const { return selectionKey; }
	int GetRowCursor() const { return rowCursor; }
	bool IsCleared() const { return cleared; }
	tarnel_time GetLastUseTime() const { return lastUseTime; }

	/// Rows one update computes for a map of that width on that many threads.
	static int RowsPerUpdate(int width, int threads);
	/// The colour of one block of the traversability view.
	static SColor TraversabilityColor(float factor);
	/// The shared colour buffer, kept between updates and instances.
	static const std::vector<SColor>& GetInfoTexMem() { return infoTexMem; }
	/// Forgets the shared colour buffer (between games and tests).
	static void ResetStatics();
	/// The clock the three-second rule reads; null restores the engine time.
	static void SetClock(tarnel_time (*clock)());

	/// Rows start to end - 1 of the build view (with a unit definition) or the traversability
	/// view into `mem` (width entries a row), one task a row on the thread pool.
	static void ComputeRows(const MoveDef* md, const UnitDef* ud, int facing, int allyTeam, bool fullView, int start,
	                        int end, int width, SColor* mem);
	/// One row of the build view or the traversability view into `out` (width entries).
	static void BuildRow(const UnitDef* unitDef, int facing, int allyTeam, int z, int width, SColor* out);
	static void TraversabilityRow(const MoveDef* md, int allyTeam, bool fullView, int z, int width, SColor* out);

private:
	void ClearToNothing();

	IInfoTextureHandler& handler;
	bool cleared = false;
	int rowCursor = 0;
	int selectionKey = 0;
	int forcedMoveDefIndex = -1;
	int forcedUnitDefId = -1;
	tarnel_time lastUseTime;

	static inline std::vector<SColor> infoTexMem;
	static inline tarnel_time (*now)() = &tarnel_time::GetTime;
};
