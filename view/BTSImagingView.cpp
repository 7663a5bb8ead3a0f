#include "BTSImagingView.h"

#include <AppDefs.h>
#include <Bitmap.h>
#include <DecodeCache.h>
#include <Directory.h>
#include <Entry.h>
#include <FileDecoder.h>
#include <FrameSource.h>
#include <Message.h>
#include <Path.h>
#include <ScrollBar.h>
#include <TranslationUtils.h>
#include <Window.h>

#include <cstring>
#include <string>
#include <utility>

#include "BTSImagingWindow.h"
#include "ImageGeometry.h"
#include "ImageList.h"
#include "KeyTable.h"

namespace {

const uint32 kMsgMaintainAspect = 'MOas';
const uint32 kMsgScaleToFit = 'MOsc';
const uint32 kMsgSlideShow = 'MSss';
const uint32 kMsgSettings = 'MSst';
const uint32 kMsgRemoveImage = 'MSri';

const float kScrollStep = 4;

bool HasAlpha(const BBitmap* bitmap)
{
	switch (bitmap->ColorSpace()) {
		case B_RGBA32:
		case B_RGBA32_BIG:
		case B_RGBA15:
			return true;
		default:
			return false;
	}
}

void FillBand(BView* view, BRect band)
{
	if (band.IsValid())
		view->FillRect(band, B_SOLID_HIGH);
}

} // namespace

BTSImagingView::BTSImagingView(BRect frame)
    : BView(frame, "imaging_view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_PULSE_NEEDED),
      fBitmap(nullptr), fOffscreenView(nullptr), fDecodedBitmap(nullptr), fAlphaSource(nullptr),
      fList(new ImageList),
      fRef(new entry_ref), fParent(nullptr), fHScrollBar(nullptr), fVScrollBar(nullptr),
      fScaleEnabled(false), fAspectEnabled(false), fSlideshow(false), fRandom(false)
{
}

BTSImagingView::~BTSImagingView()
{
	// The offscreen view belongs to the bitmap while attached to it.
	if (fBitmap != nullptr && fOffscreenView != nullptr) {
		fBitmap->Lock();
		fBitmap->RemoveChild(fOffscreenView);
		fBitmap->Unlock();
	}
	delete fOffscreenView;
	delete fBitmap;
	if (fAlphaSource != fDecodedBitmap)
		delete fAlphaSource;
	delete fDecodedBitmap;
	delete fList;
	delete fRef;
}

void BTSImagingView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_SIMPLE_DATA:
			OpenDropped(message);
			break;
		case kMsgRemoveImage:
			fList->RemoveImage();
			NextImage();
			break;
		default:
			// Anything else is dropped here, on purpose.
			break;
	}
}

void BTSImagingView::AttachedToWindow()
{
	SetViewColor(0, 0, 0);
}

void BTSImagingView::Draw(BRect)
{
	if (fBitmap == nullptr)
		return;
	BRect view = Bounds();
	if (fScaleEnabled && !fAspectEnabled) {
		DrawBitmapAsync(fBitmap, view);
		Sync();
		return;
	}
	if (fScaleEnabled) {
		ImageGeometry::Plan plan = ImageGeometry::Fit(fBitmap->Bounds(), view);
		for (int32 i = 0; i < plan.bandCount; i++)
			FillBand(this, plan.bands[i]);
		DrawBitmapAsync(fBitmap, plan.destination);
		return;
	}
	ImageGeometry::Plan plan = ImageGeometry::Natural(fBitmap->Bounds(), view);
	for (int32 i = 0; i < plan.bandCount; i++)
		FillBand(this, plan.bands[i]);
	BPoint where = plan.origin;
	if (fHScrollBar != nullptr)
		where.x -= fHScrollBar->Value();
	if (fVScrollBar != nullptr)
		where.y -= fVScrollBar->Value();
	DrawBitmapAsync(fBitmap, where);
}

