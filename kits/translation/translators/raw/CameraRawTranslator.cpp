#include "CameraRawTranslator.h"

#include <cstring>
#include <memory>
#include <vector>

#include <libraw/libraw.h>

#include <BitmapWriter.h>
#include <DataIO.h>
#include <StreamBytes.h>

#include "RawDatastream.h"
#include "TiffLayout.h"

namespace {

// The raw data libraw may hold for one file: a 100-megapixel sensor at 16
// bits a sample needs 200 MB; its default of 2 GB is far more than a
// picture within the pixel limit needs.
const unsigned kMaxRawMemoryMB = 1024;

// The containers raw files come in, by their first bytes. libraw itself
// decides; this only spares it from looking at every other file.
const struct {
	size_t offset;
	size_t length;
	const char* bytes;
} kContainers[] = {
    {0, 4, "II*\0"},                                     // TIFF-based: DNG, CR2, NEF, ARW, PEF, ...
    {0, 4, "MM\0*"},    {0, 4, "IIRO"},                  // Olympus ORF
    {0, 4, "IIRS"},     {0, 4, "MMOR"}, {0, 4, "IIU\0"}, // Panasonic RW2
    {0, 8, "FUJIFILM"},                                  // RAF
    {4, 8, "ftypcrx "},                                  // Canon CR3
    {6, 8, "HEAPCCDR"},                                  // Canon CRW
    {0, 4, "\0MRM"},                                     // Minolta MRW
    {0, 4, "FOVb"},                                      // Sigma X3F
};

bool mayBeRaw(const uint8* header, size_t length)
{
	for (const auto& c : kContainers) {
		if (length >= c.offset + c.length && memcmp(header + c.offset, c.bytes, c.length) == 0)
			return true;
	}
	return false;
}

// True when libraw opened a camera's raw picture, not some other file
// that it can parse (a plain TIFF from a scanner or an editor).
bool isCameraRaw(const LibRaw& raw)
{
	const libraw_data_t& d = raw.imgdata;
	return d.idata.make[0] != '\0' && d.idata.raw_count > 0 && d.sizes.raw_width > 0 &&
	       d.sizes.raw_height > 0;
}

// libraw reports damaged data on standard error by default; the status
// says it here.
void quietDataError(void*, const char*, const int)
{
}

void configure(LibRaw& raw)
{
	raw.set_dataerror_handler(quietDataError, nullptr);
	libraw_output_params_t& p = raw.imgdata.params;
	p.use_camera_wb = 1;
	p.use_camera_matrix = 1;
	p.output_color = 1; // sRGB
	// sRGB's own curve: libraw's default is BT.709's (a power of 0.45 with
	// a linear slope of 4.5), which leaves the middle tones too dark for
	// the sRGB its output is taken for.
	p.gamm[0] = 1 / 2.4;
	p.gamm[1] = 12.92;
	p.output_bps = 8;
	p.user_flip = -1; // as the camera recorded it
	p.max_raw_memory_mb = kMaxRawMemoryMB;
}

struct ProcessedDeleter {
	void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

status_t fromLibraw(int error)
{
	switch (error) {
		case LIBRAW_SUCCESS:
			return B_OK;
		case LIBRAW_UNSUFFICIENT_MEMORY:
			return B_NO_MEMORY;
		case LIBRAW_FILE_UNSUPPORTED:
			return B_NO_TRANSLATOR;
		default:
			return B_ILLEGAL_DATA;
	}
}

status_t develop(const std::vector<uint8>& bytes, BPositionIO* destination)
{
	// LibRaw is large; one per call keeps calls from several threads apart.
	auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
	configure(*raw);
	if (int error = raw->open_buffer(const_cast<uint8*>(bytes.data()), bytes.size());
	    error != LIBRAW_SUCCESS)
		return fromLibraw(error) == B_NO_TRANSLATOR ? B_ILLEGAL_DATA : fromLibraw(error);
	if (!isCameraRaw(*raw))
		return B_ILLEGAL_DATA;
	const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
	// The raw samples, then four 16-bit channels a pixel while developing.
	if (status_t status = translator_check_size(sizes.raw_width, sizes.raw_height, 2);
	    status != B_OK)
		return status;
	if (status_t status = translator_check_size(sizes.width, sizes.height, 8); status != B_OK)
		return status;
	if (status_t status = fromLibraw(raw->unpack()); status != B_OK)
		return status;
	if (status_t status = fromLibraw(raw->dcraw_process()); status != B_OK)
		return status;
	int error = LIBRAW_SUCCESS;
	std::unique_ptr<libraw_processed_image_t, ProcessedDeleter> image(
	    raw->dcraw_make_mem_image(&error));
	if (image == nullptr)
		return error != LIBRAW_SUCCESS ? fromLibraw(error) : B_ILLEGAL_DATA;
	if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 ||
	    (image->colors != 3 && image->colors != 1) ||
	    uint64(image->width) * image->height * image->colors > image->data_size)
		return B_ILLEGAL_DATA;
	raw.reset();

