/*
 * Turns a translator's description into a small text file of tab-separated lines and back, and
 * answers from that description which data the translator claims and what it writes. Describe()
 * gathers it from a live translator, Write() stores it, and Read() rebuilds it without running any
 * translator code. The first line must carry the magic word and file version; after it, lines are
 * told apart by their first field and may come in another order. Read() fills a local manifest and
 * hands it over only once the whole file has passed. The queries at the end work on the fields in
 * memory alone.
 */
#include <TranslatorManifest.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include <Translator.h>
#include <TranslatorFormats.h>

namespace {

const char kMagic[] = "lumo-translator";
const int kFileVersion = 1;

// Tabs and line breaks would split a field; none of the texts needs them.
std::string field(const char* text)
{
	// Null becomes an empty text. Each replacement keeps the length; left alone, a format named
	// "A<tab>B" would give its line eight parts, and parseFormat() accepts exactly seven.
	std::string out = text != nullptr ? text : "";
	for (char& c : out) {
		if (c == '\t' || c == '\n' || c == '\r')
			c = ' ';
	}
	return out;
}

std::string toHex(const std::string& bytes)
{
	static const char kDigits[] = "0123456789abcdef";
	std::string out;
	// Unsigned matters: as a negative char, a byte such as 0x89 would index before the digits.
	// Here it gives "89".
	for (unsigned char c : bytes) {
		out += kDigits[c >> 4];
		out += kDigits[c & 15];
	}
	return out;
}

// Reverses toHex(). Empty text succeeds with empty bytes, so Read() has to refuse those itself.
// After a failure out may hold the bytes decoded so far.
bool fromHex(const std::string& text, std::string* out)
{
	if (text.size() % 2 != 0)
		return false;
	out->clear();
	for (size_t i = 0; i < text.size(); i += 2) {
		unsigned value = 0;
		// from_chars() stops quietly at the first character that is no digit: "4g" yields 4 with
		// one character left over, which only the comparison of end catches.
		auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
		if (error != std::errc() || end != text.data() + i + 2)
			return false;
		out->push_back(char(value));
	}
	return true;
}

std::string number(float value)
{
	char buffer[32];
	auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
	return error == std::errc() ? std::string(buffer, end) : "0";
}

// Accepts only a text that is a number from end to end: "", "12x", " 12" and values out of T's
// range all fail. The base is ignored for floating point.
template <class T> bool parse(const std::string& text, T* out, int base = 10)
{
	const char* end = text.data() + text.size();
	std::from_chars_result result;
	if constexpr (std::is_floating_point_v<T>)
		result = std::from_chars(text.data(), end, *out);
	else
		result = std::from_chars(text.data(), end, *out, base);
	return result.ec == std::errc() && result.ptr == end;
}

// Keeps empty fields, so n tabs give n + 1 parts and even an empty line gives one. Read() relies
// on that when it takes parts[0] unchecked.
std::vector<std::string> splitTabs(const std::string& line)
{
	std::vector<std::string> parts;
	size_t start = 0;
	while (true) {
		size_t tab = line.find('\t', start);
		parts.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
		if (tab == std::string::npos)
			return parts;
		start = tab + 1;
	}
}

// out must have room for B_MIME_TYPE_LENGTH bytes. Longer text is cut, and strncpy() then leaves
// no terminator, hence the explicit one.
void copyText(char* out, const std::string& text)
{
	strncpy(out, text.c_str(), B_MIME_TYPE_LENGTH - 1);
	out[B_MIME_TYPE_LENGTH - 1] = '\0';
}

// Expects key, type, group, quality, capability, MIME and name, the order formatLine() writes. The
// key is the caller's business. Codes are hex without a prefix: 'PNG ' is 504e4720.
bool parseFormat(const std::vector<std::string>& parts, translation_format* out)
{
	if (parts.size() != 7)
		return false;
	*out = {};
	if (!parse(parts[1], &out->type, 16) || !parse(parts[2], &out->group, 16) ||
	    !parse(parts[3], &out->quality) || !parse(parts[4], &out->capability))
		return false;
	copyText(out->MIME, parts[5]);
	copyText(out->name, parts[6]);
	return true;
}

std::string formatLine(const char* key, const translation_format& format)
{
	char codes[32];
	snprintf(codes, sizeof(codes), "%08x\t%08x", unsigned(format.type), unsigned(format.group));
	return std::string(key) + "\t" + codes + "\t" + number(format.quality) + "\t" +
	       number(format.capability) + "\t" + field(format.MIME) + "\t" + field(format.name);
}

void copyFormats(const translation_format* formats, int32 count,
                 std::vector<translation_format>* out)
{
	// Copies the structs, so the manifest does not depend on the translator's own array. A null
	// array or a count of zero adds nothing.
	for (int32 i = 0; formats != nullptr && i < count; i++)
		out->push_back(formats[i]);
}

struct FileCloser {
	void operator()(FILE* file) const { fclose(file); }
};

} // namespace

