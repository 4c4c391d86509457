/*
 * Provokes real faults in a forked child and checks what the crash translator leaves behind, since
 * a fault ends the process it happens in. The child moves into a temporary directory, installs the
 * translator on a worker thread and faults there; the parent waits, then reads the exit status,
 * the crash report and event.log. The last test calls the code and name lookups directly and needs
 * no child.
 */
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/crash/crash_translator.h"
#include "support/temp_dir.h"

namespace mox {
namespace {

// Picks out reports by name: eight lowercase hex digits and ".log", such as "0012abcd.log". The
// first character outside the hex set must be the dot at index 8. The nine characters of
// "event.log" fail the length test, so that file is not counted.
std::vector<std::string> CrashFiles(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() == 12 && n.substr(8) == ".log" && n.find_first_not_of("0123456789abcdef") == 8) out.push_back(n);
    }
    closedir(d);
    return out;
}

// Runs `fault` in a child process that installed the translator on a worker thread, in `dir`.
int RunFaultingChild(const std::string& dir, void (*fault)()) {
    pid_t pid = fork();
    if (pid == 0) {
        // Reports are looked for in `dir`, so the child has to work there. Status 100 keeps a
        // failed change of directory apart from the expected 3.
        if (chdir(dir.c_str()) != 0) _exit(100);
        std::thread t([fault] {
            InstallCrashTranslator();
            fault();
        });
        t.join();
        // Reached only if the fault did not end the process, which the parent then sees as 0.
        // `_exit` leaves out the exit handlers and buffered output that the child inherited from
        // the test runner.
        _exit(0);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // Death by signal is mapped above 128, so a fault that no handler turned into an exit cannot
    // be mistaken for status 3.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// `noinline` gives the fault a function of its own, `volatile` keeps the compiler from dropping
// the write, and the sanitizer is switched off so that the hardware fault is what arrives.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNull() {
    volatile int* p = nullptr;
    *p = 1;
}

__attribute__((noinline, no_sanitize("undefined"))) void DivideByZero() {
    // Being volatile, the zero is read at run time, so the division cannot be folded away.
    volatile int zero = 0;
    volatile int r = 10 / zero;
    (void)r;
}

TEST(CrashTranslator, AccessViolationWritesTheReportAndEnds3) {
    test::TempDir dir;
    // An earlier line is put in first, to show that the crash adds to the event log and does not
    // replace it.
    dir.Write("event.log", "earlier - Crash address: 00000001\n");
    ASSERT_EQ(RunFaultingChild(dir.Path(), WriteThroughNull), 3);
    auto files = CrashFiles(dir.Path());
    ASSERT_EQ(files.size(), 1u);
    std::string report = dir.Read(files[0]);

    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // report begins.
    EXPECT_EQ(report.rfind("win32exc compiled at Wed Jan 16 17:13:34 2002\n\n"
                           "acd.exe Version 1.0.0 Stack Log File\n\n"
                           "Exception occurred at ", 0), 0u);
    EXPECT_NE(report.find("\nException code: c0000005 : EXCEPTION_ACCESS_VIOLATION\n\nCrash address: "), std::string::npos);
    EXPECT_NE(report.find("\n\nRegister Contents:\nSegGs  : "), std::string::npos);
    for (const char* label : {",  SegFs  : ", ",  SegEs  : ", ", SegDs  :  ", "\nEdi    : ", ",  Esi    : ",
                              ",  Ebx    : ", "\nEdx    : ", ",  Ecx    : ", ",  Eax    : ", "\nEbp    : ",
                              ",  Eip    : ", ",  SegCs  : ", "\nEFlags : ", ",  Esp    : ", ",  SegSs  : "})
        EXPECT_NE(report.find(label), std::string::npos) << label;
    size_t stack = report.find("\nStack (Function names only)\n\n   EBP   Return Address\n--------------------------\n");
    ASSERT_NE(stack, std::string::npos);
    const std::string rawHeader = "\nStack (Raw):\n\n Address  Content\n--------------------------\n";
    size_t raw = report.find(rawHeader);
    ASSERT_NE(raw, std::string::npos);
    // The frame-pointer walk finds at least the faulting function's caller.
    std::string frames = report.substr(stack, raw - stack);
    EXPECT_GE(std::count(frames.begin(), frames.end(), '\n'), 5);
    // 73 raw stack lines of address and content (the stack of a thread is deep enough).
    std::string rawPart = report.substr(raw + rawHeader.size());
    EXPECT_EQ(std::count(rawPart.begin(), rawPart.end(), '\n'), 73);

    std::string crashAddr = report.substr(report.find("Crash address: "), 15 + 8);
    std::string events = dir.Read("event.log");
    EXPECT_EQ(events.rfind("earlier - Crash address: 00000001\n", 0), 0u);
    // What follows the first newline is the line this crash added.
    std::string second = events.substr(events.find('\n') + 1);
    EXPECT_NE(second.find(" - " + crashAddr.substr(0, 15)), std::string::npos) << second;
    EXPECT_EQ(std::count(events.begin(), events.end(), '\n'), 2);
}

TEST(CrashTranslator, FullEventLogStartsAfreshAndDivideByZeroIsNamed) {
    test::TempDir dir;
    // The million bytes hold no newline. One newline and fewer than 100 bytes afterwards therefore
    // mean that the old content is gone.
    dir.Write("event.log", std::string(1000000, 'x'));
    ASSERT_EQ(RunFaultingChild(dir.Path(), DivideByZero), 3);
    auto files = CrashFiles(dir.Path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(dir.Read(files[0]).find("Exception code: c0000094 : EXCEPTION_INT_DIVIDE_BY_ZERO\n"), std::string::npos);
    std::string events = dir.Read("event.log");
    EXPECT_EQ(std::count(events.begin(), events.end(), '\n'), 1);
    EXPECT_LT(events.size(), 100u);
}

TEST(CrashTranslator, CodesForSignals) {
    EXPECT_EQ(ExceptionCodeForSignal(SIGSEGV, SEGV_MAPERR, false), 0xC0000005u);
    // Same signal and same detail code as above; the last argument alone turns the access
    // violation into a stack overflow.
    EXPECT_EQ(ExceptionCodeForSignal(SIGSEGV, SEGV_MAPERR, true), 0xC00000FDu);
    EXPECT_EQ(ExceptionCodeForSignal(SIGILL, ILL_ILLOPC, false), 0xC000001Du);
    // SIGFPE is split by its detail code: a floating-point division gives C000008E, while the
    // integer division in the test above is reported as c0000094.
    EXPECT_EQ(ExceptionCodeForSignal(SIGFPE, FPE_FLTDIV, false), 0xC000008Eu);
    EXPECT_EQ(ExceptionCodeForSignal(SIGBUS, BUS_ADRERR, false), 0xC0000006u);
    EXPECT_EQ(ExceptionCodeName(0xC00000FD), "EXCEPTION_STACK_OVERFLOW");
    EXPECT_EQ(ExceptionCodeName(0x12345678), "Other errors");
}

}  // namespace
}  // namespace mox
