#include "DecoderMain.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <linux/close_range.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <libheif/heif.h>

#include <TranslatorRoster.h>

#include "ColorTransform.h"

#include "DecodeSession.h"
#include "DecoderChannel.h"
#include "DecoderProtocol.h"
#include "Lockdown.h"
#include "PixelBuffer.h"

using namespace DecoderProtocol;

namespace {

// Everything a decode may load or look up on first use is loaded now,
// while files can still be opened: the translators' modules, libheif's
// plug-ins, which heif_init finds on disk, and the standard CMYK profile
// that pictures without a profile of their own are converted with.
void load_translators()
{
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	translator_id* ids = nullptr;
	int32 count = 0;
	if (roster->GetAllTranslators(&ids, &count) == B_OK) {
		for (int32 i = 0; i < count; i++)
			roster->TranslatorFor(ids[i]);
		delete[] ids;
	}
	heif_init(nullptr);
	ColorTransform::ForStandardCMYK(ColorTransform::kCMYK8);
}

} // namespace

int RunDecoder(int argc, char** argv)
{
	// Only the viewer starts us, and we do not outlive it.
	pid_t parent = 0;
	for (int i = 1; i + 1 < argc; i++) {
		if (strcmp(argv[i], "--parent") == 0)
			parent = static_cast<pid_t>(atol(argv[i + 1]));
	}
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	if (parent <= 0 || getppid() != parent)
		return 1;
	// Whatever the viewer left open by mistake is closed here as well.
	syscall(SYS_close_range, kSocket + 1, ~0U, 0);

	uint32 lockdown = Lockdown::EnterNamespaces();
	mallopt(M_ARENA_MAX, 4);
	load_translators();
	lockdown |= Lockdown::ConfineToFonts(lockdown);
	PixelBuffer::UseSharedMemory();
	lockdown |= Lockdown::LimitResources();
	DecoderChannel channel(kSocket);
	Reply ready{};
	ready.magic = kMagic;
	ready.op = kReady;
	ready.version = kVersion;
	if (Lockdown::InstallFilter((lockdown & kFontRoot) != 0) != B_OK) {
		// Never decode unconfined: the viewer counts this as a failed start.
		ready.status = B_NOT_ALLOWED;
		channel.Send(&ready, sizeof(ready));
		return 1;
	}
	ready.flags = lockdown | kSeccomp;
	ready.status = B_OK;
	if (channel.Send(&ready, sizeof(ready)) != B_OK)
		return 1;
	int status;
	{
		DecodeSession session(kSocket);
		status = session.Run();
	}
	// No exit handlers: nothing of ours needs them, and the sanitizers'
	// leak check cannot run in here.
	_exit(status);
}
