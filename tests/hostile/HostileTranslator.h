#ifndef LUMO_HOSTILE_TRANSLATOR_H
#define LUMO_HOSTILE_TRANSLATOR_H

// A translator that misbehaves on purpose, built only into the test
// decoder (lumo-decoder-hostile). A file "LUMO-HOSTILE <mode>" asks it to:
//   crash   write through a null pointer
//   abort   abort()
//   exit    leave the process in the middle of the decode
//   hang    sleep for ever
//   spin    loop for ever on the CPU
//   memory  reserve address space until none is left; B_NO_MEMORY then
//   fork, socket, exec   try to make a process, a socket, run a program;
//           a 1 x 1 B_GRAY8 picture of 255 if the call came back
//   open [PATH]  try to open PATH (/etc/passwd) for reading: a 1 x 1
//           B_GRAY8 picture, 255 when it could, 0 when it could not
//   forge   answer the viewer itself, claiming a huge picture over a tiny
//           memfd, then sleep
//   unsealed  the same with a picture that fits, in a memfd that is not
//           sealed against shrinking
//   garbage write a short message of nonsense to the viewer, then sleep
//   fine    a 2 x 2 B_RGB32 picture, every pixel 0x11223344
//   frames-crash, frames-hang, frames-garbage
//           an animation of 2 x 2 B_RGBA32 frames, red, lime, blue, ...
//           100 ms each, that crashes, hangs or writes nonsense to the
//           viewer when its third frame is asked for; decoded as a still
//           picture, its red first frame

#include <Translator.h>

class HostileTranslator : public BTranslator {
public:
	const char* TranslatorName() const override { return "Hostile"; }
	const char* TranslatorInfo() const override { return "Misbehaves on request"; }
	int32 TranslatorVersion() const override { return 100; }
	const translation_format* InputFormats(int32* outCount) const override;
	const translation_format* OutputFormats(int32* outCount) const override;
	status_t Identify(BPositionIO* inSource, const translation_format* inFormat,
		BMessage* ioExtension, translator_info* outInfo, uint32 outType) override;
	status_t Translate(BPositionIO* inSource, const translator_info* inInfo,
		BMessage* ioExtension, uint32 outType, BPositionIO* outDestination) override;
	status_t OpenFrames(BPositionIO* inSource, FrameSource** outFrames) override;
};

#endif
