/*
 * Builds and draws the terrain mesh patch by patch as binary triangle trees that are finer where
 * the ground is rough or near the camera. ComputeVariance measures the roughness, Tessellate
 * splits the two base triangles by it, GenerateIndices and GenerateBorderVertices turn the leaves
 * into lists, and Upload must copy those to GL before Draw and DrawBorder use them. Nodes come
 * from two shared pools, one for the shadow pass, and a split may reach into neighbouring patches.
 * After a pool is reset, its patches need Reset before they are tessellated or walked again.
 */
#include "Rendering/Map/QMF/ROAM/Patch.h"

#include "Rendering/Map/QMF/QMFGroundDrawer.h"
#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewHeights.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

// Stands in for a missing neighbour or child. Its links lead back to itself, so following one from
// it never meets a null pointer.
TriTreeNode TriTreeNode::dummyNode = [] {
	TriTreeNode n;
	n.LeftChild = n.RightChild = n.BaseNeighbor = n.LeftNeighbor = n.RightNeighbor = &TriTreeNode::dummyNode;
	return n;
}();

std::array<CTriNodePool, 2> CTriNodePool::pools;

namespace {
int32_t PatchDrawFrame()
{
	return globalRendering != nullptr ? static_cast<int32_t>(globalRendering->drawFrame) : 0;
}

// Triangle corners are halved down from the patch size, so the shift loses nothing while a span is
// even: (0, 4) and (4, 0) give (2, 2).
int2 Mid(int2 a, int2 b)
{
	return int2((a.x + b.x) >> 1, (a.y + b.y) >> 1);
}
} // namespace

// Tries smaller sizes until the memory is granted: 1000 nodes, then 750, then 563. A failure also
// lowers MAX_POOL_SIZE, so ResetAll does not grow back to a size that was refused.
void CTriNodePool::InitPools(bool shadowPass, size_t newPoolSize)
{
	while (newPoolSize > 0) {
		try {
			CUR_POOL_SIZE = newPoolSize;
			CTriNodePool& p = pools[shadowPass];
			p.nextTriNodeIdx = 0;
			// Rounded up to an even count, as Allocate hands out nodes in pairs: 5 becomes 6.
			p.Resize((newPoolSize + 1) & ~size_t(1));
			LOG("[TriNodePool::%s] newPoolSize=%llu PoolSize=%llu (shadowPass=%d)", "InitPools",
			    (unsigned long long)newPoolSize, (unsigned long long)newPoolSize, int(shadowPass));
			return;
		} catch (const std::bad_alloc& e) {
			LOG_L(L_FATAL, "[TriNodePool::%s] exception \"%s\" (shadowPass=%d)", "InitPools", e.what(),
			      int(shadowPass));
			// a quarter less each time, and at least one node less, so that small requests end too
			newPoolSize -= std::max<size_t>(newPoolSize / 4, 1);
			MAX_POOL_SIZE = newPoolSize;
		}
	}
}

// Hands the nodes out again from the start, and doubles a pool that was used up, within
// MAX_POOL_SIZE. A pool of 4 is full after two splits and grows to 8; with one split it keeps its
// size.
void CTriNodePool::ResetAll(bool shadowPass)
{
	CTriNodePool& p = pools[shadowPass];
	const size_t used = p.nextTriNodeIdx;
	p.nextTriNodeIdx = 0;
	if (used < p.pool.size())
		return;
	if (CUR_POOL_SIZE < MAX_POOL_SIZE)
		InitPools(shadowPass, std::min(2 * CUR_POOL_SIZE, MAX_POOL_SIZE));
}

void CTriNodePool::FreePools()
{
	for (CTriNodePool& p : pools) {
		// The swap gives the memory back, which clear alone would not do.
		std::vector<TriTreeNode>().swap(p.pool);
		p.nextTriNodeIdx = 0;
	}
	MAX_POOL_SIZE = DefaultMaxPoolSize;
	CUR_POOL_SIZE = 0;
}

// Destroys the old nodes, so pointers into this pool held by a patch's tree are dead afterwards.
void CTriNodePool::Resize(size_t poolSize)
{
	LOG("[TriNodePool::%s] to %llu", "Resize", (unsigned long long)poolSize);
	pool.clear();
	pool.resize(poolSize);
}

