// A small demonstration of the kits until the viewer's own main() exists:
// one window that draws, takes keys, pulses once a second and lists a
// directory (the first argument, or the current one).

#include <cstdio>
#include <string>
#include <vector>

#include <Application.h>
#include <Directory.h>
#include <Entry.h>
#include <Font.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

namespace {

// The names are those found when the view was made. Only the last key and the pulse count change
// later, and both appear in the one text line that KeyDown() and Pulse() invalidate.
class DemoView : public BView {
public:
	DemoView(BRect frame, std::vector<std::string> names, std::string directory)
		: BView(frame, "demo", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_PULSE_NEEDED),
		  fNames(std::move(names)),
		  fDirectory(std::move(directory))
	{
		SetViewColor(kPanelBackground);
	}

	void Draw(BRect) override
	{
		BRect b = Bounds();
		// A band of colour steps across the top.
		for (int32 i = 0; i < 32; i++) {
			float x0 = b.left + b.Width() * i / 32;
			// A rectangle includes its right edge, hence the - 1: in a view 639 wide, step 0 ends
			// near 18.97 and step 1 starts near 19.97.
			float x1 = b.left + b.Width() * (i + 1) / 32 - 1;
			SetHighColor(uint8(i * 8), uint8(255 - i * 8), uint8(128 + (i % 2) * 64));
			FillRect(BRect(x0, b.top, x1, b.top + 23));
		}
		SetHighColor(0, 0, 0);
		SetLowColor(kPanelBackground);
		char line[256];
		std::snprintf(line, sizeof(line), "Pulses: %d    Last key: %s", int(fPulses),
			fLastKey.c_str());
		DrawString(line, BPoint(10, 44));
		std::snprintf(line, sizeof(line), "%s (%zu entries):", fDirectory.c_str(), fNames.size());
		DrawString(line, BPoint(10, 68));
		float y = 88;
		for (const std::string& name : fNames) {
			// Baselines are 16 apart from 88, so with the bottom at 479 the last name drawn is the
			// 25th, at 472.
			if (y > b.bottom)
				break;
			DrawString(name.c_str(), BPoint(24, y));
			y += 16;
		}
		SetHighColor(40, 90, 200);
		SetPenSize(2);
		StrokeRoundRect(BRect(b.right - 110, b.top + 32, b.right - 10, b.top + 82), 8, 8);
		SetPenSize(1);
		FillEllipse(BRect(b.right - 80, b.top + 42, b.right - 50, b.top + 72));
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		fLastKey.clear();
		for (int32 i = 0; i < numBytes; i++) {
			char part[8];
			// The cast stops a byte above 0x7f from being sign-extended, so 0xc3 prints as "0xc3".
			std::snprintf(part, sizeof(part), i == 0 ? "0x%02x" : " 0x%02x", uint8(bytes[i]));
			fLastKey += part;
		}
		// Only a lone printable ASCII byte is also shown as itself: "0x61 'a'".
		if (numBytes == 1 && uint8(bytes[0]) >= 0x20 && uint8(bytes[0]) < 0x7f)
			fLastKey += std::string(" '") + bytes[0] + "'";
		Invalidate(BRect(0, 24, Bounds().right, 50));
	}

	void Pulse() override
	{
		fPulses++;
		Invalidate(BRect(0, 24, Bounds().right, 50));
	}

private:
	std::vector<std::string> fNames;
	std::string fDirectory;
	std::string fLastKey = "none";
	int32 fPulses = 0;
};

std::vector<std::string> List(const char* path)
{
	std::vector<std::string> names;
	BDirectory directory(path);
	entry_ref ref;
	while (directory.GetNextRef(&ref) == B_OK)
		names.push_back(ref.name);
	return names;
}

class DemoApp : public BApplication {
public:
	DemoApp() : BApplication("application/x-vnd.Lumo.KitDemo") {}

	void ReadyToRun() override
	{
		// Together with the same test in ArgvReceived(), this keeps the application to one window,
		// whichever call comes first.
		if (fWindow == nullptr)
			Open(".");
	}

	void ArgvReceived(int32 argc, char** argv) override
	{
		if (argc > 1 && fWindow == nullptr)
			Open(argv[1]);
	}

private:
	void Open(const char* path)
	{
		fWindow = new BWindow(BRect(60, 60, 699, 539), "Lumo View kit demo", B_TITLED_WINDOW,
			B_QUIT_ON_WINDOW_CLOSE);
		auto* view = new DemoView(fWindow->Bounds(), List(path), path);
		fWindow->AddChild(view);
		// The view must be attached before it can take the window's focus, and without focus it
		// gets no keys. All the setup precedes Show(), which starts the window's thread.
		view->MakeFocus(true);
		fWindow->SetPulseRate(1000000);
		fWindow->Show();
	}

	BWindow* fWindow = nullptr;
};

}

int main()
{
	DemoApp app;
	app.Run();
	return 0;
}
