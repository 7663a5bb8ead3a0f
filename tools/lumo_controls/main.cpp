// Shows every control of the Interface Kit in one window, for a look at
// them in a real window. Options: --open-menu opens the File menu, --alert
// shows an alert. Each command that arrives is printed on standard output
// ("command MFsa", "alert 2", "ok 512"), for the real-window test.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <Button.h>
#include <CheckBox.h>
#include <Invoker.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>
#include <Window.h>

namespace {

// Each code packs four characters into 32 bits, the first in the top byte, so MessageReceived can
// print a code by shifting it back out: 'MFsa' >> 24 gives 'M'. Menu items and controls carry most
// of them; DemoApp posts kMsgOpenMenu and kMsgShowAlert, and an alert's invoker sends
// kMsgAlertAnswer.
enum {
	kMsgOpen = 'MFop',
	kMsgSave = 'MFsa',
	kMsgQuit = 'MFqu',
	kMsgFull = 'MVfs',
	kMsgNoInterface = 'MVni',
	kMsgBack = 'MNbk',
	kMsgRandom = 'MNrn',
	kMsgNext = 'MNne',
	kMsgAbout = 'MHab',
	kMsgOK = 'BTok',
	kMsgCheck = 'CKrn',
	kMsgAlert = 'BTal',
	kMsgFormat = 'sfpf',
	kMsgDelay = 'TCdl',
	kMsgOpenMenu = 'DOmn',
	kMsgShowAlert = 'DOal',
	kMsgAlertAnswer = 'ALrt',
};

// A large striped picture to scroll around in.
class Canvas : public BView {
public:
	explicit Canvas(BRect frame) : BView(frame, "canvas", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
	{
		SetViewColor(255, 255, 255);
	}

	void Draw(BRect) override
	{
		// The last bar (i = 11) spans 440 to 560 across and 330 to 390 down, inside the 570 by 422
		// area the scroll bars reach. Its colour is 238, 120, 55, so no component leaves 0 to 255;
		// more bars would need new factors.
		for (int i = 0; i < 12; i++) {
			SetHighColor(make_color(40 + i * 18, 120, 220 - i * 15));
			FillRect(BRect(i * 40, i * 30, i * 40 + 120, i * 30 + 60));
		}
		SetHighColor(0, 0, 0);
		DrawString("A picture larger than its view", BPoint(10, 20));
	}
};

// Says when it has the keyboard, so that a test knows when to press Enter.
class DemoAlert : public BAlert {
public:
	// The answer counts buttons from the left, starting at 0: Cancel is 0, Try Again 1, OK 2.
	DemoAlert()
		: BAlert("", "The file could not be saved: the disk is full.", "Cancel", "Try Again", "OK",
			  B_WIDTH_AS_USUAL, B_WARNING_ALERT)
	{
	}

