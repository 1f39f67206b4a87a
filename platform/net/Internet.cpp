/*
 * Opens HTTP and FTP transfers behind handles and reads them in pieces, using libcurl's multi
 * interface. There is no worker thread: a transfer moves while a caller is inside Drive, whose
 * perform calls feed OnHeader and OnBody, and InternetReadFile then empties the buffer they
 * filled. Settings are copied from parent to child on opening, so options have to be set
 * beforehand. The handle table is shared under g_lock, while error details are kept per thread.
 * Closing a handle marks its transfers and wakes whoever is waiting in them.
 */
#include <platform/base/LastError.h>
#include <platform/net/Internet.h>
#include <platform/net/Url.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

// What a handle stands for. The handle value itself is only a key into the
// table of live objects and is never dereferenced, so a stale or made-up
// handle is simply not found.
enum class Kind { Root, Connect, Url, Find };

// Held by value in each object. A connection or URL takes a copy of its parent's settings, so
// later changes to the parent do not reach it.
struct Settings {
    std::string agent;
    DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
    std::string proxy;
    DWORD connectTimeout = kDefaultConnectTimeout;
    DWORD receiveTimeout = kDefaultReceiveTimeout;
    std::string authorities; // a PEM file in place of the system's roots
};

// Bytes held between the network and the reader before the transfer is
// paused: enough to keep the connection busy, small enough to keep a large
// download's memory flat.
constexpr size_t kBufferHigh = 256 * 1024;
// Reading resumes only below this mark. The gap to the upper one keeps a transfer from pausing and
// resuming at every small read.
constexpr size_t kBufferLow = 64 * 1024;
// What the transfer library receives at a time (its default is 16 KB): fewer,
// larger reads from the network.
constexpr long kReceiveBuffer = 128 * 1024;

// One libcurl transfer and what has arrived from it. libcurl holds raw pointers to this object and
// its error buffer, so it must stay at one address and is kept behind a shared_ptr. Apart from
// `closed` nothing here is locked, so one thread at a time may drive it.
struct Transfer {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string secret; // a password of the URL, scrubbed from every kept text

    std::string buffer;
    // Bytes before this position have been read already; the unread ones run from here to the end
    // of the buffer.
    size_t bufferPos = 0;
    bool paused = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    bool http = false;
    long status = 0;
    bool redirect = false; // the current header block carries a Location
    // Set when the headers of the final answer have ended, or when an FTP server announces the
    // data. This is what lets InternetOpenUrl return before any body arrives.
    bool headersDone = false;
    bool refusedRedirect = false; // from TLS to plain
    std::string statusLine;
    // The last HTTP status line or FTP reply, with the password scrubbed, kept for
    // InternetGetLastResponseInfo.
    std::string lastResponse;
    // Starts at creation and moves with each header or body chunk, so the time spent connecting
    // counts towards the receive timeout too. A steady clock keeps changes of the system time out
    // of it.
    Clock::time_point lastActivity = Clock::now();
    DWORD receiveTimeout = kDefaultReceiveTimeout;
    // Atomic because InternetCloseHandle sets it from another thread while the reader polls it.
    std::atomic<bool> closed{false};

    // The order matters: the easy handle leaves the multi handle before either is cleaned up, and
    // the header list goes last because libcurl uses it without copying. It also copes with a
    // setup that stopped halfway.
    ~Transfer() {
        if (easy) {
            if (multi)
                curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        if (multi)
            curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }
};

// What a handle refers to. One struct serves the four kinds, and `kind` tells which of the fields
// are in use.
struct Object {
    Kind kind = Kind::Root;
    Settings settings;
    // Connect
    std::string server, user, password;
    INTERNET_PORT port = 0;
    bool secure = false;
    // Url
    std::shared_ptr<Transfer> transfer;
    // Root: the transfers opened on it, which its close ends too
    // (guarded by g_lock).
    std::vector<std::weak_ptr<Transfer>> children;
    // Lets AdoptTransfer refuse new transfers when the root's handle is gone but a caller or
    // connection still holds the object.
    bool closed = false; // guarded by g_lock
    // Connect: the root it was opened on.
    std::shared_ptr<Object> root;
};

std::mutex g_lock;
std::map<uintptr_t, std::shared_ptr<Object>> g_objects;
// The first handle given out is 16, so 0 is not a key and a null handle is not found.
uintptr_t g_nextHandle = 0;

// The reply and detail belong to the thread whose call failed, so another thread's failure does
// not overwrite them. They must be fetched on that same thread.
thread_local DWORD t_responseCode = 0;
thread_local std::string t_response;
thread_local std::string t_detail;

HINTERNET AddObject(std::shared_ptr<Object> object) {
    std::lock_guard<std::mutex> lock(g_lock);
    // Handles count up in steps of 16 and never come back, so a closed
    // handle stays refused.
    g_nextHandle += 16;
    g_objects.emplace(g_nextHandle, std::move(object));
    return reinterpret_cast<HINTERNET>(g_nextHandle);
}

// Returns a shared reference, so the object outlives a close that another thread makes during the
// call.
std::shared_ptr<Object> FindObject(HINTERNET handle) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == g_objects.end() ? nullptr : it->second;
}

