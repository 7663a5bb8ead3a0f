#ifndef LUMO_SANITIZED_BUILD_H
#define LUMO_SANITIZED_BUILD_H

// Kit-internal: whether this build runs under AddressSanitizer or
// ThreadSanitizer, whose runtimes need what a decoder is otherwise denied
// (terabytes of address space, a stderr for their reports).

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMO_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMO_SANITIZED_BUILD 1
#endif
#endif

#ifdef LUMO_SANITIZED_BUILD
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

#endif
