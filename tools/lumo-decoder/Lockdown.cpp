#include "Lockdown.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <initializer_list>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <linux/prctl.h>
#include <pwd.h>
#include <sched.h>
#include <seccomp.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include <TranslatorFormats.h>

#include "DecoderProtocol.h"
#include "SanitizedBuild.h"

namespace {

constexpr bool kSanitized = kSanitizedBuild;

// Libraries, thread stacks and malloc's arenas (the decoder asks for at
// most four): what the process reserves before any picture.
constexpr uint64 kBaseAddressSpace = uint64(768) << 20;
// The biggest picture held twice: our bitmap and a library's own buffer.
constexpr uint64 kPictureAddressSpace = uint64(B_TRANSLATOR_MAX_PIXELS) * 4 * 2;
// CPU seconds over all threads; the viewer's watchdog (10 s of wall time
// by default) normally ends a slow decoder long before.
constexpr rlim_t kCpuSeconds = 60;
constexpr rlim_t kDescriptors = 64;

uint64 memory_available()
{
	FILE* info = fopen("/proc/meminfo", "re");
	if (info == nullptr)
		return 0;
	char line[128];
	uint64 kilobytes = 0;
	while (fgets(line, sizeof(line), info) != nullptr) {
		if (sscanf(line, "MemAvailable: %lu kB", &kilobytes) == 1)
			break;
	}
	fclose(info);
	return kilobytes * 1024;
}

void set_limit(int resource, rlim_t soft, rlim_t hard)
{
	rlimit limit{soft, hard};
	setrlimit(resource, &limit);
}

bool write_file(const char* path, const std::string& text)
{
	int fd = open(path, O_WRONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
	close(fd);
	return written;
}

// The font root: where the new root is built (an existing folder that no
// font folder lies in; the tmpfs over it is seen by this process alone).
const char* const kBuildCandidates[] = {"/tmp", "/mnt", "/var/tmp", "/run"};
// More font folders than this are not bound (each is a mount).
constexpr size_t kMaxFontFolders = 64;

bool inside(const std::string& path, const std::string& folder)
{
	return path == folder
		|| (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0
			&& (folder.back() == '/' || path[folder.size()] == '/'));
}

std::vector<std::string> home_folders()
{
	std::vector<std::string> homes;
	if (const char* home = getenv("HOME"); home != nullptr && home[0] == '/')
		homes.push_back(home);
	if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr
		&& entry->pw_dir[0] == '/')
		homes.push_back(entry->pw_dir);
	for (std::string& home : homes) {
		char real[PATH_MAX];
		if (realpath(home.c_str(), real) != nullptr)
			home = real;
	}
	return homes;
}

// fontconfig as the SVG module brought it (librsvg draws text through
// pango): the decoder does not link it, so that a decoder without that
// module maps none of the text stack. Null members when it is not loaded.
struct Fontconfig {
	decltype(&FcInit) init = nullptr;
	decltype(&FcConfigSetRescanInterval) setRescanInterval = nullptr;
	decltype(&FcConfigGetFontDirs) getFontDirs = nullptr;
	decltype(&FcStrListNext) listNext = nullptr;
	decltype(&FcStrListDone) listDone = nullptr;

