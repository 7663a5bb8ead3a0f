#ifndef VIEWER_HARNESS_H
#define VIEWER_HARNESS_H

#include <gtest/gtest.h>

#include <AppDefs.h>
#include <Application.h>
#include <Bitmap.h>
#include <BitmapStream.h>
#include <Entry.h>
#include <File.h>
#include <GraphicsDefs.h>
#include <HeadlessServer.h>
#include <Message.h>
#include <StringView.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>
#include <Window.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BTSImagingApp.h"
#include "BTSImagingView.h"
#include "BTSImagingWindow.h"
#include "ImageList.h"

// Writes an uncompressed BMP, 24 bits a pixel, of the given size in one
// colour; `mark` colours the top-left pixel so placement can be seen.
inline void WriteBMP(const std::string& path, int32 width, int32 height, rgb_color color,
                     rgb_color mark = {0, 0, 0, 0})
{
	int32 rowBytes = (width * 3 + 3) & ~3;
	uint32 dataSize = rowBytes * height;
	std::vector<uint8_t> file(54 + dataSize, 0);
	auto put16 = [&](size_t at, uint32_t v) {
		file[at] = v & 0xff;
		file[at + 1] = (v >> 8) & 0xff;
	};
	auto put32 = [&](size_t at, uint32_t v) {
		put16(at, v & 0xffff);
		put16(at + 2, v >> 16);
	};
	file[0] = 'B';
	file[1] = 'M';
	put32(2, file.size());
	put32(10, 54);
	put32(14, 40);
	put32(18, width);
	put32(22, height);
	put16(26, 1);
	put16(28, 24);
	put32(34, dataSize);
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			// Rows are stored bottom-up.
			bool marked = mark.alpha != 0 && x == 0 && y == height - 1;
			rgb_color c = marked ? mark : color;
			size_t at = 54 + y * rowBytes + x * 3;
			file[at] = c.blue;
			file[at + 1] = c.green;
			file[at + 2] = c.red;
		}
	}
	std::ofstream(path, std::ios::binary)
	    .write(reinterpret_cast<const char*>(file.data()), file.size());
}

// The same with an 8-bit palette of two colours (left half, right half), so
// the decoded bitmap is not 32-bit.
inline void WritePalettedBMP(const std::string& path, int32 width, int32 height, rgb_color left,
                             rgb_color right)
{
	int32 rowBytes = (width + 3) & ~3;
	uint32 dataSize = rowBytes * height;
	uint32 offset = 54 + 256 * 4;
	std::vector<uint8_t> file(offset + dataSize, 0);
	auto put32 = [&](size_t at, uint32_t v) {
		for (int i = 0; i < 4; i++)
			file[at + i] = (v >> (8 * i)) & 0xff;
	};
	file[0] = 'B';
	file[1] = 'M';
	put32(2, file.size());
	put32(10, offset);
	put32(14, 40);
	put32(18, width);
	put32(22, height);
	file[26] = 1;
	file[28] = 8;
	put32(34, dataSize);
	put32(46, 256);
	const rgb_color palette[2] = {left, right};
	for (int i = 0; i < 2; i++) {
		file[54 + i * 4] = palette[i].blue;
		file[54 + i * 4 + 1] = palette[i].green;
		file[54 + i * 4 + 2] = palette[i].red;
	}
	for (int32 y = 0; y < height; y++)
		for (int32 x = 0; x < width; x++)
			file[offset + y * rowBytes + x] = x < width / 2 ? 0 : 1;
	std::ofstream(path, std::ios::binary)
	    .write(reinterpret_cast<const char*>(file.data()), file.size());
}

