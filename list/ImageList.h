#ifndef IMAGE_LIST_H
#define IMAGE_LIST_H

#include <Entry.h>
#include <SupportDefs.h>

class BDirectory;

// One entry of the list; owns its copy of the reference.
struct ImageNode {
	entry_ref* ref;
	ImageNode* next;
	ImageNode* prev;
	int32 position; // from 1
};

// The entries of one directory, in the order the directory yields them,
// with a cursor on the one being shown. Every entry is admitted; the view
// drops those that fail to load. The list never opens or changes a file.
class ImageList {
public:
	ImageList();
	virtual ~ImageList();

	// Rebuilds the list from dir (which stays the caller's), cursor on ref.
	virtual void Init(BDirectory* dir, entry_ref* ref);
	virtual void ClearList();
	virtual void Rewind();
	virtual void FastForward();
	// The three steps return false, and leave ref alone, on an empty list.
	virtual bool NextImage(entry_ref* ref);
	virtual bool RandomImage(entry_ref* ref);
	virtual bool PrevImage(entry_ref* ref);
	// Inserts a copy of ref at position (from 1; past the end appends).
	virtual void AddImage(entry_ref* ref, int32 position);
	// Drops the current entry; the cursor goes to the entry before it, or
	// to the last entry when the first was dropped, so that NextImage
	// reaches the entry that followed the dropped one.
	virtual void RemoveImage();

	// The reference under the cursor; null when the list is empty.
	const entry_ref* CurrentRef() const { return fCurrent != nullptr ? fCurrent->ref : nullptr; }
	int32 CountImages() const { return fLast != nullptr ? fLast->position : 0; }

	ImageNode* fCurrent;
	ImageNode* fFirst;
	ImageNode* fLast;

private:
	ImageNode* NodeAt(int32 position) const;
	void Renumber(ImageNode* from);

	ImageList(const ImageList&) = delete;
	ImageList& operator=(const ImageList&) = delete;
};

#endif
