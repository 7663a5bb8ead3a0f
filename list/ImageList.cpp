/*
 * Keeps a doubly linked list of entry references with a cursor that can step, wrap and jump.
 * Positions run from 1 without gaps, and RandomImage relies on that, so AddImage and RemoveImage
 * renumber from the point of change. These methods leave the cursor null only on an empty list,
 * which is what the steps test for.
 */
#include "ImageList.h"

#include <Directory.h>
#include <Errors.h>
#include <OS.h>

#include <random>

ImageList::ImageList() : fCurrent(nullptr), fFirst(nullptr), fLast(nullptr)
{
}

ImageList::~ImageList()
{
	ClearList();
}

void ImageList::Init(BDirectory* dir, entry_ref* ref)
{
	// The old entries go even when dir is null, so a null directory leaves an empty list.
	if (fFirst != nullptr)
		ClearList();
	if (dir == nullptr)
		return;

	dir->Rewind();
	ImageNode* found = nullptr;
	entry_ref next;
	// Reading stops at the end of the directory and at any other error.
	while (dir->GetNextRef(&next) == B_OK) {
		ImageNode* node = new ImageNode{new entry_ref(next), nullptr, fLast,
		                                fLast != nullptr ? fLast->position + 1 : 1};
		if (fLast != nullptr)
			fLast->next = node;
		else
			fFirst = node;
		fLast = node;
		if (found == nullptr && ref != nullptr && next == *ref)
			found = node;
	}
	// A file that is not among the entries leaves the cursor on the first.
	fCurrent = found != nullptr ? found : fFirst;
}

void ImageList::ClearList()
{
	ImageNode* node = fLast;
	while (node != nullptr) {
		ImageNode* prev = node->prev;
		delete node->ref;
		delete node;
		node = prev;
	}
	fCurrent = fFirst = fLast = nullptr;
}

void ImageList::Rewind()
{
	fCurrent = fFirst;
}

void ImageList::FastForward()
{
	fCurrent = fLast;
}

bool ImageList::NextImage(entry_ref* ref)
{
	if (fCurrent == nullptr)
		return false;
	// From the last entry the step wraps to the first; a list of one gives the same entry again.
	fCurrent = fCurrent->next != nullptr ? fCurrent->next : fFirst;
	if (ref != nullptr)
		*ref = *fCurrent->ref;
	return true;
}

bool ImageList::RandomImage(entry_ref* ref)
{
	if (fCurrent == nullptr)
		return false;
	int32 count = fLast->position;
	// Seeded with the current second on every call: two calls within one
	// second on an unchanged list choose the same entry. The generator is
	// the list's own, so the process's rand() sequence is left alone.
	std::minstd_rand generator(real_time_clock());
	// The remainder is 0 to count - 1, so adding 1 gives a position that exists: of 5 entries,
	// remainder 4 picks the fifth.
	int32 chosen = static_cast<int32>(generator() % static_cast<uint32>(count)) + 1;
	fCurrent = NodeAt(chosen);
	if (ref != nullptr)
		*ref = *fCurrent->ref;
	return true;
}

bool ImageList::PrevImage(entry_ref* ref)
{
	if (fCurrent == nullptr)
		return false;
	fCurrent = fCurrent->prev != nullptr ? fCurrent->prev : fLast;
	if (ref != nullptr)
		*ref = *fCurrent->ref;
	return true;
}

void ImageList::AddImage(entry_ref* ref, int32 position)
{
	if (ref == nullptr)
		return;
	ImageNode* node = new ImageNode{new entry_ref(*ref), nullptr, nullptr, 1};
	// In a list of 4, position 3 goes in after node 2; position 9 finds no node 8 and falls back
	// to the tail; 1 or less becomes the new head.
	ImageNode* after = position > 1 ? NodeAt(position - 1) : nullptr;
	if (position > 1 && after == nullptr)
		after = fLast;
	node->prev = after;
	node->next = after != nullptr ? after->next : fFirst;
	if (node->prev != nullptr)
		node->prev->next = node;
	else
		fFirst = node;
	if (node->next != nullptr)
		node->next->prev = node;
	else
		fLast = node;
	Renumber(node);
	if (fCurrent == nullptr)
		fCurrent = node;
}

void ImageList::RemoveImage()
{
	if (fCurrent == nullptr)
		return;
	ImageNode* removed = fCurrent;
	if (removed == fFirst && removed == fLast) {
		ClearList();
		return;
	}

	// Read before the node is freed; 0 means the head was dropped. Removing 3 of 5 gives 2: the
	// old 4 and 5 become 3 and 4, and the cursor lands on 2.
	int32 before = removed->prev != nullptr ? removed->prev->position : 0;
	if (removed->prev != nullptr)
		removed->prev->next = removed->next;
	else
		fFirst = removed->next;
	if (removed->next != nullptr)
		removed->next->prev = removed->prev;
	else
		fLast = removed->prev;
	if (removed->next != nullptr)
		Renumber(removed->next);
	delete removed->ref;
	delete removed;

	fCurrent = before == 0 ? fLast : NodeAt(before);
}

ImageNode* ImageList::NodeAt(int32 position) const
{
	ImageNode* node = fFirst;
	while (node != nullptr && node->position != position)
		node = node->next;
	return node;
}

void ImageList::Renumber(ImageNode* from)
{
	// Counts on from the node before from, whose own position must already be right.
	for (ImageNode* node = from; node != nullptr; node = node->next)
		node->position = node->prev != nullptr ? node->prev->position + 1 : 1;
}