// Gives two adjacent nodes, or the dummy twice and false when the pool is used up.
bool CTriNodePool::Allocate(TriTreeNode*& left, TriTreeNode*& right)
{
	if (OutOfNodes()) {
		LOG_L(L_WARNING, "[TriNodePool::%s] #nodes=%llu #pool=%llu", "Allocate", (unsigned long long)nextTriNodeIdx,
		      (unsigned long long)pool.size());
		left = right = &TriTreeNode::dummyNode;
		return false;
	}
	left = &pool[nextTriNodeIdx];
	right = &pool[nextTriNodeIdx + 1];
	nextTriNodeIdx += 2;
	// ResetAll only rewinds the index, so a node handed out again still carries the links of its
	// former use.
	left->Unlink();
	right->Unlink();
	return true;
}

Patch::Patch() : tessCamDistance(FLT_MAX), varianceMaxLimit(FLT_MAX) {}

Patch::~Patch()
{
	vertVBO.Delete();
	indxVBO.Delete();
	borderVBO.Delete();
	mainVAO.Delete();
	borderVAO.Delete();
}

// Needs a GL context, since it uploads the grid. The grid is flat and local to the patch, 8 units
// between vertices; no height is written into it.
void Patch::Init(CQMFGroundDrawer* drawer, int x0, int y0)
{
	groundDrawer = drawer;
	patchOffset = int2(x0, y0);
	vertVBO = VBO(GL_ARRAY_BUFFER);
	indxVBO = VBO(GL_ELEMENT_ARRAY_BUFFER);
	borderVBO = VBO(GL_ARRAY_BUFFER);

	vertices.resize(size_t(VERTS_PER_SIDE) * VERTS_PER_SIDE);
	for (int y = 0; y <= PATCH_SIZE; ++y)
		for (int x = 0; x <= PATCH_SIZE; ++x)
			vertices[size_t(y) * VERTS_PER_SIDE + x] = float3(8.0f * x, 0.0f, 8.0f * y);

	Reset();
	patchCenter.y = BlockMeanHeight();
	isDirty = true;
	UploadVertices();
}

float Patch::BlockMeanHeight() const
{
	return CViewHeights::Get()->GetHeightInfo(patchOffset.x / PATCH_SIZE, patchOffset.y / PATCH_SIZE).z;
}

// Drops the tree and leaves the two base triangles joined along the patch's diagonal. The centre
// lies 512 units past the corner: offset 128 gives 8 * 128 + 512 = 1536.
void Patch::Reset()
{
	baseLeft.Unlink();
	baseRight.Unlink();
	baseLeft.BaseNeighbor = &baseRight;
	baseRight.BaseNeighbor = &baseLeft;
	baseLeft.parentPatch = this;
	baseRight.parentPatch = this;
	patchCenter = float3(8.0f * patchOffset.x + 512.0f, BlockMeanHeight(), 8.0f * patchOffset.y + 512.0f);
	tessCamDistance = FLT_MAX;
}

// Whatever the rectangle, the whole patch is marked; the variance stays old until ComputeVariance
// runs and clears the flag.
void Patch::UpdateHeightMap(const SRectangle&)
{
	patchCenter.y = BlockMeanHeight();
	isDirty = true;
}

float Patch::GetHeight(int2 pos) const
{
	const int w = mapDims.mapxp1;
	return CViewHeights::Get()->GetCornerHeightMap()[size_t(patchOffset.y + pos.y) * w + patchOffset.x + pos.x];
}

// Each base triangle has its own tree, numbered from 1 so that node n has children 2n and 2n + 1.
// The float3 holds the heights of the left, right and apex corners in that order.
void Patch::ComputeVariance()
{
	const int2 a(0, PATCH_SIZE), b(PATCH_SIZE, 0), c0(0, 0), c1(PATCH_SIZE, PATCH_SIZE);
	RecursComputeVariance(a, b, c0, float3(GetHeight(a), GetHeight(b), GetHeight(c0)), 0, 1);
	RecursComputeVariance(b, a, c1, float3(GetHeight(b), GetHeight(a), GetHeight(c1)), 1, 1);
	isDirty = false;
}

