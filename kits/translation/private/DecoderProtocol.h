#ifndef LUMO_DECODER_PROTOCOL_H
#define LUMO_DECODER_PROTOCOL_H

// Kit-internal: what the viewer and a decoder process (tools/lumo-decoder)
// say to each other over their socket (SOCK_SEQPACKET: one message is one
// struct, descriptors ride along as SCM_RIGHTS).
//
// A decoder starts locked down and says kReady. While it waits for its
// file, the viewer may send kPrepare with a memfd of its own (sealed
// against shrinking and growing, mapped in the viewer already) of the size
// of the pictures it has been showing; the decoder maps it (no reply) and
// decodes a picture that fits into it, so that neither side pays a page
// fault for it. Then one session:
//   viewer: kOpen + the file's descriptor   decoder: kOpen (status)
//   viewer: kFrame n (a size limit)         decoder: kFrame (status, the
//                                           frame's header) + a memfd
// or, for an animation the viewer plays, a frame session in place of
// kFrame:
//   viewer: kOpenFrames                     decoder: kOpenFrames (status)
//   viewer: kNextFrame                      decoder: kNextFrame (status, the
//                                           frame's header, the play count)
//                                           + the canvas's memfd the first
//                                           time it comes
//   viewer: kRewind                         decoder: kRewind (status)
// The decoder composes every frame into the one canvas it sent, which the
// viewer keeps mapped: a frame costs neither side an allocation, and the
// viewer reads a frame only before it asks for the next.
// The session ends when the viewer closes its end; the decoder then exits.
// A decoder started with "--common" has loaded the modules of the common
// formats only, and so is ready sooner (the first picture of a launch
// waits for it): it answers kOpen with kNeedsEveryModule when the file
// asks for a translator whose module it lacks, and the viewer hands the
// file to a decoder that has them all.
// Anything else from a decoder (a short message, a wrong magic, a frame it
// was not asked for, a missing or extra descriptor) is a broken protocol:
// the viewer kills that decoder and the file fails to load.

#include <Errors.h>
#include <SupportDefs.h>

namespace DecoderProtocol {

constexpr uint32 kMagic = 'LmDc';
constexpr uint32 kVersion = 2;
// The decoder's end of the socket, in the decoder.
constexpr int kSocket = 3;
// A "--common" decoder's kOpen status for a file it cannot judge alone.
constexpr status_t kNeedsEveryModule = B_NOT_SUPPORTED;
// The translators a "--common" decoder loads, by their fixed ids: JPEG,
// PNG, GIF, BMP, TGA, WebP, Netpbm, QOI, ICO.
constexpr uint32 kCommonTranslators[] = {1, 2, 3, 4, 5, 7, 10, 11, 12};
constexpr bool IsCommonTranslator(uint32 id)
{
	for (uint32 common : kCommonTranslators) {
		if (common == id)
			return true;
	}
	return false;
}

enum Op : uint32 {
	kReady = 1,
	kOpen = 2,
	kFrame = 3,
	kPrepare = 4,
	kOpenFrames = 5,
	kNextFrame = 6,
	kRewind = 7,
};

// kReady flags: what the lockdown got (the namespaces the kernel allowed).
enum LockdownFlags : uint32 {
	kSeccomp = 1 << 0,
	kUserNamespace = 1 << 1,
	kNetNamespace = 1 << 2,
	kMountNamespace = 1 << 3,
	kMemoryLimit = 1 << 4,
	// The root is one of the decoder's own holding only the font folders.
	kFontRoot = 1 << 5,
};

// kOpen request flags.
enum OpenFlags : uint32 {
	// The reply says which translator takes the file and as what format
	// (what lumo-translate --info shows), so that even identifying a file
	// reads none of it outside a decoder.
	kIdentify = 1 << 0,
};

// kFrame flags.
enum FrameFlags : uint32 {
	kMoreFrames = 1 << 0,
	// The pixels are in the kPrepare memory; no memfd comes along.
	kInPreparedMemory = 1 << 1,
	// kNextFrame: the pixels are in the memory the last frame came in.
	kInLastMemory = 1 << 2,
};

struct Request {
	uint32 magic;
	uint32 op;
	uint32 frame; // kFrame: which, from 0; the frame requests: a count
	uint32 flags; // kOpen: OpenFlags
	// kPrepare: bytes of the memfd sent along. kFrame: the most bytes the
	// frame's pixels may take outside the prepared memory (0: no limit);
	// a frame beyond is refused before its memory is taken.
	uint64 size;
};

struct Reply {
	uint32 magic;
	uint32 op;
	int32 status;
	uint32 frame;
	uint32 flags;    // kReady: LockdownFlags; kFrame: FrameFlags
	uint32 version;  // kReady: kVersion
	// kFrame with B_OK: the bitmap, its pixels in the memfd sent along
	// (or in the prepared memory).
	int32 width;
	int32 height;
	int32 bytesPerRow;
	uint32 colorSpace;
	int64 delay; // microseconds until the next frame, 0 for a still
	// kFrame refused for its size (B_NO_MEMORY): the bytes its pixels
	// would take.
	uint64 neededBytes;
	// kOpen asked with kIdentify: the translator that takes the file and
	// the format it reads it as; 0 when no translator takes it.
	uint32 translator;
	uint32 type;
	int32 playCount; // kNextFrame: FrameSource::PlayCount()
	uint32 reserved;
};

} // namespace DecoderProtocol

#endif
