// The GL objects one Lua environment created through the `gl` table, kept in the
// environment's context data and freed with it (after its Lua state was closed):
// display lists, textures, atlases, renderbuffers, framebuffers, shader programs, buffer objects and vertex arrays.
// Main (GL) thread only; unsynced.
#pragma once

#include "LuaHosting/GLMatrixStateTracker.h"
#include "LuaUnsynced/LuaAtlasTextures.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaFBOs.h"
#include "LuaUnsynced/LuaOpenGLBudget.h"
#include "LuaUnsynced/LuaRBOs.h"
#include "LuaUnsynced/LuaShaders.h"
#include "LuaUnsynced/LuaTextures.h"
#include "LuaUnsynced/LuaVAO.h"
#include "LuaUnsynced/LuaVBO.h"

#include <cstdint>
#include <vector>

struct lua_State;

class CLuaDisplayLists {
public:
	struct SMatrixState {
		unsigned int mode = GLMatrixStateTracker::ModelView;
		int modelViewDepth = 0;
		int projectionDepth = 0;
		int textureDepth = 0;
	};
	struct SEntry {
		/// The GL list of a compiled list, else 0.
		std::uint32_t id = 0;
		/// What the compiled list's calls do to the matrix stacks.
		SMatrixState matrixState;
		/// The registry reference to the call table of a deferred list, else 0.
		int luaRef = 0;
		bool IsFree() const { return id == 0 && luaRef == 0; }
	};

	/// Deletes the GL list of every entry from index 1 on, in index order.
	~CLuaDisplayLists();

	/// A deferred list with the call table behind `luaRef`; 0 (nothing stored) for ref 0.
	std::uint32_t NewDeferredDList(int luaRef);
	/// Stores a compiled list; its index.
	std::uint32_t NewCompiledDList(std::uint32_t id, const SMatrixState& state);
	/// The GL list of an index; 0 for a deferred or free entry or an index out of range.
	std::uint32_t GetDListID(std::uint32_t index) const { return index < lists.size() ? lists[index].id : 0; }
	/// Null for an index out of range.
	const SEntry* Find(std::uint32_t index) const { return index < lists.size() ? &lists[index] : nullptr; }
	/// Resets the entry and offers its index again; the entry as it was.
	SEntry Free(std::uint32_t index);
	std::size_t Size() const { return lists.size(); }
	std::size_t FreeCount() const { return freeIndices.size(); }

private:
	std::uint32_t Place(const SEntry& entry);

	/// Entry 0 is a placeholder that is never handed out.
	std::vector<SEntry> lists{SEntry{}};
	std::vector<std::uint32_t> freeIndices;
};

class CLuaGLStores : public ILuaGLStores {
public:
	/// The stores of the state's environment, made on first use; null for a state without context.
	static CLuaGLStores* Of(lua_State* L);

	// Destroyed in reverse order: atlases before the textures they were read from, the
	// budget last, after everything that gives back what it was charged.
	CLuaGLBudget budget;
	CLuaDisplayLists displayLists;
	LuaTextures textures;
	LuaRBOs rbos;
	LuaAtlasTextures atlases;
	LuaFBOs fbos;
	LuaShaders shaders;
	LuaVBOs vbos;
	LuaVAOs vaos;
};
