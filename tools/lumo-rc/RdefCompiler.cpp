/*
 * Compiles a textual resource definition in two passes. The text is first split into tokens that
 * carry their line numbers, then one resource after another is parsed from the token list, its
 * data built as bytes and added to the caller's set. Icons come from separate text-art files,
 * whose characters are mapped through a legend to palette indices. The first error stops the work,
 * with a message that names the file and, where there is one, the line.
 */
#include "RdefCompiler.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <GraphicsDefs.h>
#include <Message.h>

namespace {

bool read_file(const std::string& path, std::string* out)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	std::ostringstream buffer;
	buffer << in.rdbuf();
	*out = buffer.str();
	return true;
}

void append32(std::vector<uint8>& out, uint32 value)
{
	uint8 bytes[4];
	memcpy(bytes, &value, 4);  // the machine's byte order, as the kits read it
	out.insert(out.end(), bytes, bytes + 4);
}

// Picks the entry with the smallest squared distance in red, green and blue; on a tie the lowest
// index wins. The transparent index is passed over, so that an opaque colour can never turn into a
// hole in the icon.
uint8 nearest_palette_index(rgb_color color)
{
	const rgb_color* palette = system_palette();
	int best = 0;
	int bestDistance = INT32_MAX;
	for (int i = 0; i < 256; i++) {
		if (i == B_TRANSPARENT_MAGIC_CMAP8)
			continue;
		int dr = int(palette[i].red) - color.red;
		int dg = int(palette[i].green) - color.green;
		int db = int(palette[i].blue) - color.blue;
		int distance = dr * dr + dg * dg + db * db;
		if (distance < bestDistance) {
			best = i;
			bestDistance = distance;
		}
	}
	return uint8(best);
}

}  // namespace

