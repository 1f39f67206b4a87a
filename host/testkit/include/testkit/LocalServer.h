// Loopback servers for the transfer tests: python3's HTTP server with our
// handler script, and an FTP server with a password (pyftpdlib), each on a
// port of 127.0.0.1 the system picks. The server is stopped when the object
// goes, and quits by itself when the process that started it ends.
#pragma once

#include <string>
#include <vector>

namespace testkit {

class LocalServer {
public:
    LocalServer() = default;
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Starts the HTTP server; `root` is served under /files/, `tls` names a
    // certificate and key file (https). False with the reason in error.
    bool StartHttp(const std::string& root, std::string& error, const std::string& certificate = {},
                   const std::string& key = {});
    // Starts the FTP server for `root` with one user.
    bool StartFtp(const std::string& root, const std::string& user, const std::string& password,
                  std::string& error);
    void Stop();

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT" (or https, ftp).
    std::string Base() const { return base_; }

private:
    bool Start(const std::vector<std::string>& args, const std::string& scheme, std::string& error);

    int pid_ = -1;
    int lifeline_ = -1; // the write end of the server's standard input
    int port_ = 0;
    std::string base_;
};

// The self-signed certificate of 127.0.0.1 and its key, which no client
// trusts.
std::string LoopbackCertificate();
std::string LoopbackKey();

// A certificate authority made for one test with `openssl req` in `folder`:
// its certificate (authority.pem) and a certificate of 127.0.0.1 it signed,
// with its key, for the server. Each call makes new keys, so another call's
// authority does not vouch for this server. False with the reason in error
// (openssl missing or failing).
struct TestAuthority {
    std::string authority, certificate, key;
};
bool MakeTestAuthority(const std::string& folder, TestAuthority& out, std::string& error);

// Whether python3 and pyftpdlib are there, so that a test can skip.
bool HaveFtpServer();

} // namespace testkit
