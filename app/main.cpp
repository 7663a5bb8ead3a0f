#include "BTSImagingApp.h"

int main()
{
	BTSImagingApp* app = new BTSImagingApp();
	app->Run();
	delete app;
	return 0;
}
