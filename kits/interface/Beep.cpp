#include <InterfaceDefs.h>

#include "DisplayServer.h"

void beep()
{
	// Before any window there is no server to ring; a beep never starts one.
	if (lumo::DisplayServer* server = lumo::DisplayServer::Running())
		server->Beep();
}