// Sets the thread's last error and returns the given value, so that a failure can be reported in
// one return statement.
template <typename T> T Fail(DWORD code, T value) {
    SetLastError(code);
    return value;
}

// Replaces every occurrence of the secret with three stars. The search goes on after the stars,
// because a secret such as "*" would otherwise be found again in its own replacement without end.
// An empty secret is left out, as it would match everywhere.
std::string Scrub(std::string text, const std::string& secret) {
    if (secret.empty())
        return text;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
        text.replace(at, secret.size(), "***");
    return text;
}

// The transfer library's results as the platform's codes: refused schemes
// and redirects, server refusals (which carry the server's reply), and the
// connection's troubles.
struct CodeEntry {
    CURLcode curl;
    DWORD code;
};
// Each libcurl result appears once, so the order does not matter. Those mapped to
// ERROR_INTERNET_EXTENDED_ERROR make FailTransfer pass on the server's last reply.
constexpr CodeEntry kCodes[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    {CURLE_TOO_MANY_REDIRECTS, ERROR_HTTP_REDIRECT_FAILED},
    {CURLE_URL_MALFORMAT, ERROR_INTERNET_INVALID_URL},
    {CURLE_COULDNT_RESOLVE_PROXY, ERROR_INTERNET_NAME_NOT_RESOLVED},
    {CURLE_COULDNT_RESOLVE_HOST, ERROR_INTERNET_NAME_NOT_RESOLVED},
    {CURLE_COULDNT_CONNECT, ERROR_INTERNET_CANNOT_CONNECT},
    {CURLE_OPERATION_TIMEDOUT, ERROR_INTERNET_TIMEOUT},
    {CURLE_REMOTE_ACCESS_DENIED, ERROR_INTERNET_EXTENDED_ERROR},
    {CURLE_FTP_COULDNT_RETR_FILE, ERROR_INTERNET_EXTENDED_ERROR},
    {CURLE_REMOTE_FILE_NOT_FOUND, ERROR_INTERNET_EXTENDED_ERROR},
    {CURLE_LOGIN_DENIED, ERROR_INTERNET_EXTENDED_ERROR},
    {CURLE_HTTP_RETURNED_ERROR, ERROR_INTERNET_EXTENDED_ERROR},
    {CURLE_QUOTE_ERROR, ERROR_INTERNET_EXTENDED_ERROR},
    {CURLE_FTP_COULDNT_SET_TYPE, ERROR_INTERNET_EXTENDED_ERROR},
    {CURLE_FTP_PORT_FAILED, ERROR_INTERNET_EXTENDED_ERROR},
    {CURLE_FTP_COULDNT_USE_REST, ERROR_INTERNET_EXTENDED_ERROR},
    {CURLE_FTP_ACCEPT_FAILED, ERROR_INTERNET_EXTENDED_ERROR},
    {CURLE_WEIRD_SERVER_REPLY, ERROR_INTERNET_INVALID_SERVER_RESPONSE},
    {CURLE_FTP_WEIRD_PASV_REPLY, ERROR_INTERNET_INVALID_SERVER_RESPONSE},
    {CURLE_FTP_WEIRD_227_FORMAT, ERROR_INTERNET_INVALID_SERVER_RESPONSE},
    {CURLE_FTP_CANT_GET_HOST, ERROR_INTERNET_CANNOT_CONNECT},
    {CURLE_PARTIAL_FILE, ERROR_INTERNET_CONNECTION_ABORTED},
    {CURLE_RECV_ERROR, ERROR_INTERNET_CONNECTION_ABORTED},
    {CURLE_GOT_NOTHING, ERROR_INTERNET_CONNECTION_ABORTED},
    {CURLE_SEND_ERROR, ERROR_INTERNET_CONNECTION_RESET},
    {CURLE_PEER_FAILED_VERIFICATION, ERROR_INTERNET_INVALID_CA},
    {CURLE_SSL_CONNECT_ERROR, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_USE_SSL_FAILED, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {CURLE_SSL_CACERT_BADFILE, ERROR_INTERNET_SECURE_FAILURE},
    {CURLE_SSL_CERTPROBLEM, ERROR_INTERNET_SECURE_FAILURE},
    {CURLE_ABORTED_BY_CALLBACK, ERROR_INTERNET_OPERATION_CANCELLED},
    {CURLE_OUT_OF_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
};

DWORD CodeOf(CURLcode result) {
    for (const auto& e : kCodes)
        if (e.curl == result)
            return e.code;
    // Results that the table does not list count as an internal error.
    return ERROR_INTERNET_INTERNAL_ERROR;
}

struct TextEntry {
    DWORD code;
    const char* text;
};
constexpr TextEntry kTexts[] = {
    {ERROR_INTERNET_OUT_OF_HANDLES, "No more handles could be generated at this time."},
    {ERROR_INTERNET_TIMEOUT, "The operation timed out."},
    {ERROR_INTERNET_EXTENDED_ERROR, "The server returned extended information."},
    {ERROR_INTERNET_INTERNAL_ERROR, "An internal error occurred in the transfer."},
    {ERROR_INTERNET_INVALID_URL, "The URL is invalid."},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, "The URL scheme could not be recognized, or is not supported."},
    {ERROR_INTERNET_NAME_NOT_RESOLVED, "The server name could not be resolved."},
    {ERROR_INTERNET_INVALID_OPTION, "The option is not supported here."},
    {ERROR_INTERNET_OPERATION_CANCELLED, "The operation was cancelled."},
    {ERROR_INTERNET_INCORRECT_HANDLE_TYPE, "The handle is not of the type this operation needs."},
    {ERROR_INTERNET_CANNOT_CONNECT, "The attempt to connect to the server failed."},
    {ERROR_INTERNET_CONNECTION_ABORTED, "The connection with the server was ended before the transfer."},
    {ERROR_INTERNET_CONNECTION_RESET, "The connection with the server was reset."},
    {ERROR_INTERNET_SEC_CERT_CN_INVALID, "The server's certificate names another server."},
    {ERROR_INTERNET_INVALID_CA, "The server's certificate could not be verified."},
    {ERROR_INTERNET_INVALID_SERVER_RESPONSE, "The server response could not be parsed."},
    {ERROR_HTTP_REDIRECT_FAILED, "The server redirected the request too many times."},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, "The secure channel could not be set up."},
    {ERROR_INTERNET_NOT_INITIALIZED, "The transfer library could not be initialized."},
    {ERROR_INTERNET_SECURE_FAILURE, "The secure connection failed."},
};

