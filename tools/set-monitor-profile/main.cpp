// Plays a colour-managed X desktop for the real-window tests: sets or
// removes the monitor profile the root window advertises (_ICC_PROFILE),
// and says what little-cms makes of an sRGB colour on the test monitor.
//
//   set-monitor-profile swapped [N]    a monitor whose red and blue
//                                      primaries change places, linear
//   set-monitor-profile broken [N]     bytes no profile reader accepts
//   set-monitor-profile none [N]       no profile
//                                      (of monitor N, _ICC_PROFILE_N; the
//                                      first monitor when none is named)
//   set-monitor-profile away           plugs in a primary monitor on the
//                                      right half of the screen, so the
//                                      left half becomes the second one
//   set-monitor-profile home           unplugs it again
//   set-monitor-profile expect R G B   prints "r,g,b": R G B on the
//                                      swapped monitor

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> SwappedProfile()
{
	cmsCIExyY white = {0.3127, 0.3290, 1};
	cmsCIExyYTRIPLE primaries = {{0.15, 0.06, 1}, {0.30, 0.60, 1}, {0.64, 0.33, 1}};
	cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
	cmsToneCurve* curves[3] = {linear, linear, linear};
	cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
	cmsFreeToneCurve(linear);
	cmsSetDeviceClass(profile, cmsSigDisplayClass);
	cmsUInt32Number size = 0;
	cmsSaveProfileToMem(profile, nullptr, &size);
	std::vector<unsigned char> bytes(size);
	cmsSaveProfileToMem(profile, bytes.data(), &size);
	cmsCloseProfile(profile);
	return bytes;
}

int Expect(int red, int green, int blue)
{
	std::vector<unsigned char> bytes = SwappedProfile();
	cmsHPROFILE srgb = cmsCreate_sRGBProfile();
	cmsHPROFILE monitor = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
	cmsHTRANSFORM transform =
	    cmsCreateTransform(srgb, TYPE_RGB_8, monitor, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
	unsigned char in[3] = {(unsigned char)red, (unsigned char)green, (unsigned char)blue};
	unsigned char out[3] = {};
	cmsDoTransform(transform, in, out, 1);
	std::printf("%d,%d,%d\n", out[0], out[1], out[2]);
	return 0;
}

int Usage()
{
	std::fprintf(stderr,
		"usage: set-monitor-profile swapped|broken|none [MONITOR] | away | home | expect R G B\n");
	return 2;
}

// A monitor of XRandR's own, with no output behind it: what a desktop sees
// when one is plugged in.
int PlugMonitor(Display* display, bool plug)
{
	int eventBase = 0;
	int errorBase = 0;
	int major = 0;
	int minor = 0;
	if (!XRRQueryExtension(display, &eventBase, &errorBase)
		|| !XRRQueryVersion(display, &major, &minor) || (major == 1 && minor < 5)) {
		std::fprintf(stderr, "set-monitor-profile: the X server has no monitors to set\n");
		return 1;
	}
	Window root = DefaultRootWindow(display);
	Atom name = XInternAtom(display, "away", False);
	if (plug) {
		int width = DisplayWidth(display, DefaultScreen(display));
		int height = DisplayHeight(display, DefaultScreen(display));
		XRRMonitorInfo* monitor = XRRAllocateMonitor(display, 0);
		monitor->name = name;
		monitor->primary = True;
		monitor->x = width / 2;
		monitor->y = 0;
		monitor->width = width - width / 2;
		monitor->height = height;
		monitor->mwidth = monitor->width / 4;
		monitor->mheight = height / 4;
		XRRSetMonitor(display, root, monitor);
		XRRFreeMonitors(monitor);
	} else {
		XRRDeleteMonitor(display, root, name);
	}
	XSync(display, False);
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 5 && std::strcmp(argv[1], "expect") == 0)
		return Expect(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
	if (argc == 2 && (std::strcmp(argv[1], "away") == 0 || std::strcmp(argv[1], "home") == 0)) {
		Display* display = XOpenDisplay(nullptr);
		if (display == nullptr) {
			std::fprintf(stderr, "set-monitor-profile: cannot open the display\n");
			return 1;
		}
		int status = PlugMonitor(display, std::strcmp(argv[1], "away") == 0);
		XCloseDisplay(display);
		return status;
	}
	if (argc != 2 && argc != 3)
		return Usage();
	std::string name = "_ICC_PROFILE";
	if (argc == 3 && std::atoi(argv[2]) > 0)
		name += "_" + std::to_string(std::atoi(argv[2]));
	std::vector<unsigned char> bytes;
	if (std::strcmp(argv[1], "swapped") == 0) {
		bytes = SwappedProfile();
	} else if (std::strcmp(argv[1], "broken") == 0) {
		bytes.assign(600, 0);
		for (size_t i = 0; i < bytes.size(); i++)
			bytes[i] = (unsigned char)(i * 131 + 7);
	} else if (std::strcmp(argv[1], "none") != 0) {
		return Usage();
	}
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr) {
		std::fprintf(stderr, "set-monitor-profile: cannot open the display\n");
		return 1;
	}
	Atom property = XInternAtom(display, name.c_str(), False);
	Window root = DefaultRootWindow(display);
	if (bytes.empty())
		XDeleteProperty(display, root, property);
	else
		XChangeProperty(display, root, property, XA_CARDINAL, 8, PropModeReplace, bytes.data(),
		                int(bytes.size()));
	XSync(display, False);
	XCloseDisplay(display);
	return 0;
}
