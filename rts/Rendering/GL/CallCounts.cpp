/*
 * Counts GL calls by swapping entries of the global function table for small counting functions.
 * Each swapped member has its own generated shim that remembers the driver's pointer, bumps the
 * counter of its kind and forwards the call. CountCalls installs or removes the shims, and
 * TakeCallCounts reads and clears the totals that they share.
 */
#include "Rendering/GL/CallCounts.h"

#include "Rendering/GL/myGL.h"

#include <array>
#include <type_traits>

namespace GL {
namespace {
	enum ECallKind : int { Draw = 0, State = 1, Uniform = 2 };

	std::array<std::uint64_t, 3> counts = {};

	// The specialisation takes a table entry's pointer type apart into result and argument types,
	// so the shim gets exactly the signature of the entry it replaces.
	template <typename F> struct SEntryType;
	template <typename R, typename... A> struct SEntryType<R (*)(A...)> {
		/// The counting entry of one table member: counts, then calls what the table held.
		template <auto Member, int Kind> struct SShim {
			// Static per member and kind, so every shim has its own saved pointer. It is set
			// before the shim enters the table, and so is never null when called.
			static inline R (*original)(A...) = nullptr;
			static R Call(A... args)
			{
				++counts[Kind];
				return original(args...);
			}
		};
	};

	// fn.*Member is an lvalue, so its decltype is a reference that must be stripped before the
	// specialisation matches.
	template <auto Member, int Kind> using ShimOf =
	    typename SEntryType<std::remove_reference_t<decltype(fn.*Member)>>::template SShim<Member, Kind>;

	template <auto Member, int Kind> void Swap(bool on)
	{
		using S = ShimOf<Member, Kind>;
		auto& entry = fn.*Member;
		if (on) {
			// an entry the context lacks stays null, as callers test it
			if (entry == nullptr || entry == &S::Call)
				return;
			S::original = entry;
			entry = &S::Call;
		} else if (entry == &S::Call) {
			entry = S::original;
		}
	}

	template <int Kind, auto... Members> void SwapAll(bool on)
	{
		(Swap<Members, Kind>(on), ...);
	}

	using T = FunctionTable;
} // namespace

void CountCalls(bool on)
{
	// A member may appear in one list only. In two, the second shim would wrap the first, and
	// turning counting off would not find the inner one.
	SwapAll<Draw, &T::DrawArrays, &T::DrawElements, &T::DrawArraysInstanced, &T::DrawElementsInstanced,
	        &T::DrawElementsBaseVertex, &T::DrawElementsInstancedBaseVertex,
	        &T::DrawElementsInstancedBaseVertexBaseInstance, &T::DrawArraysInstancedBaseInstance,
	        &T::DrawElementsInstancedBaseInstance, &T::DrawRangeElements, &T::DrawRangeElementsBaseVertex,
	        &T::MultiDrawArrays, &T::MultiDrawElements, &T::MultiDrawArraysIndirect, &T::MultiDrawElementsIndirect,
	        &T::DrawArraysIndirect, &T::DrawElementsIndirect, &T::End, &T::CallList, &T::CallLists>(on);
	SwapAll<State, &T::Enable, &T::Disable, &T::BindTexture, &T::ActiveTexture, &T::UseProgram, &T::BindBuffer,
	        &T::BindBufferBase, &T::BindBufferRange, &T::BindVertexArray, &T::BindFramebuffer, &T::BlendFunc,
	        &T::BlendFuncSeparate, &T::DepthMask, &T::DepthFunc, &T::ColorMask, &T::CullFace, &T::PolygonMode,
	        &T::PolygonOffset, &T::AlphaFunc, &T::Viewport, &T::PushAttrib, &T::PopAttrib, &T::BindProgramARB,
	        &T::BindTextureUnit, &T::BindSampler, &T::MatrixMode, &T::LoadMatrixf, &T::MultMatrixf, &T::PushMatrix,
	        &T::PopMatrix, &T::LoadIdentity, &T::Color4f, &T::Color3f, &T::Color4ubv, &T::ClipPlane,
	        &T::EnableVertexAttribArray, &T::DisableVertexAttribArray, &T::EnableClientState,
	        &T::DisableClientState>(on);
	SwapAll<Uniform, &T::Uniform1f, &T::Uniform2f, &T::Uniform3f, &T::Uniform4f, &T::Uniform1i, &T::Uniform2i,
	        &T::Uniform3i, &T::Uniform4i, &T::Uniform1ui, &T::Uniform2ui, &T::Uniform3ui, &T::Uniform4ui,
	        &T::Uniform1fv, &T::Uniform2fv, &T::Uniform3fv, &T::Uniform4fv, &T::Uniform1iv, &T::Uniform2iv,
	        &T::Uniform3iv, &T::Uniform4iv, &T::Uniform1uiv, &T::Uniform2uiv, &T::Uniform3uiv, &T::Uniform4uiv,
	        &T::UniformMatrix2fv, &T::UniformMatrix3fv, &T::UniformMatrix4fv, &T::ProgramEnvParameter4fARB,
	        &T::ProgramLocalParameter4fARB, &T::ProgramEnvParameter4fvARB, &T::ProgramLocalParameter4fvARB>(on);
	counts = {};
}

// Enable stands in for the whole table, as CountCalls swaps all its entries together.
bool CountingCalls()
{
	return fn.Enable != nullptr && fn.Enable == &ShimOf<&T::Enable, State>::Call;
}

SCallCounts TakeCallCounts()
{
	const SCallCounts taken{counts[Draw], counts[State], counts[Uniform]};
	counts = {};
	return taken;
}
} // namespace GL
