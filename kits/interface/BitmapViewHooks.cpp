#include "BitmapViewHooks.h"

namespace {

// Set while the libraries are loaded, before main() and any other thread.
BitmapViewHooks::MakeFunction sMake = nullptr;
BitmapViewHooks::DeleteFunction sDelete = nullptr;

} // namespace

void BitmapViewHooks::Install(MakeFunction make, DeleteFunction destroy)
{
	sMake = make;
	sDelete = destroy;
}

BitmapViewContext* BitmapViewHooks::Make(BBitmap* bitmap)
{
	return sMake != nullptr ? sMake(bitmap) : nullptr;
}

void BitmapViewHooks::Delete(BitmapViewContext* context)
{
	if (context != nullptr && sDelete != nullptr)
		sDelete(context);
}
