#include "X11Backend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <AppDefs.h>
#include <Message.h>
#include <OS.h>

#include "MonitorTransform.h"
#include "ThreadStart.h"
#include "X11MonitorProfiles.h"

namespace lumo {

namespace {

// The X errors of the server's own requests: a window that went away
// under a drag, a shared-memory segment the X server cannot attach. The
// default handler would end the process for any of them.
int sShmOpcode = -1;
std::atomic<bool> sShmFailed{false};

// How long the server waits with nothing to do before it opens the input
// method.
const bigtime_t kQuietBeforeInputMethod = 100000;

int NoteError(Display*, XErrorEvent* event)
{
	if (sShmOpcode > 0 && event->request_code == sShmOpcode)
		sShmFailed.store(true);
	return 0;
}

GC GCOf(void* gc)
{
	return static_cast<GC>(gc);
}

Visual* VisualOf(void* visual)
{
	return static_cast<Visual*>(visual);
}

}

X11Backend* X11Backend::Start()
{
	auto* backend = new X11Backend();
	const char* display = std::getenv("DISPLAY");
	if (display == nullptr || display[0] == '\0')
		Fail("DISPLAY is not set");
	backend->fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (backend->fWakeFd < 0)
		Fail(std::string("no event descriptor for the display server: ") + std::strerror(errno));
	// The display opens on the server thread while the program reads its
	// files, decodes its picture and loads its fonts. Commands and presents
	// wait until it is open, and what must know the screen waits for it.
	status_t started = start_thread(&backend->fThread, [backend] {
		std::string error;
		if (!backend->Init(&error))
			Fail(error);
		{
			std::lock_guard<std::mutex> guard(backend->fStartLock);
			backend->fStarted.store(true);
		}
		backend->fStart.notify_all();
		backend->Run();
	});
	if (started != B_OK)
		Fail("no thread can be started for the display server");
	// The server runs for the life of the process.
	backend->fThread.detach();
	return backend;
}

void X11Backend::Fail(const std::string& error)
{
	std::fprintf(stderr, "lumoview: cannot open a display: %s\n", error.c_str());
	std::fflush(stderr);
	// Other threads may be running; nothing of theirs is worth saving.
	_exit(1);
}

X11Backend::~X11Backend() = default;

bool X11Backend::Init(std::string* error)
{
	fDisplay = XOpenDisplay(nullptr);
	if (fDisplay == nullptr) {
		*error = std::string("cannot open display \"") + std::getenv("DISPLAY") + "\"";
		return false;
	}
	XSetErrorHandler(NoteError);
	fScreen = DefaultScreen(fDisplay);
	fRoot = RootWindow(fDisplay, fScreen);
	// The kits' pixels are B, G, R, A in memory: a 24-bit true-colour
	// visual at 32 bits a pixel takes them as they are.
	XVisualInfo wanted;
	wanted.screen = fScreen;
	wanted.visualid = XVisualIDFromVisual(DefaultVisual(fDisplay, fScreen));
	int count = 0;
	XVisualInfo* info = XGetVisualInfo(fDisplay, VisualScreenMask | VisualIDMask, &wanted, &count);
	bool usable = info != nullptr && info->c_class == TrueColor && info->depth == 24
		&& info->red_mask == 0xff0000 && info->green_mask == 0xff00 && info->blue_mask == 0xff;
	if (info != nullptr)
		XFree(info);
	if (usable) {
		fVisual = DefaultVisual(fDisplay, fScreen);
		fDepth = DefaultDepth(fDisplay, fScreen);
		fColormap = DefaultColormap(fDisplay, fScreen);
	} else {
		XVisualInfo match;
		if (!XMatchVisualInfo(fDisplay, fScreen, 24, TrueColor, &match) || match.red_mask != 0xff0000
			|| match.blue_mask != 0xff) {
			*error = "the display has no 24-bit true-colour visual "
				"(LUMO_BACKEND=sdl shows windows on it through SDL)";
			return false;
		}
		fVisual = match.visual;
		fDepth = 24;
		fColormap = XCreateColormap(fDisplay, fRoot, match.visual, AllocNone);
	}
	bool thirtyTwoBits = false;
	int formats = 0;
	XPixmapFormatValues* values = XListPixmapFormats(fDisplay, &formats);
	for (int i = 0; i < formats; i++) {
		if (values[i].depth == 24 && values[i].bits_per_pixel == 32)
			thirtyTwoBits = true;
	}
	if (values != nullptr)
		XFree(values);
	if (!thirtyTwoBits) {
		*error = "the display keeps 24-bit pixels in other than 32 bits "
			"(LUMO_BACKEND=sdl shows windows on it through SDL)";
		return false;
	}
	if (!fAtoms.Intern(fDisplay)) {
		*error = "the X server did not answer";
		return false;
	}
	// Shared memory only reaches an X server on this machine; one that is
	// elsewhere, or refuses, gets the pixels in the requests.
	int major = 0;
	int firstEvent = 0;
	int firstError = 0;
	if (XQueryExtension(fDisplay, "MIT-SHM", &major, &firstEvent, &firstError)) {
		fShm = true;
		fShmOpcode = major;
		sShmOpcode = major;
		fShmCompletion = firstEvent + ShmCompletion;
	}
	const char* name = program_invocation_short_name;
	fClassName = name != nullptr && name[0] != '\0' ? name : "lumoview";
	ReadMonitors();
	WatchMonitorProfiles();
	return true;
}

void X11Backend::ReadMonitors()
{
	fMonitors.clear();
	int eventBase = 0;
	int errorBase = 0;
	int major = 0;
	int minor = 0;
	if (XRRQueryExtension(fDisplay, &eventBase, &errorBase)
		&& XRRQueryVersion(fDisplay, &major, &minor) && (major > 1 || minor >= 5)) {
		fRandrEvent = eventBase;
		int count = 0;
		XRRMonitorInfo* monitors = XRRGetMonitors(fDisplay, fRoot, True, &count);
		// The primary monitor first, as SDL numbers them.
		for (int pass = 0; pass < 2; pass++) {
			for (int i = 0; i < count; i++) {
				if ((monitors[i].primary != 0) != (pass == 0))
					continue;
				const XRRMonitorInfo& m = monitors[i];
				fMonitors.push_back(
					{BRect(m.x, m.y, m.x + m.width - 1, m.y + m.height - 1)});
			}
		}
		if (monitors != nullptr)
			XRRFreeMonitors(monitors);
	}
	if (fMonitors.empty()) {
		fMonitors.push_back({BRect(0, 0, DisplayWidth(fDisplay, fScreen) - 1,
			DisplayHeight(fDisplay, fScreen) - 1)});
	}
	std::lock_guard<std::mutex> lock(fScreenLock);
	fScreenFrame = fMonitors.front().frame;
}

int32 X11Backend::MonitorAt(BPoint point)
{
	for (size_t i = 0; i < fMonitors.size(); i++) {
		if (fMonitors[i].frame.Contains(point))
			return int32(i);
	}
	return 0;
}

void X11Backend::Queue(std::function<void()> command)
{
	{
		std::lock_guard<std::mutex> lock(fQueueLock);
		fCommands.push_back(std::move(command));
	}
	Wake();
}

void X11Backend::Wake()
{
	uint64_t one = 1;
	ssize_t written = write(fWakeFd, &one, sizeof(one));
	(void)written;  // full means already woken
}

void X11Backend::WaitStarted()
{
	if (fStarted.load())
		return;
	std::unique_lock<std::mutex> guard(fStartLock);
	fStart.wait(guard, [this] { return fStarted.load(); });
}

void X11Backend::Run()
{
	bool settling = false;
	while (true) {
		std::deque<std::function<void()>> commands;
		{
			std::lock_guard<std::mutex> lock(fQueueLock);
			commands.swap(fCommands);
		}
		for (auto& command : commands)
			command();
		ApplyPending();
		settling = Settle();
		Upload();
		if (sShmFailed.exchange(false) && fShm) {
			// The X server took the segments and then could not read them:
			// from now on the pixels travel in the requests.
			std::lock_guard<std::mutex> lock(fImageLock);
			fShm = false;
			for (auto& [id, surface] : fSurfaces) {
				surface.inFlight = 0;
				for (Image* image : {surface.drawing.get(), surface.image.get()}) {
					if (image == nullptr || image->ximage == nullptr)
						continue;
					image->ximage->data = nullptr;
					XDestroyImage(image->ximage);
					image->ximage = nullptr;
					delete static_cast<XShmSegmentInfo*>(image->shmInfo);
					image->shmInfo = nullptr;
				}
				auto native = fNative.find(id);
				if (native != fNative.end())
					PutWhole(id, native->second, surface);
			}
			fImageChanged.notify_all();
		}
		XFlush(fDisplay);
		// The keyboard's set-up waits for the first picture and then for a
		// quiet moment: opening an input method holds this thread up to
		// 17 ms (the Compose table), which would hold up the pictures that
		// follow the first.
		bool methodDue = fPresentedOnce && !fKeyboardSetUp && !settling;
		if (XEventsQueued(fDisplay, QueuedAlready) == 0) {
			pollfd fds[2] = {{ConnectionNumber(fDisplay), POLLIN, 0}, {fWakeFd, POLLIN, 0}};
			// While the desktop carries out a change, look at it often.
			int timeout = settling ? 20 : 250;
			if (methodDue)
				timeout = int(kQuietBeforeInputMethod / 1000);
			int ready = poll(fds, 2, timeout);
			if (fds[1].revents & POLLIN) {
				uint64_t count = 0;
				ssize_t got = read(fWakeFd, &count, sizeof(count));
				(void)got;
			}
			if (methodDue && ready == 0) {
				fKeyboardSetUp = true;
				SetUpKeyboard();
			}
		}
		while (XPending(fDisplay) > 0) {
			XEvent event;
			XNextEvent(fDisplay, &event);
			// A key that can begin composing, pressed while the method is not
			// open (before the keyboard's set-up, or after a change of layout,
			// which Xlib's keyboard extension takes in without a word to us):
			// the method opens for it, and sees it.
			if (event.type == KeyPress && !fInputMethodTried && KeyCanCompose(event))
				OpenInputMethodOnce();
			if (XFilterEvent(&event, None))
				continue;
			Handle(event);
		}
	}
}

int32 X11Backend::IdForWindow(unsigned long window)
{
	for (auto& [id, native] : fNative) {
		if (native.window == window)
			return id;
	}
	return -1;
}

void X11Backend::Handle(XEvent& event)
{
	if (fShmCompletion >= 0 && event.type == fShmCompletion) {
		HandleShmCompletion(event);
		return;
	}
	if (event.type == MappingNotify) {
		// The keyboard's map changed (another layout, or a tool that types
		// a symbol the map lacks): Xlib reads it anew.
		XRefreshKeyboardMapping(&event.xmapping);
		return;
	}
	if (fRandrEvent >= 0 && event.type >= fRandrEvent && event.type < fRandrEvent + RRNumberEvents) {
		if (event.type == fRandrEvent + RRScreenChangeNotify)
			XRRUpdateConfiguration(&event);
		HandleMonitorsChanged();
		return;
	}
	if (event.xany.window == fRoot) {
		if (event.type == PropertyNotify)
			HandleRootProperty(event);
		else if (event.type == ConfigureNotify)
			HandleMonitorsChanged();
		return;
	}
	if (event.type == SelectionNotify) {
		HandleSelection(event);
		return;
	}
	if (event.type == ClientMessage && event.xclient.message_type != fAtoms.WM_PROTOCOLS) {
		HandleDndMessage(event);
		return;
	}
	int32 id = IdForWindow(event.xany.window);
	auto it = fNative.find(id);
	if (it == fNative.end())
		return;
	Native& native = it->second;
	switch (event.type) {
		case KeyPress:
		case KeyRelease:
			HandleKey(id, native, event);
			break;
		case ButtonPress:
		case ButtonRelease:
			HandleButton(id, event);
			break;
		case MotionNotify:
			HandleMotion(id, event);
			break;
		case EnterNotify:
		case LeaveNotify:
			HandleCrossing(id, native, event);
			break;
		case FocusIn:
		case FocusOut:
			HandleFocus(id, native, event);
			break;
		case Expose: {
			std::lock_guard<std::mutex> lock(fImageLock);
			auto surface = fSurfaces.find(id);
			if (surface != fSurfaces.end() && Shown(surface->second) != nullptr) {
				const XExposeEvent& e = event.xexpose;
				Put(id, native, surface->second,
					Region(IntRect{e.x, e.y, e.x + e.width - 1, e.y + e.height - 1}));
			}
			break;
		}
		case ConfigureNotify:
			HandleConfigure(id, native, event);
			break;
		case MapNotify:
		case UnmapNotify:
			HandleMap(id, native, event.type == MapNotify);
			break;
		case ClientMessage:
			HandleClientMessage(id, native, event);
			break;
		default:
			break;
	}
}

// #pragma mark - Pixels

std::unique_ptr<X11Backend::Image> X11Backend::MakeImage(int32 width, int32 height)
{
	auto image = std::make_unique<Image>();
	image->width = width;
	image->height = height;
	image->bytesPerRow = width * 4;
	size_t size = size_t(image->bytesPerRow) * height;
	if (fShm) {
		image->shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
		if (image->shmId >= 0) {
			void* at = shmat(image->shmId, nullptr, 0);
			if (at == reinterpret_cast<void*>(-1)) {
				shmctl(image->shmId, IPC_RMID, nullptr);
				image->shmId = -1;
			} else {
				image->bits = static_cast<uint8*>(at);
				// Gone with its last user, even when the program is killed
				// before it is done with it (Linux lets the X server attach
				// a segment marked so while we have it).
				shmctl(image->shmId, IPC_RMID, nullptr);
			}
		}
	}
	if (image->bits == nullptr) {
		image->bits = static_cast<uint8*>(std::calloc(size, 1));
		if (image->bits == nullptr)
			return nullptr;
	}
	return image;
}

void X11Backend::FreeImage(std::unique_ptr<Image> image)
{
	if (image == nullptr)
		return;
	if (image->ximage != nullptr) {
		if (image->shmInfo != nullptr) {
			XShmDetach(fDisplay, static_cast<XShmSegmentInfo*>(image->shmInfo));
			delete static_cast<XShmSegmentInfo*>(image->shmInfo);
		}
		image->ximage->data = nullptr;
		XDestroyImage(image->ximage);
	}
	// The X server lets go of a segment when it gets to the detach; it keeps
	// its own mapping of it until then.
	if (image->shmId >= 0) {
		shmdt(image->bits);
	} else {
		std::free(image->bits);
	}
}

bool X11Backend::PrepareImage(Image& image)
{
	if (image.ximage != nullptr)
		return true;
	Visual* visual = VisualOf(fVisual);
	if (image.shmId >= 0 && fShm) {
		auto* info = new XShmSegmentInfo();
		info->shmid = image.shmId;
		info->shmaddr = reinterpret_cast<char*>(image.bits);
		info->readOnly = True;
		XImage* ximage = XShmCreateImage(fDisplay, visual, unsigned(fDepth), ZPixmap,
			info->shmaddr, info, unsigned(image.width), unsigned(image.height));
		if (ximage != nullptr) {
			// Whether the X server can attach it is known only from its
			// answer: a display on another machine cannot.
			XSync(fDisplay, False);
			sShmFailed.store(false);
			XShmAttach(fDisplay, info);
			XSync(fDisplay, False);
			if (!sShmFailed.exchange(false) && ximage->bytes_per_line == image.bytesPerRow) {
				image.ximage = ximage;
				image.shmInfo = info;
				return true;
			}
			ximage->data = nullptr;
			XDestroyImage(ximage);
		}
		delete info;
		fShm = false;
		std::fprintf(stderr, "lumoview: the X server cannot share memory; sending it the pixels\n");
	}
	XImage* ximage = XCreateImage(fDisplay, visual, unsigned(fDepth), ZPixmap, 0,
		reinterpret_cast<char*>(image.bits), unsigned(image.width), unsigned(image.height), 32,
		image.bytesPerRow);
	if (ximage == nullptr)
		return false;
	// Xlib swaps the bytes for an X server of the other order.
	ximage->byte_order = LSBFirst;
	image.ximage = ximage;
	return true;
}

void X11Backend::WaitPutRead(std::unique_lock<std::mutex>& lock, int32 id, bool presented)
{
	// Never waited for long: a window that is not on the screen puts
	// nothing until it is mapped, and then puts it whole.
	fImageChanged.wait_for(lock, std::chrono::milliseconds(100), [&] {
		auto found = fSurfaces.find(id);
		if (found == fSurfaces.end())
			return true;
		const Surface& s = found->second;
		if (s.inFlight)
			return false;
		return !presented || !s.showsDrawing || !s.mapped || s.uploaded >= s.queued;
	});
}

void X11Backend::PutWhole(int32 id, Native& native, Surface& surface)
{
	if (Image* shown = Shown(surface))
		Put(id, native, surface, Region(IntRect{0, 0, shown->width - 1, shown->height - 1}));
}

bool X11Backend::DrawingPixels(int32 id, int32 width, int32 height, PixelBuffer* pixels)
{
	WaitStarted();
	if (width <= 0 || height <= 0)
		return false;
	std::unique_lock<std::mutex> lock(fImageLock);
	// The picture presented last is put from this memory and read by the X
	// server before the window draws over it.
	WaitPutRead(lock, id, true);
	auto it = fSurfaces.find(id);
	if (it == fSurfaces.end())
		return false;
	Surface& surface = it->second;
	Image* drawing = surface.drawing.get();
	if (drawing == nullptr || drawing->width != width || drawing->height != height) {
		std::unique_ptr<Image> fresh = MakeImage(width, height);
		if (fresh == nullptr)
			return false;
		if (drawing != nullptr) {
			int32 keepWidth = std::min(width, drawing->width);
			for (int32 y = 0; y < std::min(height, drawing->height); y++) {
				std::memcpy(fresh->bits + size_t(y) * fresh->bytesPerRow,
					drawing->bits + size_t(y) * drawing->bytesPerRow, size_t(keepWidth) * 4);
			}
			fRetired.push_back(std::move(surface.drawing));
			if (surface.showsDrawing) {
				// Nothing is shown until the window presents the new size.
				surface.showsDrawing = false;
				surface.filled = false;
			}
		}
		surface.drawing = std::move(fresh);
	}
	surface.drawingHeld = true;
	*pixels = {surface.drawing->bits, width, height, surface.drawing->bytesPerRow};
	return true;
}

void X11Backend::DoneDrawing(int32 id)
{
	{
		std::lock_guard<std::mutex> lock(fImageLock);
		auto it = fSurfaces.find(id);
		if (it == fSurfaces.end() || !it->second.drawingHeld)
			return;
		Surface& surface = it->second;
		surface.drawingHeld = false;
		// What the X server asked for meanwhile goes up now.
		if (surface.damage.IsEmpty() || !surface.showsDrawing)
			return;
		surface.queued++;
	}
	Wake();
}

void X11Backend::Present(int32 id, const PixelBuffer& buffer, const Region& damage)
{
	WaitStarted();
	{
		std::unique_lock<std::mutex> lock(fImageLock);
		// The X server may still be reading the last picture of this window
		// out of the shared memory.
		WaitPutRead(lock, id, false);
		auto it = fSurfaces.find(id);
		if (it == fSurfaces.end() || buffer.width <= 0 || buffer.height <= 0)
			return;
		Surface& surface = it->second;
		IntRect all{0, 0, buffer.width - 1, buffer.height - 1};
		Region region = damage;
		bool fromDrawing = surface.drawing != nullptr && buffer.bits == surface.drawing->bits;
		if (fromDrawing)
			surface.drawingHeld = false;
		const MonitorTransform* transform = surface.transform.get();
		if (fromDrawing && transform == nullptr) {
			// The window drew where the X server reads: nothing to copy.
			if (!surface.showsDrawing || !surface.filled || surface.redoAll)
				region = Region(all);
			surface.redoAll = false;
			surface.showsDrawing = true;
			surface.filled = true;
			if (surface.image != nullptr)
				fRetired.push_back(std::move(surface.image));
			region.IntersectWith(all);
			surface.damage.Include(region);
			surface.queued++;
			lock.unlock();
			Wake();
			return;
		}
		if (surface.showsDrawing) {
			// A transform stands between now: the converted copy is shown.
			surface.showsDrawing = false;
			surface.filled = false;
		}
		if (surface.image == nullptr || surface.image->width != buffer.width
			|| surface.image->height != buffer.height) {
			if (surface.image != nullptr)
				fRetired.push_back(std::move(surface.image));
			surface.filled = false;
			surface.image = MakeImage(buffer.width, buffer.height);
			if (surface.image == nullptr)
				return;
			region = Region(all);
		} else if (!surface.filled) {
			region = Region(all);
		}
		surface.filled = true;
		if (surface.redoAll) {
			surface.redoAll = false;
			region = Region(all);
		}
		region.IntersectWith(all);
		Image& image = *surface.image;
		for (const IntRect& r : region.Rects()) {
			const uint8* from = buffer.bits + size_t(r.top) * buffer.bytesPerRow + size_t(r.left) * 4;
			uint8* to = image.bits + size_t(r.top) * image.bytesPerRow + size_t(r.left) * 4;
			if (transform != nullptr) {
				transform->Convert(from, size_t(buffer.bytesPerRow), to, size_t(image.bytesPerRow),
					r.PixelWidth(), r.PixelHeight());
				continue;
			}
			for (int32 y = 0; y < r.PixelHeight(); y++) {
				std::memcpy(to + size_t(y) * image.bytesPerRow, from + size_t(y) * buffer.bytesPerRow,
					size_t(r.PixelWidth()) * 4);
			}
		}
		surface.damage.Include(region);
		surface.queued++;
	}
	Wake();
}

void X11Backend::Sync(int32 id)
{
	std::unique_lock<std::mutex> lock(fImageLock);
	auto it = fSurfaces.find(id);
	if (it == fSurfaces.end())
		return;
	uint64 wanted = it->second.queued;
	// Bounded, so a window never hangs on a server that lost its window.
	fImageChanged.wait_for(lock, std::chrono::seconds(2), [&] {
		auto found = fSurfaces.find(id);
		return found == fSurfaces.end() || found->second.uploaded >= wanted;
	});
}

void X11Backend::Upload()
{
	{
		std::lock_guard<std::mutex> lock(fImageLock);
		for (auto& image : fRetired)
			FreeImage(std::move(image));
		fRetired.clear();
		bool any = false;
		for (auto& [id, surface] : fSurfaces) {
			if (surface.uploaded == surface.queued || surface.inFlight)
				continue;
			auto native = fNative.find(id);
			if (native == fNative.end() || !native->second.shown) {
				// Hidden: what it shows when it is shown is put then.
				surface.damage.MakeEmpty();
				surface.uploaded = surface.queued;
				any = true;
				continue;
			}
			// Asked to show: the X server puts nothing before the window is
			// mapped, so its pixels wait for that.
			if (!native->second.mapped)
				continue;
			Put(id, native->second, surface, Region());
		}
		if (any)
			fImageChanged.notify_all();
	}
}

void X11Backend::Put(int32 id, Native& native, Surface& surface, const Region& also)
{
	(void)id;
	if (surface.showsDrawing && surface.drawingHeld) {
		// The window is drawing into what would be read: what is asked for
		// goes up with its present.
		surface.damage.Include(also);
		return;
	}
	Image* shown = Shown(surface);
	if (!native.mapped || shown == nullptr || !surface.filled || !PrepareImage(*shown))
		return;
	if (fGC == nullptr)
		fGC = XCreateGC(fDisplay, native.window, 0, nullptr);
	Image& image = *shown;
	// What the window presented goes up with it: once this put is read,
	// every present so far is on the screen.
	Region region = surface.damage;
	surface.damage.MakeEmpty();
	for (const IntRect& r : also.Rects())
		region.Include(r);
	region.IntersectWith(IntRect{0, 0, image.width - 1, image.height - 1});
	const std::vector<IntRect>& rects = region.Rects();
	for (size_t i = 0; i < rects.size(); i++) {
		const IntRect& r = rects[i];
		if (image.shmInfo != nullptr) {
			// The last put of the batch says when the X server has read it.
			bool last = i + 1 == rects.size();
			XShmPutImage(fDisplay, native.window, GCOf(fGC), image.ximage, r.left, r.top, r.left,
				r.top, unsigned(r.PixelWidth()), unsigned(r.PixelHeight()), last ? True : False);
		} else {
			XPutImage(fDisplay, native.window, GCOf(fGC), image.ximage, r.left, r.top, r.left,
				r.top, unsigned(r.PixelWidth()), unsigned(r.PixelHeight()));
		}
	}
	if (!rects.empty())
		fPresentedOnce = true;
	if (!rects.empty() && image.shmInfo != nullptr) {
		surface.inFlight++;
		surface.putQueued = surface.queued;
		return;
	}
	// Sent in the requests: on the screen once the X server answers.
	if (!rects.empty())
		XSync(fDisplay, False);
	if (surface.uploaded != surface.queued) {
		surface.uploaded = surface.queued;
		fImageChanged.notify_all();
	}
}

void X11Backend::HandleShmCompletion(XEvent& event)
{
	auto* done = reinterpret_cast<XShmCompletionEvent*>(&event);
	int32 id = IdForWindow(done->drawable);
	std::lock_guard<std::mutex> lock(fImageLock);
	auto it = fSurfaces.find(id);
	if (it == fSurfaces.end() || it->second.inFlight == 0)
		return;
	// Completions come in the order of the puts: the last one read means
	// every present it carried is on the screen.
	if (--it->second.inFlight > 0)
		return;
	it->second.uploaded = std::max(it->second.uploaded, it->second.putQueued);
	fImageChanged.notify_all();
}

BRect X11Backend::ScreenFrame()
{
	WaitStarted();
	std::lock_guard<std::mutex> lock(fScreenLock);
	return fScreenFrame;
}

// #pragma mark - Beep

void X11Backend::Beep()
{
	Queue([this] { XBell(fDisplay, 0); });
}

}
