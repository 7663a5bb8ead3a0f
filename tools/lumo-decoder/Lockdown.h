#ifndef LUMO_DECODER_LOCKDOWN_H
#define LUMO_DECODER_LOCKDOWN_H

// What shuts the decoder process in before it reads a byte of a file, in
// the order the steps must come: namespaces while the process still has
// one thread, then (with the translators loaded) a root that shows only
// the fonts, then the limits, then the system-call filter, after which
// nothing new can be loaded or reached, and nothing but a font opened.

#include <SupportDefs.h>

class Lockdown {
public:
	// New user, network and mount namespaces, each where the kernel allows
	// it without privileges; refusals are silent. DecoderProtocol::LockdownFlags
	// flags for the ones entered.
	static uint32 EnterNamespaces();
	// Text in a picture (SVG) is drawn with the system's fonts, which
	// FreeType opens by name only when a glyph is first needed. fontconfig
	// reads its configuration and caches now; then, inside the user and
	// mount namespaces, the process's root becomes a read-only one of its
	// own that holds the font folders fontconfig names (read-only, at
	// their own paths; none inside the home folder) and nothing else.
	// DecoderProtocol::kFontRoot when it is in place; without the
	// namespaces, or without fontconfig (which comes with the SVG module,
	// the one that draws text), nothing changes, and text finds no font.
	static uint32 ConfineToFonts(uint32 namespaces);
	// RLIMIT_AS from the pixel limit and the memory available (not under
	// the sanitizers, whose shadow memory alone is terabytes of address
	// space), RLIMIT_CPU, no core files, few descriptors.
	// DecoderProtocol::kMemoryLimit when the address space is limited.
	static uint32 LimitResources();
	// no_new_privs and the seccomp filter (Lockdown.cpp lists what it
	// allows and why). With the font root in place (fontRoot), files may
	// be opened by path for reading only. Anything but B_OK means the
	// decoder must not run.
	static status_t InstallFilter(bool fontRoot);

private:
	Lockdown() = delete;
};

#endif