void BTSImagingView::KeyDown(const char* bytes, int32 numBytes)
{
	KeyTable::Action action = KeyTable::Lookup(bytes, numBytes);
	auto post = [this](uint32 what) {
		if (fParent == nullptr)
			return;
		BMessage message(what);
		fParent->PostMessage(&message, fParent);
	};
	switch (action) {
		case KeyTable::kIgnore:
			break;
		case KeyTable::kPassOn:
			BView::KeyDown(bytes, numBytes);
			break;
		case KeyTable::kPrevImage:
			PrevImage();
			FixupScrollbars();
			break;
		case KeyTable::kNextImage:
			NextImage();
			FixupScrollbars();
			break;
		case KeyTable::kRandomImage:
			RandomImage();
			FixupScrollbars();
			break;
		case KeyTable::kRemoveImage:
			fList->RemoveImage();
			NextImage();
			break;
		case KeyTable::kLeaveModes:
			if (fParent == nullptr)
				break;
			if (fParent->IsFullScreen())
				fParent->FullScreen();
			if (fParent->HasNoInterface())
				fParent->ToggleInterface();
			break;
		case KeyTable::kScrollLeft:
			ScrollIt(270);
			break;
		case KeyTable::kScrollRight:
			ScrollIt(90);
			break;
		case KeyTable::kScrollUp:
			ScrollIt(0);
			break;
		case KeyTable::kScrollDown:
			ScrollIt(180);
			break;
		case KeyTable::kToggleAspect:
			post(kMsgMaintainAspect);
			break;
		case KeyTable::kSettings:
			post(kMsgSettings);
			break;
		case KeyTable::kToggleScale:
			post(kMsgScaleToFit);
			break;
		case KeyTable::kSlideShow:
			post(kMsgSlideShow);
			break;
		case KeyTable::kFullScreen:
			if (fParent != nullptr)
				fParent->FullScreen();
			break;
		case KeyTable::kToggleInterface:
			if (fParent != nullptr)
				fParent->ToggleInterface();
			break;
		case KeyTable::kQuit:
			if (fParent != nullptr)
				fParent->QuitRequested();
			break;
	}
}

void BTSImagingView::Pulse()
{
	if (!fSlideshow || fBitmap == nullptr)
		return;
	if (fRandom)
		RandomImage();
	else
		NextImage();
}

void BTSImagingView::ToggleRand()
{
	fRandom = !fRandom;
}

bool BTSImagingView::GetRand()
{
	return fRandom;
}

bool BTSImagingView::NewImage(entry_ref* ref)
{
	BEntry entry(ref, false);
	BPath path;
	entry.GetPath(&path);

	// The old decoded picture goes first, so two never coexist, unless it
	// carries the alpha of the picture still shown.
	if (fDecodedBitmap != fAlphaSource)
		delete fDecodedBitmap;
	fDecodedBitmap = nullptr;
	// Such a picture is held twice, as decoded (for Save As) and as its
	// copy: the copy goes while the next one decodes (the window draws
	// nothing until this returns), and is drawn again from the picture if
	// the next one does not load. A bomb then costs two full pictures at a
	// time during the step, not three.
	if (fAlphaSource != nullptr)
		DropCopy();
	if (path.Path() != nullptr)
		fDecodedBitmap = BTranslationUtils::GetBitmap(path.Path(), nullptr);

	// A picture whose copy cannot be held is refused like one that cannot
	// be read. The copy's memory is promised before the old copy goes, but
	// only touched after, so the two never both take up memory.
	BBitmap* copy = nullptr;
	if (fDecodedBitmap != nullptr) {
		copy = new BBitmap(fDecodedBitmap->Bounds(), B_RGB32, true, false);
		if (copy->InitCheck() != B_OK) {
			delete copy;
			copy = nullptr;
			delete fDecodedBitmap;
			fDecodedBitmap = nullptr;
		}
	}

	bool loaded = false;
	if (fDecodedBitmap != nullptr) {
		fAnimation.Stop();
		DropCopy();
		delete fAlphaSource;
		fAlphaSource = HasAlpha(fDecodedBitmap) ? fDecodedBitmap : nullptr;
		DrawCopy(copy, fDecodedBitmap);
		loaded = true;
		StartAnimation(path.Path());
	} else if (fBitmap == nullptr && fAlphaSource != nullptr) {
		// The picture still on screen gets its copy back.
		BBitmap* again = new BBitmap(fAlphaSource->Bounds(), B_RGB32, true, false);
		if (again->InitCheck() == B_OK) {
			DrawCopy(again, fAlphaSource);
		} else {
			// Not even the memory it had a moment ago: nothing is shown, or
			// saved, until a picture loads.
			delete again;
			fAnimation.Stop();
			delete fAlphaSource;
			fAlphaSource = nullptr;
			if (fParent != nullptr) {
				fParent->Lock();
				Invalidate();
				fParent->Unlock();
			}
		}
	}

	// Every attempt restarts the slide-show interval.
	RestartInterval();
	return loaded;
}

