/*
 * Catches processor faults and writes them up in the style of a Windows exception report.
 * InstallCrashTranslator registers OnFault once for the process and gives each calling thread its
 * own signal stack. OnFault copies the registers out of the signal context, maps the signal to an
 * exception code, and passes both to WriteReport and the crash address to AppendEventLog before it
 * ends the process. Text is built in the fixed buffer of Out and sent with plain write calls,
 * since the handler may neither allocate nor take locks. The local-time offset is worked out
 * beforehand and left in an atomic for the handler.
 */
#include "core/crash/crash_translator.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace mox {
namespace {

// The handler and everything it calls must fit in this, including the 2048-byte buffers of Out.
constexpr size_t kAltStackSize = 64 * 1024;
// In bytes. An event.log that has reached this size is emptied before the next line is written.
constexpr off_t kEventLogLimit = 1000000;

// Seconds to add to UTC, for example 3600 one hour east. Being atomic, it can be read in the
// handler without a lock.
std::atomic<long> gUtcOffset{0};
// Set by the first thread that faults and never cleared, because the process ends.
std::atomic<bool> gCrashing{false};

struct CodeName {
    uint32_t code;
    const char* name;
};
constexpr CodeName kCodeNames[] = {
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000017, "STATUS_NO_MEMORY"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025, "EXCEPTION_NONCONTINUALBEL_EXCEPTION"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
    {0xC000013A, "CONTROL_C_EXIT"},
};

// A fixed buffer filled without the C library's formatting, which is not async-signal-safe.
class Out {
public:
    void Str(const char* s) {
        while (*s) Ch(*s++);
    }
    void Ch(char c) {
        // Text beyond the 2048 bytes is dropped, so long output has to be written and cleared in
        // between.
        if (len_ < sizeof buf_) buf_[len_++] = c;
    }
    // Lower-case hex with at least `width` digits, as "%08lx" and "%x" print.
    void Hex(unsigned long v, int width) {
        char tmp[17];
        int n = 0;
        // Digits come out lowest first and are printed backwards below. The do-while gives a zero
        // its one digit; 0x1a with width 8 prints as "0000001a", and a value wider than `width` is
        // printed whole.
        do {
            tmp[n++] = "0123456789abcdef"[v & 0xF];
            v >>= 4;
        } while (v && n < 16);
        for (int i = n; i < width; ++i) Ch('0');
        while (n) Ch(tmp[--n]);
    }
    void Dec2(int v) {
        Ch(static_cast<char>('0' + (v / 10) % 10));
        Ch(static_cast<char>('0' + v % 10));
    }
    const char* Data() const { return buf_; }
    size_t Size() const { return len_; }
    void Clear() { len_ = 0; }

private:
    char buf_[2048];
    size_t len_ = 0;
};

void WriteAll(int fd, const Out& o) {
    const char* p = o.Data();
    size_t left = o.Size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        // An interrupted write is tried again and a short one continues where it stopped; after
        // another error the rest is given up, as the handler has nowhere to report it.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// "%y/%b/%d %H:%M:%S" of a local time given as seconds, by civil-date arithmetic.
void LocalStamp(Out& o, long secs) {
    static const char* kMon[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    long days = secs / 86400;
    long rem = secs % 86400;
    // Division rounds towards zero, so a time before 1970 needs the remainder moved into the day:
    // -1 becomes day -1, second 86399, which is 23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Counts days from 1 March of year 0, so that a leap day is the last day of its year. An era
    // is 400 years or 146097 days. Day 11016 gives z 730484, era 4 and doe 146096, then yoe 399,
    // doy 365, mp 11 and d 29; m is 2, so the year 1999 goes up to 2000 and the date prints as
    // "00/Feb/29".
    long z = days + 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned long doe = static_cast<unsigned long>(z - era * 146097);
    unsigned long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = static_cast<long>(yoe) + era * 400;
    unsigned long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned long mp = (5 * doy + 2) / 153;
    unsigned long d = doy - (153 * mp + 2) / 5 + 1;
    unsigned long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year that began the March before, hence the step to the
    // next calendar year.
    if (m <= 2) ++y;
    o.Dec2(static_cast<int>(y % 100));
    o.Ch('/');
    o.Str(kMon[m - 1]);
    o.Ch('/');
    o.Dec2(static_cast<int>(d));
    o.Ch(' ');
    o.Dec2(static_cast<int>(rem / 3600));
    o.Ch(':');
    o.Dec2(static_cast<int>(rem / 60 % 60));
    o.Ch(':');
    o.Dec2(static_cast<int>(rem % 60));
}

// Reads memory of this process without faulting: the kernel reports a bad address as EFAULT.
bool SafeRead(uintptr_t addr, void* out, size_t len) {
    iovec local{out, len};
    iovec remote{reinterpret_cast<void*>(addr), len};
    // A partial read counts as a failure, so the caller never uses a half-filled buffer.
    return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(len);
}

// The fields have 32-bit names but hold full-width values. Whatever ReadRegs does not fill stays
// 0.
struct Regs {
    unsigned long gs = 0, fs = 0, es = 0, ds = 0, edi = 0, esi = 0, ebx = 0, edx = 0, ecx = 0, eax = 0,
                  ebp = 0, eip = 0, cs = 0, eflags = 0, esp = 0, ss = 0;
};

Regs ReadRegs(void* uctx) {
    Regs r;
#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(uctx);
    const greg_t* g = uc->uc_mcontext.gregs;
    // One 64-bit slot packs four 16-bit selectors, from the low end cs, gs, fs and ss. The context
    // has no es or ds, so these are reported as 0.
    unsigned long csgsfs = static_cast<unsigned long>(g[REG_CSGSFS]);
    r.cs = csgsfs & 0xFFFF;
    r.gs = (csgsfs >> 16) & 0xFFFF;
    r.fs = (csgsfs >> 32) & 0xFFFF;
    r.ss = (csgsfs >> 48) & 0xFFFF;
    r.edi = static_cast<unsigned long>(g[REG_RDI]);
    r.esi = static_cast<unsigned long>(g[REG_RSI]);
    r.ebx = static_cast<unsigned long>(g[REG_RBX]);
    r.edx = static_cast<unsigned long>(g[REG_RDX]);
    r.ecx = static_cast<unsigned long>(g[REG_RCX]);
    r.eax = static_cast<unsigned long>(g[REG_RAX]);
    r.ebp = static_cast<unsigned long>(g[REG_RBP]);
    r.eip = static_cast<unsigned long>(g[REG_RIP]);
    r.eflags = static_cast<unsigned long>(g[REG_EFL]);
    r.esp = static_cast<unsigned long>(g[REG_RSP]);
#else
    (void)uctx;
#endif
    return r;
}

// Works in three parts, registers, call frames and raw stack, and writes each out before starting
// the next. What is already in the file survives if a later part fails.
void WriteReport(int fd, uint32_t code, const Regs& r, long localNow) {
    Out o;
    o.Str("win32exc compiled at Wed Jan 16 17:13:34 2002\n\n");
    o.Str("acd.exe Version 1.0.0 Stack Log File\n\n");
    o.Str("Exception occurred at ");
    LocalStamp(o, localNow);
    o.Str("\n");
    o.Str("Exception code: ");
    o.Hex(code, 0);
    o.Str(" : ");
    // data() can be used as a C string here because the names are whole string literals.
    o.Str(ExceptionCodeName(code).data());
    o.Str("\n\nCrash address: ");
    o.Hex(r.eip, 8);
    o.Str("\n\n");
    o.Str("Register Contents:\n");
    auto reg = [&](const char* label, unsigned long v) {
        o.Str(label);
        o.Hex(v, 8);
    };
    reg("SegGs  : ", r.gs); reg(",  SegFs  : ", r.fs); reg(",  SegEs  : ", r.es); reg(", SegDs  :  ", r.ds); o.Str("\n");
    reg("Edi    : ", r.edi); reg(",  Esi    : ", r.esi); reg(",  Ebx    : ", r.ebx); o.Str("\n");
    reg("Edx    : ", r.edx); reg(",  Ecx    : ", r.ecx); reg(",  Eax    : ", r.eax); o.Str("\n");
    reg("Ebp    : ", r.ebp); reg(",  Eip    : ", r.eip); reg(",  SegCs  : ", r.cs); o.Str("\n");
    reg("EFlags : ", r.eflags); reg(",  Esp    : ", r.esp); reg(",  SegSs  : ", r.ss); o.Str("\n");
    WriteAll(fd, o);
    o.Clear();

    o.Str("\nStack (Function names only)\n\n");
    o.Str("   EBP   Return Address\n");
    o.Str("--------------------------\n");
    // Follows the frame-pointer chain: the word at `frame` is the caller's frame pointer and the
    // next one the return address. Code built without frame pointers may leave anything in ebp,
    // which is why the words are fetched with SafeRead.
    uintptr_t frame = r.ebp;
    for (int i = 0; i < 5; ++i) {
        uintptr_t saved[2];
        if (!SafeRead(frame, saved, sizeof saved)) {
            o.Str("Unable to trace call stack further.\n");
            break;
        }
        o.Hex(frame, 8);
        o.Ch(' ');
        o.Hex(saved[1], 8);
        o.Ch('\n');
        // The stack grows downwards, so a caller's frame must lie higher. A link that does not
        // climb ends the walk and cannot send it round in a circle.
        if (saved[0] <= frame) break;
        frame = saved[0];
    }
    WriteAll(fd, o);
    o.Clear();

    o.Str("\nStack (Raw):\n\n");
    o.Str(" Address  Content\n");
    o.Str("--------------------------\n");
    WriteAll(fd, o);
    o.Clear();
    uintptr_t at = r.esp;
    // Dumps 73 words of four bytes, 292 bytes upwards from the stack pointer.
    for (int i = 0; i < 73; ++i, at += 4) {
        uint32_t word;
        if (!SafeRead(at, &word, sizeof word)) {
            o.Str("Unable to dump raw stack further.\n");
            break;
        }
        o.Hex(at, 8);
        o.Ch(' ');
        o.Hex(word, 8);
        o.Ch('\n');
        if (o.Size() > 1900) {
            WriteAll(fd, o);
            o.Clear();
        }
    }
    WriteAll(fd, o);
}

void AppendEventLog(unsigned long crashAddress, long localNow) {
    int fd = ::open("event.log", O_RDWR | O_CLOEXEC);
    struct stat st{};
    // Appends only to an existing file below the limit: at 999999 bytes the line is added, at
    // 1000000 the file starts afresh. A missing file takes the other branch too, since the first
    // open does not create one.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size < kEventLogLimit) {
        ::lseek(fd, 0, SEEK_END);
    } else {
        if (fd >= 0) ::close(fd);
        fd = ::open("event.log", O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
    }
    Out o;
    LocalStamp(o, localNow);
    o.Str(" - Crash address: ");
    o.Hex(crashAddress, 8);
    o.Ch('\n');
    WriteAll(fd, o);
    ::close(fd);
}

void OnFault(int signo, siginfo_t* info, void* uctx) {
    // The exchange lets exactly one thread through, even when several fault at once.
    if (gCrashing.exchange(true)) {
        // Another thread is writing its report; it ends the process.
        for (;;) ::pause();
    }
    Regs r = ReadRegs(uctx);
    uintptr_t faultAddr = reinterpret_cast<uintptr_t>(info->si_addr);
    // An overflow touches memory close to the stack pointer, so a fault less than 64 KiB to either
    // side counts as one. The margin is added to both sides rather than subtracted, as a small
    // unsigned address would wrap round.
    bool nearStack = signo == SIGSEGV && r.esp != 0 &&
                     (faultAddr + 65536 > r.esp && faultAddr < r.esp + 65536);
    uint32_t code = ExceptionCodeForSignal(signo, info->si_code, nearStack);

    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    long localNow = ts.tv_sec + gUtcOffset.load(std::memory_order_relaxed);

    Out name;
    // The file name uses UTC seconds, while the stamps inside use local time.
    name.Hex(static_cast<unsigned long>(ts.tv_sec), 8);
    name.Str(".log");
    // Out does not terminate its text, and open needs a C string.
    name.Ch('\0');
    int fd = ::open(name.Data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // If the report cannot be created, event.log gets no line either, but the process still ends
    // below.
    if (fd >= 0) {
        WriteReport(fd, code, r, localNow);
        ::close(fd);
        AppendEventLog(r.eip, localNow);
    }
    ::_exit(3);
}

struct AltStack {
    void* mem = nullptr;
    ~AltStack() {
        // Null means this thread never got an alternate stack. Otherwise it is disabled before the
        // memory is unmapped, so that no later signal runs on freed pages.
        if (!mem) return;
        stack_t ss{};
        ss.ss_flags = SS_DISABLE;
        ::sigaltstack(&ss, nullptr);
        ::munmap(mem, kAltStackSize);
    }
};
thread_local AltStack tAltStack;

}  // namespace

// `faultNearStack` matters for SIGSEGV alone, and `siCode` for SIGILL and SIGFPE alone. A signal
// outside the four gives 0, which ExceptionCodeName reports as "Other errors".
uint32_t ExceptionCodeForSignal(int signo, int siCode, bool faultNearStack) {
    switch (signo) {
        case SIGSEGV: return faultNearStack ? 0xC00000FD : 0xC0000005;
        case SIGBUS: return 0xC0000006;
        case SIGILL: return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
        case SIGFPE:
            switch (siCode) {
                case FPE_INTDIV: return 0xC0000094;
                case FPE_INTOVF: return 0xC0000095;
                case FPE_FLTDIV: return 0xC000008E;
                case FPE_FLTOVF: return 0xC0000091;
                case FPE_FLTUND: return 0xC0000093;
                case FPE_FLTRES: return 0xC000008F;
                case FPE_FLTINV: return 0xC0000090;
                case FPE_FLTSUB: return 0xC000008C;
                default: return 0xC0000090;
            }
        default: return 0;
    }
}

std::string_view ExceptionCodeName(uint32_t code) {
    for (const auto& c : kCodeNames)
        if (c.code == code) return c.name;
    return "Other errors";
}

void RefreshCrashTimeOffset() {
    time_t now = ::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    gUtcOffset.store(tm.tm_gmtoff, std::memory_order_relaxed);
}

void InstallCrashTranslator() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Comes before the handlers are registered, so that even the first crash is stamped with
        // the right offset.
        RefreshCrashTimeOffset();
        struct sigaction sa{};
        sa.sa_sigaction = OnFault;
        // SA_ONSTACK moves the handler to the alternate stack, and SA_SIGINFO passes it the fault
        // address and the registers.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) ::sigaction(s, &sa, nullptr);
    });
    // The handlers are shared by the process but the alternate stack belongs to one thread, so
    // this part runs for each new thread and a repeated call does nothing.
    if (tAltStack.mem) return;
    void* mem = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Without the memory the handlers stay active, but on this thread they run on the normal
    // stack.
    if (mem == MAP_FAILED) return;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kAltStackSize;
    if (::sigaltstack(&ss, nullptr) != 0) {
        ::munmap(mem, kAltStackSize);
        return;
    }
    // Set only once the kernel has accepted the stack, so the destructor undoes nothing that was
    // not installed.
    tAltStack.mem = mem;
}

}  // namespace mox