// A PNG with an alpha channel, written through the PNG translator: its left
// half opaque `color`, its right half fully transparent.
inline void WriteAlphaPNG(const std::string& path, int32 width, int32 height, rgb_color color)
{
	BBitmap* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGBA32);
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			uint8* p = bits + y * bitmap->BytesPerRow() + x * 4;
			bool opaque = x < width / 2;
			p[0] = color.blue;
			p[1] = color.green;
			p[2] = color.red;
			p[3] = opaque ? 255 : 0;
		}
	}
	BBitmapStream stream(bitmap);
	BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	EXPECT_EQ(
	    BTranslatorRoster::Default()->Translate(&stream, nullptr, nullptr, &file, B_PNG_FORMAT),
	    B_OK);
}

// The program as it runs: the application object with its main window,
// its loop on a thread of its own, the headless display underneath.
class ViewerHarness {
public:
	explicit ViewerHarness(std::vector<std::string> args = {})
	{
		fServer = HeadlessServer::Install();
		fArgs.push_back("lumoview");
		for (std::string& arg : args)
			fArgs.push_back(arg);
		for (std::string& arg : fArgs)
			fArgv.push_back(arg.data());
		fArgv.push_back(nullptr);
		BApplication::SetCommandLine(static_cast<int>(fArgs.size()), fArgv.data());
		fApp = new BTSImagingApp();
		fWindow = fApp->fWindow;
		fView = fWindow->fImageView;
		// The command line is handled inside Run(), before the queue: a
		// queued message keeps the loop busy until that is done.
		fApp->PostMessage('hrns');
		fThread = std::thread([this] { fApp->Run(); });
		Idle();
	}

	~ViewerHarness()
	{
		if (fThread.joinable()) {
			fApp->PostMessage(B_QUIT_REQUESTED);
			fThread.join();
		}
		delete fApp;
	}

	// For tests that make the program quit by itself: returns once Run()
	// has; the windows are gone then.
	void WaitForQuit()
	{
		fThread.join();
		fWindow = nullptr;
		fView = nullptr;
	}

	// Long enough for a loaded machine under the sanitizers; it only ends a
	// hang.
	void Idle() { EXPECT_TRUE(fServer->WaitForIdle(60000000)); }

	// Files arriving from outside the window, as the Open panel sends them.
	void Open(const std::vector<std::string>& paths)
	{
		BMessage refs(B_REFS_RECEIVED);
		for (const std::string& path : paths) {
			entry_ref ref;
			EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
			refs.AddRef("refs", &ref);
		}
		fApp->PostMessage(&refs);
		Idle();
	}

	void Command(uint32 what)
	{
		BMessage message(what);
		fWindow->PostMessage(&message);
		Idle();
	}

	void Key(const char* bytes, uint32 modifiers = 0)
	{
		fServer->TypeKey(fWindow, bytes, modifiers);
		Idle();
	}

	// The name under the list's cursor, "" when the list is empty.
	std::string Current()
	{
		fWindow->Lock();
		const entry_ref* ref = fView->fList->CurrentRef();
		std::string name = ref != nullptr ? ref->name : "";
		fWindow->Unlock();
		return name;
	}

	std::vector<std::string> ListNames()
	{
		std::vector<std::string> names;
		fWindow->Lock();
		for (ImageNode* node = fView->fList->fFirst; node != nullptr; node = node->next)
			names.push_back(node->ref->name);
		fWindow->Unlock();
		return names;
	}

	// The pixel width of the picture the view holds; 0 for none.
	int32 ShownWidth()
	{
		fWindow->Lock();
		int32 width = fView->fBitmap != nullptr ? fView->fBitmap->Bounds().IntegerWidth() + 1 : 0;
		fWindow->Unlock();
		return width;
	}

	std::string StatusText()
	{
		fWindow->Lock();
		std::string text = fWindow->fStatusBar->Text();
		fWindow->Unlock();
		return text;
	}

	HeadlessServer* fServer;
	BTSImagingApp* fApp;
	BTSImagingWindow* fWindow;
	BTSImagingView* fView;

private:
	std::vector<std::string> fArgs;
	std::vector<char*> fArgv;
	std::thread fThread;
};

#endif
