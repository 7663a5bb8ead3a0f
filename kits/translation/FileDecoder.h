#ifndef LUMO_FILE_DECODER_H
#define LUMO_FILE_DECODER_H

// The one place where the kits turn a file's content into pixels
// (kit-internal). GetBitmap(path), the decode-ahead cache and the
// conversion tool come here, so that where a decode runs (in this process
// or in a sandboxed decoder process) and what is refused before any byte
// is read are decided once.

#include <SupportDefs.h>

class BBitmap;
class BPositionIO;
class BTranslatorRoster;
class FrameSource;
struct translator_info;

class FileDecoder {
public:
	// Decodes the first frame of the file at path through roster (null:
	// the default one). B_OK with *outBitmap a new bitmap the caller owns;
	// otherwise *outBitmap stays null and the status says why: the open's
	// error, B_IS_A_DIRECTORY or B_BAD_TYPE for what is not a regular file,
	// B_NO_TRANSLATOR for data nobody reads, a translator's error for a
	// broken or oversized picture. B_PARTIAL_READ for a file cut short,
	// with *outBitmap set all the same to what could be decoded.
	static status_t DecodeFile(const char* path, BBitmap** outBitmap,
		BTranslatorRoster* roster = nullptr);
	// The same with the default roster, for a picture decoded ahead of
	// need: one whose pixels would take more than maxBytes (0: no limit)
	// is refused before their memory is taken, unless they would lie in
	// memory held for them already: B_NO_MEMORY, with *outNeededBytes
	// what they would take (0 when no picture was refused for its size).
	static status_t DecodeFileWithin(const char* path, uint64 maxBytes, BBitmap** outBitmap,
	                                 uint64* outNeededBytes);
	// Decodes the stream from its current position in this process, as
	// BTranslationUtils::GetBitmap(stream, roster) does, within maxBytes
	// as above. Statuses as DecodeFile's.
	static status_t DecodeStream(BPositionIO* stream, BTranslatorRoster* roster, uint64 maxBytes,
	                             BBitmap** outBitmap, uint64* outNeededBytes);

	// What lumo-translate --info shows: the translator that takes the file
	// at path and the format it reads it as (*outInfo), with the first
	// frame as DecodeFile gives it. Identifying reads the file too, so it
	// runs where the decode runs. With the sandbox, a translator the
	// default roster does not list is given by its id and type alone.
	static status_t InspectFile(const char* path, translator_info* outInfo,
		BBitmap** outBitmap);

	// Starts a frame session over the animated picture at path (the
	// caller deletes *outFrames). B_NO_TRANSLATOR for a still picture or a
	// format without frames; otherwise as DecodeFile. Sandboxed, the
	// session runs in a decoder process of its own, which forwards the
	// frame requests to the translator's session.
	static status_t OpenFrames(const char* path, FrameSource** outFrames,
	                           BTranslatorRoster* roster = nullptr);

	// Opens the file at path for reading, refusing what is not a regular
	// file before a byte of it is read and without ever waiting on a FIFO
	// or a device: B_IS_A_DIRECTORY, B_BAD_TYPE, or the open's error. On
	// B_OK *outFile is a new stream the caller deletes.
	static status_t OpenFile(const char* path, BPositionIO** outFile);

	// Where decodes run: in a sandboxed decoder process (the default), or
	// in this process (--no-sandbox, or LUMO_NO_SANDBOX=1 in the
	// environment, for debugging). A roster other than the default one is
	// always used in process: a decoder process has only the default.
	static void SetSandboxed(bool sandboxed);
	static bool IsSandboxed();
	// Starts the decoder processes now (when sandboxed), so that the first
	// picture does not wait for one: a program calls it as it starts.
	static void StartDecoders();

private:
	FileDecoder() = delete;
};

#endif
