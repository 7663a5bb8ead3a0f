// A monitor profile: what the windows present reaches the screen through
// it, as little-cms converts sRGB for that monitor; without one (or with
// one that cannot be used) the screen gets the window's pixels bit for bit.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <vector>

#include <Errors.h>

#include "MonitorTransform.h"
#include "WindowTestSupport.h"

using lumo::MonitorTransform;

namespace {

std::vector<uint8> Save(cmsHPROFILE profile)
{
	cmsUInt32Number size = 0;
	cmsSaveProfileToMem(profile, nullptr, &size);
	std::vector<uint8> bytes(size);
	cmsSaveProfileToMem(profile, bytes.data(), &size);
	cmsCloseProfile(profile);
	return bytes;
}

// A monitor no one would mistake for sRGB: its red and blue primaries
// change places and its response is linear.
std::vector<uint8> SwappedMonitorProfile()
{
	cmsCIExyY white = {0.3127, 0.3290, 1};
	cmsCIExyYTRIPLE primaries = {{0.15, 0.06, 1}, {0.30, 0.60, 1}, {0.64, 0.33, 1}};
	cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
	cmsToneCurve* curves[3] = {linear, linear, linear};
	cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
	cmsFreeToneCurve(linear);
	cmsSetDeviceClass(profile, cmsSigDisplayClass);
	return Save(profile);
}

// What little-cms itself makes of sRGB colours on that monitor.
class LittleCmsMonitor {
public:
	explicit LittleCmsMonitor(const std::vector<uint8>& profile)
	{
		cmsHPROFILE srgb = cmsCreate_sRGBProfile();
		cmsHPROFILE monitor = cmsOpenProfileFromMem(profile.data(), profile.size());
		fTransform =
		    cmsCreateTransform(srgb, TYPE_RGB_8, monitor, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
		cmsCloseProfile(monitor);
		cmsCloseProfile(srgb);
	}
	~LittleCmsMonitor() { cmsDeleteTransform(fTransform); }

	rgb_color operator()(rgb_color color) const
	{
		uint8 in[3] = {color.red, color.green, color.blue};
		uint8 out[3] = {};
		cmsDoTransform(fTransform, in, out, 1);
		return rgb_color{out[0], out[1], out[2], 255};
	}

private:
	cmsHTRANSFORM fTransform;
};

const rgb_color kPatches[] = {
    {200, 30, 40, 255}, {20, 180, 90, 255}, {128, 128, 128, 255}, {250, 250, 10, 255}};

TEST(MonitorTransformTest, ProfilesThatCannotBeUsedChangeNothing)
{
	std::vector<uint8> swapped = SwappedMonitorProfile();
	std::vector<uint8> cut(swapped.begin(), swapped.begin() + swapped.size() / 2);
	std::vector<uint8> noise(600);
	for (size_t i = 0; i < noise.size(); i++)
		noise[i] = uint8(i * 131 + 7);
	cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
	std::vector<uint8> gray = Save(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
	cmsFreeToneCurve(gamma);
	std::vector<uint8> lab = Save(cmsCreateLab4Profile(nullptr));
	std::vector<uint8> srgb = Save(cmsCreate_sRGBProfile());

	struct Case {
		const char* name;
		const std::vector<uint8>* bytes;
		status_t status;
	};
	const std::vector<uint8> none;
	const Case cases[] = {
	    {"no profile", &none, B_OK},
	    {"cut short", &cut, B_BAD_DATA},
	    {"not a profile", &noise, B_BAD_DATA},
	    {"grey", &gray, B_BAD_VALUE},
	    {"Lab", &lab, B_BAD_VALUE},
	    // The monitor is sRGB already: converting would cost time only.
	    {"sRGB", &srgb, B_OK},
	};
	for (const Case& c : cases) {
		status_t status = 1;
		EXPECT_EQ(MonitorTransform::ForProfile(c.bytes->data(), c.bytes->size(), &status), nullptr)
		    << c.name;
		EXPECT_EQ(status, c.status) << c.name;
	}
}

TEST(MonitorTransformTest, ConvertsAsLittleCmsDoesAndIsBuiltOncePerProfile)
{
	std::vector<uint8> profile = SwappedMonitorProfile();
	status_t status = 1;
	auto transform = MonitorTransform::ForProfile(profile.data(), profile.size(), &status);
	ASSERT_NE(transform, nullptr);
	EXPECT_EQ(status, B_OK);

	// Every 15th level of each channel, B, G, R, A, with a row stride
	// wider than the row.
	std::vector<rgb_color> colors;
	for (int r = 0; r < 256; r += 15)
		for (int g = 0; g < 256; g += 15)
			for (int b = 0; b < 256; b += 15)
				colors.push_back(rgb_color{uint8(r), uint8(g), uint8(b), 255});
	const int32 width = 18 * 18;
	const int32 rows = int32(colors.size()) / width;
	const size_t stride = size_t(width) * 4 + 12;
	std::vector<uint8> source(stride * rows);
	for (size_t i = 0; i < colors.size(); i++) {
		uint8* p = &source[(i / width) * stride + (i % width) * 4];
		p[0] = colors[i].blue, p[1] = colors[i].green, p[2] = colors[i].red, p[3] = 255;
	}
	std::vector<uint8> target(source.size(), 0);
	transform->Convert(source.data(), stride, target.data(), stride, width, rows);
	LittleCmsMonitor onMonitor(profile);
	int worst = 0;
	for (size_t i = 0; i < colors.size(); i++) {
		const uint8* p = &target[(i / width) * stride + (i % width) * 4];
		rgb_color expected = onMonitor(colors[i]);
		worst = std::max({worst, std::abs(p[2] - expected.red), std::abs(p[1] - expected.green),
		                  std::abs(p[0] - expected.blue)});
	}
	EXPECT_LE(worst, 1);

	int32 built = MonitorTransform::CountBuilt();
	std::vector<uint8> again = profile;
	EXPECT_EQ(MonitorTransform::ForProfile(again.data(), again.size()), transform);
	EXPECT_EQ(MonitorTransform::CountBuilt(), built);
}

class MonitorProfileWindowTest : public HeadlessTest {
protected:
	void TearDown() override { server->SetMonitorProfile(nullptr, 0); }

	// Four patches side by side, 40 pixels each.
	BWindow* PatchWindow(HookView** outView)
	{
		auto* window = new BWindow(BRect(100, 100, 259, 139), "patches", B_TITLED_WINDOW, 0);
		auto* view = new HookView(window->Bounds(), "patches");
		view->onDraw = [](BView* v, BRect) {
			for (int32 i = 0; i < 4; i++) {
				v->SetHighColor(kPatches[i]);
				v->FillRect(BRect(i * 40, 0, i * 40 + 39, 39));
			}
		};
		window->AddChild(view);
		*outView = view;
		return Shown(window);
	}

	::testing::AssertionResult ShowsPatches(BWindow* window, const std::vector<uint8>* profile)
	{
		WindowPixels pixels = server->ReadPixels(window);
		for (int32 i = 0; i < 4; i++) {
			rgb_color expected =
			    profile != nullptr ? LittleCmsMonitor(*profile)(kPatches[i]) : kPatches[i];
			for (BPoint at : {BPoint(i * 40 + 1, 1), BPoint(i * 40 + 38, 38)}) {
				auto result =
				    PixelIs(pixels, int32(at.x), int32(at.y), expected, profile != nullptr ? 1 : 0);
				if (!result)
					return result;
			}
		}
		return ::testing::AssertionSuccess();
	}
};

TEST_F(MonitorProfileWindowTest, ThePresentedPixelsGoThroughTheMonitorProfile)
{
	std::vector<uint8> profile = SwappedMonitorProfile();
	HookView* view = nullptr;
	BWindow* window = PatchWindow(&view);
	EXPECT_TRUE(ShowsPatches(window, nullptr)) << "without a profile";

	// A profile the desktop starts to advertise applies to what is on the
	// screen at once, without the window drawing again.
	int32 draws = view->draws;
	ASSERT_EQ(server->SetMonitorProfile(profile.data(), profile.size()), B_OK);
	EXPECT_TRUE(ShowsPatches(window, &profile)) << "with the profile";
	EXPECT_EQ(view->draws, draws);

	// A repaint of a part goes through it as well, and only that part is
	// uploaded.
	server->TakeUploadedRects(window);
	window->Lock();
	view->Invalidate(BRect(40, 0, 79, 39));
	window->Unlock();
	ASSERT_TRUE(Idle());
	std::vector<BRect> uploads = server->TakeUploadedRects(window);
	ASSERT_EQ(uploads.size(), 1u);
	EXPECT_EQ(uploads[0], BRect(40, 0, 79, 39));
	EXPECT_TRUE(ShowsPatches(window, &profile)) << "after a repaint";

	// A window made later starts with it.
	HookView* laterView = nullptr;
	BWindow* later = PatchWindow(&laterView);
	EXPECT_TRUE(ShowsPatches(later, &profile)) << "a later window";

	// Withdrawn, the screen is the window's pixels again.
	ASSERT_EQ(server->SetMonitorProfile(nullptr, 0), B_OK);
	EXPECT_TRUE(ShowsPatches(window, nullptr)) << "after the profile went";
	EXPECT_TRUE(ShowsPatches(later, nullptr)) << "after the profile went";
	Close(later);
	Close(window);
}

TEST_F(MonitorProfileWindowTest, ABrokenProfileLeavesThePixelsAsTheyAre)
{
	std::vector<uint8> profile = SwappedMonitorProfile();
	profile.resize(profile.size() - 40);
	HookView* view = nullptr;
	BWindow* window = PatchWindow(&view);
	EXPECT_EQ(server->SetMonitorProfile(profile.data(), profile.size()), B_BAD_DATA);
	window->Lock();
	view->Invalidate();
	window->Unlock();
	ASSERT_TRUE(Idle());
	EXPECT_TRUE(ShowsPatches(window, nullptr));
	Close(window);
}

} // namespace
