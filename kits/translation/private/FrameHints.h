#ifndef LUMO_FRAME_HINTS_H
#define LUMO_FRAME_HINTS_H

// Kit-internal: what the decoder processes said of the files they decoded,
// whether each is an animation, so that showing a still picture costs no
// decoder for a frame session. Keyed by the file's identity (device,
// inode, size, modification and change times); only the most recent few
// hundred files are remembered.

#include <sys/stat.h>

class FrameHints {
public:
	static void Note(const struct stat& file, bool animated);
	// False only for a file known to be still.
	static bool MayAnimate(const struct stat& file);

private:
	FrameHints() = delete;
};

#endif