bool g_initialised = false;
std::once_flag g_initOnce;

// libcurl's write callback, run on the thread inside Drive or InternetReadFile. It must return the
// full byte count, since any other number except the pause value ends the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* context) {
    auto* t = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    // The unread bytes are tested before the append, so the buffer can pass 256 KB by up to one
    // chunk. On a pause nothing is taken, and libcurl delivers the same chunk again after the
    // resume.
    if (t->buffer.size() - t->bufferPos >= kBufferHigh) {
        t->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (t->bufferPos > 0 && t->bufferPos == t->buffer.size()) {
        t->buffer.clear();
        t->bufferPos = 0;
    }
    t->buffer.append(data, bytes);
    t->lastActivity = Clock::now();
    return bytes;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Whether a redirect from the answer being read goes from a TLS scheme to a
// plain one. A relative target keeps the scheme; the schemes a redirect may
// name at all are limited by the transfer's options.
bool LeavesTls(const Transfer& t, std::string target) {
    while (!target.empty() && (target.front() == ' ' || target.front() == '\t'))
        target.erase(0, 1);
    // A target such as "/next" or "//host/next" has no "://" and so keeps the current scheme.
    const size_t colon = target.find("://");
    if (colon == std::string::npos)
        return false;
    char* current = nullptr;
    // The address of the answer being read, not the one first asked for. In a chain from http to
    // https and back to http, the last step is judged from the https address.
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current);
    const auto secure = [](std::string_view url) {
        return (url.size() >= 8 && strncasecmp(url.data(), "https://", 8) == 0) ||
               (url.size() >= 7 && strncasecmp(url.data(), "ftps://", 7) == 0);
    };
    return current && secure(current) && !secure(target);
}