// The id comes from the caller and must not be 0 if the written file is to be read back, as Read()
// refuses that.
TranslatorManifest TranslatorManifest::Describe(const BTranslator& translator, translator_id id)
{
	TranslatorManifest manifest;
	manifest.id = id;
	manifest.name = field(translator.TranslatorName());
	manifest.info = field(translator.TranslatorInfo());
	manifest.version = translator.TranslatorVersion();
	int32 count = 0;
	const translation_format* formats = translator.InputFormats(&count);
	copyFormats(formats, count, &manifest.inputs);
	count = 0;
	formats = translator.OutputFormats(&count);
	copyFormats(formats, count, &manifest.outputs);
	count = 0;
	const translator_signature* signatures = translator.Signatures(&count);
	for (int32 i = 0; signatures != nullptr && i < count; i++) {
		const translator_signature& s = signatures[i];
		// Read() rejects a whole file over one signature with a negative offset or no bytes, so
		// such entries are dropped before they get there.
		if (s.offset < 0 || s.length <= 0 || s.bytes == nullptr)
			continue;
		Signature signature;
		signature.offset = s.offset;
		signature.bytes.assign(s.bytes, size_t(s.length));
		// An empty mask stands for "every bit counts"; otherwise it is exactly as long as the
		// bytes.
		if (s.mask != nullptr)
			signature.mask.assign(s.mask, size_t(s.length));
		manifest.signatures.push_back(std::move(signature));
	}
	return manifest;
}

// Builds the whole text before opening the file, which fopen() empties. Texts go through field()
// again because the members may have been set by other means than Describe().
status_t TranslatorManifest::Write(const char* path) const
{
	std::string text = std::string(kMagic) + "\t" + std::to_string(kFileVersion) + "\n";
	text += "id\t" + std::to_string(id) + "\n";
	text += "name\t" + field(name.c_str()) + "\n";
	text += "info\t" + field(info.c_str()) + "\n";
	text += "version\t" + std::to_string(version) + "\n";
	for (const translation_format& format : inputs)
		text += formatLine("input", format) + "\n";
	for (const translation_format& format : outputs)
		text += formatLine("output", format) + "\n";
	for (const Signature& signature : signatures) {
		text += "signature\t" + std::to_string(signature.offset) + "\t" + toHex(signature.bytes) +
		        "\t" + (signature.mask.empty() ? std::string("-") : toHex(signature.mask)) + "\n";
	}

	std::unique_ptr<FILE, FileCloser> file(fopen(path, "w"));
	if (file == nullptr)
		return errno != 0 ? -errno : B_ERROR;
	if (fwrite(text.data(), 1, text.size(), file.get()) != text.size())
		return B_IO_ERROR;
	// Buffered data may reach the disk only in fclose(), so its result counts too. release() keeps
	// the deleter from closing the file twice.
	return fclose(file.release()) == 0 ? B_OK : B_IO_ERROR;
}

