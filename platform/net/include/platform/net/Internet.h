// URL transfers: the Internet calls of the desktop platform (a root handle,
// a URL opened on it and read block by block, an FTP connection with its
// file listing) over libcurl's multi interface.
//
// Only http, https, ftp and ftps are spoken, redirects included (at most
// five, and never from a TLS scheme to a plain one); TLS peers are verified
// against the system's certificates; proxies come from the environment. A
// connection that takes longer than the connect time-out, or a transfer that
// receives nothing for the receive time-out, fails. An HTTP answer of 400 or
// more is a failure (ERROR_INTERNET_EXTENDED_ERROR, with its status line as
// the last response), not data.
//
// Failures set the thread's last error (LastError.h) to one of the codes
// below; InternetGetLastResponseInfo gives the server's last reply and
// InternetErrorDetail the transfer library's own words. A URL's user name
// and password never appear in any text this layer keeps.
//
// Handles are checked: a closed or foreign handle is refused. A handle may
// be closed from another thread while a read on it waits; the read then
// ends at once with ERROR_INTERNET_OPERATION_CANCELLED. Closing a root
// handle ends the transfers opened on it the same way (their handles still
// need closing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <platform/base/WinDef.h>
#include <platform_net/platform_net_export.h>

namespace plat {

struct InternetObject;
using HINTERNET = InternetObject*;
using INTERNET_PORT = uint16_t;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000u;
inline constexpr DWORD INTERNET_FLAG_PASSIVE = 0x08000000u;
// InternetConnect: speak FTP over TLS (ftps).
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000u;
inline constexpr DWORD INTERNET_SERVICE_FTP = 1;
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;
inline constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;

// Options of InternetSetOption, in milliseconds (a root handle's value is
// taken by the handles opened on it).
inline constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
// This layer's own option, on a root handle: the path (`length` bytes, no
// terminator needed) of a PEM file of the certificate authorities that TLS
// peers are verified against instead of the system's, for a product whose
// server has a private authority. It must name a regular file; length 0
// returns to the system's authorities. Verification itself stays on.
inline constexpr DWORD INTERNET_OPTION_TRUSTED_AUTHORITIES = 0x10001;

inline constexpr DWORD kDefaultConnectTimeout = 30000;
inline constexpr DWORD kDefaultReceiveTimeout = 60000;

// The error codes (the platform's numbers).
inline constexpr DWORD INTERNET_ERROR_BASE = 12000;
inline constexpr DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_EXTENDED_ERROR = 12003;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
inline constexpr DWORD ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157;
inline constexpr DWORD ERROR_INTERNET_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156; // more redirects than a transfer follows
inline constexpr DWORD ERROR_INTERNET_NOT_INITIALIZED = 12172;
inline constexpr DWORD ERROR_INTERNET_SECURE_FAILURE = 12175;

// One-time set-up of the transfer library (curl_global_init); false when it
// fails. The first InternetOpen calls it too.
PLATFORM_NET_API bool InternetInitialize();

PLATFORM_NET_API HINTERNET InternetOpen(const char* agent, DWORD accessType, const char* proxy,
                                        const char* proxyBypass, DWORD flags);
// Opens a URL on a root handle and waits until the transfer has begun: an
// HTTP answer's headers are in, an FTP server has started sending the file,
// or the body (possibly empty) is complete. Headers beyond the agent are not
// supported (a non-empty `headers` is refused with ERROR_INTERNET_INVALID_OPTION).
// INTERNET_FLAG_RELOAD asks caches on the way for a fresh copy.
PLATFORM_NET_API HINTERNET InternetOpenUrl(HINTERNET root, const char* url, const char* headers,
                                           DWORD headersLength, DWORD flags, uintptr_t context);
// Reads up to `toRead` bytes of the body; true with *read 0 at its end.
PLATFORM_NET_API bool InternetReadFile(HINTERNET file, void* buffer, DWORD toRead, DWORD* read);
PLATFORM_NET_API bool InternetCloseHandle(HINTERNET handle);
// Sets a time-out option (a DWORD of milliseconds) on a root or URL handle,
// or the trusted authorities on a root handle.
PLATFORM_NET_API bool InternetSetOption(HINTERNET handle, DWORD option, const void* buffer, DWORD length);

// An FTP connection: the server and the credentials, used by the calls on
// it (no session is held between them). Port 0 is the scheme's default.
PLATFORM_NET_API HINTERNET InternetConnect(HINTERNET root, const char* server, INTERNET_PORT port,
                                           const char* user, const char* password, DWORD service, DWORD flags,
                                           uintptr_t context);

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[260];
    char cAlternateFileName[14];
};
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// The one file at `path` on an FTP connection, by the server's SIZE answer
// (a listing of wildcards is not supported). The handle only ends the
// search; there is never a next file.
PLATFORM_NET_API HINTERNET FtpFindFirstFile(HINTERNET connect, const char* path, WIN32_FIND_DATA* data,
                                            DWORD flags, uintptr_t context);

// The server's last reply on this thread (an FTP reply line, an HTTP status
// line) and *error the code it came with; *length is the buffer's size in,
// the text's length out. False with ERROR_INSUFFICIENT_BUFFER (and *length
// the size needed) when the text does not fit.
PLATFORM_NET_API bool InternetGetLastResponseInfo(DWORD* error, char* buffer, DWORD* length);

// The text of one of the codes above (no line end); null for another code.
PLATFORM_NET_API const char* InternetErrorText(DWORD code);
// The transfer library's own words for the thread's last failure, with any
// URL credentials masked; empty when there are none.
PLATFORM_NET_API std::string InternetErrorDetail();

} // namespace plat
