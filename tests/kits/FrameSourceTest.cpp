// Frame sessions over animated pictures that the tests make with the
// reference tools: the frames in order with their delays and play counts,
// disposal, and what a long animation keeps in memory.

#include <gtest/gtest.h>

#include <Bitmap.h>
#include <FileDecoder.h>
#include <FrameSource.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "TempDir.h"

namespace {

bool HaveTool(const char* tool)
{
	return access(tool, X_OK) == 0;
}

bool RunTool(const std::string& command)
{
	return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

struct Pixel {
	uint8 red, green, blue, alpha;
	bool operator==(const Pixel&) const = default;
};

Pixel PixelAt(const BBitmap* bitmap, int32 x, int32 y)
{
	const uint8* p = static_cast<const uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow() + x * 4;
	return {p[2], p[1], p[0], p[3]};
}

std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
	return out << "(" << int(p.red) << "," << int(p.green) << "," << int(p.blue) << ","
	           << int(p.alpha) << ")";
}

const Pixel kRed{255, 0, 0, 255};
const Pixel kLime{0, 255, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
const Pixel kClear{0, 0, 0, 0};

struct Frame {
	Pixel corner;
	bigtime_t delay;
};

// Reads every frame of one play.
std::vector<Frame> ReadPlay(FrameSource* frames)
{
	std::vector<Frame> play;
	const BBitmap* frame = nullptr;
	bigtime_t delay = 0;
	status_t status;
	while ((status = frames->NextFrame(&frame, &delay)) == B_OK)
		play.push_back({PixelAt(frame, 0, 0), delay});
	EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
	return play;
}

// Three frames of 6x4, red for 50 ms, lime for 300 ms, blue for 10 ms, the
// animation played as often as `loop` asks in the format's own terms.
struct FormatCase {
	const char* name;
	const char* tool;
	std::function<std::string(const TempDir&, int loop)> make;
	// How many plays the file's loop field means (0: for ever).
	std::function<int32(int loop)> plays;
};

std::string MakeWithConvert(const TempDir& dir, const std::string& file, int loop)
{
	std::string path = dir.PathOf(file);
	std::string command = "/usr/bin/convert -size 6x4 -delay 5 xc:red -delay 30 xc:lime -delay 1 "
	                      "xc:blue -loop " +
	                      std::to_string(loop) + " '" + path + "'";
	return RunTool(command) ? path : "";
}

std::string ReadAll(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put32(std::string& out, uint32 value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(char(value >> shift));
}

void PutChunk(std::string& out, const char* type, const std::string& body)
{
	Put32(out, uint32(body.size()));
	std::string typed = type + body;
	out += typed;
	Put32(out, uint32(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// An APNG put together from the PNG frames given (all of the same size
// and colour type): the first frame is the default image, and the colour
// chunks of the first are the animation's.
std::string MakeApngFrom(const TempDir& dir, const std::vector<std::string>& frames, int loop)
{
	const uint16 delays[] = {50, 300, 10};
	std::string header;
	std::string colour;
	std::vector<std::string> data;
	for (const std::string& frame : frames) {
		std::string png = ReadAll(frame);
		std::string idat;
		for (size_t at = 8; at + 8 <= png.size();) {
			uint32 length = uint32(uint8(png[at])) << 24 | uint32(uint8(png[at + 1])) << 16 |
			                uint32(uint8(png[at + 2])) << 8 | uint8(png[at + 3]);
			std::string type = png.substr(at + 4, 4);
			if (type == "IHDR")
				header = png.substr(at + 8, length);
			if (type == "IDAT")
				idat += png.substr(at + 8, length);
			if (data.empty() && (type == "iCCP" || type == "cHRM" || type == "gAMA" || type == "sRGB"))
				colour += png.substr(at, 12 + length);
			at += 12 + length;
		}
		data.push_back(idat);
	}
	std::string out("\x89PNG\r\n\x1a\n", 8);
	PutChunk(out, "IHDR", header);
	out += colour;
	std::string control;
	Put32(control, 3);
	Put32(control, uint32(loop));
	PutChunk(out, "acTL", control);
	uint32 sequence = 0;
	for (size_t i = 0; i < 3; i++) {
		std::string fctl;
		Put32(fctl, sequence++);
		Put32(fctl, 6);
		Put32(fctl, 4);
		Put32(fctl, 0);
		Put32(fctl, 0);
		fctl += std::string{
		    char(delays[i] >> 8), char(delays[i] & 0xff), char(1000 >> 8), char(1000 & 0xff), 0, 0};
		PutChunk(out, "fcTL", fctl);
		if (i == 0) {
			PutChunk(out, "IDAT", data[i]);
		} else {
			std::string fdat;
			Put32(fdat, sequence++);
			PutChunk(out, "fdAT", fdat + data[i]);
		}
	}
	PutChunk(out, "IEND", "");
	return dir.WriteFile("a.png", out);
}

std::string MakeApng(const TempDir& dir, int loop)
{
	std::vector<std::string> frames;
	for (const char* colour : {"red", "lime", "blue"}) {
		frames.push_back(dir.PathOf(std::string(colour) + ".png"));
		if (!RunTool("/usr/bin/convert -size 6x4 xc:" + std::string(colour) + " PNG32:'" +
		             frames.back() + "'"))
			return "";
	}
	return MakeApngFrom(dir, frames, loop);
}

std::string MakeWithImg2webp(const TempDir& dir, int loop)
{
	for (const char* colour : {"red", "lime", "blue"}) {
		if (!RunTool("/usr/bin/convert -size 6x4 xc:" + std::string(colour) + " PNG32:'" +
		             dir.PathOf(std::string(colour) + ".png") + "'"))
			return "";
	}
	std::string path = dir.PathOf("a.webp");
	std::string command = "/usr/bin/img2webp -lossless -loop " + std::to_string(loop) + " -d 50 '" +
	                      dir.PathOf("red.png") + "' -d 300 '" + dir.PathOf("lime.png") +
	                      "' -d 10 '" + dir.PathOf("blue.png") + "' -o '" + path + "'";
	return RunTool(command) ? path : "";
}

std::string MakeWithCjxl(const TempDir& dir, int loop)
{
	std::string gif = MakeWithConvert(dir, "a.gif", loop);
	std::string path = dir.PathOf("a.jxl");
	return !gif.empty() && RunTool("/usr/bin/cjxl -d 0 '" + gif + "' '" + path + "'") ? path : "";
}

const FormatCase kFormats[] = {
    {"GIF", "/usr/bin/convert",
     [](const TempDir& dir, int loop) { return MakeWithConvert(dir, "a.gif", loop); },
     // convert writes N - 1 repeats after the first play for -loop N.
     [](int loop) { return loop; }},
    {"APNG", "/usr/bin/convert", MakeApng, [](int loop) { return loop; }},
    {"WebP", "/usr/bin/img2webp", MakeWithImg2webp, [](int loop) { return loop; }},
    // cjxl keeps no loop count from a GIF: what it makes loops for ever.
    {"JPEG XL", "/usr/bin/cjxl", MakeWithCjxl, [](int) { return 0; }},
};

// Every case runs twice: frames decoded in this process, and forwarded
// from a decoder process.
class FrameSourceTest : public testing::TestWithParam<bool> {
protected:
	void SetUp() override
	{
		fWasSandboxed = FileDecoder::IsSandboxed();
		FileDecoder::SetSandboxed(GetParam());
	}
	void TearDown() override { FileDecoder::SetSandboxed(fWasSandboxed); }
	bool fWasSandboxed = false;
};

} // namespace

TEST_P(FrameSourceTest, FramesComeInOrderWithTheirDelaysAndPlayCount)
{
	for (const FormatCase& format : kFormats) {
		SCOPED_TRACE(format.name);
		if (!HaveTool(format.tool)) {
			ADD_FAILURE() << format.tool << " is missing";
			continue;
		}
		for (int loop : {0, 2}) {
			SCOPED_TRACE(loop);
			TempDir dir;
			std::string path = format.make(dir, loop);
			ASSERT_FALSE(path.empty());
			FrameSource* raw = nullptr;
			ASSERT_EQ(FileDecoder::OpenFrames(path.c_str(), &raw), B_OK);
			std::unique_ptr<FrameSource> frames(raw);

			std::vector<Frame> play = ReadPlay(frames.get());
			ASSERT_EQ(play.size(), 3u);
			EXPECT_EQ(play[0].corner, kRed);
			EXPECT_EQ(play[1].corner, kLime);
			EXPECT_EQ(play[2].corner, kBlue);
			EXPECT_EQ(play[0].delay, 50000);
			EXPECT_EQ(play[1].delay, 300000);
			EXPECT_EQ(play[2].delay, 10000);
			EXPECT_EQ(frames->PlayCount(), format.plays(loop));

			// A second play gives the same frames again.
			ASSERT_EQ(frames->Rewind(), B_OK);
			std::vector<Frame> again = ReadPlay(frames.get());
			ASSERT_EQ(again.size(), 3u);
			EXPECT_EQ(again[0].corner, kRed);
			EXPECT_EQ(again[2].corner, kBlue);
		}
	}
}

TEST(FrameSourceShownDelay, ShortDelaysAreShownAsBrowsersShowThem)
{
	EXPECT_EQ(FrameSource::ShownDelay(0), 100000);
	EXPECT_EQ(FrameSource::ShownDelay(19999), 100000);
	EXPECT_EQ(FrameSource::ShownDelay(20000), 20000);
	EXPECT_EQ(FrameSource::ShownDelay(500000), 500000);
}

// A still picture has no session: the viewer shows it as it always has.
TEST_P(FrameSourceTest, StillPictureHasNoFrames)
{
	const struct {
		const char* name;
		const char* command; // every %s: the file
	} cases[] = {
	    {"still.gif", "/usr/bin/convert -size 5x5 xc:red '%s'"},
	    {"still.png", "/usr/bin/convert -size 5x5 xc:red '%s'"},
	    {"still.webp", "/usr/bin/convert -size 5x5 xc:red -define webp:lossless=true '%s'"},
	    {"still.jxl", "/usr/bin/convert -size 5x5 xc:red '%s.png' && /usr/bin/cjxl -d 0 '%s.png' '%s'"},
	    {"still.avif", "/usr/bin/convert -size 6x4 xc:red '%s'"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		TempDir dir;
		std::string path = dir.PathOf(c.name);
		std::string command = c.command;
		for (size_t at; (at = command.find("%s")) != std::string::npos;)
			command.replace(at, 2, path);
		ASSERT_TRUE(RunTool(command));
		FrameSource* frames = nullptr;
		EXPECT_EQ(FileDecoder::OpenFrames(path.c_str(), &frames), B_NO_TRANSLATOR);
		EXPECT_EQ(frames, nullptr);
	}
}

// The frames of an animation with an ICC profile (Adobe RGB) come out in
// sRGB, as its still picture does: each frame as a one-frame picture of
// the same colour and profile decodes, where the stored values are far off.
TEST_P(FrameSourceTest, TaggedFramesComeOutInSRGB)
{
	const char* kProfile = "/usr/share/color/icc/ghostscript/a98.icc";
	ASSERT_EQ(access(kProfile, R_OK), 0) << "libgs-common is missing";
	const Pixel stored[] = {{200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}};
	struct Case {
		const char* name;
		const char* tool;
		// The animation from the tagged PNG frames; the stills, one a frame.
		std::function<std::string(const TempDir&, const std::vector<std::string>&)> animation;
		std::function<std::string(const TempDir&, const std::string& frame)> still;
	};
	auto tag_webp = [kProfile](const std::string& in, const std::string& out) {
		return RunTool("/usr/bin/webpmux -set icc '" + std::string(kProfile) + "' '" + in +
		               "' -o '" + out + "'");
	};
	const Case cases[] = {
	    {"APNG", "/usr/bin/convert",
	     [](const TempDir& dir, const std::vector<std::string>& frames) {
		     return MakeApngFrom(dir, frames, 0);
	     },
	     [](const TempDir&, const std::string& frame) { return frame; }},
	    {"WebP", "/usr/bin/webpmux",
	     [&](const TempDir& dir, const std::vector<std::string>& frames) {
		     std::string plain = dir.PathOf("plain.webp");
		     std::string tagged = dir.PathOf("tagged.webp");
		     return RunTool("/usr/bin/img2webp -lossless -loop 0 -d 50 '" + frames[0] + "' '" +
		                    frames[1] + "' '" + frames[2] + "' -o '" + plain + "'") &&
		                    tag_webp(plain, tagged)
		                ? tagged
		                : "";
	     },
	     [&](const TempDir&, const std::string& frame) {
		     std::string plain = frame + ".webp";
		     std::string tagged = frame + ".tagged.webp";
		     return RunTool("/usr/bin/cwebp -quiet -lossless '" + frame + "' -o '" + plain + "'") &&
		                    tag_webp(plain, tagged)
		                ? tagged
		                : "";
	     }},
	    // ImageMagick writes the profile (ICCRGBG1) before every image.
	    {"GIF", "/usr/bin/convert",
	     [](const TempDir& dir, const std::vector<std::string>& frames) {
		     std::string path = dir.PathOf("tagged.gif");
		     return RunTool("/usr/bin/convert -delay 5 -loop 0 '" + frames[0] + "' '" + frames[1] +
		                    "' '" + frames[2] + "' '" + path + "'")
		                ? path
		                : "";
	     },
	     [](const TempDir&, const std::string& frame) {
		     std::string path = frame + ".gif";
		     return RunTool("/usr/bin/convert '" + frame + "' '" + path + "'") ? path : "";
	     }},
	    {"JPEG XL", "/usr/bin/cjxl",
	     [](const TempDir& dir, const std::vector<std::string>& frames) {
		     std::string apng = MakeApngFrom(dir, frames, 0);
		     std::string path = dir.PathOf("tagged.jxl");
		     return RunTool("/usr/bin/cjxl -d 0 '" + apng + "' '" + path + "'") ? path : "";
	     },
	     [](const TempDir&, const std::string& frame) {
		     std::string path = frame + ".jxl";
		     return RunTool("/usr/bin/cjxl -d 0 '" + frame + "' '" + path + "'") ? path : "";
	     }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		if (!HaveTool(c.tool)) {
			ADD_FAILURE() << c.tool << " is missing";
			continue;
		}
		TempDir dir;
		std::vector<std::string> frames;
		std::vector<Pixel> expected;
		for (const Pixel& p : stored) {
			// ImageMagick assigns the profile to an untagged picture: the
			// values stay as they are.
			frames.push_back(dir.PathOf("f" + std::to_string(frames.size()) + ".png"));
			ASSERT_TRUE(RunTool("/usr/bin/convert -size 6x4 'xc:rgb(" + std::to_string(p.red) +
			                    "," + std::to_string(p.green) + "," + std::to_string(p.blue) +
			                    ")' -profile '" + kProfile + "' PNG32:'" + frames.back() + "'"));
			std::string still = c.still(dir, frames.back());
			ASSERT_FALSE(still.empty());
			BBitmap* decoded = nullptr;
			ASSERT_EQ(FileDecoder::DecodeFile(still.c_str(), &decoded), B_OK);
			expected.push_back(PixelAt(decoded, 0, 0));
			delete decoded;
			// Converted, and far from the stored values.
			EXPECT_GT(std::abs(int(expected.back().red) - int(p.red)) +
			              std::abs(int(expected.back().green) - int(p.green)) +
			              std::abs(int(expected.back().blue) - int(p.blue)),
			          10)
			    << expected.back();
		}
		std::string path = c.animation(dir, frames);
		ASSERT_FALSE(path.empty());
		FrameSource* raw = nullptr;
		ASSERT_EQ(FileDecoder::OpenFrames(path.c_str(), &raw), B_OK);
		std::unique_ptr<FrameSource> session(raw);
		for (int play = 0; play < 2; play++) {
			for (size_t i = 0; i < expected.size(); i++) {
				SCOPED_TRACE(i);
				const BBitmap* frame = nullptr;
				bigtime_t delay;
				ASSERT_EQ(session->NextFrame(&frame, &delay), B_OK);
				Pixel got = PixelAt(frame, 3, 2);
				EXPECT_NEAR(got.red, expected[i].red, 2) << got;
				EXPECT_NEAR(got.green, expected[i].green, 2) << got;
				EXPECT_NEAR(got.blue, expected[i].blue, 2) << got;
			}
			ASSERT_EQ(session->Rewind(), B_OK);
		}
	}
}

// An AVIF image sequence plays the samples of its picture track with
// their durations, for ever, its first frame as the still picture shows.
TEST_P(FrameSourceTest, AvifSequencePlaysItsSamples)
{
	if (!HaveTool("/usr/bin/ffmpeg")) {
		ADD_FAILURE() << "ffmpeg is missing";
		return;
	}
	TempDir dir;
	const char* colours[] = {"red", "lime", "blue", "blue"};
	for (int i = 0; i < 4; i++) {
		ASSERT_TRUE(RunTool("/usr/bin/convert -size 64x48 xc:" + std::string(colours[i]) +
		                    " PNG24:'" + dir.PathOf("f" + std::to_string(i) + ".png") + "'"));
	}
	// Red for 50 ms, lime for 300 ms, blue for 100 ms twice.
	std::string path = dir.PathOf("seq.avif");
	ASSERT_TRUE(RunTool("/usr/bin/ffmpeg -y -framerate 10 -i '" + dir.PathOf("f%d.png") +
	                    "' -vf 'settb=1/1000,setpts=if(eq(N\\,0)\\,0\\,if(eq(N\\,1)\\,50\\,"
	                    "if(eq(N\\,2)\\,350\\,450)))' -fps_mode passthrough -enc_time_base "
	                    "1/1000 -video_track_timescale 1000 -c:v libaom-av1 -crf 8 -cpu-used 8 "
	                    "-pix_fmt yuv444p -f avif '" +
	                    path + "'"));
	FrameSource* raw = nullptr;
	ASSERT_EQ(FileDecoder::OpenFrames(path.c_str(), &raw), B_OK);
	std::unique_ptr<FrameSource> frames(raw);
	const Pixel expected[] = {kRed, kLime, kBlue, kBlue};
	const bigtime_t delays[] = {50000, 300000, 100000, 100000};
	for (int play = 0; play < 2; play++) {
		SCOPED_TRACE(play);
		for (int i = 0; i < 4; i++) {
			SCOPED_TRACE(i);
			const BBitmap* frame = nullptr;
			bigtime_t delay = 0;
			ASSERT_EQ(frames->NextFrame(&frame, &delay), B_OK);
			ASSERT_EQ(frame->Bounds(), BRect(0, 0, 63, 47));
			Pixel got = PixelAt(frame, 30, 20);
			EXPECT_NEAR(got.red, expected[i].red, 4) << got;
			EXPECT_NEAR(got.green, expected[i].green, 4) << got;
			EXPECT_NEAR(got.blue, expected[i].blue, 4) << got;
			EXPECT_EQ(got.alpha, 255);
			EXPECT_EQ(delay, delays[i]);
		}
		const BBitmap* frame = nullptr;
		bigtime_t delay = 0;
		EXPECT_EQ(frames->NextFrame(&frame, &delay), B_ENTRY_NOT_FOUND);
		EXPECT_EQ(frames->PlayCount(), 0);
		ASSERT_EQ(frames->Rewind(), B_OK);
	}
	// The still picture is the first frame.
	BBitmap* still = nullptr;
	ASSERT_EQ(FileDecoder::DecodeFile(path.c_str(), &still), B_OK);
	std::unique_ptr<BBitmap> owned(still);
	Pixel first = PixelAt(still, 30, 20);
	EXPECT_NEAR(first.red, 255, 4) << first;
	EXPECT_NEAR(first.green, 0, 4) << first;
}

// A GIF frame's disposal decides what the next frame is drawn over: the
// area cleared to transparent, or the canvas as it was before the frame.
TEST_P(FrameSourceTest, GifDisposalIsAppliedBeforeTheNextFrame)
{
	struct Case {
		const char* dispose;
		Pixel underSecondFrame;
	} cases[] = {
	    {"None", kBlue},
	    {"Background", kClear},
	    {"Previous", kRed},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.dispose);
		TempDir dir;
		std::string path = dir.PathOf("d.gif");
		// Red 8x8, then blue 4x4 at (2,2) with the disposal under test,
		// then one lime pixel at (0,0).
		ASSERT_TRUE(
		    RunTool(std::string("/usr/bin/convert -dispose None -size 8x8 xc:red -dispose ") +
		            c.dispose + " -size 4x4 -page 8x8+2+2 xc:blue -dispose None -size 1x1 " +
		            "-page 8x8+0+0 xc:lime -loop 0 '" + path + "'"));
		FrameSource* raw = nullptr;
		ASSERT_EQ(FileDecoder::OpenFrames(path.c_str(), &raw), B_OK);
		std::unique_ptr<FrameSource> frames(raw);
		const BBitmap* frame = nullptr;
		bigtime_t delay;
		ASSERT_EQ(frames->NextFrame(&frame, &delay), B_OK);
		ASSERT_EQ(frames->NextFrame(&frame, &delay), B_OK);
		EXPECT_EQ(PixelAt(frame, 3, 3), kBlue);
		EXPECT_EQ(PixelAt(frame, 0, 0), kRed);
		ASSERT_EQ(frames->NextFrame(&frame, &delay), B_OK);
		EXPECT_EQ(PixelAt(frame, 0, 0), kLime);
		EXPECT_EQ(PixelAt(frame, 3, 3), c.underSecondFrame);
		EXPECT_EQ(PixelAt(frame, 7, 7), kRed);
	}
}

// A long animation holds no more bitmaps while it plays than a short one.
TEST_P(FrameSourceTest, LongAnimationKeepsAFewFrames)
{
	// 300 frames of 64x48, red and blue in turn, as a GIF and made from it.
	const struct {
		const char* name;
		const char* command; // from long.gif to the file, or none
	} cases[] = {
	    {"GIF", nullptr},
	    {"WebP", "/usr/bin/gif2webp -quiet"},
	    {"JPEG XL", "/usr/bin/cjxl -d 0"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		TempDir dir;
		std::string gif = dir.PathOf("long.gif");
		ASSERT_TRUE(
		    RunTool("/usr/bin/convert -delay 4 -size 64x48 xc:red xc:blue -duplicate 149,0-1 "
		            "-loop 0 +dither -colors 4 '" +
		            gif + "'"));
		std::string path = gif;
		if (c.command != nullptr) {
			path = dir.PathOf("long.out");
			if (std::string(c.name) == "WebP")
				ASSERT_TRUE(RunTool(std::string(c.command) + " '" + gif + "' -o '" + path + "'"));
			else
				ASSERT_TRUE(RunTool(std::string(c.command) + " '" + gif + "' '" + path + "'"));
		}
		int32 before = BBitmap::CountLive();
		FrameSource* raw = nullptr;
		ASSERT_EQ(FileDecoder::OpenFrames(path.c_str(), &raw), B_OK);
		std::unique_ptr<FrameSource> frames(raw);
		int32 count = 0;
		int32 most = 0;
		const BBitmap* frame = nullptr;
		bigtime_t delay;
		while (frames->NextFrame(&frame, &delay) == B_OK) {
			EXPECT_EQ(PixelAt(frame, 10, 10), count % 2 == 0 ? kRed : kBlue) << count;
			count++;
			most = std::max(most, BBitmap::CountLive() - before);
		}
		EXPECT_EQ(count, 300);
		EXPECT_LE(most, 1);
	}
}

// Inputs the fuzz campaigns found in the frame sessions: refused or played
// without allocating what the file merely claims.
TEST_P(FrameSourceTest, FoundInputsFailCleanly)
{
	const char* files[] = {
	    // A palette chunk claiming some 4 GB in a file of a few hundred bytes.
	    "apng-palette-length-past-the-end.png",
	    // A frame to be undone afterwards that lies right of the screen:
	    // nothing of it to keep, and no memory to copy nothing into (UBSan).
	    "gif-kept-frame-off-the-screen.gif",
	};
	for (const char* file : files) {
		SCOPED_TRACE(file);
		std::string path = std::string(LUMO_SOURCE_DIR) + "/tests/kits/translators/fuzz-fixtures/" + file;
		FrameSource* raw = nullptr;
		status_t status = FileDecoder::OpenFrames(path.c_str(), &raw);
		std::unique_ptr<FrameSource> frames(raw);
		if (status == B_OK) {
			const BBitmap* frame = nullptr;
			bigtime_t delay;
			for (int i = 0; i < 16 && frames->NextFrame(&frame, &delay) == B_OK; i++) {
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Decoding, FrameSourceTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
	                         return info.param ? "Sandboxed" : "InProcess";
                         });
