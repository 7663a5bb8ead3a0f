#ifndef LUMO_FUZZ_PLAY_FRAMES_H
#define LUMO_FUZZ_PLAY_FRAMES_H

// Plays the bytes as an animation through the translator's frame session:
// every frame (up to a bound, so a loop of tiny frames ends), then again
// after a rewind, as the viewer does when the animation loops.

#include <DataIO.h>
#include <FrameSource.h>
#include <Translator.h>

inline void PlayFrames(BTranslator* translator, const uint8_t* data, size_t size)
{
	FrameSource* frames = nullptr;
	if (translator->OpenFrames(new BMemoryIO(data, size), &frames) != B_OK)
		return;
	for (int play = 0; play < 2; play++) {
		const BBitmap* frame = nullptr;
		bigtime_t delay = 0;
		for (int i = 0; i < 256 && frames->NextFrame(&frame, &delay) == B_OK; i++) {
		}
		if (frames->Rewind() != B_OK)
			break;
	}
	delete frames;
}

#endif
