#ifndef LUMO_RC_RDEF_COMPILER_H
#define LUMO_RC_RDEF_COMPILER_H

#include <string>
#include <vector>

#include <Resources.h>

// Compiles a resource definition (see resources/LumoView.rdef.in for the
// syntax) into a set of resources. Paths in the definition are taken
// relative to dataFolder, or to the definition's own folder when it is
// null (a definition configured into the build tree reads its data files
// from the source tree).
class RdefCompiler {
public:
	// On failure *error holds "file:line: what went wrong".
	status_t Compile(const char* path, BResources* out, std::string* error,
		const char* dataFolder = nullptr);

	// Reads a text-art icon of size x size pixels into palette indices.
	static status_t ReadIcon(const std::string& path, int32 size, std::vector<uint8>* pixels,
		std::string* error);

private:
	struct Token {
		enum Kind { kWord, kString, kCode, kNumber, kEnd, kEndOfFile } kind;
		std::string text;
		int64 number;
		int line;
	};

	status_t Tokenize(const std::string& text, std::string* error);
	status_t ParseResource(BResources* out, std::string* error);
	bool Expect(Token::Kind kind, const char* what, Token* token, std::string* error);
	std::string Where(const Token& token) const;

	std::string fPath;
	std::string fFolder;
	std::vector<Token> fTokens;
	size_t fNext = 0;
};

#endif