// Resources go into *out as they are parsed, so after a failure it may already hold those that
// came before the error. Callers should use the set only on B_OK.
status_t RdefCompiler::Compile(const char* path, BResources* out, std::string* error,
	const char* dataFolder)
{
	fPath = path;
	size_t slash = fPath.rfind('/');
	// Without dataFolder, "res/app.rdef" reads its data from "res", and a bare "app.rdef" from
	// ".".
	fFolder = dataFolder != nullptr ? std::string(dataFolder)
		: slash == std::string::npos ? "."
									 : fPath.substr(0, slash);
	std::string text;
	if (!read_file(fPath, &text)) {
		*error = fPath + ": cannot read the file";
		return B_ENTRY_NOT_FOUND;
	}
	status_t status = Tokenize(text, error);
	if (status != B_OK)
		return status;
	fNext = 0;
	// Each successful ParseResource consumes at least its closing semicolon, so the loop advances.
	// No rule asks for the end token, so fNext cannot move past it.
	while (fTokens[fNext].kind != Token::kEndOfFile) {
		status = ParseResource(out, error);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

// Splits the text into tokens and closes the list with kEndOfFile, which lets the parser look at
// the next token without a bounds check. The value of codes and numbers is kept in the token's
// number; other kinds store 0 there.
status_t RdefCompiler::Tokenize(const std::string& text, std::string* error)
{
	fTokens.clear();
	int line = 1;
	size_t i = 0;
	while (i < text.size()) {
		char c = text[i];
		if (c == '\n') {
			line++;
			i++;
		} else if (isspace(uint8(c))) {
			i++;
		} else if (c == '#') {
			// The newline itself is left for the main loop, which counts it.
			while (i < text.size() && text[i] != '\n')
				i++;
		} else if (c == ';') {
			fTokens.push_back({Token::kEnd, ";", 0, line});
			i++;
		} else if (c == '"') {
			std::string value;
			i++;
			while (i < text.size() && text[i] != '"') {
				if (text[i] == '\n')
					break;
				// \n, \t and \0 are translated; any other escaped character stands for itself,
				// which is how a quote or a backslash gets into a string.
				if (text[i] == '\\' && i + 1 < text.size()) {
					char e = text[++i];
					value += e == 'n' ? '\n' : e == 't' ? '\t' : e == '0' ? '\0' : e;
				} else {
					value += text[i];
				}
				i++;
			}
			if (i >= text.size() || text[i] != '"') {
				*error = fPath + ":" + std::to_string(line) + ": unterminated string";
				return B_BAD_DATA;
			}
			i++;
			fTokens.push_back({Token::kString, value, 0, line});
		} else if (c == '\'') {
			// i is at the opening quote, so the closing one must be exactly five characters on.
			if (i + 5 >= text.size() || text[i + 5] != '\'') {
				*error = fPath + ":" + std::to_string(line) + ": a type code has four characters";
				return B_BAD_DATA;
			}
			uint32 code = 0;
			// The first character lands in the highest byte: 'ICON' becomes 0x49434f4e.
			for (int k = 1; k <= 4; k++)
				code = code << 8 | uint8(text[i + k]);
			fTokens.push_back({Token::kCode, text.substr(i + 1, 4), int64(code), line});
			i += 6;
		} else if (isdigit(uint8(c)) || c == '-') {
			size_t end = i + 1;
			// Letters are taken in too, for hexadecimal digits and so that "12ab" is reported as
			// one bad number instead of being split into a number and a word.
			while (end < text.size() && isalnum(uint8(text[end])))
				end++;
			std::string word = text.substr(i, end - i);
			char* stop = nullptr;
			// Base 0 follows the C prefixes: 0x10 is 16 and 010 is 8. A lone "-" converts nothing,
			// so stop stays on it and the check below rejects it.
			long long value = strtoll(word.c_str(), &stop, 0);
			if (*stop != '\0') {
				*error = fPath + ":" + std::to_string(line) + ": bad number \"" + word + "\"";
				return B_BAD_DATA;
			}
			fTokens.push_back({Token::kNumber, word, value, line});
			i = end;
		} else if (isalpha(uint8(c))) {
			size_t end = i + 1;
			while (end < text.size() && (isalnum(uint8(text[end])) || text[end] == '_'))
				end++;
			fTokens.push_back({Token::kWord, text.substr(i, end - i), 0, line});
			i = end;
		} else {
			*error = fPath + ":" + std::to_string(line) + ": unexpected character '"
				+ std::string(1, c) + "'";
			return B_BAD_DATA;
		}
	}
	fTokens.push_back({Token::kEndOfFile, "", 0, line});
	return B_OK;
}

std::string RdefCompiler::Where(const Token& token) const
{
	return fPath + ":" + std::to_string(token.line) + ": ";
}

// Takes the next token if it has the wanted kind. On a mismatch fNext and *token are unchanged and
// *error tells what was found.
bool RdefCompiler::Expect(Token::Kind kind, const char* what, Token* token, std::string* error)
{
	const Token& next = fTokens[fNext];
	if (next.kind != kind) {
		*error = Where(next) + "expected " + what
			+ (next.kind == Token::kEndOfFile ? " before the end" : ", not \"" + next.text + "\"");
		return false;
	}
	*token = next;
	fNext++;
	return true;
}

// Parses one statement: the word resource, a type code, an id, a quoted name, a kind, the
// arguments of that kind and a semicolon. Nothing is added to *out until the semicolon has been
// seen.
status_t RdefCompiler::ParseResource(BResources* out, std::string* error)
{
	Token keyword, type, id, name, kind;
	if (!Expect(Token::kWord, "\"resource\"", &keyword, error))
		return B_BAD_DATA;
	if (keyword.text != "resource") {
		*error = Where(keyword) + "expected \"resource\", not \"" + keyword.text + "\"";
		return B_BAD_DATA;
	}
	if (!Expect(Token::kCode, "a type code such as 'ICON'", &type, error)
		|| !Expect(Token::kNumber, "an id", &id, error)
		|| !Expect(Token::kString, "a name in quotes", &name, error)
		|| !Expect(Token::kWord, "a kind (file, icon, string, uint32, version, message)", &kind,
			error))
		return B_BAD_DATA;

	std::vector<uint8> data;
	Token arg;
	if (kind.text == "file") {
		if (!Expect(Token::kString, "a file name", &arg, error))
			return B_BAD_DATA;
		std::string bytes;
		if (!read_file(fFolder + "/" + arg.text, &bytes)) {
			*error = Where(arg) + "cannot read \"" + arg.text + "\"";
			return B_ENTRY_NOT_FOUND;
		}
		data.assign(bytes.begin(), bytes.end());
	} else if (kind.text == "icon") {
		Token size;
		if (!Expect(Token::kNumber, "the icon's size", &size, error)
			|| !Expect(Token::kString, "an icon file", &arg, error))
			return B_BAD_DATA;
		// The upper limit also keeps size * size in ReadIcon small: at most 65536.
		if (size.number <= 0 || size.number > 256) {
			*error = Where(size) + "an icon is 1 to 256 pixels wide";
			return B_BAD_DATA;
		}
		status_t status = ReadIcon(fFolder + "/" + arg.text, int32(size.number), &data, error);
		if (status != B_OK)
			return status;
	} else if (kind.text == "string") {
		if (!Expect(Token::kString, "a string", &arg, error))
			return B_BAD_DATA;
		data.assign(arg.text.begin(), arg.text.end());
		// The terminating zero is part of the data, so "abc" takes four bytes.
		data.push_back(0);
	} else if (kind.text == "uint32") {
		if (!Expect(Token::kNumber, "a number", &arg, error))
			return B_BAD_DATA;
		// Reduced to 32 bits, so -1 is stored as 0xffffffff.
		append32(data, uint32(arg.number));
	} else if (kind.text == "version") {
		// version_info: five 32-bit values, short_info[64], long_info[256].
		while (fTokens[fNext].kind == Token::kNumber) {
			// One pass writes one record of 5 * 4 + 64 + 256 = 340 bytes. Records follow one
			// another without padding for as long as the next token is a number.
			for (int k = 0; k < 5; k++) {
				if (!Expect(Token::kNumber, "a version number", &arg, error))
					return B_BAD_DATA;
				append32(data, uint32(arg.number));
			}
			for (size_t length : {size_t(64), size_t(256)}) {
				if (!Expect(Token::kString, "a version text", &arg, error))
					return B_BAD_DATA;
				// At least one byte must remain for the terminating zero: the 64-byte field takes
				// up to 63 bytes of text. The rest of the field is zero-filled.
				if (arg.text.size() >= length) {
					*error = Where(arg) + "the text must be shorter than "
						+ std::to_string(length) + " bytes";
					return B_BAD_DATA;
				}
				std::vector<uint8> field(length, 0);
				memcpy(field.data(), arg.text.data(), arg.text.size());
				data.insert(data.end(), field.begin(), field.end());
			}
		}
		if (data.empty()) {
			*error = Where(kind) + "a version needs at least one record";
			return B_BAD_DATA;
		}
	} else if (kind.text == "message") {
		Token what, field, fieldType;
		if (!Expect(Token::kNumber, "the message's code", &what, error)
			|| !Expect(Token::kString, "a field name", &field, error)
			|| !Expect(Token::kWord, "the field's type", &fieldType, error))
			return B_BAD_DATA;
		if (fieldType.text != "string") {
			*error = Where(fieldType) + "only string fields are known";
			return B_BAD_DATA;
		}
		BMessage message(uint32(what.number));
		// The strings all go under the same field name, in the order written. There may be none,
		// which leaves a message with just its code. Expect cannot fail here, as the loop has
		// checked the kind.
		while (fTokens[fNext].kind == Token::kString) {
			Expect(Token::kString, "a string", &arg, error);
			message.AddString(field.text.c_str(), arg.text.c_str());
		}
		// Measured after the last string is added, since the buffer must hold the complete
		// message.
		ssize_t size = message.FlattenedSize();
		if (size <= 0) {
			*error = Where(kind) + "the message cannot be flattened";
			return B_ERROR;
		}
		data.resize(size_t(size));
		if (message.Flatten(reinterpret_cast<char*>(data.data()), size) != B_OK) {
			*error = Where(kind) + "the message cannot be flattened";
			return B_ERROR;
		}
	} else {
		*error = Where(kind) + "unknown kind \"" + kind.text + "\"";
		return B_BAD_DATA;
	}

	Token end;
	if (!Expect(Token::kEnd, "\";\"", &end, error))
		return B_BAD_DATA;
	// Type and id together identify a resource; two may share a name, or share an id under
	// different types.
	if (out->HasResource(type_code(type.number), int32(id.number))) {
		*error = Where(type) + "a second resource '" + type.text + "' " + id.text;
		return B_BAD_DATA;
	}
	return out->AddResource(type_code(type.number), int32(id.number), data.data(), data.size(),
		name.text.c_str());
}

// An icon file has a legend, a line holding just "=", and then the rows. A legend line is one
// character followed by "transparent" or by red, green and blue. The result is one palette byte
// per pixel, row by row.
status_t RdefCompiler::ReadIcon(const std::string& path, int32 size, std::vector<uint8>* pixels,
	std::string* error)
{
	std::ifstream in(path);
	if (!in) {
		*error = path + ": cannot read the icon";
		return B_ENTRY_NOT_FOUND;
	}
	std::map<char, uint8> legend;
	std::string line;
	int number = 0;
	bool inRows = false;
	pixels->clear();
	while (std::getline(in, line)) {
		number++;
		std::string where = path + ":" + std::to_string(number) + ": ";
		if (!inRows) {
			// Blank lines and comments are skipped in the legend only; after "=" each line counts
			// as a row. A '#' can therefore not be a legend character.
			if (line.empty() || line[0] == '#')
				continue;
			// The whole line must match, so "= 255 0 0" still defines '=' as a colour.
			if (line == "=") {
				inRows = true;
				continue;
			}
			char symbol = line[0];
			std::istringstream rest(line.substr(1));
			std::string first;
			rest >> first;
			if (first == "transparent") {
				legend[symbol] = B_TRANSPARENT_MAGIC_CMAP8;
				continue;
			}
			int r, g, b;
			std::istringstream values(line.substr(1));
			if (!(values >> r >> g >> b) || r < 0 || r > 255 || g < 0 || g > 255 || b < 0
				|| b > 255) {
				*error = where + "a legend line is a character and red, green, blue";
				return B_BAD_DATA;
			}
			legend[symbol] = nearest_palette_index(make_color(uint8(r), uint8(g), uint8(b)));
			continue;
		}
		if (int32(line.size()) != size) {
			*error = where + "a row has " + std::to_string(size) + " pixels";
			return B_BAD_DATA;
		}
		for (char c : line) {
			auto found = legend.find(c);
			if (found == legend.end()) {
				*error = where + "'" + std::string(1, c) + "' is not in the legend";
				return B_BAD_DATA;
			}
			pixels->push_back(found->second);
		}
	}
	// Each row was checked for its width, so a wrong total can only mean a wrong number of rows:
	// size 16 needs 16 rows, 256 pixels.
	if (int32(pixels->size()) != size * size) {
		*error = path + ": the icon needs " + std::to_string(size) + " rows";
		return B_BAD_DATA;
	}
	return B_OK;
}