// libcurl calls this once for each complete header line, and for FTP with each line of the
// server's replies. Returning fewer bytes than given ends the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* context) {
    auto* t = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    t->lastActivity = Clock::now();
    if (t->http) {
        if (StartsWith(line, "HTTP/")) {
            t->statusLine = Scrub(line, t->secret);
            t->lastResponse = t->statusLine;
            // In "HTTP/1.1 200 OK" the space is at 8, so the number is read from 9. Without a
            // space, npos + 1 wraps to 0 and the conversion yields 0.
            t->status = std::strtol(line.c_str() + line.find(' ') + 1, nullptr, 10);
            // Each answer in a chain of redirects starts with a status line, so what the previous
            // one said about its Location is dropped here.
            t->redirect = false;
        } else if (line.size() >= 9 && strncasecmp(line.c_str(), "location:", 9) == 0) {
            t->redirect = true;
            if (t->status >= 300 && t->status < 400 && LeavesTls(*t, line.substr(9))) {
                t->refusedRedirect = true;
                return 0; // ends the transfer before the redirect is followed
            }
        } else if (line.empty()) {
            // The end of one answer's headers: a final answer starts the
            // body; an interim one or a redirect that will be followed
            // leaves more to come.
            const bool interim = t->status >= 100 && t->status < 200;
            // A 3xx answer without a Location, such as 304, is not followed and therefore counts
            // as final.
            const bool follow = t->status >= 300 && t->status < 400 && t->redirect;
            if (!interim && !follow)
                t->headersDone = true;
        }
    } else if (!line.empty()) {
        t->lastResponse = Scrub(line, t->secret);
        // 125 and 150 announce the data connection of the file itself.
        if (StartsWith(line, "125") || StartsWith(line, "150"))
            t->headersDone = true;
    }
    return bytes;
}

// Compares the length first because a string_view need not end in a terminator; case is ignored,
// so "HTTP" matches.
bool SchemeSpoken(std::string_view scheme) {
    for (const char* name : {"http", "https", "ftp", "ftps"})
        if (scheme.size() == std::strlen(name) && strncasecmp(scheme.data(), name, scheme.size()) == 0)
            return true;
    return false;
}

// The schemes a redirect may go to: from a TLS scheme only TLS ones.
const char* RedirectSchemes(UrlScheme scheme) {
    // Fixed by the scheme of the first address. LeavesTls covers a chain that starts plain and
    // moves to TLS on the way.
    return scheme == UrlScheme::Https || scheme == UrlScheme::Ftps ? "https,ftps" : "http,https,ftp,ftps";
}

// Prepares both libcurl handles but sends nothing; the first perform in Drive does that. After a
// false return the destructor of the Transfer frees whatever was made.
bool SetupTransfer(Transfer& t, const Settings& s, const std::string& url, UrlScheme scheme, DWORD flags) {
    t.multi = curl_multi_init();
    t.easy = curl_easy_init();
    if (!t.multi || !t.easy)
        return false;
    CURL* e = t.easy;
    t.http = scheme == UrlScheme::Http || scheme == UrlScheme::Https;
    t.receiveTimeout = s.receiveTimeout;
    // libcurl copies string options, so the url need not outlive this call. The error buffer, the
    // callback context and the header list are kept as pointers.
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, RedirectSchemes(scheme));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its timeouts, which would not work in a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.authorities.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, s.authorities.c_str());
        // Clears the default certificate directory, so that the given file replaces the system's
        // roots instead of adding to them.
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(s.connectTimeout));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    if (!s.agent.empty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, s.agent.c_str());
    // The pattern "*" bypasses proxies for all hosts, including those that libcurl would take from
    // the environment.
    if (s.accessType == INTERNET_OPEN_TYPE_DIRECT)
        curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    else if (!s.proxy.empty())
        curl_easy_setopt(e, CURLOPT_PROXY, s.proxy.c_str());
    // The two headers ask caches on the way for a fresh copy. They mean nothing to an FTP server.
    if ((flags & INTERNET_FLAG_RELOAD) && t.http) {
        t.headers = curl_slist_append(t.headers, "Cache-Control: no-cache");
        t.headers = curl_slist_append(t.headers, "Pragma: no-cache");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    }
    return curl_multi_add_handle(t.multi, e) == CURLM_OK;
}