float Patch::RecursComputeVariance(int2 left, int2 right, int2 apex, float3 hs, int tree, int node)
{
	const int2 c = Mid(left, right);
	const float hc = GetHeight(c);
	// The error of not splitting is how far the ground at the hypotenuse's middle lies from the
	// straight edge: ends at 10 and 20 with 18 between them give 3.
	float v = std::fabs(hc - (hs.x + hs.y) * 0.5f);
	// a triangle across the water line must split: the shore is drawn there
	if (hs.x * hs.y < 0.0f || hs.x * hc < 0.0f || hs.y * hc < 0.0f)
		v = std::max(v * 1.5f, 20.0f);
	// Stops at a span of 2, where the middle is still a grid vertex. Taking the children's maximum
	// means a parent never looks smoother than the ground inside it, and carries up errors from
	// nodes too deep to be stored.
	if (std::abs(left.x - right.x) > 3 || std::abs(left.y - right.y) > 3) {
		const float vl = RecursComputeVariance(apex, left, c, float3(hs.z, hs.x, hc), tree, 2 * node);
		const float vr = RecursComputeVariance(right, apex, c, float3(hs.y, hs.z, hc), tree, 2 * node + 1);
		v = std::max(v, std::max(vl, vr));
	}
	v = std::max(v, 0.001f);
	if (node < VARIANCE_NODES)
		varianceTrees[tree][node] = v;
	return v;
}

// Expects a current variance and a freshly Reset tree. Detail falls with distance: at view radius
// 100 and distance 50 the factor is 1 / 150, and close by it is capped at 1. Returns false once
// the pool is used up.
bool Patch::Tessellate(const float3& camPos, int viewRadius, bool shadowPass)
{
	curTriPool = CTriNodePool::GetPool(shadowPass);
	regenBorderVertices = true;
	const float d = (patchCenter - camPos).Length();
	tessCamDistance = d;
	varianceMaxLimit = float(viewRadius) * 0.35f;
	camDistLODFactor = 1.0f / std::max(d * 300.0f / float(std::max(viewRadius, 1)), 1.0f);

	const int x0 = patchOffset.x, y0 = patchOffset.y;
	RecursTessellate(&baseLeft, int2(x0, y0 + PATCH_SIZE), int2(x0 + PATCH_SIZE, y0), int2(x0, y0), 0, 1);
	RecursTessellate(&baseRight, int2(x0 + PATCH_SIZE, y0), int2(x0, y0 + PATCH_SIZE),
	                 int2(x0 + PATCH_SIZE, y0 + PATCH_SIZE), 1, 1);
	// Split marks a patch as changed, but a patch left with its two base triangles had no split,
	// and would otherwise keep the finer indices of an earlier round.
	if (baseLeft.IsLeaf() && baseRight.IsLeaf())
		isChanged = true;
	return !curTriPool->OutOfNodes();
}

void Patch::RecursTessellate(TriTreeNode* tri, int2 left, int2 right, int2 apex, int tree, int node)
{
	for (;;) {
		if (std::abs(left.x - right.x) <= 1 && std::abs(left.y - right.y) <= 1)
			return;
		if (tri->IsDummy())
			return;
		// Deeper nodes have no stored variance, so below that depth splitting goes on to single
		// squares.
		if (node < VARIANCE_NODES) {
			const float size = float(std::max(std::abs(left.x - right.x), std::abs(left.y - right.y)));
			const float v = std::min(varianceTrees[tree][node], varianceMaxLimit);
			// Larger triangles split at smaller errors. With factor 1 and the least variance of
			// 0.001, a span of 8 gives 1.024 and splits, while a span of 4 gives 0.512 and stops.
			if (v * 128.0f * size * camDistLODFactor <= 1.0f)
				return;
		}
		// The triangle may already be a branch because a neighbour forced its split; then the walk
		// just goes on into its children.
		if (tri->IsLeaf() && !Split(tri))
			return;
		const int2 c = Mid(left, right);
		RecursTessellate(tri->LeftChild, apex, left, c, tree, 2 * node);
		const int2 r = right;
		tri = tri->RightChild;
		left = r;
		right = apex;
		apex = c;
		node = 2 * node + 1;
	}
}

