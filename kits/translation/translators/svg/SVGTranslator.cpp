#include "SVGTranslator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <zlib.h>

#include <BitmapWriter.h>
#include <DataIO.h>
#include <StreamBytes.h>

namespace {

// How much of the (inflated) start of a file is searched for the root
// element: past the XML declaration, comments and a doctype.
const size_t kSniffBytes = 4096;

// cairo's image surfaces are at most this wide and high.
const double kMaxSide = 32767;

bool isGzip(const uint8* data, size_t length)
{
	return length >= 3 && data[0] == 0x1F && data[1] == 0x8B && data[2] == 8;
}

// Up to kSniffBytes of the gzip stream's content.
std::string inflateStart(const uint8* data, size_t length)
{
	std::string out(kSniffBytes, '\0');
	z_stream z = {};
	if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
		return {};
	z.next_in = const_cast<Bytef*>(data);
	z.avail_in = uInt(length);
	z.next_out = reinterpret_cast<Bytef*>(out.data());
	z.avail_out = uInt(out.size());
	inflate(&z, Z_SYNC_FLUSH);
	out.resize(out.size() - z.avail_out);
	inflateEnd(&z);
	return out;
}

// True when the text starts like an SVG document: markup from its first
// character (after a byte-order mark and space) and an <svg> root element
// before any other.
bool looksLikeSvg(std::string_view text)
{
	if (text.substr(0, 3) == "\xEF\xBB\xBF")
		text.remove_prefix(3);
	size_t first = text.find_first_not_of(" \t\r\n");
	if (first == std::string_view::npos || text[first] != '<')
		return false;
	// Skip the declaration, processing instructions, comments and the
	// doctype; the first element must be svg.
	size_t at = first;
	while (at < text.size()) {
		at = text.find('<', at);
		if (at == std::string_view::npos || at + 1 >= text.size())
			return false;
		std::string_view rest = text.substr(at);
		if (rest.substr(0, 4) == "<!--") {
			size_t end = text.find("-->", at + 4);
			if (end == std::string_view::npos)
				return false;
			at = end + 3;
		} else if (rest[1] == '?' || rest[1] == '!') {
			at++;
			// A doctype may hold an internal subset in brackets.
			size_t bracket = text.find('[', at);
			size_t close = text.find('>', at);
			if (close == std::string_view::npos)
				return false;
			if (bracket != std::string_view::npos && bracket < close) {
				close = text.find("]>", bracket);
				if (close == std::string_view::npos)
					return false;
			}
			at = close + 1;
		} else {
			std::string_view name = rest.substr(1);
			size_t colon = name.find_first_of(": \t\r\n/>");
			// A prefixed root (<svg:svg>) counts too.
			if (colon != std::string_view::npos && name[colon] == ':')
				name.remove_prefix(colon + 1);
			return name.substr(0, 3) == "svg" &&
			       (name.size() == 3 ||
			        std::string_view(" \t\r\n/>").find(name[3]) != std::string_view::npos);
		}
	}
	return false;
}

uint32 recognize(const uint8* data, size_t length)
{
	if (isGzip(data, length))
		return looksLikeSvg(inflateStart(data, length)) ? B_SVGZ_FORMAT : 0;
	return looksLikeSvg(std::string_view(reinterpret_cast<const char*>(data), length))
	           ? B_SVG_FORMAT
	           : 0;
}

struct ObjectDeleter {
	void operator()(void* object) const { g_object_unref(object); }
};

// The size to draw at: the document's own, else kDefaultSide on the long
// side, then within the pixel limit and cairo's.
void chooseSize(RsvgHandle* handle, int32* outWidth, int32* outHeight)
{
	double width = 0, height = 0;
	if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || !(width > 0) ||
	    !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) {
		gboolean hasWidth, hasHeight, hasViewBox;
		RsvgLength lengthWidth, lengthHeight;
		RsvgRectangle viewBox;
		rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lengthWidth, &hasHeight,
		                                     &lengthHeight, &hasViewBox, &viewBox);
		double aspect = 1;
		if (hasViewBox && viewBox.width > 0 && viewBox.height > 0)
			aspect = viewBox.width / viewBox.height;
		if (!std::isfinite(aspect) || aspect <= 0)
			aspect = 1;
		aspect = std::clamp(aspect, 1 / double(SVGTranslator::kDefaultSide),
		                    double(SVGTranslator::kDefaultSide));
		width = aspect >= 1 ? SVGTranslator::kDefaultSide : SVGTranslator::kDefaultSide * aspect;
		height = aspect >= 1 ? SVGTranslator::kDefaultSide / aspect : SVGTranslator::kDefaultSide;
	}
	const int64 limit = translator_pixel_limit();
	double scale = 1;
	double pixels = width * height;
	if (pixels > double(limit))
		scale = std::sqrt(double(limit) / pixels);
	scale = std::min({scale, kMaxSide / width, kMaxSide / height});
	*outWidth = int32(std::clamp(std::floor(width * scale + 0.5), 1.0, kMaxSide));
	*outHeight = int32(std::clamp(std::floor(height * scale + 0.5), 1.0, kMaxSide));
	while (int64(*outWidth) * *outHeight > limit) {
		*outWidth = std::max(1, *outWidth - 1);
		*outHeight = std::max(1, *outHeight - 1);
	}
}

} // namespace

