#ifndef LUMO_DECODER_LOCKDOWN_H
#define LUMO_DECODER_LOCKDOWN_H

// What shuts the decoder process in before it reads a byte of a file, in
// the order the steps must come: namespaces while the process still has
// one thread, then the limits, then the system-call filter, after which
// nothing new can be opened, loaded or reached.

#include <SupportDefs.h>

class Lockdown {
public:
	// New user, network and mount namespaces, each where the kernel allows
	// it without privileges; refusals are silent. DecoderProtocol::LockdownFlags
	// flags for the ones entered.
	static uint32 EnterNamespaces();
	// RLIMIT_AS from the pixel limit and the memory available (not under
	// the sanitizers, whose shadow memory alone is terabytes of address
	// space), RLIMIT_CPU, no core files, few descriptors.
	// DecoderProtocol::kMemoryLimit when the address space is limited.
	static uint32 LimitResources();
	// no_new_privs and the seccomp filter (Lockdown.cpp lists what it
	// allows and why). Anything but B_OK means the decoder must not run.
	static status_t InstallFilter();

private:
	Lockdown() = delete;
};

#endif
