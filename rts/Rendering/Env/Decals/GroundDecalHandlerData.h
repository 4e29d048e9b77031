// Everything the standard ground-decal handler keeps, apart from its GL objects:
// the decal list and its maps, the id scheme and the update flags, in the one form
// saved games carry whichever drawer is running (the null drawer and the headless
// program read the block into a discarded instance of this class). The CPU halves of
// ageing, visibility and Lua deletion live here so that they run without GL. Owned
// by `groundDecals` (or a temporary of the saved-game collector); main thread only.
// Unsynced.
#pragma once

#include "Rendering/Env/Decals/GroundDecalDrawer.h"
#include "Rendering/GL/UpdateList.h"
#include "System/HashMap.h"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

class CColorMap;
class CTextureRenderAtlas;
class CQMFGroundDrawer;
namespace Shader {
class IProgramObject;
}

/// Whose eyes the decals are drawn for: the local player's view, handed in by the caller.
struct SDecalViewer {
	int myTeam = 0;
	int myAllyTeam = 0;
	bool spectatingFullView = false;
	/// The game setup's ghosted-buildings option.
	bool ghostedBuildings = true;
};

/// The owners' table (a plate's or a track chain's owner to its record's position), which
/// counts its changes and keeps which owners they were while they are few: a pass that keeps
/// something made from the table knows in one compare whether the table is still what it was
/// made from, and otherwise which entries to look at again. Entries are changed only through
/// the table's own calls, so every change is counted.
template <typename Owner> class CDecalOwnerTable : private emilib::HashMap<Owner, std::size_t> {
	using Base = emilib::HashMap<Owner, std::size_t>;

public:
	using typename Base::const_iterator;
	using typename Base::value_type;
	using iterator = const_iterator;

	using Base::contains;
	using Base::count;
	using Base::empty;
	using Base::size;
	const_iterator begin() const { return Base::begin(); }
	const_iterator end() const { return Base::end(); }
	const_iterator find(const Owner& owner) const { return Base::find(owner); }

	bool emplace(const Owner& owner, std::size_t pos)
	{
		Touch(owner);
		return Base::emplace(owner, pos).second;
	}
	/// The position of `owner`, 0 and inserted when absent; counted as a change.
	std::size_t& operator[](const Owner& owner)
	{
		Touch(owner);
		return Base::operator[](owner);
	}
	bool erase(const Owner& owner)
	{
		Touch(owner);
		return Base::erase(owner);
	}
	const_iterator erase(const_iterator it)
	{
		Touch(it->first);
		return Base::erase(it);
	}
	void clear()
	{
		++changes;
		touched.clear();
		touchedAll = true;
		Base::clear();
	}
	/// How many changes the table has had; equal counts mean the same entries in the same order.
	std::uint64_t Changes() const { return changes; }
	/// The owners changed since the last ForgetTouched (some more than once), unless
	/// IsTouchedAll: then the table was cleared or more owners were changed than are kept.
	const std::vector<Owner>& Touched() const { return touched; }
	bool IsTouchedAll() const { return touchedAll; }
	void ForgetTouched()
	{
		touched.clear();
		touchedAll = false;
	}

private:
	/// More changes than this between two passes are not listed: the pass then remakes
	/// whatever it keeps, as it would after a clear.
	static constexpr std::size_t MaxTouched = 256;

	void Touch(const Owner& owner)
	{
		++changes;
		if (touchedAll)
			return;
		if (touched.size() == MaxTouched) {
			touched.clear();
			touchedAll = true;
			return;
		}
		touched.push_back(owner);
	}

	std::uint64_t changes = 0;
	std::vector<Owner> touched;
	bool touchedAll = false;
};

class CGroundDecalHandlerData : public IGroundDecalDrawer {
	CR_DECLARE_DERIVED(CGroundDecalHandlerData)

public:
	struct UnitMinMaxHeight {
		CR_DECLARE_STRUCT(UnitMinMaxHeight)
		float min = std::numeric_limits<float>::max();
		float max = -std::numeric_limits<float>::max();
	};
	/// A plate's or a track chain's owner: a unit or feature, or the ghost of an enemy building.
	using DecalOwner = std::variant<const CSolidObject*, const GhostSolidObject*>;
	using ColorMapInfo = std::tuple<const CColorMap*, std::pair<std::size_t, std::size_t>>;

	CGroundDecalHandlerData() = default;
	~CGroundDecalHandlerData() override;

	// The interface's operations do nothing at this level; the handler gives them their work.
	void ReloadTextures() override {}
	void DumpAtlasTextures(const std::string&) override {}
	void Draw() override {}
	unsigned GetTexID() const override { return 0; }
	unsigned GetTexTarget() const override { return 0; }
	int2 GetTexSize() const override { return {}; }
	unsigned CreateLuaDecal() override { return 0; }
	bool DeleteLuaDecal(unsigned) override { return false; }
	GroundDecal* GetDecalById(unsigned) override { return nullptr; }
	const GroundDecal* GetDecalById(unsigned) const override { return nullptr; }
	bool SetDecalTexture(unsigned, const std::string&, bool) override { return false; }
	std::string GetDecalTexture(unsigned, bool) const override { return {}; }
	std::vector<std::string> GetDecalTextures(const std::optional<bool>&) const override { return {}; }
	std::vector<std::string> GetDecalTextureFileNames(const std::vector<std::string>&) const override { return {}; }
	const CSolidObject* GetDecalSolidObjectOwner(unsigned) const override { return nullptr; }
	void SetUnitLeaveTracks(CUnit*, bool) override {}
	void AddSolidObject(const CSolidObject*) override {}
	void ForceRemoveSolidObject(const CSolidObject*) override {}
	void GhostDestroyed(const GhostSolidObject*) override {}
	void GhostCreated(const CSolidObject*, const GhostSolidObject*) override {}