// Splits a leaf together with the triangle across its hypotenuse, so that no edge has a vertex on
// one side only. A coarser neighbour is split first, which can spread over several triangles and
// patches.
bool Patch::Split(TriTreeNode* tri)
{
	if (tri->IsDummy())
		return false;
	if (tri->IsBranch())
		return true;

	TriTreeNode* b = tri->BaseNeighbor;
	if (!b->IsDummy() && b->BaseNeighbor != tri) {
		// the neighbour must be split first, or the two sides would meet in a crack
		b->parentPatch->curTriPool = curTriPool;
		if (b->IsLeaf() && !b->parentPatch->Split(b))
			return false;
		Patch* other = tri->BaseNeighbor->parentPatch;
		if (other != nullptr && other != this)
			other->isChanged = true;
	}
	// Read again, because the forced split has replaced the base neighbour with one of its
	// children.
	b = tri->BaseNeighbor;

	TriTreeNode* lc = nullptr;
	TriTreeNode* rc = nullptr;
	if (curTriPool == nullptr || !curTriPool->Allocate(lc, rc))
		return false;
	tri->LeftChild = lc;
	tri->RightChild = rc;
	lc->parentPatch = rc->parentPatch = tri->parentPatch;
	tri->parentPatch->isChanged = true;

	// Each child's hypotenuse is one of the parent's legs, so the neighbour across that leg
	// becomes the child's base neighbour.
	lc->BaseNeighbor = tri->LeftNeighbor;
	lc->LeftNeighbor = rc;
	rc->BaseNeighbor = tri->RightNeighbor;
	rc->RightNeighbor = lc;

	// The neighbours still point at the parent; whichever of their links did so is turned to the
	// child that now borders them.
	if (TriTreeNode* ln = tri->LeftNeighbor; !ln->IsDummy()) {
		if (ln->BaseNeighbor == tri)
			ln->BaseNeighbor = lc;
		else if (ln->LeftNeighbor == tri)
			ln->LeftNeighbor = lc;
		else if (ln->RightNeighbor == tri)
			ln->RightNeighbor = lc;
	}
	if (TriTreeNode* rn = tri->RightNeighbor; !rn->IsDummy()) {
		if (rn->BaseNeighbor == tri)
			rn->BaseNeighbor = rc;
		else if (rn->RightNeighbor == tri)
			rn->RightNeighbor = rc;
		else if (rn->LeftNeighbor == tri)
			rn->LeftNeighbor = rc;
	}

	if (b->IsDummy()) {
		lc->RightNeighbor = &TriTreeNode::dummyNode;
		rc->LeftNeighbor = &TriTreeNode::dummyNode;
		return true;
	}
	if (b->IsLeaf()) {
		// the diamond partner: splitting it links its children to ours
		b->parentPatch->curTriPool = curTriPool;
		// This triangle is already a branch here, so the partner's call goes past this case to the
		// linking below, which joins both pairs of children and ends the mutual recursion.
		b->parentPatch->Split(b);
		if (b->parentPatch != this)
			b->parentPatch->isChanged = true;
		return true;
	}
	lc->RightNeighbor = b->RightChild;
	rc->LeftNeighbor = b->LeftChild;
	if (!b->RightChild->IsDummy())
		b->RightChild->LeftNeighbor = lc;
	if (!b->LeftChild->IsDummy())
		b->LeftChild->RightNeighbor = rc;
	return true;
}

void Patch::GenerateIndices()
{
	indices.clear();
	RecursRender(&baseLeft, int2(0, PATCH_SIZE), int2(PATCH_SIZE, 0), int2(0, 0));
	RecursRender(&baseRight, int2(PATCH_SIZE, 0), int2(0, PATCH_SIZE), int2(PATCH_SIZE, PATCH_SIZE));
}

// Corners are rebuilt on the way down in the order RecursTessellate uses, but relative to the
// patch, as the indices address its own grid.
void Patch::RecursRender(const TriTreeNode* tri, int2 left, int2 right, int2 apex)
{
	const auto I = [](int2 p) { return uint32_t(p.y * VERTS_PER_SIDE + p.x); };
	for (;;) {
		if (tri->IsDummy())
			return;
		if (tri->IsBranch()) {
			const int2 c = Mid(left, right);
			RecursRender(tri->LeftChild, apex, left, c);
			tri = tri->RightChild;
			const int2 r = right;
			left = r;
			right = apex;
			apex = c;
			continue;
		}
		const TriTreeNode* b = tri->BaseNeighbor;
		if (!b->IsDummy() && b->BaseNeighbor == tri) {
			// The partner's apex mirrors this one across the hypotenuse: left (0, 2), right (2, 0)
			// and apex (0, 0) give (2, 2). Outside the patch there is no vertex for it, so the
			// hypotenuse has to stay. Both halves compare the same two height differences and so
			// make the same choice.
			const int2 d(left.x + right.x - apex.x, left.y + right.y - apex.y);
			const bool inside = d.x >= 0 && d.x <= PATCH_SIZE && d.y >= 0 && d.y <= PATCH_SIZE;
			if (inside &&
			    std::fabs(GetHeight(left) - GetHeight(right)) - 0.0001f > std::fabs(GetHeight(apex) - GetHeight(d))) {
				// cut the diamond along its flatter diagonal; the partner adds the other half
				indices.insert(indices.end(), {I(apex), I(left), I(d)});
				return;
			}
		}
		indices.insert(indices.end(), {I(apex), I(left), I(right)});
		return;
	}
}