// Runs the transfer until `ready` holds, it ends, it is closed or it stalls.
// False with the thread's last error set when it cannot go on.
template <typename Ready> bool Drive(Transfer& t, Ready ready) {
    // `ready` is tested before any network work, so a read with bytes still in the buffer returns
    // without waiting, even if the transfer has failed since.
    while (!ready() && !t.done) {
        if (t.closed)
            return Fail(ERROR_INTERNET_OPERATION_CANCELLED, false);
        int running = 0;
        // Runs OnHeader and OnBody on this thread, so `ready`, the pause flag and the time of last
        // activity may all have changed when it returns.
        if (curl_multi_perform(t.multi, &running) != CURLM_OK)
            return Fail(ERROR_INTERNET_INTERNAL_ERROR, false);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(t.multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                t.done = true;
                t.result = msg->data.result;
            }
        }
        if (ready() || t.done)
            break;
        const auto idle = Clock::now() - t.lastActivity;
        const auto limit = std::chrono::milliseconds(t.receiveTimeout);
        // While paused, the silence is this side's doing and must not count as a stall. A timeout
        // does not mark the transfer as done, so a later read may try again.
        if (!t.paused && idle >= limit) {
            std::snprintf(t.errorBuffer, sizeof t.errorBuffer, "Nothing was received for %u ms",
                          unsigned(t.receiveTimeout));
            t_detail = t.errorBuffer;
            return Fail(ERROR_INTERNET_TIMEOUT, false);
        }
        // Sleeps until there is traffic, a wakeup or the limit, held between 1 and 1000 ms. With a
        // limit of 5000 and 4600 ms idle it waits 400 ms; with 200 ms idle it waits 1000.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(limit - idle).count();
        curl_multi_poll(t.multi, nullptr, 0, int(std::clamp<long long>(wait, 1, 1000)), nullptr);
    }
    // Checked once more because the loop can end with data ready or the transfer done just as
    // another thread closes it.
    if (t.closed)
        return Fail(ERROR_INTERNET_OPERATION_CANCELLED, false);
    return true;
}

// The failure of a finished transfer as the thread's error.
bool FailTransfer(const Transfer& t) {
    // The refusal is tested first, because a transfer stopped by OnHeader reports only a general
    // write error.
    const DWORD code = t.refusedRedirect ? ERROR_INTERNET_UNRECOGNIZED_SCHEME : CodeOf(t.result);
    t_detail = t.refusedRedirect
                   ? std::string("A redirect from a secure connection to a plain one was refused")
                   : Scrub(t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(t.result), t.secret);
    t_responseCode = code;
    // Only a server refusal carries a reply. For other failures the response is emptied so that an
    // older line is not taken for the cause.
    t_response = code == ERROR_INTERNET_EXTENDED_ERROR ? t.lastResponse : std::string();
    SetLastError(code);
    return false;
}

// Finds the object and checks its kind, with a separate error code for each failure. The caller
// keeps the returned reference for as long as it uses the object.
std::shared_ptr<Object> Expect(HINTERNET handle, Kind kind) {
    auto object = FindObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (object->kind != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return object;
}

// Makes a transfer one of the root's, so that closing the root ends it;
// false when the root is closed already.
bool AdoptTransfer(Object& root, const std::shared_ptr<Transfer>& transfer) {
    // Testing `closed` and adding the child under one lock leaves no gap: InternetCloseHandle
    // either finds the transfer in the list or has already made this refuse.
    std::lock_guard<std::mutex> lock(g_lock);
    if (root.closed)
        return false;
    auto& children = root.children;
    // Only weak references are stored, so the root does not keep finished transfers alive. Expired
    // ones are swept out here to stop the list from growing with each opening.
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](const std::weak_ptr<Transfer>& w) { return w.expired(); }),
                   children.end());
    children.push_back(transfer);
    return true;
}

void ClearResponse() {
    t_responseCode = 0;
    t_response.clear();
    t_detail.clear();
}

} // namespace

