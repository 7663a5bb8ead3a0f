#ifndef LUMO_BITMAP_H
#define LUMO_BITMAP_H

// A picture held in memory in one colour space.
//
// Pixels live in a reference-counted buffer taken from a small pool. Two
// bitmaps may share one buffer (ShareFrom, the copy constructor); the first
// write through WritableBits() gives the writer its own copy, so a shared
// copy costs neither time nor memory until someone changes it. Every write
// bumps Generation(), which is what the drawing caches (halved levels, the
// last scaled rendition) are checked against.
//
// A bitmap made with B_BITMAP_ACCEPTS_VIEWS can have views attached; drawing
// into them writes its pixels. Lock() it around AddChild/RemoveChild and any
// drawing into its views. The bitmap deletes the views still attached when
// it is deleted.
//
// The threading rules of the kits are written in kits/THREADS.md.

#include <atomic>
#include <memory>

#include <GraphicsDefs.h>
#include <Rect.h>

class BView;
class BitmapViewContext;
class BitmapScaleCache;
class PixelBuffer;

enum {
	B_BITMAP_CLEAR_TO_WHITE = 0x00000001,
	B_BITMAP_ACCEPTS_VIEWS = 0x00000002,
	B_BITMAP_IS_AREA = 0x00000004,
	B_BITMAP_IS_LOCKED = 0x00000008 | B_BITMAP_IS_AREA,
	B_BITMAP_IS_CONTIGUOUS = 0x00000010 | B_BITMAP_IS_LOCKED,
	B_BITMAP_IS_OFFSCREEN = 0x00000020,
	B_BITMAP_WILL_OVERLAY = 0x00000040 | B_BITMAP_IS_OFFSCREEN,
	B_BITMAP_RESERVE_OVERLAY_CHANNEL = 0x00000080,
	B_BITMAP_NO_SERVER_LINK = 0x00000100,
	// Kit-internal: the pixels are left as the memory holds them, for a
	// decoder that writes every one of them.
	B_BITMAP_NO_CLEAR = 0x40000000,
};

#define B_ANY_BYTES_PER_ROW (-1)

class BBitmap {
public:
	// Rows are padded to a multiple of 4 bytes. Bounds that are not valid
	// rectangles, not finite, or that would need more than INT32_MAX bytes
	// are refused: InitCheck() is then an error and nothing is allocated.
	BBitmap(BRect bounds, color_space space, bool acceptsViews = false,
	        bool needsContiguous = false);
	// bytesPerRow is B_ANY_BYTES_PER_ROW or at least the row's size in bytes.
	BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow = B_ANY_BYTES_PER_ROW);
	// A copy of source that shares its pixels until either is written.
	BBitmap(const BBitmap* source, bool acceptsViews = false, bool needsContiguous = false);
	// Kit-internal: a bitmap whose pixels are those of pixels (a decoder's
	// shared memory), which must hold at least the bitmap's bytes:
	// B_BAD_VALUE otherwise.
	BBitmap(BRect bounds, color_space space, int32 bytesPerRow,
	        std::shared_ptr<PixelBuffer> pixels);
	virtual ~BBitmap();

	BBitmap(const BBitmap&) = delete;
	BBitmap& operator=(const BBitmap&) = delete;

	// Kit-internal: how many bitmaps exist in this process, so that tests
	// can see what a long decode keeps.
	static int32 CountLive();

	status_t InitCheck() const { return fInitStatus; }
	bool IsValid() const { return fInitStatus == B_OK; }

	BRect Bounds() const { return fBounds; }
	color_space ColorSpace() const { return fColorSpace; }
	uint32 Flags() const { return fFlags; }
	int32 BytesPerRow() const { return fBytesPerRow; }
	int32 BitsLength() const;
	// Pixel size, in whole pixels.
	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }

	// The pixels, for reading. Never unshares: write through WritableBits().
	// (Filling a bitmap that was just made, before it is shared or drawn, is
	// the one case where writing through Bits() is fine.)
	void* Bits() const;

	// Converts length bytes of data in colour space `space' into the
	// bitmap, starting `offset' bytes into its pixels. Rows of the data are
	// taken to be as long as the bitmap's rows (in that colour space, padded
	// to 4 bytes), as the platform does. B_RGB32, B_RGBA32, B_RGB24,
	// B_GRAY8, B_CMAP8 in and out.
	void SetBits(const void* data, int32 length, int32 offset, color_space space);
	// Converts rows of `bytesPerRow' bytes from data, starting at `offset'
	// bytes of the bitmap. B_BAD_VALUE for spaces it cannot convert.
	status_t ImportBits(const void* data, int32 length, int32 bytesPerRow, int32 offset,
	                    color_space space);
	// Converts all of source (its top-left corner on this one's).
	status_t ImportBits(const BBitmap* source);
	status_t ImportBits(const BBitmap* source, BPoint from, BPoint to, int32 width, int32 height);

	// Kit-internal: the pixels for writing. Gives this bitmap its own copy
	// first if they are shared, and bumps the generation.
	void* WritableBits();
	// Kit-internal: shares source's pixels (same bounds, colour space and
	// bytes per row; false otherwise, and nothing changes).
	bool ShareFrom(const BBitmap& source);
	// Kit-internal: true while this bitmap's pixels are shared with another.
	bool IsShared() const;
	// Kit-internal: the memory behind the pixels (null when there is none).
	const std::shared_ptr<PixelBuffer>& Pixels() const { return fBuffer; }
	// Kit-internal: changes whenever the pixels may have changed; never
	// repeats within a process, so a cache keyed on it cannot be fooled by
	// another bitmap at the same address.
	uint64 Generation() const { return fGeneration.load(std::memory_order_acquire); }

	// Views, for bitmaps made with B_BITMAP_ACCEPTS_VIEWS.
	void AddChild(BView* view);
	bool RemoveChild(BView* view);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	BView* FindView(BPoint point) const;
	bool Lock();
	void Unlock();
	bool IsLocked() const;

	// Kit-internal: the offscreen context behind the views (null unless the
	// bitmap accepts views).
	BitmapViewContext* ViewContext() const { return fViewContext; }

private:
	friend class Painter;

	void Init(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow);
	void BumpGeneration();

	BRect fBounds;
	color_space fColorSpace = B_NO_COLOR_SPACE;
	uint32 fFlags = 0;
	int32 fWidth = 0;
	int32 fHeight = 0;
	int32 fBytesPerRow = 0;
	status_t fInitStatus = B_NO_INIT;
	std::shared_ptr<PixelBuffer> fBuffer;
	std::atomic<uint64> fGeneration{0};
	BitmapViewContext* fViewContext = nullptr;
	// The drawing caches (halved levels, last rendition); Painter's.
	mutable std::unique_ptr<BitmapScaleCache> fScaleCache;
};

#endif