	/// Marks every decal for upload; also repairs what a damaged save could leave behind.
	void PostLoad();

	/// The package a saved game's drawing state holds: the live scars, tracks and Lua decals
	/// with their ids and the id scheme. It stands apart from the game's package, so it names
	/// no object of it: plates (the loaded objects' render events lay them again) are left
	/// out with their ids free, and so are the owners and the colour-map links.
	std::string SaveDrawnPackage() const;
	/// Takes a package of SaveDrawnPackage in: its decals, ids and heights replace this
	/// handler's, the plates laid since the load stay with fresh ids, and all is uploaded
	/// again. A damaged package throws content_error and leaves the handler as it was.
	void LoadDrawnPackage(const std::string& package);
	/// How many live decals of the kind the list holds.
	std::size_t CountLive(std::uint32_t kind) const;

	/// Last freed first, else one past the highest so far; 0 once the 24-bit ids are used up.
	std::uint32_t GetNextId();
	/// The position of a live decal (kind not 0), if any.
	std::optional<std::size_t> FindLiveDecal(std::uint32_t id) const;
	/// Appends the decal (its id in `infoRep`) with a dirty flag and its `idToPos` entry; its index.
	std::size_t AppendDecal(const GroundDecal& decal);

	/// Kind 0 to every expired decal, then removes the dead ones keeping order, ids and owners;
	/// only on multiples of 300 and while the list is not small against its reservation.
	void CompactDecalsVector(int frame);
	/// Deletes a Lua decal (kind 4); the record stays until the next compaction.
	bool DeleteLuaDecalById(std::uint32_t id);
	/// Plates' visibility for the viewer and colour-mapped glow colours at frame `t`.
	void UpdateDecalsVisibility(const SDecalViewer& viewer, float t);
	/// The owner entry of a unit's open track chain or a plate, if any.
	std::optional<std::size_t> FindOwnerEntry(const DecalOwner& owner) const;
	const CSolidObject* FindSolidObjectOwner(std::uint32_t id) const;

	int maxUniqueScars = 0;
	/// Owned by the handler, which deletes it.
	CTextureRenderAtlas* atlasTex = nullptr;
	/// Owned by the shader handler.
	Shader::IProgramObject* decalShader = nullptr;
	CDecalOwnerTable<DecalOwner> decalOwners;
	emilib::HashMap<int, UnitMinMaxHeight> unitMinMaxHeights;
	emilib::HashMap<std::uint32_t, std::size_t> idToPos;
	emilib::HashMap<std::uint32_t, ColorMapInfo> idToCmInfo;
	emilib::HashMap<std::string, std::string> texFileNames;
	UpdateList decalsUpdateList;
	std::uint32_t nextId = 0;
	std::vector<std::uint32_t> freeIds;
	/// Not owned.
	CQMFGroundDrawer* qmfDrawer = nullptr;
	bool highQuality = false;
	/// Which depth copy this handler consumes (true: multisampled).
	bool sdbc = false;
	/// Who a ghost belongs to, learned when the ghost is made; a ghost's plate shows its alliance.
	emilib::HashMap<const GhostSolidObject*, int> ghostTeams;

	/// One entry of the owner table as the visibility pass visits it, with what kind of
	/// object the owner is (an object's kind never changes while it owns an entry). A unit
	/// or feature is `Solid` until the first pass after the list was made asks which.
	struct SVisibleOwner {
		enum class Kind : std::uint8_t { None, Solid, Unit, Feature, Ghost };
		const void* object = nullptr;
		std::size_t pos = 0;
		Kind kind = Kind::None;
	};
	/// The owner table's entries in the order of their records, made when the table had
	/// `visibilityOrderChanges` changes: while it has no more, the visibility pass visits them
	/// in record order without walking the table or sorting again (in the table's order the
	/// records and owners lie all over memory). Kept between passes so that none allocates.
	std::vector<SVisibleOwner> visibilityOrder;
	std::optional<std::uint64_t> visibilityOrderChanges;
	/// Scratch of the list's mending: the owners changed since, and the list merged anew.
	std::vector<DecalOwner> visibilityTouched;
	std::vector<SVisibleOwner> visibilityMerged;

private:
	void UpdatePlateVisibility(const SDecalViewer& viewer);
	void RefreshVisibilityOrder();
	void RemakeVisibilityOrder();
	void MendVisibilityOrder();
	void CheckVisibilityOrder() const;
	void UpdateGlowColors(float t);
};