status_t TranslatorManifest::Read(const char* path, TranslatorManifest* outManifest)
{
	if (path == nullptr || outManifest == nullptr)
		return B_BAD_VALUE;
	std::unique_ptr<FILE, FileCloser> file(fopen(path, "r"));
	if (file == nullptr)
		return errno != 0 ? -errno : B_ERROR;

	TranslatorManifest manifest;
	bool sawMagic = false;
	char buffer[4096];
	std::string line;
	while (fgets(buffer, sizeof(buffer), file.get()) != nullptr) {
		line += buffer;
		// fgets() returns at most 4095 characters, so the pieces of a longer line are joined until
		// its newline arrives.
		if (line.empty() || line.back() != '\n') {
			if (!feof(file.get()))
				continue;
		} else {
			line.pop_back();
		}
		std::vector<std::string> parts = splitTabs(line);
		line.clear();
		const std::string& key = parts[0];
		if (!sawMagic) {
			int fileVersion = 0;
			if (key != kMagic || parts.size() != 2 || !parse(parts[1], &fileVersion) ||
			    fileVersion != kFileVersion)
				return B_BAD_DATA;
			sawMagic = true;
			continue;
		}
		bool good = true;
		if (key == "id") {
			good = parts.size() == 2 && parse(parts[1], &manifest.id);
		} else if (key == "name" && parts.size() == 2) {
			manifest.name = parts[1];
		} else if (key == "info" && parts.size() == 2) {
			manifest.info = parts[1];
		} else if (key == "version") {
			good = parts.size() == 2 && parse(parts[1], &manifest.version);
		} else if (key == "input" || key == "output") {
			translation_format format;
			good = parseFormat(parts, &format);
			(key == "input" ? manifest.inputs : manifest.outputs).push_back(format);
		} else if (key == "signature") {
			Signature signature;
			// The count comes first, as the later tests index parts. Matches() turns the offset
			// into a size_t and indexes the mask by the bytes' position, hence no negative offset
			// and no mask of another length.
			good = parts.size() == 4 && parse(parts[1], &signature.offset) &&
			       signature.offset >= 0 && fromHex(parts[2], &signature.bytes) &&
			       !signature.bytes.empty() &&
			       (parts[3] == "-" || (fromHex(parts[3], &signature.mask) &&
			                            signature.mask.size() == signature.bytes.size()));
			manifest.signatures.push_back(std::move(signature));
		} else if (!key.empty()) {
			// A field of a later minor revision: not ours to judge.
		}
		if (!good)
			return B_BAD_DATA;
	}
	// The roster takes id 0 to mean that no translator was chosen, so a manifest cannot use it.
	if (!sawMagic || manifest.id == 0)
		return B_BAD_DATA;
	*outManifest = std::move(manifest);
	return B_OK;
}

bool TranslatorManifest::Matches(const uint8* header, size_t length) const
{
	for (const Signature& signature : signatures) {
		size_t offset = size_t(signature.offset);
		// Subtracting only after the offset test keeps the sum from wrapping. With offset 8, four
		// bytes and length 10, two bytes remain and the signature is skipped.
		if (offset > length || signature.bytes.size() > length - offset)
			continue;
		bool same = true;
		for (size_t i = 0; same && i < signature.bytes.size(); i++) {
			uint8 mask = signature.mask.empty() ? 0xff : uint8(signature.mask[i]);
			// XOR leaves the differing bits and the mask drops those that do not count: 0x47
			// against 0x67 under mask 0xdf differs by 0x20 only, which is a match.
			same = ((header[offset + i] ^ uint8(signature.bytes[i])) & mask) == 0;
		}
		if (same)
			return true;
	}
	return false;
}

// The bytes Matches() needs to test every signature: two at offset 0 and four at offset 8 give 12.
// Without signatures it is 0.
size_t TranslatorManifest::SignatureWindow() const
{
	size_t window = 0;
	for (const Signature& signature : signatures)
		window = std::max(window, size_t(signature.offset) + signature.bytes.size());
	return window;
}

bool TranslatorManifest::ReadsBitmaps() const
{
	for (const translation_format& format : inputs) {
		if (format.type == B_TRANSLATOR_BITMAP)
			return true;
	}
	return false;
}

// Type 0 asks for any output and is met even by an empty list.
bool TranslatorManifest::Produces(uint32 type) const
{
	if (type == 0)
		return true;
	for (const translation_format& format : outputs) {
		if (format.type == type)
			return true;
	}
	return false;
}
