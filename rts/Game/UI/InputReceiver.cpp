#include "Game/UI/InputReceiver.h"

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
	if (activeReceiver == this)
		activeReceiver = nullptr;
	std::deque<CInputReceiver*>& receivers = GetReceivers();
	const auto it = std::find(receivers.begin(), receivers.end(), this);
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

std::deque<CInputReceiver*>& CInputReceiver::GetReceivers()
{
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
	receivers.erase(std::remove(receivers.begin(), receivers.end(), nullptr), receivers.end());
}
