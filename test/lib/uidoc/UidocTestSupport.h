// Test doubles of the document library's host interfaces: files served from
// memory, a render interface that records every call and checks that each
// handle is released once, a system interface that captures log lines and
// path joins, and a fixture with a context over them and a font copied from a
// Debian package at build time.
#pragma once

#include "MemoryFiles.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/FileInterface.h"
#include "lib/uidoc/RenderInterface.h"
#include "lib/uidoc/SystemInterface.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace uidoctest {
/// Memory files that remember every path asked for.
class MemoryFileInterface : public MemoryFiles {
public:
	Rml::FileHandle Open(const std::string& path) override
	{
		opened.push_back(path);
		return MemoryFiles::Open(path);
	}
	std::vector<std::string> opened;
};

class TestSystemInterface : public Rml::SystemInterface {
public:
	double GetElapsedTime() override { return time; }
	bool LogMessage(Rml::Log::Type type, const std::string& message) override
	{
		logs.emplace_back(type, message);
		return true;
	}
	void JoinPath(std::string& out, const std::string& document, const std::string& path) override
	{
		Rml::SystemInterface::JoinPath(out, document, path);
		joins.push_back(out);
	}
	void SetMouseCursor(const std::string& name) override { cursors.push_back(name); }
	int TranslateString(std::string& out, const std::string& in) override;
	/// Log lines of at least that severity (error is the most severe).
	std::vector<std::string> LinesAtLeast(Rml::Log::Type type) const;

	double time = 0.0;
	std::vector<std::pair<Rml::Log::Type, std::string>> logs;
	std::vector<std::string> joins;
	std::vector<std::string> cursors;
	std::map<std::string, std::string> translations;
};

/// One recorded render call.
struct RenderCall {
	std::string name{};
	uintptr_t handle = 0;
	uintptr_t texture = 0;
	Rml::Vector2f translation{};
	Rml::Rectanglei rect{};
	bool flag = false;
	int operation = 0;
	std::string text{};
	Rml::Dictionary parameters{};
	std::vector<uintptr_t> filters{};
	size_t vertices = 0;
};

class RecordingRenderInterface : public Rml::RenderInterface {
public:
	Rml::CompiledGeometryHandle CompileGeometry(Rml::Span<const Rml::Vertex> vertices, Rml::Span<const int> indices) override;
	void RenderGeometry(Rml::CompiledGeometryHandle geometry, Rml::Vector2f translation, Rml::TextureHandle texture) override;
	void ReleaseGeometry(Rml::CompiledGeometryHandle geometry) override;
	Rml::TextureHandle LoadTexture(Rml::Vector2i& dimensions, const std::string& source) override;
	Rml::TextureHandle GenerateTexture(Rml::Span<const Rml::byte> source, Rml::Vector2i dimensions) override;
	void ReleaseTexture(Rml::TextureHandle texture) override;
	void EnableScissorRegion(bool enable) override;
	void SetScissorRegion(Rml::Rectanglei region) override;
	void EnableClipMask(bool enable) override;
	void RenderToClipMask(Rml::ClipMaskOperation operation, Rml::CompiledGeometryHandle geometry,
						  Rml::Vector2f translation) override;
	void SetTransform(const Rml::Matrix4f* transform) override;
	Rml::LayerHandle PushLayer() override;
	void CompositeLayers(Rml::LayerHandle source, Rml::LayerHandle destination, Rml::BlendMode mode,
						 Rml::Span<const Rml::CompiledFilterHandle> filters) override;
	void PopLayer() override;
	Rml::TextureHandle SaveLayerAsTexture() override;
	Rml::CompiledFilterHandle SaveLayerAsMaskImage() override;
	Rml::CompiledFilterHandle CompileFilter(const std::string& name, const Rml::Dictionary& parameters) override;
	void ReleaseFilter(Rml::CompiledFilterHandle filter) override;
	Rml::CompiledShaderHandle CompileShader(const std::string& name, const Rml::Dictionary& parameters) override;
	void RenderShader(Rml::CompiledShaderHandle shader, Rml::CompiledGeometryHandle geometry, Rml::Vector2f translation,
					  Rml::TextureHandle texture) override;
	void ReleaseShader(Rml::CompiledShaderHandle shader) override;

	/// Calls of one name since the last Clear.
	std::vector<RenderCall> Calls(const std::string& name) const;
	size_t Count(const std::string& name) const { return Calls(name).size(); }
	/// The names of the calls in order, joined by spaces, filtered to `names` when given.
	std::string Sequence(const std::set<std::string>& names = {}) const;
	void Clear() { calls.clear(); }
	/// Handles made and not yet released, of every kind.
	size_t LiveHandles() const { return live.size(); }

	std::vector<RenderCall> calls;
	/// Releases of handles that were never made or already released.
	std::vector<std::string> badReleases;
	std::map<std::string, Rml::Vector2i> textureSizes;

private:
	uintptr_t nextHandle = 100;
	uintptr_t nextLayer = 1;
	std::map<uintptr_t, std::string> live;
	uintptr_t Make(const std::string& kind);
	void Release(uintptr_t handle, const std::string& kind);
};

/// A context of 800 x 600 over the doubles, with DejaVu Sans loaded as the fallback face.
class UidocFixture : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;
	/// Loads (and shows, and updates once) a document from text served at `path`.
	Rml::ElementDocument* Load(const std::string& rml, const std::string& path = "ui/doc.rml");
	void Frame();
	/// Bytes of a font that the build copied from a Debian package.
	static std::string FontBytes(const std::string& file);

	TestSystemInterface system;
	MemoryFileInterface files;
	RecordingRenderInterface render;
	Rml::Context* context = nullptr;
};

/// A listener that records what it hears and can run an action on each event.
class RecordingListener : public Rml::EventListener {
public:
	explicit RecordingListener(std::string label, std::vector<std::string>* journal = nullptr)
		: name(std::move(label)), log(journal)
	{
	}
	void ProcessEvent(Rml::Event& event) override;
	void OnDetach(Rml::Element*) override { ++detached; }
	std::string name;
	std::vector<std::string>* log;
	std::function<void(Rml::Event&)> action;
	int heard = 0;
	int detached = 0;
	std::vector<int> phases;
};
} // namespace uidoctest