// Builds walls along the sides that have no neighbour, once per Tessellate. The left base
// triangle's legs are the sides x = 0 and y = 0, the right one's the two opposite sides.
void Patch::GenerateBorderVertices()
{
	if (!regenBorderVertices)
		return;
	regenBorderVertices = false;
	borderVertices.clear();
	borderVertices.reserve(258);
	const int2 a(0, PATCH_SIZE), b(PATCH_SIZE, 0), c0(0, 0), c1(PATCH_SIZE, PATCH_SIZE);
	// edges: 0 the left leg, 1 the right leg, 2 the hypotenuse
	if (baseLeft.LeftNeighbor->IsDummy())
		RecursGenBorderVertices(&baseLeft, a, b, c0, 0);
	if (baseLeft.RightNeighbor->IsDummy())
		RecursGenBorderVertices(&baseLeft, a, b, c0, 1);
	if (baseRight.RightNeighbor->IsDummy())
		RecursGenBorderVertices(&baseRight, b, a, c1, 1);
	if (baseRight.LeftNeighbor->IsDummy())
		RecursGenBorderVertices(&baseRight, b, a, c1, 0);
}

void Patch::RecursGenBorderVertices(const TriTreeNode* tri, int2 left, int2 right, int2 apex, int edge)
{
	if (tri->IsDummy())
		return;
	if (tri->IsBranch()) {
		const int2 c = Mid(left, right);
		// A leg is the hypotenuse of one child, while the hypotenuse is shared out as the left
		// child's right leg and the right child's left leg.
		if (edge == 0)
			RecursGenBorderVertices(tri->LeftChild, apex, left, c, 2);
		else if (edge == 1)
			RecursGenBorderVertices(tri->RightChild, right, apex, c, 2);
		else {
			RecursGenBorderVertices(tri->LeftChild, apex, left, c, 1);
			RecursGenBorderVertices(tri->RightChild, right, apex, c, 0);
		}
		return;
	}
	// Each case runs the same way round the triangle, so the wall pieces face alike.
	int2 p = left, q = right;
	if (edge == 1)
		p = right, q = apex;
	else if (edge == 0)
		p = apex, q = left;

	// The grid is flat, so the wall's ends differ by y, 0 above and -1 below, and by alpha, which
	// fades from 255 to 0.
	const auto top = [&](int2 s) {
		SColor c;
		c.r = c.g = c.b = c.a = 255;
		return VA_TYPE_C{vertices[size_t(s.y) * VERTS_PER_SIDE + s.x], c};
	};
	const auto bottom = [&](int2 s) {
		VA_TYPE_C v = top(s);
		v.pos.y = -1.0f;
		v.color.a = 0;
		return v;
	};
	borderVertices.insert(borderVertices.end(), {top(p), bottom(p), top(q), bottom(p), bottom(q), top(q)});
}

void Patch::UploadVertices()
{
	vertVBO.Bind();
	vertVBO.New(GLsizeiptr(vertices.size() * sizeof(float3)), GL_STATIC_DRAW, vertices.data());
	vertVBO.Unbind();
	InitMainVAO();
}

void Patch::Upload()
{
	UploadIndices();
	UploadBorderVertices();
	isChanged = false;
}

void Patch::UploadIndices()
{
	if (indices.empty())
		return;
	const GLsizeiptr s = GLsizeiptr(indices.size() * sizeof(uint32_t));
	indxVBO.Bind();
	// Reused while the data fits and fills more than an eighth. After 1000 bytes the buffer holds
	// 2000, which serves 251 to 2000 bytes; outside that range a new one of twice the need is
	// made.
	if (indxVBO.byteSize >= s && indxVBO.byteSize < 8 * s) {
		indxVBO.SetBufferSubData(0, s, indices.data());
		indxVBO.Unbind();
		return;
	}
	indxVBO.Unbind();
	indxVBO = VBO(GL_ELEMENT_ARRAY_BUFFER);
	indxVBO.Bind();
	indxVBO.New(2 * s, GL_STREAM_DRAW);
	indxVBO.SetBufferSubData(0, s, indices.data());
	indxVBO.Unbind();
	// The vertex array remembers the replaced buffer and has to be set up anew.
	InitMainVAO();
}