bool InternetInitialize() {
    // Runs once however many threads arrive together. A failure is remembered and not tried again.
    std::call_once(g_initOnce, [] { g_initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return g_initialised;
}

// Makes the root object that the other calls start from, without touching the network. The bypass
// list and the flags are ignored.
HINTERNET InternetOpen(const char* agent, DWORD accessType, const char* proxy, const char* /*proxyBypass*/,
                       DWORD /*flags*/) {
    if (!InternetInitialize())
        return Fail(ERROR_INTERNET_NOT_INITIALIZED, HINTERNET(nullptr));
    constexpr DWORD kProxy = 3;
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
        accessType != kProxy)
        return Fail(ERROR_INVALID_PARAMETER, HINTERNET(nullptr));
    auto object = std::make_shared<Object>();
    object->kind = Kind::Root;
    object->settings.agent = agent ? agent : "";
    object->settings.accessType = accessType;
    // For the other access types a proxy passed in is ignored. Without a name, this type leaves
    // the choice of proxy to libcurl's defaults.
    if (accessType == kProxy && proxy)
        object->settings.proxy = proxy;
    return AddObject(std::move(object));
}

// Starts the transfer and waits until the headers are complete or the first bytes are there, then
// hands out a handle for reading. On every failure the local reference drops the transfer, which
// ends the connection.
HINTERNET InternetOpenUrl(HINTERNET root, const char* url, const char* headers, DWORD headersLength,
                          DWORD flags, uintptr_t /*context*/) {
    ClearResponse();
    auto rootObject = Expect(root, Kind::Root);
    if (!rootObject)
        return nullptr;
    // Extra headers are refused, not silently dropped. A null pointer, a zero length or an empty
    // text all count as none.
    if (headers && headersLength != 0 && headers[0] != '\0')
        return Fail(ERROR_INTERNET_INVALID_OPTION, HINTERNET(nullptr));
    UrlParts parts;
    if (url == nullptr)
        return Fail(ERROR_INTERNET_INVALID_URL, HINTERNET(nullptr));
    if (!ParseUrl(url, parts)) {
        // "file:///x" has no server to parse, but what refuses it is its scheme.
        const char* end = std::strstr(url, "://");
        if (end == nullptr || SchemeSpoken(std::string_view(url, size_t(end - url))))
            return Fail(ERROR_INTERNET_INVALID_URL, HINTERNET(nullptr));
        parts.schemeText.assign(url, size_t(end - url));
    }
    if (parts.scheme == UrlScheme::Unknown) {
        t_detail = "The scheme \"" + parts.schemeText + "\" is not spoken here";
        return Fail(ERROR_INTERNET_UNRECOGNIZED_SCHEME, HINTERNET(nullptr));
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->secret = parts.password;
    if (!SetupTransfer(*transfer, rootObject->settings, url, parts.scheme, flags))
        return Fail(ERROR_INTERNET_INTERNAL_ERROR, HINTERNET(nullptr));
    // Registered before the first wait, so that closing the root (from any
    // thread) ends the opening too.
    if (!AdoptTransfer(*rootObject, transfer))
        return Fail(ERROR_INTERNET_OPERATION_CANCELLED, HINTERNET(nullptr));
    Transfer& t = *transfer;
    if (!Drive(t, [&t] { return t.headersDone || t.bufferPos < t.buffer.size(); }))
        return nullptr;
    // To libcurl a 404 is a successful transfer, so the status is tested here. The status line
    // serves as both the detail and the server's reply.
    if (t.http && t.status >= 400) {
        t_detail = t.statusLine;
        t_responseCode = ERROR_INTERNET_EXTENDED_ERROR;
        t_response = t.statusLine;
        return Fail(ERROR_INTERNET_EXTENDED_ERROR, HINTERNET(nullptr));
    }
    // A transfer that failed after it had begun (a short body) opens: the
    // reads give what came, then the failure.
    if (t.done && t.result != CURLE_OK && !t.headersDone && t.bufferPos == t.buffer.size()) {
        FailTransfer(t);
        return nullptr;
    }
    auto object = std::make_shared<Object>();
    object->kind = Kind::Url;
    object->settings = rootObject->settings;
    object->transfer = std::move(transfer);
    return AddObject(std::move(object));
}

// Copies up to `toRead` bytes and may return fewer, as it waits only until something is there. The
// end of the data is success with a count of 0, so callers have to loop until then.
bool InternetReadFile(HINTERNET file, void* buffer, DWORD toRead, DWORD* read) {
    if (read)
        *read = 0;
    auto object = Expect(file, Kind::Url);
    if (!object)
        return false;
    if (buffer == nullptr || read == nullptr)
        return Fail(ERROR_INVALID_PARAMETER, false);
    Transfer& t = *object->transfer;
    if (toRead == 0)
        return true;
    // The loop also ends when the transfer does, so true does not yet mean that there are bytes.
    if (!Drive(t, [&t] { return t.bufferPos < t.buffer.size(); }))
        return false;
    const size_t available = t.buffer.size() - t.bufferPos;
    if (available == 0) {
        // Reached only with an empty buffer, so the bytes received before a failure are handed out
        // first and the error comes on the read after them.
        if (t.result != CURLE_OK)
            return FailTransfer(t);
        return true;
    }
    const size_t n = std::min<size_t>(available, toRead);
    std::memcpy(buffer, t.buffer.data() + t.bufferPos, n);
    t.bufferPos += n;
    *read = DWORD(n);
    if (t.bufferPos == t.buffer.size()) {
        t.buffer.clear();
        t.bufferPos = 0;
    } else if (t.bufferPos > kBufferHigh) {
        // Drops the part already read once it exceeds 256 KB. Doing it at every read would move
        // the remaining bytes each time.
        t.buffer.erase(0, t.bufferPos);
        t.bufferPos = 0;
    }
    if (t.paused && t.buffer.size() - t.bufferPos < kBufferLow) {
        // Cleared before the resume, because libcurl may deliver the held chunk within
        // curl_easy_pause and OnBody may then set it again. The clock restarts too, or the time
        // spent paused would look like a stall.
        t.paused = false;
        t.lastActivity = Clock::now();
        curl_easy_pause(t.easy, CURLPAUSE_CONT);
    }
    return true;
}

// Removes the handle first, so that no new call finds it, and then wakes the threads still
// waiting. The object itself is freed when the last reference goes.
bool InternetCloseHandle(HINTERNET handle) {
    std::shared_ptr<Object> object;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = g_objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == g_objects.end())
            return Fail(ERROR_INVALID_HANDLE, false);
        object = std::move(it->second);
        g_objects.erase(it);
        object->closed = true;
    }
    // The list is read without the lock: `closed` is set by now, and AdoptTransfer adds nothing
    // after that.
    for (const auto& child : object->children) {
        if (auto transfer = child.lock()) {
            transfer->closed = true;
            // One of the libcurl calls allowed from another thread. It ends a running poll, or the
            // next one if none is running.
            curl_multi_wakeup(transfer->multi);
        }
    }
    if (object->transfer) {
        // A read waiting on another thread holds its own reference; it wakes,
        // sees the close and lets the transfer go when it leaves.
        object->transfer->closed = true;
        curl_multi_wakeup(object->transfer->multi);
    }
    return true;
}

