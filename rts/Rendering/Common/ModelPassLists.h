// What each pass of a drawer family draws in one drawn frame, listed once by the
// family's update instead of by every pass walking every binned object: for each
// model type and render bin, in the bin's order, the objects whose draw flags admit
// a kind of pass, each with what its instance record needs. The lists are made in
// chunks of a bin, on the thread pool when asked, each chunk writing its own lists.
//
// A pass may read the lists only while they hold: made for the bins as they are
// (the drawer data's generation, which adding or removing an object moves) and
// for the simulation frame that is current. Anything a pass decides by what
// happens during the drawing itself (Lua's materials, which queue the objects
// they take, or switches Lua may set between the update and the pass) is left to
// the pass, per entry. Main thread, but for Build's chunks. Unsynced.
#pragma once

#include "Rendering/Common/ModelRenderContainer.h"
#include "System/Threading/ThreadPool.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

/// The kinds of pass whose objects a family's update lists for the frame (the main
/// opaque pass, the reflection's opaque pass, the main translucent pass, the shadow
/// pass); the other passes walk the bins.
enum EModelPassList : std::size_t {
	MODEL_PASS_OPAQUE = 0,
	MODEL_PASS_REFLECTION = 1,
	MODEL_PASS_ALPHA = 2,
	MODEL_PASS_SHADOW = 3,
	MODEL_PASS_LISTS = 4,
};
/// The mark of a listed object with a model; families add marks of their own above it.
inline constexpr std::uint8_t MODEL_PASS_HAS_MODEL = 1;

template <typename T> class CModelPassLists {
public:
	/// Objects per chunk of a bin: enough to be worth a task of the pool.
	static constexpr std::size_t ChunkObjects = 128;

	struct SEntry {
		const T* object = nullptr;
		int id = -1;
		std::uint32_t indxStart = 0;
		std::uint32_t indxCount = 0;
		std::uint32_t team = 0;
		std::uint64_t transformSlot = 0;
		std::uint64_t uniformSlot = 0;
		std::uint64_t bindPoseOffset = 0;
		std::uint32_t pieceCount = 0;
		/// The family's own marks (whether the object has a model, shows build stages, ...).
		std::uint8_t marks = 0;
	};

	struct SChunk {
		std::size_t begin = 0;
		std::size_t end = 0;
		std::array<std::vector<SEntry>, MODEL_PASS_LISTS> lists;
	};
	using SLists = std::array<std::vector<SEntry>, MODEL_PASS_LISTS>;

	/// The entry of an object drawn from these instance slots, with its model's index
	/// range and pieces when it has a model.
	static SEntry EntryOf(const T* object, std::uint64_t transformSlot, std::uint64_t uniformSlot)
	{
		SEntry e;
		e.object = object;
		e.id = object->id;
		e.team = static_cast<std::uint32_t>(object->team);
		e.transformSlot = transformSlot;
		e.uniformSlot = uniformSlot;
		if (const auto* m = object->model; m != nullptr) {
			e.indxStart = static_cast<std::uint32_t>(m->indxStart);
			e.indxCount = static_cast<std::uint32_t>(m->indxCount);
			e.pieceCount = static_cast<std::uint32_t>(m->numPieces);
			e.bindPoseOffset = m->transformsOffset;
			e.marks |= MODEL_PASS_HAS_MODEL;
		}
		return e;
	}
	/// Appends the entry to the list of each kind of pass that may draw it.
	static void Append(SLists& lists, const SEntry& e, bool inMain, bool inReflection, bool inAlpha, bool inShadow)
	{
		if (inMain)
			lists[MODEL_PASS_OPAQUE].push_back(e);
		if (inReflection)
			lists[MODEL_PASS_REFLECTION].push_back(e);
		if (inAlpha)
			lists[MODEL_PASS_ALPHA].push_back(e);
		if (inShadow)
			lists[MODEL_PASS_SHADOW].push_back(e);
	}

	/// Whether the lists were made for bins of this generation and for this simulation frame.
	bool HoldFor(std::uint64_t generation, int frameNum) const
	{
		return made && generation == madeGeneration && frameNum == madeFrame;
	}
	void Forget() { made = false; }
	/// Lists made for the bins of this generation hold for the simulation frame as well,
	/// whose update found no object's flags changed; false (nothing renewed) otherwise.
	bool Renew(std::uint64_t generation, int frameNum)
	{
		if (!made || generation != madeGeneration)
			return false;
		madeFrame = frameNum;
		return true;
	}

	/// The chunks of a bin, in the bin's order; none for a bin the lists do not know.
	std::span<const SChunk> ChunksOf(int modelType, std::size_t bin) const
	{
		const std::vector<std::size_t>& first = firstChunk[static_cast<std::size_t>(modelType)];
		if (bin + 1 >= first.size())
			return {};
		return std::span<const SChunk>(chunks.data() + first[bin], first[bin + 1] - first[bin]);
	}

	/// Makes the lists of the three model types' bins: classify(object, lists) appends the
	/// object's entry to the lists of each kind of pass that may draw it. classify runs for
	/// different objects at once when parallel is set; it may only read.
	template <typename Containers, typename Classify>
	void Make(const Containers& containerOf, std::uint64_t generation, int frameNum, bool parallel, Classify&& classify)
	{
		std::size_t n = 0;
		for (int t = 0; t < 3; ++t) {
			const auto& bins = containerOf(t);
			std::vector<std::size_t>& first = firstChunk[static_cast<std::size_t>(t)];
			first.clear();
			for (std::size_t b = 0; b < bins.GetNumBins(); ++b) {
				first.push_back(n);
				const std::size_t size = bins.GetBin(b).size();
				for (std::size_t begin = 0; begin < size; begin += ChunkObjects)
					Chunk(n++, t, b, begin, std::min(size, begin + ChunkObjects));
			}
			first.push_back(n);
		}
		const auto fill = [&](int k) {
			SChunk& c = chunks[static_cast<std::size_t>(k)];
			for (std::vector<SEntry>& list : c.lists)
				list.clear();
			const auto& bin =
			    containerOf(chunkType[static_cast<std::size_t>(k)]).GetBin(chunkBin[static_cast<std::size_t>(k)]);
			for (std::size_t i = c.begin; i < c.end; ++i)
				classify(bin[i], c.lists);
		};
		if (parallel && n > 1)
			for_mt(0, static_cast<int>(n), fill);
		else
			for (std::size_t k = 0; k < n; ++k)
				fill(static_cast<int>(k));
		made = true;
		madeGeneration = generation;
		madeFrame = frameNum;
	}

private:
	void Chunk(std::size_t k, int modelType, std::size_t bin, std::size_t begin, std::size_t end)
	{
		// the chunks keep their lists' room from frame to frame
		if (chunks.size() <= k) {
			chunks.emplace_back();
			chunkType.push_back(0);
			chunkBin.push_back(0);
		}
		chunks[k].begin = begin;
		chunks[k].end = end;
		chunkType[k] = modelType;
		chunkBin[k] = bin;
	}

	std::vector<SChunk> chunks;
	std::vector<int> chunkType;
	std::vector<std::size_t> chunkBin;
	/// By model type: each bin's first chunk, and one past the last bin's.
	std::array<std::vector<std::size_t>, 3> firstChunk;
	bool made = false;
	std::uint64_t madeGeneration = 0;
	int madeFrame = 0;
};
