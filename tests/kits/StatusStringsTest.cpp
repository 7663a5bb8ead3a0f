/*
 * Checks the sentences kits_strerror gives for kit codes and for errno values of either sign, and
 * the mapping by which status_from_errno turns errno values into such codes. Tables pair codes
 * with expected results, and a sweep over the errno range feeds one function's result to the
 * other. The C library's strerror is checked separately, to show that it still words the codes its
 * own way. The tests share no state.
 */
#include <Errors.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string.h>
#include <string>
#include <thread>

TEST(StatusStringsTest, SentencesForKitCodesAndErrnoValues)
{
	struct Case {
		int code;
		const char* expected;
	} cases[] = {
		{B_OK, "No error"},
		{B_ERROR, "General error"},
		{B_NO_TRANSLATOR, "No translator found"},
		{B_ENTRY_NOT_FOUND, "No such file or directory"},
		{B_BAD_VALUE, "Invalid argument"},
		{B_NO_MEMORY, "Out of memory"},
		{B_PERMISSION_DENIED, "Permission denied"},
		{B_NOT_ALLOWED, "Operation not allowed"},
		{B_NAME_NOT_FOUND, "Name not found"},
		{B_BAD_TYPE, "Bad argument type passed to function"},
		{ENOSPC, "No space left on device"},
		{-ENOSPC, "No space left on device"},
		{-EROFS, "Read-only file system"},
	};
	for (const Case& c : cases)
		EXPECT_STREQ(kits_strerror(c.code), c.expected) << c.code;
	// Every status the kits map errno values to has its own sentence.
	for (int error = 1; error < 134; error++) {
		if (strerrordesc_np(error) == nullptr)
			continue;  // a gap in the errno numbers
		std::string text = kits_strerror(status_from_errno(error));
		EXPECT_EQ(text.find("Unknown"), std::string::npos) << error;
	}
	// A code without a sentence is printed as a signed decimal: 0x0fff is 4095, and -2147483648 +
	// 4095 gives -2147479553.
	EXPECT_STREQ(kits_strerror(B_GENERAL_ERROR_BASE + 0x0fff), "Unknown error -2147479553");
}

TEST(StatusStringsTest, TheCLibraryStrerrorIsLeftAlone)
{
	// Libraries in the process (and the sanitizers) call strerror with
	// errno values only; the kits must not take it over for their codes.
	EXPECT_EQ(std::string(strerror(B_NO_TRANSLATOR)).rfind("Unknown error", 0), 0u);
	EXPECT_STREQ(strerror(ENOENT), "No such file or directory");
}

TEST(StatusStringsTest, UnknownCodesAreSafeAcrossThreads)
{
	std::string mine = kits_strerror(-99999);
	std::string theirs;
	// The join comes before theirs is read, so the comparison below cannot race with the thread's
	// write.
	std::thread([&] { theirs = kits_strerror(-88888); }).join();
	EXPECT_EQ(mine, "Unknown error -99999");
	EXPECT_EQ(theirs, "Unknown error -88888");
}

TEST(StatusStringsTest, StatusFromErrno)
{
	// An errno value with a kit code maps to that code; EPROTO shows the fallback, the negated
	// errno value.
	struct Case {
		int error;
		status_t expected;
	} cases[] = {
		{0, B_OK},
		{ENOENT, B_ENTRY_NOT_FOUND},
		{EACCES, B_PERMISSION_DENIED},
		{ENOMEM, B_NO_MEMORY},
		{EEXIST, B_FILE_EXISTS},
		{EISDIR, B_IS_A_DIRECTORY},
		{ENOTDIR, B_NOT_A_DIRECTORY},
		{ENOSPC, B_DEVICE_FULL},
		{EPROTO, -EPROTO},
	};
	for (const Case& c : cases)
		EXPECT_EQ(status_from_errno(c.error), c.expected) << c.error;
}