	bool Loaded() const
	{
		return init != nullptr && setRescanInterval != nullptr && getFontDirs != nullptr
			&& listNext != nullptr && listDone != nullptr;
	}
};

Fontconfig loaded_fontconfig()
{
	Fontconfig fc;
	void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
	if (library == nullptr)
		return fc;
	fc.init = reinterpret_cast<decltype(fc.init)>(dlsym(library, "FcInit"));
	fc.setRescanInterval = reinterpret_cast<decltype(fc.setRescanInterval)>(
		dlsym(library, "FcConfigSetRescanInterval"));
	fc.getFontDirs = reinterpret_cast<decltype(fc.getFontDirs)>(dlsym(library, "FcConfigGetFontDirs"));
	fc.listNext = reinterpret_cast<decltype(fc.listNext)>(dlsym(library, "FcStrListNext"));
	fc.listDone = reinterpret_cast<decltype(fc.listDone)>(dlsym(library, "FcStrListDone"));
	// The handle stays open: the process keeps fontconfig to its end.
	return fc;
}

// The folders fontconfig takes fonts from, as real paths, none inside
// another and none that holds or lies in a home folder (which keeps the
// user's files, whatever fonts are among them).
std::vector<std::string> font_folders(const Fontconfig& fc)
{
	std::vector<std::string> folders;
	FcStrList* list = fc.getFontDirs(nullptr);
	if (list == nullptr)
		return folders;
	const std::vector<std::string> homes = home_folders();
	while (FcChar8* entry = fc.listNext(list)) {
		char real[PATH_MAX];
		struct stat info;
		if (realpath(reinterpret_cast<const char*>(entry), real) == nullptr
			|| stat(real, &info) != 0 || !S_ISDIR(info.st_mode) || strcmp(real, "/") == 0)
			continue;
		bool private_folder = std::any_of(homes.begin(), homes.end(),
			[&](const std::string& home) { return inside(real, home) || inside(home, real); });
		if (!private_folder)
			folders.push_back(real);
	}
	fc.listDone(list);
	std::sort(folders.begin(), folders.end());
	std::vector<std::string> outermost;
	for (const std::string& folder : folders) {
		if (outermost.empty() || !inside(folder, outermost.back()))
			outermost.push_back(folder);
	}
	if (outermost.size() > kMaxFontFolders)
		outermost.resize(kMaxFontFolders);
	return outermost;
}

bool make_folders(const std::string& path)
{
	for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
		std::string part = path.substr(0, at);
		if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
			return false;
		if (at == std::string::npos)
			return true;
	}
}