SVGTranslator::SVGTranslator()
    : ImageTranslator(
          "SVG images", "Scalable vector graphics, drawn with librsvg", 100,
          {
              {B_SVG_FORMAT, 0, 0.6f, 0.7f, "image/svg+xml", "SVG image"},
              {B_SVGZ_FORMAT, 0, 0.6f, 0.7f, "image/svg+xml-compressed", "Compressed SVG image"},
          },
          false)
{
	// Markup from the first byte, after a byte-order mark or after white
	// space; or gzip. Identify then looks for the root element.
	DeclareSignatures({{0, 1, "<", nullptr},
	                   {0, 4, "\xEF\xBB\xBF<", nullptr},
	                   {0, 1, " ", nullptr},
	                   {0, 1, "\t", nullptr},
	                   {0, 1, "\r", nullptr},
	                   {0, 1, "\n", nullptr},
	                   {0, 3, "\x1F\x8B\x08", nullptr}});
}

status_t SVGTranslator::IdentifyImage(BPositionIO* source, translator_info* outInfo)
{
	// Enough compressed bytes for the start of the document.
	uint8 head[kSniffBytes];
	ssize_t length = StreamBytes::Peek(source, head, sizeof(head));
	if (length <= 0)
		return B_NO_TRANSLATOR;
	uint32 type = recognize(head, size_t(length));
	if (type == 0)
		return B_NO_TRANSLATOR;
	FillInfo(outInfo, type);
	return B_OK;
}

status_t SVGTranslator::Decode(BPositionIO* source, BPositionIO* destination)
{
	std::vector<uint8> bytes;
	if (status_t status = StreamBytes::ReadAll(source, bytes); status != B_OK)
		return status;
	if (recognize(bytes.data(), std::min(bytes.size(), kSniffBytes)) == 0)
		return B_ILLEGAL_DATA;

	std::unique_ptr<GInputStream, ObjectDeleter> stream(
	    g_memory_input_stream_new_from_data(bytes.data(), gssize(bytes.size()), nullptr));
	GError* error = nullptr;
	// No base file: references to anything but data: URLs are refused.
	std::unique_ptr<RsvgHandle, ObjectDeleter> handle(rsvg_handle_new_from_stream_sync(
	    stream.get(), nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error));
	if (handle == nullptr) {
		g_clear_error(&error);
		return B_ILLEGAL_DATA;
	}
	rsvg_handle_set_dpi(handle.get(), 96);

	int32 width, height;
	chooseSize(handle.get(), &width, &height);
	if (status_t status = translator_check_size(width, height, 4); status != B_OK)
		return status;

	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		return B_NO_MEMORY;
	}
	cairo_t* cr = cairo_create(surface);
	RsvgRectangle viewport = {0, 0, double(width), double(height)};
	gboolean drawn = rsvg_handle_render_document(handle.get(), cr, &viewport, &error);
	g_clear_error(&error);
	cairo_status_t drawStatus = cairo_status(cr);
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	if (!drawn || drawStatus != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		return B_ILLEGAL_DATA;
	}

	BitmapWriter writer(destination);
	status_t status = writer.Begin(width, height, B_RGBA32);
	const uint8* pixels = cairo_image_surface_get_data(surface);
	const int stride = cairo_image_surface_get_stride(surface);
	for (int32 y = 0; y < height && status == B_OK; y++) {
		// cairo keeps premultiplied alpha; the bitmap straight alpha.
		const uint8* in = pixels + size_t(y) * size_t(stride);
		uint8* out = writer.Row(y);
		for (int32 x = 0; x < width; x++, in += 4, out += 4) {
			uint8 a = in[3];
			if (a == 255 || a == 0) {
				memcpy(out, in, 4);
				continue;
			}
			for (int c = 0; c < 3; c++)
				out[c] = uint8(std::min(255, (in[c] * 255 + a / 2) / a));
			out[3] = a;
		}
		status = writer.RowDone(y);
	}
	cairo_surface_destroy(surface);
	return status == B_OK ? writer.Finish() : status;
}
