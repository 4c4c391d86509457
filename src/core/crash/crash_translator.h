// The crash translator: a processor fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE) on a thread that
// installed it writes a crash report "%08lx.log" and a line in "event.log" in the working
// directory, then ends the process with exit status 3. The handler makes only
// async-signal-safe calls and runs on an alternate stack, so a stack overflow is reported too.
#pragma once

#include <cstdint>
#include <string_view>

namespace mox {

// Installs the process-wide handlers (the first call) and an alternate signal stack for the
// calling thread. Call first thing on every long-lived thread.
void InstallCrashTranslator();

// The local-time offset the handler uses (it cannot call localtime safely); refreshed by the
// clock step so that a change of daylight-saving time is followed.
void RefreshCrashTimeOffset();

// The exception code of a signal (SIGSEGV gives 0xC0000005, an integer divide by zero
// 0xC0000094, ...); `faultNearStack` marks a SIGSEGV at the stack's guard as a stack overflow.
uint32_t ExceptionCodeForSignal(int signo, int siCode, bool faultNearStack);
// The name the crash report gives a code ("EXCEPTION_ACCESS_VIOLATION", ..., "Other errors").
std::string_view ExceptionCodeName(uint32_t code);

}  // namespace mox