// Binds folder, read-only, at the same path under root.
bool bind_read_only(const std::string& root, const std::string& folder)
{
	std::string target = root + folder;
	if (!make_folders(target))
		return false;
	if (mount(folder.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
		return false;
	// A bind mount takes its flags from the remount; the atime ones not
	// named are kept as they were, which a user namespace requires.
	if (mount(nullptr, target.c_str(), nullptr,
			MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr)
		!= 0) {
		umount2(target.c_str(), MNT_DETACH);
		return false;
	}
	return true;
}

// Under LUMO_DECODER_TRACE, a forbidden call is reported (its number on
// stderr) instead of ending the process without a word: how the list
// below is kept up to date.
void report_forbidden(int, siginfo_t* info, void*)
{
	char text[64];
	int length = snprintf(text, sizeof(text), "lumo-decoder: forbidden system call %d\n",
		info->si_syscall);
	if (length > 0)
		(void)!write(2, text, static_cast<size_t>(length));
	_exit(121);
}

} // namespace

uint32 Lockdown::EnterNamespaces()
{
	using namespace DecoderProtocol;
	uint32 entered = 0;
	const uid_t uid = getuid();
	const gid_t gid = getgid();
	// The user namespace first: inside it the others need no privilege.
	// Our own ids are mapped to themselves, so that the font root's
	// folders can be made.
	if (unshare(CLONE_NEWUSER) == 0) {
		entered |= kUserNamespace;
		write_file("/proc/self/setgroups", "deny");
		write_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
		write_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
	}
	if (unshare(CLONE_NEWNET) == 0)
		entered |= kNetNamespace;
	if (unshare(CLONE_NEWNS) == 0)
		entered |= kMountNamespace;
	return entered;
}

uint32 Lockdown::ConfineToFonts(uint32 namespaces)
{
	using namespace DecoderProtocol;
	// Read now, while the files are there, and never again: a later
	// rescan would find the configuration gone and forget every font.
	const Fontconfig fc = loaded_fontconfig();
	if (!fc.Loaded() || !fc.init())
		return 0;
	fc.setRescanInterval(nullptr, 0);
	if ((namespaces & (kUserNamespace | kMountNamespace)) != (kUserNamespace | kMountNamespace))
		return 0;
	const std::vector<std::string> folders = font_folders(fc);
	const char* root = nullptr;
	for (const char* candidate : kBuildCandidates) {
		struct stat info;
		if (stat(candidate, &info) == 0 && S_ISDIR(info.st_mode)
			&& std::none_of(folders.begin(), folders.end(),
				[&](const std::string& folder) { return inside(folder, candidate); })) {
			root = candidate;
			break;
		}
	}
	if (root == nullptr)
		return 0;
	// Nothing done here may reach the system's mounts.
	if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
		|| mount("tmpfs", root, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=0755")
			!= 0)
		return 0;
	// A font folder that cannot be bound is left out; the root stays.
	for (const std::string& folder : folders)
		bind_read_only(root, folder);
	const std::string old = std::string(root) + "/.old-root";
	if (mkdir(old.c_str(), 0700) != 0 || syscall(SYS_pivot_root, root, old.c_str()) != 0) {
		umount2(root, MNT_DETACH);
		return 0;
	}
	// From here on the old root must go, or the decoder must not run: a
	// decoder that can reach it is worse than one that finds no font.
	if (chdir("/") != 0 || umount2("/.old-root", MNT_DETACH) != 0)
		_exit(1);
	rmdir("/.old-root");
	mount(nullptr, "/", nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
		nullptr);
	return kFontRoot;
}

uint32 Lockdown::LimitResources()
{
	uint32 limited = 0;
	set_limit(RLIMIT_CORE, 0, 0);
	set_limit(RLIMIT_CPU, kCpuSeconds, kCpuSeconds + 1);
	set_limit(RLIMIT_NOFILE, kDescriptors, kDescriptors);
	if (!kSanitized) {
		uint64 available = memory_available();
		uint64 pictures = available != 0 && available < kPictureAddressSpace
			? available
			: kPictureAddressSpace;
		rlim_t bytes = static_cast<rlim_t>(kBaseAddressSpace + pictures);
		rlimit limit{bytes, bytes};
		if (setrlimit(RLIMIT_AS, &limit) == 0)
			limited |= DecoderProtocol::kMemoryLimit;
	}
	return limited;
}

// What a decoder does once it has its file: reads it (pread, lseek, read),
// makes and maps the memory of its pictures (mmap, munmap, mremap,
// mprotect, madvise, brk, memfd_create, ftruncate, fcntl for the seals),
// talks to the viewer on the socket it was born with (sendmsg, recvmsg),
// and runs the codecs' worker threads (clone with CLONE_THREAD only,
// futex, the signal and thread bookkeeping glibc does around them).
// Nothing opens, names or reaches anything: file system calls fail with
// EACCES so that a library that looks for a file carries on without it;
// any other call not listed ends the process. The one exception is the
// fonts: in the font root (ConfineToFonts), where the font folders are
// all there is and all of it is read-only, open and openat by path (from
// the root, never from a descriptor) for reading only are allowed, so that
// FreeType can open a font when text needs it.
status_t Lockdown::InstallFilter(bool fontRoot)
{
	const char* trace = getenv("LUMO_DECODER_TRACE");
	bool tracing = trace != nullptr && trace[0] != '\0' && strcmp(trace, "0") != 0;
	if (tracing) {
		struct sigaction action{};
		action.sa_sigaction = report_forbidden;
		action.sa_flags = SA_SIGINFO;
		sigaction(SIGSYS, &action, nullptr);
	}
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
		return B_ERROR;
	scmp_filter_ctx filter = seccomp_init(tracing ? SCMP_ACT_TRAP : SCMP_ACT_KILL_PROCESS);
	if (filter == nullptr)
		return B_NO_MEMORY;

	const int allowed[] = {
		// the file, the socket, stdio to /dev/null
		SCMP_SYS(read), SCMP_SYS(pread64), SCMP_SYS(readv), SCMP_SYS(write), SCMP_SYS(writev),
		SCMP_SYS(lseek), SCMP_SYS(close), SCMP_SYS(fstat), SCMP_SYS(sendmsg),
		SCMP_SYS(recvmsg),
		// memory, the pictures' shared memory and its seals
		SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect),
		SCMP_SYS(madvise), SCMP_SYS(brk), SCMP_SYS(memfd_create), SCMP_SYS(ftruncate),
		SCMP_SYS(fcntl),
		// threads and their synchronisation
		SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(gettid),
		SCMP_SYS(getpid), SCMP_SYS(sched_yield), SCMP_SYS(sched_getaffinity),
		SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(restart_syscall),
		// signals (abort, the sanitizers' and glibc's own handlers)
		SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn),
		SCMP_SYS(sigaltstack),
		// time, randomness (hash seeds), sizes of the machine
		SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres), SCMP_SYS(gettimeofday),
		SCMP_SYS(nanosleep), SCMP_SYS(clock_nanosleep), SCMP_SYS(getrandom),
		SCMP_SYS(sysinfo), SCMP_SYS(getrlimit),
	};
	bool ok = true;
	for (int call : allowed)
		ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
	if (kSanitized) {
		// The sanitizers' runtime probes whether memory is readable by
		// writing it into a pipe of its own.
		ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(pipe2), 0) == 0;
	}
	// Threads, never processes: clone must carry CLONE_THREAD; clone3
	// keeps its flags in memory the filter cannot read, so glibc is told
	// it does not exist and falls back to clone.
	ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
		SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
	ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
	// Signals only to ourselves (abort raises SIGABRT with tgkill).
	ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
		SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid()))) == 0;
	// Limits may be read, not changed (the hard ones equal the soft).
	ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2,
		SCMP_A0(SCMP_CMP_EQ, 0), SCMP_A2(SCMP_CMP_EQ, 0)) == 0;
	// Worker threads name themselves.
	ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
		SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)) == 0;
	ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1,
		SCMP_A0(SCMP_CMP_EQ, PR_GET_NAME)) == 0;
	if (fontRoot) {
		// Any of these flags (or a descriptor to start from) is refused.
		const scmp_datum_t writing[] = {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND,
			O_TMPFILE & ~O_DIRECTORY};
		scmp_datum_t anyWriting = 0;
		for (scmp_datum_t flag : writing)
			anyWriting |= flag;
		const uint32 cwd = static_cast<uint32>(AT_FDCWD);
		ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(open), 1,
			SCMP_A1(SCMP_CMP_MASKED_EQ, anyWriting, 0)) == 0;
		ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(openat), 2,
			SCMP_A0_32(SCMP_CMP_EQ, cwd), SCMP_A2(SCMP_CMP_MASKED_EQ, anyWriting, 0)) == 0;
		ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(openat), 1,
			SCMP_A0_32(SCMP_CMP_NE, cwd)) == 0;
		for (scmp_datum_t flag : writing) {
			ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(open), 1,
				SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag)) == 0;
			ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(openat), 1,
				SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag)) == 0;
		}
		// FreeType sizes the font it opened (glibc's fstat is fstatat with
		// an empty path); in here a path's status would tell of fonts alone.
		ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
			SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)) == 0;
		ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(newfstatat), 1,
			SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, 0)) == 0;
		// Pango asks whether a font file may be read before it takes it.
		ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(access), 1,
			SCMP_A1(SCMP_CMP_MASKED_EQ, W_OK, 0)) == 0;
		ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(access), 1,
			SCMP_A1(SCMP_CMP_MASKED_EQ, W_OK, W_OK)) == 0;
	} else {
		for (int call : {SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(access), SCMP_SYS(newfstatat)})
			ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0) == 0;
	}
	const int refused[] = {
		SCMP_SYS(openat2), SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(statx),
		SCMP_SYS(faccessat), SCMP_SYS(faccessat2), SCMP_SYS(readlink), SCMP_SYS(readlinkat),
		SCMP_SYS(ioctl), SCMP_SYS(uname),
		// GLib asks whether standard error is the journal's socket before
		// it writes a warning there (it is /dev/null).
		SCMP_SYS(getpeername),
	};
	for (int call : refused)
		ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0) == 0;
	ok = ok && seccomp_load(filter) == 0;
	seccomp_release(filter);
	return ok ? B_OK : B_ERROR;
}
