/*
 * Turns a numeric link code into a name and a description and writes both to the UI log and the
 * server log. LogLinkEvent depends on the table lookup for everything it prints, so a code needs a
 * row before it can be logged. The link thread uses it for socket errors and also, with code 0,
 * for plain state changes such as the link coming up.
 */
#include "link/link_event_log.h"

#include <string>

namespace mox {
namespace {

// Searched in this order; the row with code -1 ends the table.
constexpr WinsockError kWinsockErrors[] = {
    {0, "NO_ERROR", "No error for last action."},
    {10013, "WSAEACCES", "Permission denied."},
    {10048, "WSAEADDRINUSE", "Address already in use."},
    {10049, "WSAEADDRNOTAVAIL", "Cannot assign requested address."},
    {10047, "WSAEAFNOSUPPORT", "Address family not supported by protocol family."},
    {10037, "WSAEALREADY", "Operation already in progress."},
    {10053, "WSAECONNABORTED", "Software caused connection abort."},
    {10061, "WSAECONNREFUSED", "Connection refused."},
    {10054, "WSAECONNRESET", "Connection reset by peer."},
    {10039, "WSAEDESTADDRREQ", "Destination address required."},
    {10014, "WSAEFAULT", "Bad address."},
    {10064, "WSAEHOSTDOWN", "Host is down."},
    {10065, "WSAEHOSTUNREACH", "No route to host."},
    {10036, "WSAEINPROGRESS", "Operation now in progress."},
    {10004, "WSAEINTR", "Interrupted function call."},
    {10022, "WSAEINVAL", "Invalid argument."},
    {10056, "WSAEISCONN", "Socket is already connected."},
    {10024, "WSAEMFILE", "Too many open files."},
    {10040, "WSAEMSGSIZE", "Message too long."},
    {10050, "WSAENETDOWN", "Network is down."},
    {10052, "WSAENETRESET", "Network dropped connection on reset."},
    {10051, "WSAENETUNREACH", "Network is unreachable."},
    {10055, "WSAENOBUFS", "No buffer space available."},
    {10042, "WSAENOPROTOOPT", "Bad protocol option."},
    {10057, "WSAENOTCONN", "Socket is not connected."},
    {10038, "WSAENOTSOCK", "Socket operation on nonsocket."},
    {10045, "WSAEOPNOTSUPP", "Operation not supported."},
    {10046, "WSAEPFNOSUPPORT", "Protocol family not supported."},
    {10067, "WSAEPROCLIM", "Too many processes."},
    {10043, "WSAEPROTONOSUPPORT", "Protocol not supported."},
    {10041, "WSAEPROTOTYPE", "Protocol wrong type for socket."},
    {10058, "WSAESHUTDOWN", "Cannot send after socket shutdown."},
    {10044, "WSAESOCKTNOSUPPORT", "Socket type not supported."},
    {10060, "WSAETIMEDOUT", "Connection timed out."},
    {10109, "WSATYPE_NOT_FOUND", "Class type not found."},
    {10035, "WSAEWOULDBLOCK", "Resource temporarily unavailable."},
    {11001, "WSAHOST_NOT_FOUND", "Host not found."},
    {10093, "WSANOTINITIALISED", "Successful WSAStartup not yet performed."},
    {11004, "WSANO_DATA", "Valid name, no data record of requested type."},
    {11003, "WSANO_RECOVERY", "This is a nonrecoverable error."},
    {10091, "WSASYSNOTREADY", "Network subsystem is unavailable."},
    {11002, "WSATRY_AGAIN", "Nonauthoritative host not found."},
    {10092, "WSAVERNOTSUPPORTED", "Winsock.dll version out of range."},
    {10101, "WSAEDISCON", "Graceful shutdown in progress."},
    {-1, "unused", "end of error message list marker."},
};

}  // namespace

// A linear search, because the rows are not sorted by code. The pointer refers to a static table:
// it stays valid for the whole run and must not be freed.
const WinsockError* FindWinsockError(int code) {
    for (const auto& e : kWinsockErrors) {
        // Tested before the comparison, so asking for -1 gives nullptr and not the marker row. A
        // row added after the marker would not be found.
        if (e.code == -1) break;
        if (e.code == code) return &e;
    }
    return nullptr;
}

void LogLinkEvent(Logs& logs, int code, std::string_view text) {
    // Code 0 has a row of its own, so it is logged like the others: "PXU LINK DOWN:" with 0 gives
    // "PXU LINK DOWN: (NO_ERROR) 0: No error for last action." in the server log, while the UI
    // line carries only the name and description.
    const WinsockError* e = FindWinsockError(code);
    // The caller's text is dropped as well, so a message that must appear needs a code from the
    // table.
    if (!e) return;
    AddUiLine(logs.ui, Format("%s: %s", e->name, e->text));
    // A string_view need not end in a null character, which %s requires; the copy adds one and
    // lives until the line is written.
    std::string t(text);
    WriteServerLogF(logs.server, "%s (%s) %d: %s", t.c_str(), e->name, code, e->text);
}

}  // namespace mox
