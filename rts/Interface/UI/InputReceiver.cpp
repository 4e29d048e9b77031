/*
 * Keeps the ordered list of receivers and answers who lies under the pointer and in what order
 * they draw. Construction enters a receiver at either end or not at all, destruction only blanks
 * its slot, and CollectGarbage later closes the gaps. The virtual methods here are neutral
 * defaults that consume nothing.
 */
#include "Interface/UI/InputReceiver.h"

#include "System/InstalledHooks.h"

#include <algorithm>

CInputReceiver::CInputReceiver(Where where)
{
	if (where == FRONT)
		GetReceivers().push_front(this);
	else if (where == BACK)
		GetReceivers().push_back(this);
}

CInputReceiver::~CInputReceiver()
{
	// Clearing this first keeps later input from being sent to a destroyed receiver.
	if (activeReceiver == this)
		activeReceiver = nullptr;
	std::deque<CInputReceiver*>& receivers = GetReceivers();
	const auto it = std::find(receivers.begin(), receivers.end(), this);
	// Erasing would shift the entries under a walk in progress, so the slot is only blanked. An
	// UNLISTED receiver is simply not found.
	if (it != receivers.end())
		*it = nullptr;
}

bool CInputReceiver::KeyPressed(int /*keyCode*/, int /*scanCode*/, bool /*isRepeat*/)
{
	return false;
}

bool CInputReceiver::KeyReleased(int /*keyCode*/, int /*scanCode*/)
{
	return false;
}

bool CInputReceiver::MousePress(int /*x*/, int /*y*/, int /*button*/)
{
	return false;
}

void CInputReceiver::MouseMove(int /*x*/, int /*y*/, int /*dx*/, int /*dy*/, int /*button*/) {}

void CInputReceiver::MouseRelease(int /*x*/, int /*y*/, int /*button*/) {}

bool CInputReceiver::IsAbove(int /*x*/, int /*y*/)
{
	return false;
}

void CInputReceiver::Draw() {}

std::string CInputReceiver::GetTooltip(int /*x*/, int /*y*/)
{
	return "No tooltip defined";
}

bool CInputReceiver::InBox(float x, float y, const TRectangle<float>& box) const
{
	return box.x1 < x && x < box.x2 && box.y1 < y && y < box.y2;
}

std::deque<CInputReceiver*>& CInputReceiver::GetReceivers()
{
	// Created on first use, so a receiver built during static initialisation can already register.
	static std::deque<CInputReceiver*> receivers;
	return receivers;
}

void CInputReceiver::DrawReceivers()
{
	std::deque<CInputReceiver*>& receivers = GetReceivers();
	// By index from the back: a receiver may close (and empty its slot) while drawing.
	for (size_t i = receivers.size(); i-- > 0;) {
		if (i < receivers.size() && receivers[i] != nullptr)
			receivers[i]->Draw();
	}
}

void CInputReceiver::CollectGarbage()
{
	std::deque<CInputReceiver*>& receivers = GetReceivers();
	// Shifts the indices, so it must not run inside a walk over the list.
	receivers.erase(std::remove(receivers.begin(), receivers.end(), nullptr), receivers.end());
}

CInputReceiver* CInputReceiver::GetReceiverAt(int x, int y)
{
	// The hook has already tested the pointer, so IsAbove is not asked here, unlike for the Lua
	// bridge below.
	if (CInputReceiver* documents = InstalledHooks<SReceiverDocumentsHooks>().underMouse(); documents != nullptr)
		return documents;
	if (CInputReceiver* lua = InstalledHooks<SInputReceiverHooks>().luaBridge(); lua != nullptr && lua->IsAbove(x, y))
		return lua;
	std::deque<CInputReceiver*>& receivers = GetReceivers();
	// By index: an IsAbove may open a dialog (a front insertion) or close itself.
	for (size_t i = 0; i < receivers.size(); ++i) {
		CInputReceiver* receiver = receivers[i];
		if (receiver != nullptr && receiver->IsAbove(x, y))
			return receiver;
	}
	return nullptr;
}

float CInputReceiver::ViewFractionX(int x)
{
	const SReceiverViewGeometry view = InstalledHooks<SInputReceiverHooks>().viewGeometry();
	if (view.sizeX <= 0)
		return 0.0f;
	return static_cast<float>(x - view.posX) * (1.0f / static_cast<float>(view.sizeX));
}

float CInputReceiver::ViewFractionY(int y)
{
	const SReceiverViewGeometry view = InstalledHooks<SInputReceiverHooks>().viewGeometry();
	if (view.sizeY <= 0)
		return 0.0f;
	// Flips the axis: with sizeY 1000 and posY 0, y = 250 from the top gives 0.75.
	return static_cast<float>(view.sizeY + view.posY - y) * (1.0f / static_cast<float>(view.sizeY));
}
