#include "Lockdown.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/prctl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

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
	// The user namespace first: inside it the others need no privilege.
	if (unshare(CLONE_NEWUSER) == 0)
		entered |= kUserNamespace;
	if (unshare(CLONE_NEWNET) == 0)
		entered |= kNetNamespace;
	if (unshare(CLONE_NEWNS) == 0)
		entered |= kMountNamespace;
	return entered;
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
// any other call not listed ends the process.
status_t Lockdown::InstallFilter()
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
	const int refused[] = {
		SCMP_SYS(open), SCMP_SYS(openat), SCMP_SYS(openat2), SCMP_SYS(stat), SCMP_SYS(lstat),
		SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(access), SCMP_SYS(faccessat),
		SCMP_SYS(faccessat2), SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(ioctl),
		SCMP_SYS(uname),
	};
	for (int call : refused)
		ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0) == 0;
	ok = ok && seccomp_load(filter) == 0;
	seccomp_release(filter);
	return ok ? B_OK : B_ERROR;
}
