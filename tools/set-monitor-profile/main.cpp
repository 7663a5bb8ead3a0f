// Plays a colour-managed X desktop for the real-window tests: sets or
// removes the monitor profile the root window advertises (_ICC_PROFILE),
// and says what little-cms makes of an sRGB colour on the test monitor.
//
//   set-monitor-profile swapped        a monitor whose red and blue
//                                      primaries change places, linear
//   set-monitor-profile broken         bytes no profile reader accepts
//   set-monitor-profile none           no profile
//   set-monitor-profile expect R G B   prints "r,g,b": R G B on the
//                                      swapped monitor

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
	std::fprintf(stderr, "usage: set-monitor-profile swapped|broken|none|expect R G B\n");
	return 2;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 5 && std::strcmp(argv[1], "expect") == 0)
		return Expect(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
	if (argc != 2)
		return Usage();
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
	Atom property = XInternAtom(display, "_ICC_PROFILE", False);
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