	const bool gray = image->colors == 1;
	BitmapWriter writer(destination);
	if (status_t status = writer.Begin(image->width, image->height, gray ? B_GRAY8 : B_RGB32);
	    status != B_OK)
		return status;
	for (int32 y = 0; y < image->height; y++) {
		const uint8* in = image->data + size_t(y) * image->width * image->colors;
		uint8* out = writer.Row(y);
		if (gray) {
			memcpy(out, in, image->width);
		} else {
			for (int32 x = 0; x < image->width; x++, in += 3, out += 4) {
				out[0] = in[2];
				out[1] = in[1];
				out[2] = in[0];
				out[3] = 255;
			}
		}
		if (status_t status = writer.RowDone(y); status != B_OK)
			return status;
	}
	return writer.Finish();
}

// One format per MIME type the desktop knows raw files by, so that its
// entry offers the viewer for each; all are the one format to the kits.
std::vector<translation_format> rawFormats()
{
	const struct {
		const char* mime;
		const char* name;
	} kinds[] = {
	    {"image/x-dcraw", "Camera raw image"},
	    {"image/x-adobe-dng", "DNG image"},
	    {"image/x-canon-cr2", "Canon CR2 image"},
	    {"image/x-canon-cr3", "Canon CR3 image"},
	    {"image/x-canon-crw", "Canon CRW image"},
	    {"image/x-nikon-nef", "Nikon NEF image"},
	    {"image/x-nikon-nrw", "Nikon NRW image"},
	    {"image/x-sony-arw", "Sony ARW image"},
	    {"image/x-sony-sr2", "Sony SR2 image"},
	    {"image/x-sony-srf", "Sony SRF image"},
	    {"image/x-fuji-raf", "Fujifilm RAF image"},
	    {"image/x-olympus-orf", "Olympus ORF image"},
	    {"image/x-panasonic-rw2", "Panasonic RW2 image"},
	    {"image/x-pentax-pef", "Pentax PEF image"},
	    {"image/x-samsung-srw", "Samsung SRW image"},
	    {"image/x-minolta-mrw", "Minolta MRW image"},
	    {"image/x-sigma-x3f", "Sigma X3F image"},
	    {"image/x-kodak-dcr", "Kodak DCR image"},
	    {"image/x-kodak-kdc", "Kodak KDC image"},
	    {"image/x-epson-erf", "Epson ERF image"},
	};
	std::vector<translation_format> formats;
	for (const auto& kind : kinds) {
		// Above the TIFF translator's figures: for a raw file that is also
		// a TIFF file, the raw picture is what the user took.
		translation_format format = {B_CAMERA_RAW_FORMAT, 0, 0.9f, 0.9f, "", ""};
		strncpy(format.MIME, kind.mime, sizeof(format.MIME) - 1);
		strncpy(format.name, kind.name, sizeof(format.name) - 1);
		formats.push_back(format);
	}
	return formats;
}

} // namespace

CameraRawTranslator::CameraRawTranslator()
    : ImageTranslator("Camera raw images", "Raw files of digital cameras, with libraw", 100,
                      rawFormats(), false)
{
	std::vector<translator_signature> signatures;
	for (const auto& c : kContainers)
		signatures.push_back({int32(c.offset), int32(c.length), c.bytes, nullptr});
	DeclareSignatures(std::move(signatures));
}

status_t CameraRawTranslator::IdentifyImage(BPositionIO* source, translator_info* outInfo)
{
	uint8 head[20];
	ssize_t length = StreamBytes::Peek(source, head, sizeof(head));
	if (length <= 0 || !mayBeRaw(head, size_t(length)) || !TiffLayout::Plausible(source))
		return B_NO_TRANSLATOR;
	try {
		// libraw reads what it needs of the file through the stream.
		RawDatastream stream(source);
		auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
		configure(*raw);
		if (raw->open_datastream(&stream) != LIBRAW_SUCCESS || !isCameraRaw(*raw))
			return B_NO_TRANSLATOR;
	} catch (...) {
		return B_NO_TRANSLATOR;
	}
	FillInfo(outInfo);
	return B_OK;
}

status_t CameraRawTranslator::Decode(BPositionIO* source, BPositionIO* destination)
{
	if (!TiffLayout::Plausible(source))
		return B_ILLEGAL_DATA;
	std::vector<uint8> bytes;
	if (status_t status = StreamBytes::ReadAll(source, bytes); status != B_OK)
		return status;
	try {
		return develop(bytes, destination);
	} catch (...) {
		// libraw throws inside its calls and catches there; nothing of
		// it may leave the translator whatever happens.
		return B_NO_MEMORY;
	}
}
