#include <gtest/gtest.h>

#include <CheckBox.h>
#include <TextControl.h>

#include "BTSImagingView.h"
#include "BTSImagingWindow.h"
#include "ExtrasTestSupport.h"
#include "SlideShowDlg.h"

namespace {

// Points inside the dialog's controls, in window coordinates.
const BPoint kInsideOK(55, 45);
const BPoint kInsideRandom(20, 75);
const BPoint kInsideDelayField(90, 17);

class SlideShowDlgTest : public HeadlessAppTest {
protected:
	void SetUp() override
	{
		HeadlessAppTest::SetUp();
		fWindow = new BTSImagingWindow();
		fServer->WaitForIdle();
	}

	// As the main window's 'MSst' handler opens it.
	SlideShowDlg* Open()
	{
		fWindow->Lock();
		SlideShowDlg* dialog = new SlideShowDlg(BRect(30, 30, 150, 120), "Delay", fWindow);
		fWindow->Unlock();
		fServer->WaitForIdle();
		return dialog;
	}

	// The background view is named after the title too, so the field is
	// looked up below it.
	static BTextControl* DelayField(SlideShowDlg* dialog)
	{
		return dynamic_cast<BTextControl*>(dialog->ChildAt(0)->FindView("Delay"));
	}

	static int32 BoxValue(SlideShowDlg* dialog)
	{
		dialog->Lock();
		auto* box = dynamic_cast<BCheckBox*>(dialog->FindView("Random"));
		int32 value = box != nullptr ? box->Value() : -1;
		dialog->Unlock();
		return value;
	}

	bigtime_t PulseRate()
	{
		fWindow->Lock();
		bigtime_t rate = fWindow->PulseRate();
		fWindow->Unlock();
		return rate;
	}

	bool Random()
	{
		fWindow->Lock();
		bool random = fWindow->fImageView->GetRand();
		fWindow->Unlock();
		return random;
	}

	void Click(BWindow* window, BPoint where)
	{
		fServer->Click(window, where);
		fServer->WaitForIdle();
	}

	BTSImagingWindow* fWindow = nullptr;
};

}  // namespace

TEST_F(SlideShowDlgTest, OKTurnsTheDelayIntoThePulseRate)
{
	struct Case {
		const char* text;
		bigtime_t rate;
	} cases[] = {
		{"5", 5000000},
		{"12abc", 12000000},
		{"  7", 7000000},
		{"", 0},
		{"x", 0},
		{"-2", -2000000},
		{"3000", 3000000000LL},
	};
	SlideShowDlg* dialog = Open();
	dialog->Lock();
	ASSERT_NE(DelayField(dialog), nullptr);
	EXPECT_STREQ(DelayField(dialog)->Text(), "5");
	dialog->Unlock();
	for (const Case& c : cases) {
		fWindow->Lock();
		fWindow->SetPulseRate(123);
		fWindow->Unlock();
		dialog->Lock();
		DelayField(dialog)->SetText(c.text);
		dialog->Unlock();

		Click(dialog, kInsideOK);
		EXPECT_EQ(PulseRate(), c.rate) << '"' << c.text << '"';

		// The dialog stays, its text as typed.
		ASSERT_TRUE(dialog->Lock()) << c.text;
		EXPECT_FALSE(dialog->IsHidden());
		EXPECT_STREQ(DelayField(dialog)->Text(), c.text);
		dialog->Unlock();
	}
}

// The field has no message and OK is not the default button: Enter in the
// field applies nothing.
TEST_F(SlideShowDlgTest, EnterInTheFieldAppliesNothing)
{
	SlideShowDlg* dialog = Open();
	fWindow->Lock();
	fWindow->SetPulseRate(123);
	fWindow->Unlock();
	Click(dialog, kInsideDelayField);
	fServer->TypeKey(dialog, "9");
	fServer->TypeKey(dialog, "\n");
	fServer->WaitForIdle();
	EXPECT_EQ(PulseRate(), 123);
	dialog->Lock();
	EXPECT_STRNE(DelayField(dialog)->Text(), "5") << "the typing did not reach the field";
	dialog->Unlock();
}

// Each click flips the view's flag whatever the box shows; a new dialog
// mirrors the flag only when it opens.
TEST_F(SlideShowDlgTest, RandomClicksFlipTheSameFlag)
{
	ASSERT_FALSE(Random());
	SlideShowDlg* first = Open();
	EXPECT_EQ(BoxValue(first), 0);
	Click(first, kInsideRandom);
	EXPECT_TRUE(Random());
	EXPECT_EQ(BoxValue(first), 1);

	SlideShowDlg* second = Open();
	EXPECT_EQ(BoxValue(second), 1);
	Click(second, kInsideRandom);
	EXPECT_FALSE(Random());
	EXPECT_EQ(BoxValue(first), 1);
	EXPECT_EQ(BoxValue(second), 0);

	Click(first, kInsideRandom);
	EXPECT_TRUE(Random());
	Click(first, kInsideRandom);
	EXPECT_FALSE(Random());
}

// A dialog left open after the main window has gone does nothing.
TEST_F(SlideShowDlgTest, OutlivesTheMainWindow)
{
	SlideShowDlg* dialog = Open();
	ASSERT_TRUE(fWindow->Lock());
	fWindow->Quit();
	fServer->WaitForIdle();
	Click(dialog, kInsideOK);
	Click(dialog, kInsideRandom);
	ASSERT_TRUE(dialog->Lock());
	EXPECT_FALSE(dialog->IsHidden());
	dialog->Unlock();
}

TEST_F(SlideShowDlgTest, CloseBoxClosesIt)
{
	SlideShowDlg* dialog = Open();
	fServer->CloseWindow(dialog);
	fServer->WaitForIdle();
	EXPECT_TRUE(WindowsOf<SlideShowDlg>().empty());
}