// Timeouts can be set on any kind of handle and the authorities only on a root. Objects already
// opened from this handle keep their own copies.
bool InternetSetOption(HINTERNET handle, DWORD option, const void* buffer, DWORD length) {
    auto object = FindObject(handle);
    if (!object)
        return Fail(ERROR_INVALID_HANDLE, false);
    if (option == INTERNET_OPTION_TRUSTED_AUTHORITIES) {
        if (object->kind != Kind::Root)
            return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE, false);
        if (buffer == nullptr && length != 0)
            return Fail(ERROR_INVALID_PARAMETER, false);
        std::string path(static_cast<const char*>(buffer), length);
        struct stat st;
        // The path is taken by length, so a length that includes the terminator leaves a zero byte
        // inside and is refused. An empty path goes back to the system's roots.
        if (!path.empty() &&
            (path.find('\0') != std::string::npos || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
            return Fail(ERROR_INVALID_PARAMETER, false);
        object->settings.authorities = std::move(path);
        return true;
    }
    if (buffer == nullptr || length != sizeof(DWORD))
        return Fail(ERROR_INVALID_PARAMETER, false);
    DWORD value;
    // Copied bytewise because the caller's pointer need not be aligned for a DWORD.
    std::memcpy(&value, buffer, sizeof value);
    if (option == INTERNET_OPTION_CONNECT_TIMEOUT) {
        // For a transfer already opened this changes only the stored copy, as libcurl was given
        // its value in SetupTransfer.
        object->settings.connectTimeout = value;
    } else if (option == INTERNET_OPTION_RECEIVE_TIMEOUT) {
        object->settings.receiveTimeout = value;
        // Only the thread reading the transfer reads this word after start.
        if (object->transfer)
            object->transfer->receiveTimeout = value;
    } else {
        return Fail(ERROR_INTERNET_INVALID_OPTION, false);
    }
    return true;
}

// Only records where and as whom to connect. The server is first contacted by FtpFindFirstFile, so
// a wrong name or password shows up there.
HINTERNET InternetConnect(HINTERNET root, const char* server, INTERNET_PORT port, const char* user,
                          const char* password, DWORD service, DWORD flags, uintptr_t /*context*/) {
    auto rootObject = Expect(root, Kind::Root);
    if (!rootObject)
        return nullptr;
    if (service != INTERNET_SERVICE_FTP)
        return Fail(ERROR_INTERNET_INVALID_OPTION, HINTERNET(nullptr));
    if (server == nullptr || server[0] == '\0')
        return Fail(ERROR_INTERNET_INVALID_URL, HINTERNET(nullptr));
    // The name is later pasted into a URL, where these characters would end the host part or move
    // it. A colon is let through for IPv6 addresses.
    for (const char* p = server; *p; ++p)
        if (static_cast<unsigned char>(*p) <= 0x20 || *p == '/' || *p == '@' || *p == '?' || *p == '#')
            return Fail(ERROR_INTERNET_INVALID_URL, HINTERNET(nullptr));
    auto object = std::make_shared<Object>();
    object->kind = Kind::Connect;
    object->settings = rootObject->settings;
    object->server = server;
    object->port = port;
    object->user = user ? user : "";
    object->password = password ? password : "";
    object->secure = (flags & INTERNET_FLAG_SECURE) != 0;
    // Keeps the root object alive after its handle is closed, so that FtpFindFirstFile can still
    // see its closed flag.
    object->root = rootObject;
    return AddObject(std::move(object));
}

// Looks up one named file and reports its size; there is no listing to step through. It runs a
// whole transfer without a body before it returns.
HINTERNET FtpFindFirstFile(HINTERNET connect, const char* path, WIN32_FIND_DATA* data, DWORD flags,
                           uintptr_t /*context*/) {
    ClearResponse();
    auto c = Expect(connect, Kind::Connect);
    if (!c)
        return nullptr;
    if (path == nullptr || data == nullptr)
        return Fail(ERROR_INVALID_PARAMETER, HINTERNET(nullptr));
    // Wildcards are refused because only a single file can be asked about. A space or # would
    // break the URL built below.
    for (const char* p = path; *p; ++p)
        if (static_cast<unsigned char>(*p) <= 0x20 || *p == '*' || *p == '?' || *p == '#')
            return Fail(ERROR_INVALID_PARAMETER, HINTERNET(nullptr));
    const bool literal6 = c->server.find(':') != std::string::npos;
    std::string url = c->secure ? "ftps://" : "ftp://";
    url += literal6 ? "[" + c->server + "]" : c->server;
    // Port 0 leaves the choice to the scheme's default.
    if (c->port != 0)
        url += ":" + std::to_string(c->port);
    if (path[0] != '/')
        url += '/';
    url += path;
    auto transfer = std::make_shared<Transfer>();
    Transfer& t = *transfer;
    t.secret = c->password;
    if (!SetupTransfer(t, c->settings, url, c->secure ? UrlScheme::Ftps : UrlScheme::Ftp, flags))
        return Fail(ERROR_INTERNET_INTERNAL_ERROR, HINTERNET(nullptr));
    if (c->root && !AdoptTransfer(*c->root, transfer))
        return Fail(ERROR_INTERNET_OPERATION_CANCELLED, HINTERNET(nullptr));
    if (!c->user.empty()) {
        // Passed as options and not written into the URL, so characters such as @ or : in them
        // need no escaping.
        curl_easy_setopt(t.easy, CURLOPT_USERNAME, c->user.c_str());
        curl_easy_setopt(t.easy, CURLOPT_PASSWORD, c->password.c_str());
    }
    // No body: the transfer library asks the server for SIZE (and the time)
    // and fetches nothing.
    curl_easy_setopt(t.easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(t.easy, CURLOPT_FILETIME, 1L);
    // A condition that does not come true makes Drive run until the transfer is done, closed or
    // stalled.
    if (!Drive(t, [] { return false; }))
        return nullptr;
    if (t.result != CURLE_OK) {
        FailTransfer(t);
        return nullptr;
    }
    curl_off_t size = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    // libcurl reports -1 when the server gave no size. That counts as a refusal here, with the
    // server's last reply as the explanation.
    if (size < 0) {
        t_responseCode = ERROR_INTERNET_EXTENDED_ERROR;
        t_response = t.lastResponse;
        return Fail(ERROR_INTERNET_EXTENDED_ERROR, HINTERNET(nullptr));
    }
    *data = WIN32_FIND_DATA{};
    data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    // The size is split into two halves of 32 bits: 5 GiB, or 0x140000000, becomes high 1 and low
    // 0x40000000.
    data->nFileSizeHigh = DWORD(uint64_t(size) >> 32);
    data->nFileSizeLow = DWORD(uint64_t(size) & 0xFFFFFFFFu);
    // "/pub/a.lbt" yields "a.lbt", and a path without a slash is used whole. A name too long for
    // the field is cut and still terminated.
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    std::snprintf(data->cFileName, sizeof data->cFileName, "%s", name);
    auto object = std::make_shared<Object>();
    // The result is already in `data`, so this handle carries nothing and only waits to be closed.
    object->kind = Kind::Find;
    return AddObject(std::move(object));
}

// Gives the reply left by this thread's last failure. On entry `length` is the size of the buffer;
// on success it becomes the text's length without the terminator.
bool InternetGetLastResponseInfo(DWORD* error, char* buffer, DWORD* length) {
    if (error == nullptr || length == nullptr)
        return Fail(ERROR_INVALID_PARAMETER, false);
    *error = t_responseCode;
    // The comparison leaves room for the terminator. A reply of 16 characters with a length of 16
    // fails and asks for 17; with 17 it is copied and the length becomes 16.
    if (buffer == nullptr || *length <= t_response.size()) {
        *length = DWORD(t_response.size() + 1);
        return Fail(ERROR_INSUFFICIENT_BUFFER, false);
    }
    std::memcpy(buffer, t_response.c_str(), t_response.size() + 1);
    *length = DWORD(t_response.size());
    return true;
}

// The texts are constants, so the pointer stays valid and must not be freed. Codes outside the
// table give null.
const char* InternetErrorText(DWORD code) {
    for (const auto& e : kTexts)
        if (e.code == code)
            return e.text;
    return nullptr;
}

// Returns a copy, so that the next call on this thread cannot change what the caller holds.
std::string InternetErrorDetail() {
    return t_detail;
}

} // namespace plat
