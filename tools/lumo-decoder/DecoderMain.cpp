#include "DecoderMain.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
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
// that pictures without a profile of their own are converted with (opened
// only: its bytes are read, and its transform built, when a picture needs
// it; few do, and the transform takes longer than a decoder's whole start).
//
// A common decoder (--common) loads the modules of the common formats
// only, whose libraries are small, and leaves out the big codec stacks
// (HEIF and AVIF, JPEG XL, SVG, camera raw, TIFF, which camera raw shares
// its signatures with, and JPEG 2000): it is ready in about half the time.
// Its roster then loads nothing more and says when a file asked for a
// translator it lacks, so that the file goes to a decoder with them all.
void load_translators(bool common)
{
	BTranslatorRoster* roster = BTranslatorRoster::Default();
	translator_id* ids = nullptr;
	int32 count = 0;
	if (roster->GetAllTranslators(&ids, &count) == B_OK) {
		for (int32 i = 0; i < count; i++) {
			if (!common || IsCommonTranslator(ids[i]))
				roster->TranslatorFor(ids[i]);
		}
		delete[] ids;
	}
	if (common) {
		roster->StopLoadingModules();
	} else if (void* heif = dlopen("libheif.so.1", RTLD_NOW | RTLD_NOLOAD)) {
		// libheif comes with the HEIF module, not with us: a common decoder
		// maps none of its codec stack.
		auto init = reinterpret_cast<decltype(&heif_init)>(dlsym(heif, "heif_init"));
		if (init != nullptr)
			init(nullptr);
	}
	ColorTransform::OpenStandardCMYK();
}

} // namespace

int RunDecoder(int argc, char** argv)
{
	// Only the viewer starts us, and we do not outlive it.
	pid_t parent = 0;
	bool common = false;
	bool stderrUntilLockdown = false;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--parent") == 0 && i + 1 < argc)
			parent = static_cast<pid_t>(atol(argv[i + 1]));
		else if (strcmp(argv[i], "--common") == 0)
			common = true;
		else if (strcmp(argv[i], "--stderr-until-lockdown") == 0)
			stderrUntilLockdown = true;
	}
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	if (parent <= 0 || getppid() != parent)
		return 1;
	// Whatever the viewer left open by mistake is closed here as well.
	syscall(SYS_close_range, kSocket + 1, ~0U, 0);

	uint32 lockdown = Lockdown::EnterNamespaces();
	mallopt(M_ARENA_MAX, 4);
	load_translators(common);
	// What a module that failed to load said has reached the user; what
	// the libraries say about a file's content does not.
	if (stderrUntilLockdown) {
		int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
		if (null < 0 || dup2(null, STDERR_FILENO) < 0)
			return 1;
		close(null);
	}
	// Only SVG draws text, and a common decoder has no SVG translator.
	if (!common)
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
		DecodeSession session(kSocket, common);
		status = session.Run();
	}
	// No exit handlers: nothing of ours needs them, and the sanitizers'
	// leak check cannot run in here.
	_exit(status);
}