void BTSImagingView::DropCopy()
{
	if (fBitmap == nullptr)
		return;
	fBitmap->Lock();
	fBitmap->RemoveChild(fOffscreenView);
	fBitmap->Unlock();
	delete fBitmap;
	delete fOffscreenView;
	fBitmap = nullptr;
	fOffscreenView = nullptr;
}

void BTSImagingView::DrawCopy(BBitmap* copy, const BBitmap* source)
{
	BRect bounds = source->Bounds();
	fBitmap = copy;
	fOffscreenView = new BView(bounds, "offscreen", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	fBitmap->Lock();
	fBitmap->AddChild(fOffscreenView);
	fOffscreenView->DrawBitmap(source, bounds, bounds);
	fOffscreenView->Sync();
	fBitmap->Unlock();
	if (fParent != nullptr) {
		fParent->Lock();
		Invalidate();
		fParent->Unlock();
	}
}

void BTSImagingView::ScaleEnabled(bool enabled)
{
	fScaleEnabled = enabled;
}

void BTSImagingView::AspectEnabled(bool enabled)
{
	fAspectEnabled = enabled;
}

void BTSImagingView::NextImage()
{
	if (fList->fCurrent == nullptr)
		return;
	while (true) {
		fList->NextImage(fRef);
		if (fList->fCurrent == nullptr) {
			beep();
			break;
		}
		if (NewImage(fRef))
			break;
		fList->RemoveImage();
	}
	StatusUpdate();
	HintAhead();
}

void BTSImagingView::PrevImage()
{
	if (fList->fCurrent == nullptr)
		return;
	fList->PrevImage(fRef);
	while (true) {
		if (fList->fCurrent == nullptr) {
			FillRect(Bounds(), B_SOLID_HIGH);
			break;
		}
		if (NewImage(fRef))
			break;
		// The cursor now stands on the entry before the dropped one (the
		// last entry when the first was dropped): that entry is the next
		// candidate, so stepping back never passes over a loadable image.
		fList->RemoveImage();
		if (fList->CurrentRef() != nullptr)
			*fRef = *fList->CurrentRef();
	}
	StatusUpdate();
	HintAhead(true);
}

void BTSImagingView::RandomImage()
{
	if (fList->fCurrent == nullptr)
		return;
	while (true) {
		fList->RandomImage(fRef);
		if (fList->fCurrent == nullptr) {
			beep();
			break;
		}
		if (NewImage(fRef))
			break;
		fList->RemoveImage();
	}
	StatusUpdate();
	HintAhead();
}

void BTSImagingView::SetParent(BTSImagingWindow* parent)
{
	fParent = parent;
}

void BTSImagingView::StartSlideshow()
{
	fSlideshow = true;
	// Otherwise the first step comes whenever the pulse's old phase falls,
	// often well before one delay has passed.
	RestartInterval();
}

void BTSImagingView::StopSlideshow()
{
	fSlideshow = false;
}

bool BTSImagingView::HasImage()
{
	return fBitmap != nullptr;
}

void BTSImagingView::ScrollIt(int32 degrees)
{
	if (fBitmap == nullptr)
		return;
	if (!(Bounds().top >= fBitmap->Bounds().top))
		return;
	if (fScaleEnabled)
		return;
	switch (degrees) {
		case 0:
			ScrollBy(0, -kScrollStep);
			break;
		case 90:
			ScrollBy(kScrollStep, 0);
			break;
		case 180:
			ScrollBy(0, kScrollStep);
			break;
		case 270:
			ScrollBy(-kScrollStep, 0);
			break;
		default:
			break;
	}
}

void BTSImagingView::HintAhead(bool backwards)
{
	// The slide show goes one way; a random one cannot be foreseen.
	ImageNode* current = fList->fCurrent;
	if (current == nullptr || (fSlideshow && fRandom)) {
		DecodeCache::Default().Hint(nullptr, 0);
		return;
	}
	ImageNode* after = current->next != nullptr ? current->next : fList->fFirst;
	ImageNode* before = current->prev != nullptr ? current->prev : fList->fLast;
	entry_ref ahead[2] = {*after->ref, *before->ref};
	if (backwards)
		std::swap(ahead[0], ahead[1]);
	DecodeCache::Default().Hint(ahead, fSlideshow ? 1 : 2);
}

void BTSImagingView::OpenDropped(BMessage* message)
{
	entry_ref ref;
	if (message->FindRef("refs", 0, &ref) != B_OK)
		return;

	BEntry entry(&ref, false);
	BPath path(&entry);
	BPath parent;
	path.GetParent(&parent);
	BDirectory* dir = new BDirectory(parent.Path());

	if (NewImage(&ref)) {
		if (fParent != nullptr)
			fParent->EnableNav();
		fList->Init(dir, &ref);
		if (fParent != nullptr) {
			fParent->Lock();
			fParent->FixupScrollbars();
			fParent->StatusUpdate();
			fParent->Unlock();
		}
		HintAhead();
	}
	delete dir;
}

void BTSImagingView::StatusUpdate()
{
	if (fParent != nullptr)
		fParent->StatusUpdate();
}

void BTSImagingView::FixupScrollbars()
{
	if (fParent != nullptr)
		fParent->FixupScrollbars();
}

bigtime_t BTSImagingView::NextFrameTime() const
{
	return fAnimation.NextFrameTime();
}

void BTSImagingView::ShowDueFrame()
{
	fAnimation.Advance(system_time(), [this](const BBitmap* frame) { ShowFrame(frame); });
}

void BTSImagingView::StartAnimation(const char* path)
{
	// The session is opened and read on the player's thread: a still
	// picture costs it no more than asking.
	std::string file(path);
	BLooper* looper = Window() != nullptr ? static_cast<BLooper*>(Window()) : fParent;
	fAnimation.Start(
	    [file]() -> FrameSource* {
		    FrameSource* frames = nullptr;
		    return FileDecoder::OpenFrames(file.c_str(), &frames) == B_OK ? frames : nullptr;
	    },
	    system_time(),
	    [looper] {
		    if (looper != nullptr)
			    looper->WakeLoop();
	    });
	// The window reads when to wake before it next waits.
	if (looper != nullptr)
		looper->WakeLoop();
}

void BTSImagingView::ShowFrame(const BBitmap* frame)
{
	// The session gives the whole canvas with straight alpha; the copy on
	// screen is that over black, as the first frame was drawn.
	if (fBitmap == nullptr || frame->Bounds() != fBitmap->Bounds() ||
	    frame->ColorSpace() != B_RGBA32) {
		fAnimation.Stop();
		return;
	}
	const int32 width = frame->Bounds().IntegerWidth() + 1;
	const int32 height = frame->Bounds().IntegerHeight() + 1;
	const uint8* in = static_cast<const uint8*>(frame->Bits());
	uint8* out = static_cast<uint8*>(fBitmap->WritableBits());
	for (int32 y = 0; y < height; y++) {
		const uint8* source = in + size_t(y) * frame->BytesPerRow();
		uint8* target = out + size_t(y) * fBitmap->BytesPerRow();
		for (int32 x = 0; x < width * 4; x += 4) {
			uint32 alpha = source[x + 3];
			target[x] = uint8((source[x] * alpha + 127) / 255);
			target[x + 1] = uint8((source[x + 1] * alpha + 127) / 255);
			target[x + 2] = uint8((source[x + 2] * alpha + 127) / 255);
			target[x + 3] = 255;
		}
	}
	// Saving writes the frame on screen, with its alpha when it has one.
	if (fAlphaSource != nullptr && fAlphaSource->ColorSpace() == B_RGBA32 &&
	    fAlphaSource->Bounds() == frame->Bounds()) {
		// The decoded first frame may be the decode cache's too: writing
		// gives this one its own pixels.
		uint8* alpha = static_cast<uint8*>(fAlphaSource->WritableBits());
		for (int32 y = 0; y < height; y++) {
			memcpy(alpha + size_t(y) * fAlphaSource->BytesPerRow(),
			       in + size_t(y) * frame->BytesPerRow(), size_t(width) * 4);
		}
	}
	Invalidate();
}

void BTSImagingView::RestartInterval()
{
	if (fParent == nullptr)
		return;
	fParent->Lock();
	fParent->SetPulseRate(fParent->PulseRate());
	fParent->Unlock();
}
