/*
 * Answers questions about the one display: the frame is read from the display server at
 * construction, and later calls return that copy.
 */
#include <Screen.h>

#include <DisplayServer.h>

BScreen::BScreen(BWindow*) : fValid(true)
{
	// One screen: every window is on it.
	fFrame = lumo::DisplayServer::Default()->ScreenFrame();
}

BScreen::~BScreen() = default;

bool BScreen::IsValid() const
{
	return fValid;
}

status_t BScreen::InitCheck() const
{
	return fValid ? B_OK : B_ERROR;
}

BRect BScreen::Frame() const
{
	return fFrame;
}

color_space BScreen::ColorSpace() const
{
	return B_RGB32;
}