void Patch::UploadBorderVertices()
{
	if (borderVertices.empty())
		return;
	const GLsizeiptr s = GLsizeiptr(borderVertices.size() * sizeof(VA_TYPE_C));
	borderVBO.Bind();
	if (borderVBO.byteSize >= s && borderVBO.byteSize < 8 * s) {
		borderVBO.SetBufferSubData(0, s, borderVertices.data());
		borderVBO.Unbind();
		return;
	}
	borderVBO.Unbind();
	borderVBO = VBO(GL_ARRAY_BUFFER);
	borderVBO.Bind();
	borderVBO.New(2 * s, GL_STREAM_DRAW);
	borderVBO.SetBufferSubData(0, s, borderVertices.data());
	borderVBO.Unbind();
	InitBorderVAO();
}

void Patch::InitMainVAO() const
{
	mainVAO.Generate();
	mainVAO.Bind();
	// The index buffer's binding is recorded in the vertex array. It may be unbound only after the
	// array is, or the array would lose it.
	indxVBO.Bind(GL_ELEMENT_ARRAY_BUFFER);
	vertVBO.Bind(GL_ARRAY_BUFFER);
	glEnableVertexAttribArray(0);
	glVertexAttribDivisor(0, 0);
	glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(float3), nullptr);
	mainVAO.Unbind();
	vertVBO.Unbind();
	indxVBO.Unbind();
}

void Patch::InitBorderVAO() const
{
	borderVAO.Generate();
	borderVAO.Bind();
	borderVBO.Bind(GL_ARRAY_BUFFER);
	glEnableVertexAttribArray(0);
	glEnableVertexAttribArray(1);
	glVertexAttribDivisor(0, 0);
	glVertexAttribDivisor(1, 0);
	glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(VA_TYPE_C), nullptr);
	// The colour follows the three position floats, hence offset 12, and is normalised so that 255
	// reads as 1.
	glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(VA_TYPE_C), reinterpret_cast<const void*>(12));
	borderVAO.Unbind();
	borderVBO.Unbind();
}

// The count comes from the list in memory, so the list must have been uploaded since it was last
// generated.
void Patch::Draw() const
{
	if (indices.empty())
		return;
	mainVAO.Bind();
	glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, nullptr);
	mainVAO.Unbind();
}

void Patch::DrawBorder() const
{
	if (borderVertices.empty())
		return;
	borderVAO.Bind();
	glDrawArrays(GL_TRIANGLES, 0, GLsizei(borderVertices.size()));
	borderVAO.Unbind();
}

void Patch::SetSquareTexture(const DrawPass::e& drawPass) const
{
	groundDrawer->SetupBigSquare(drawPass, patchOffset.x / PATCH_SIZE, patchOffset.y / PATCH_SIZE);
}

// Stamps the patches in view with the current frame for this camera type. Types from 4 up have no
// slot. A height info holds the lowest height in x and the highest in y, which bound the box.
void Patch::UpdateVisibility(const STerrainView& cam, std::vector<std::unique_ptr<Patch>>& patches, int numPatchesX)
{
	if (cam.camType >= 4 || numPatchesX <= 0)
		return;
	const int numPatchesY = int(patches.size()) / numPatchesX;
	for (int px = 0; px < numPatchesX; ++px) {
		for (int py = 0; py < numPatchesY; ++py) {
			const float3& hi = CViewHeights::Get()->GetHeightInfo(px, py);
			const AABB box = {float3(1024.0f * px, hi.x, 1024.0f * py),
			                  float3(1024.0f * (px + 1), hi.y, 1024.0f * (py + 1))};
			if (cam.InView(box))
				patches[size_t(py) * numPatchesX + px]->lastDrawFrames[cam.camType] = PatchDrawFrame();
		}
	}
}

// Old stamps need no clearing: they fall behind as soon as the frame number advances, so
// UpdateVisibility has to run for this camera in the same frame.
bool Patch::IsVisible(const STerrainView& cam) const
{
	return cam.camType < 4 && lastDrawFrames[cam.camType] >= PatchDrawFrame();
}
