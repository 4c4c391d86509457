// Lock contracts the compiler checks: Clang's thread-safety analysis (-Wthread-safety) reads
// these attributes; other compilers see nothing.
#pragma once

#if defined(__clang__)
#define MOX_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define MOX_THREAD_ATTRIBUTE(x)
#endif

// A type that is a lock.
#define CAPABILITY(name) MOX_THREAD_ATTRIBUTE(capability(name))
// A type whose objects hold a lock for their lifetime.
#define SCOPED_CAPABILITY MOX_THREAD_ATTRIBUTE(scoped_lockable)
// The caller must hold the lock(s) named.
#define REQUIRES(...) MOX_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
// The function takes, gives back, or tries to take the lock(s).
#define ACQUIRE(...) MOX_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) MOX_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) MOX_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
// The caller must not hold the lock(s).
#define EXCLUDES(...) MOX_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
// Outside the analysis, with a comment saying why.
#define NO_THREAD_SAFETY_ANALYSIS MOX_THREAD_ATTRIBUTE(no_thread_safety_analysis)
