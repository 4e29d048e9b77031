// What skirmish AIs draw for a spectator: per team one graph of named lines
// of points and any number of overlay textures filled from float arrays, in
// the view's normalised coordinates. The AI callbacks hand data in, on the
// main thread during frames; it is kept CPU-side, and the GL textures are made
// and refreshed only while drawing, so no GL call runs inside a callback.
// Requests for teams outside the tables, or with values out of range, are
// ignored. One instance, made by the first GetInstance and kept until the
// program ends. Main thread only. Unsynced.
#pragma once

#include "Rendering/DebugOverlayView.h"
#include "System/GL/VertexArrayTypes.h"
#include "System/float3.h"
#include "System/float4.h"
#include "System/type2.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct SAIDebugDrawRecord;

class DebugDrawerAI {
public:
	/// Width and height of a text in pixels in the main font; zero without one.
	struct SMeasure {
		std::function<float(const std::string&)> width;
		std::function<float(const std::string&)> height;
	};
	struct SText {
		float x = 0.0f;
		float y = 0.0f;
		float4 colour;
		std::string text;
	};
	/// One draw call of a graph: a primitive kind, its vertices and the line width.
	struct SDrawCall {
		int primitive = 0;
		std::vector<VA_TYPE_C> verts;
		float lineWidth = 1.0f;
	};
	/// What a graph draws in one frame, in the order it is drawn; texts are batched per step.
	struct SGraphFrame {
		std::vector<SDrawCall> calls;
		std::vector<SText> gridTexts;
		std::vector<SText> lineTexts;
	};

	class Graph {
	public:
		struct GraphLine {
			std::deque<float2> points;
			float3 lmin = {1e9f, 1e9f, 0.0f};
			float3 lmax = {-1e9f, -1e9f, 0.0f};
			float3 color;
			float lineWidth = 2.0f;
			std::string label;
			float labelWidth = 0.0f;
		};

		void AddPoint(int lineId, float x, float y);
		/// Drops up to numPoints of the oldest points; the ranges are worked out again.
		void DelPoints(int lineId, int numPoints);
		void SetColor(int lineId, const float3& color);
		void SetLabel(int lineId, const std::string& label, float labelWidth);
		/// Every point of every line; lines, colours, labels and ranges stay.
		void Clear();
		/// The frame's geometry and texts for a view of vx by vy pixels.
		SGraphFrame Build(float vx, float vy) const;

		/// Ordered: the order decides which label slot each line gets.
		std::map<int, GraphLine> lines;
		float3 pos;
		float3 size;
		float3 mins = {1e9f, 1e9f, 0.0f};
		float3 maxs = {-1e9f, -1e9f, 0.0f};
		float3 scale;
		float maxLabelWidth = 0.0f;
	};

	class TexSet {
	public:
		struct Texture {
			int xsize = 0;
			int ysize = 0;
			/// Row-major texel values; the GL texture is made from them while drawing.
			std::vector<float> data;
			float3 pos;
			float3 size;
			std::string label;
			float labelWidth = 0.0f;
			float labelHeight = 0.0f;
			unsigned id = 0;
			bool dirty = true;
		};

		/// The new handle; a null data pointer gives zeros, a size outside 1 .. 16384 an
		/// entry that is never drawn.
		int AddTexture(const float* data, int w, int h);
		/// Ignored unless the handle exists and the rectangle lies inside the texture.
		void UpdateTexture(int handle, const float* data, int x, int y, int w, int h);
		void DelTexture(int handle);
		void SetTexturePos(int handle, float x, float y);
		void SetTextureSize(int handle, float w, float h);
		void SetTextureLabel(int handle, const std::string& label, float width, float height);
		/// Deletes every entry and its GL texture.
		void Clear();
		/// Two triangles (D, A, B), (D, B, C) with the first data row at the top.
		static std::vector<VA_TYPE_T> Quad(const Texture& t);

		std::map<int, Texture> textures;
		int curTexHandle = 0;
	};

	static DebugDrawerAI* GetInstance();
	~DebugDrawerAI();

	/// Tables for a game of numTeams teams, emptied; their GL textures are deleted.
	void ResetTeams(int numTeams);

	/// The viewer's team's graph and textures in screen space, while enabled, for a
	/// spectator, when a skirmish AI controls that team.
	void Draw(const SOverlayView& view);
	bool IsEnabled() const { return enabled; }
	void SetEnabled(bool enable) { enabled = enable; }
	/// Whether the AIs' requests reach the tables: from the world drawer's making to its end;
	/// the rest of the time they are dropped and the drawer reads as off to them.
	bool TakesRequests() const { return takesRequests; }
	void SetTakesRequests(bool take) { takesRequests = take; }

	void AddGraphPoint(int team, int lineId, float x, float y);
	void DelGraphPoints(int team, int lineId, int numPoints);
	void SetGraphPos(int team, float x, float y);
	void SetGraphSize(int team, float w, float h);
	void SetGraphLineColor(int team, int lineId, const float3& color);
	void SetGraphLineLabel(int team, int lineId, const std::string& label);
	/// -1 for a team outside the tables.
	int AddOverlayTexture(int team, const float* data, int w, int h);
	void UpdateOverlayTexture(int team, int handle, const float* data, int x, int y, int w, int h);
	void DelOverlayTexture(int team, int handle);
	void SetOverlayTexturePos(int team, int handle, float x, float y);
	void SetOverlayTextureSize(int team, int handle, float w, float h);
	void SetOverlayTextureLabel(int team, int handle, const std::string& label);
	/// One request of an AI's callback layer by its mode (0 to 11); answers a new texture's
	/// handle, else the record's.
	int Dispatch(int team, const SAIDebugDrawRecord& record);

	const Graph* GetGraph(int team) const { return IsValidTeam(team) ? &graphs[std::size_t(team)] : nullptr; }
	const TexSet* GetTexSet(int team) const { return IsValidTeam(team) ? &texSets[std::size_t(team)] : nullptr; }

	/// Text measures; the main font's by default.
	SMeasure measure;
	/// Whether skirmish AIs control the team; the AI handler's answer by default.
	std::function<bool(int team)> teamHasSkirmishAI;

private:
	DebugDrawerAI();
	bool IsValidTeam(int team) const { return team >= 0 && std::size_t(team) < graphs.size(); }
	void DrawGraph(const Graph& graph) const;
	static void DrawTexSet(TexSet& set);

	std::vector<Graph> graphs;
	std::vector<TexSet> texSets;
	bool enabled = false;
	bool takesRequests = false;
};