	void WindowActivated(bool active) override
	{
		if (active) {
			std::printf("alert active\n");
			// Flushed at once, since a piped stdout is buffered and the test would otherwise wait
			// for the line.
			std::fflush(stdout);
		}
		BAlert::WindowActivated(active);
	}
};

// The constructor builds the whole view tree; afterwards everything arrives as a message in
// MessageReceived, which reports it on the status line and standard output.
class DemoWindow : public BWindow {
public:
	DemoWindow()
		: BWindow(BRect(60, 60, 660, 480), "Lumo Controls", B_TITLED_WINDOW, B_NOT_ZOOMABLE)
	{
		BRect bounds = Bounds();
		fBar = new BMenuBar(bounds, "menu_bar");
		BMenu* file = new BMenu("File");
		file->AddItem(new BMenuItem("Open\xE2\x80\xA6", new BMessage(kMsgOpen), 'O'));
		file->AddItem(new BMenuItem("Save As", new BMessage(kMsgSave), 'S'));
		file->AddSeparatorItem();
		file->AddItem(new BMenuItem("Quit", new BMessage(kMsgQuit), 'Q'));
		fBar->AddItem(file);
		BMenu* view = new BMenu("View");
		view->AddItem(new BMenuItem("Full Screen", new BMessage(kMsgFull), 'F'));
		BMenuItem* noInterface = new BMenuItem("No Interface", new BMessage(kMsgNoInterface), 'I');
		noInterface->SetMarked(true);
		view->AddItem(noInterface);
		// This code has no enumerator; the same literal stands in the list at the end of
		// MessageReceived, and the two must stay equal.
		BMenuItem* disabled = new BMenuItem("Maintain aspect", new BMessage('MOas'), 'A');
		view->AddItem(disabled);
		disabled->SetEnabled(false);
		fBar->AddItem(view);
		BMenuItem* back = new BMenuItem("Back", new BMessage(kMsgBack));
		fBar->AddItem(back);
		back->SetEnabled(false);
		fBar->AddItem(new BMenuItem("Random", new BMessage(kMsgRandom)));
		fBar->AddItem(new BMenuItem("Next", new BMessage(kMsgNext)));
		BMenu* help = new BMenu("Help");
		help->AddItem(new BMenuItem("About", new BMessage(kMsgAbout)));
		fBar->AddItem(help);
		AddChild(fBar);

		// The bar starts with the whole window as its frame and gets its real height when it is
		// attached, so top can be read only after AddChild.
		float top = fBar->Bounds().bottom + 1;
		// With bounds 420 high, the panel ends at 405 and the status line covers 406 to 420;
		// rectangles include their last pixel, so the two neither overlap nor leave a gap.
		BView* panel = new BView(BRect(0, top, bounds.right, bounds.bottom - 15), "panel",
			B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		panel->SetViewColor(216, 216, 216);
		AddChild(panel);

		panel->AddChild(new BStringView(BRect(10, 8, 280, 24), "title", "Every control of the kits"));
		BTextControl* delay = fDelay = new BTextControl(BRect(10, 32, 200, 47), "Delay", "Delay", "5",
			new BMessage(kMsgDelay));
		panel->AddChild(delay);
		BButton* ok = new BButton(BRect(10, 58, 100, 78), "OK", "OK", new BMessage(kMsgOK));
		panel->AddChild(ok);
		ok->MakeDefault(true);
		panel->AddChild(new BButton(BRect(110, 58, 200, 78), "Alert", "Alert\xE2\x80\xA6",
			new BMessage(kMsgAlert)));
		BButton* off = new BButton(BRect(210, 58, 290, 78), "Off", "Disabled", nullptr);
		panel->AddChild(off);
		off->SetEnabled(false);
		BCheckBox* random = new BCheckBox(BRect(10, 88, 120, 106), "Random", "Random",
			new BMessage(kMsgCheck));
		random->SetValue(B_CONTROL_ON);
		panel->AddChild(random);
		panel->AddChild(new BCheckBox(BRect(130, 88, 260, 106), "Loop", "Loop", new BMessage(kMsgCheck)));

		BPopUpMenu* formats = new BPopUpMenu("FormatPopUpMenu");
		const char* names[] = {"PNG image", "JPEG image", "TIFF image", "WebP image"};
		// All four items send the same code, so the printed command does not tell which format was
		// picked.
		for (const char* name : names)
			formats->AddItem(new BMenuItem(name, new BMessage(kMsgFormat)));
		formats->ItemAt(0)->SetMarked(true);
		BMenuField* field = new BMenuField(BRect(10, 114, 280, 134), "FormatMenuField", "Format:", formats);
		panel->AddChild(field);
		// The label takes its own width in the plain font plus 7 pixels; the pop-up starts after
		// that.
		field->SetDivider(be_plain_font->StringWidth("Format:") + 7);

		BTextView* text = new BTextView(BRect(0, 0, 250, 130), "text", BRect(4, 4, 246, 126),
			B_FOLLOW_ALL_SIDES);
		text->SetText("A text view wraps its words inside its text rectangle. Click into it and "
					  "type; Shift with the arrows selects, and Backspace and Delete remove.\n\n"
					  "Second paragraph after an empty line.\n\nThe scroll bar at the right "
					  "follows the height of the text: more lines than the view shows give "
					  "its thumb room to move.");
		// Must come before the BScrollView is made, which takes its own place from its target's
		// frame.
		text->MoveTo(10, 150);
		BScrollView* textScroll = new BScrollView("textScroll", text, B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM,
			0, false, true, B_FANCY_BORDER);
		panel->AddChild(textScroll);

		Canvas* canvas = new Canvas(BRect(300, 8, 570, 280));
		BScrollView* canvasScroll = new BScrollView("canvasScroll", canvas, B_FOLLOW_ALL_SIDES, 0,
			true, true, B_FANCY_BORDER);
		panel->AddChild(canvasScroll);
		BScrollBar* h = canvasScroll->ScrollBar(B_HORIZONTAL);
		BScrollBar* v = canvasScroll->ScrollBar(B_VERTICAL);
		// Canvas shows 270 by 272 pixels, so these ranges let it scroll over 270 + 300 = 570 by
		// 272 + 150 = 422. The proportions are the visible part over those totals; change the
		// frame, ranges and proportions together.
		h->SetRange(0, 300);
		h->SetProportion(270.0f / 570.0f);
		h->SetSteps(10, 100);
		v->SetRange(0, 150);
		v->SetProportion(272.0f / 422.0f);
		v->SetSteps(10, 100);
		// Starts 60 pixels to the right; set after the range, which limits the value.
		h->SetValue(60);

		fStatus = new BStringView(BRect(0, bounds.bottom - 14, bounds.right, bounds.bottom),
			"Status Bar", " Ready", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
		fStatus->SetViewColor(230, 230, 230);
		AddChild(fStatus);
		delay->MakeFocus(true);
	}

	// Cases that return print no "command" line; those that break go on to the general report.
	// Pressing OK with the delay untouched therefore prints "ok 5" and then "command BTok".
	void MessageReceived(BMessage* message) override
	{
		char line[128];
		switch (message->what) {
			case kMsgQuit:
				be_app->PostMessage(B_QUIT_REQUESTED);
				return;
			case kMsgOpenMenu:
				fBar->OpenItem(0);
				return;
			case kMsgAlert:
			case kMsgShowAlert: {
				BAlert* alert = new DemoAlert();
				// Go with an invoker returns at once, so this window keeps handling messages while
				// the alert is open; the answer comes back later as kMsgAlertAnswer.
				alert->Go(new BInvoker(new BMessage(kMsgAlertAnswer), this));
				return;
			}
			case kMsgAlertAnswer: {
				// Stays -1 when the message has no "which".
				int32 which = -1;
				message->FindInt32("which", &which);
				std::printf("alert %d\n", static_cast<int>(which));
				std::fflush(stdout);
				return;
			}
			case kMsgDelay:
			case kMsgOK:
				std::printf("%s %s\n", message->what == kMsgOK ? "ok" : "delay", fDelay->Text());
				std::fflush(stdout);
				break;
			default:
				break;
		}
		uint32 what = message->what;
		// The system's own codes, such as B_QUIT_REQUESTED, begin with an underscore and are left
		// out of the report.
		if ((what >> 24) != '_') {
			std::snprintf(line, sizeof(line), " Last command: '%c%c%c%c'", char(what >> 24),
				char(what >> 16), char(what >> 8), char(what));
			fStatus->SetText(line);
			std::printf("command %c%c%c%c\n", char(what >> 24), char(what >> 16), char(what >> 8),
				char(what));
			std::fflush(stdout);
		}
		// The window's own commands end here; anything else goes on to BWindow for its default
		// handling.
		if (what == kMsgOpen || what == kMsgSave || what == kMsgFull || what == kMsgNoInterface
			|| what == kMsgBack || what == kMsgRandom || what == kMsgNext || what == kMsgAbout
			|| what == kMsgOK || what == kMsgCheck || what == kMsgFormat || what == kMsgDelay
			|| what == 'MOas')
			return;
		BWindow::MessageReceived(message);
	}

	// Closing the window also ends the application, which would otherwise run on without one.
	bool QuitRequested() override
	{
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}

private:
	BMenuBar* fBar;
	BStringView* fStatus;
	BTextControl* fDelay;
};

class DemoApp : public BApplication {
public:
	DemoApp() : BApplication("application/x-vnd.Lumo.Controls") {}

	// Only notes the options, because they arrive before ReadyToRun creates the window. Unknown
	// ones are ignored.
	void ArgvReceived(int32 argc, char** argv) override
	{
		for (int32 i = 1; i < argc; i++) {
			if (std::strcmp(argv[i], "--open-menu") == 0)
				fOpenMenu = true;
			else if (std::strcmp(argv[i], "--alert") == 0)
				fAlert = true;
		}
	}

	void ReadyToRun() override
	{
		DemoWindow* window = new DemoWindow();
		window->Show();
		// Printed before the options are posted, so "ready" comes ahead of any line they cause.
		std::printf("ready\n");
		std::fflush(stdout);
		if (fOpenMenu)
			window->PostMessage(kMsgOpenMenu);
		if (fAlert)
			window->PostMessage(kMsgShowAlert);
	}

private:
	bool fOpenMenu = false;
	bool fAlert = false;
};

} // namespace

int main()
{
	DemoApp app;
	app.Run();
	return 0;
}
