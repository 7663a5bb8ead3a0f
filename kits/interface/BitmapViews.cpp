// Temporary bodies of BBitmap's view methods, so that the kits link and a
// bitmap accepting views can be locked. The server engineer replaces this
// whole file with the offscreen context that draws attached views into the
// bitmap's pixels (it owns BitmapViewContext).

#include <Bitmap.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

class BitmapViewContext {
public:
	std::recursive_mutex lock;
	std::thread::id owner;
	int32 depth = 0;
	std::vector<BView*> children;
};

void BBitmap::InitViewContext()
{
	fViewContext = new BitmapViewContext;
}

void BBitmap::DeleteViewContext()
{
	delete fViewContext;
	fViewContext = nullptr;
}

void BBitmap::AddChild(BView* view)
{
	if (fViewContext != nullptr && view != nullptr)
		fViewContext->children.push_back(view);
}

bool BBitmap::RemoveChild(BView* view)
{
	if (fViewContext == nullptr)
		return false;
	auto& children = fViewContext->children;
	auto it = std::find(children.begin(), children.end(), view);
	if (it == children.end())
		return false;
	children.erase(it);
	return true;
}

int32 BBitmap::CountChildren() const
{
	return fViewContext != nullptr ? static_cast<int32>(fViewContext->children.size()) : 0;
}

BView* BBitmap::ChildAt(int32 index) const
{
	if (fViewContext == nullptr || index < 0 || index >= CountChildren())
		return nullptr;
	return fViewContext->children[index];
}

BView* BBitmap::FindView(const char*) const
{
	return nullptr;
}

BView* BBitmap::FindView(BPoint) const
{
	return nullptr;
}

bool BBitmap::Lock()
{
	if (fViewContext == nullptr)
		return false;
	fViewContext->lock.lock();
	fViewContext->owner = std::this_thread::get_id();
	fViewContext->depth++;
	return true;
}

void BBitmap::Unlock()
{
	if (fViewContext == nullptr || !IsLocked())
		return;
	if (--fViewContext->depth == 0)
		fViewContext->owner = std::thread::id();
	fViewContext->lock.unlock();
}

bool BBitmap::IsLocked() const
{
	return fViewContext != nullptr && fViewContext->depth > 0
		&& fViewContext->owner == std::this_thread::get_id();
}
