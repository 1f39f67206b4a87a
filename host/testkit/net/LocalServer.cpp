/*
 * Runs throwaway servers on the loopback address for tests, and makes the certificates for those
 * that speak TLS. StartHttp and StartFtp build a python command line for Start, which spawns it
 * with pipes on its standard input and output, waits for the port number as its first line and
 * builds the base address from it. Stop kills and reaps the child and closes its lifeline; it also
 * runs before each start, after a failed one and from the destructor. MakeTestAuthority is
 * separate and runs openssl twice to completion.
 */
#include <testkit/LocalServer.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testkit {

namespace {

// The system's python3, which has the Debian packages the scripts import
// (another one earlier on PATH may lack them).
std::string Python() {
    // The bare name in the fallback is looked up on PATH by posix_spawnp, or by the shell in
    // HaveFtpServer.
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

std::string Script(const char* name) {
    return std::string(HV_TESTKIT_NET_DIR) + "/" + name;
}

// Reads one line from fd, waiting at most `ms` in all.
bool ReadLine(int fd, std::string& line, int ms) {
    line.clear();
    while (ms > 0) {
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of 100 ms, so 60000 allows 600 idle rounds; an interrupted poll is
        // charged as a full slice too.
        const int r = poll(&p, 1, 100);
        if (r < 0 && errno != EINTR)
            return false;
        if (r <= 0) {
            ms -= 100;
            continue;
        }
        char c;
        // Reading single bytes leaves whatever follows the line feed in the pipe. End of file
        // fails at once, so a child that dies early does not use up the whole wait.
        const ssize_t n = read(fd, &c, 1);
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

// Starts args[0] (searched on PATH) with the file actions, which it then
// destroys; 0 or posix_spawn's error.
int Spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t& actions, pid_t& pid) {
    // The pointers refer to the strings in args, which must stay unchanged until the spawn call
    // returns; the null ends the list.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // posix_spawnp returns its error number instead of setting errno, hence callers pass rc to
    // strerror.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// Runs a program to its end, its output in `log`; false with the reason.
bool RunQuietly(const std::vector<std::string>& args, const std::string& log, std::string& error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Appending lets the two openssl runs share one log. Standard error is duplicated from
    // descriptor 1, so this action has to come before the next.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = Spawn(args, actions, pid);
    if (rc != 0) {
        error = "cannot start " + args[0] + ": " + std::strerror(rc);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal counts as failed, like one with a nonzero exit status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = args[0] + " " + args[1] + " failed; its output is in " + log;
        return false;
    }
    return true;
}

// The extensions of the two certificates; the subject comes with -subj.
constexpr const char* kAuthorityConfig = R"([req]
distinguished_name = subject
prompt = no
[subject]
CN = test
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
)";

} // namespace

bool MakeTestAuthority(const std::string& folder, TestAuthority& out, std::string& error) {
    const std::string config = folder + "/authority.cnf", log = folder + "/openssl.log";
    const std::string authorityKey = folder + "/authority.key";
    {
        const int fd = open(config.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const size_t size = std::strlen(kAuthorityConfig);
        const bool written = fd >= 0 && write(fd, kAuthorityConfig, size) == ssize_t(size);
        if (fd >= 0)
            close(fd);
        if (!written) {
            error = "cannot write " + config;
            return false;
        }
    }
    out.authority = folder + "/authority.pem";
    out.certificate = folder + "/server.pem";
    out.key = folder + "/server.key";
    // Shared by both runs: a new P-256 key, stored unencrypted so that no passphrase is asked for,
    // and a certificate valid for two days. The -extensions argument added later picks the section
    // of the config.
    const std::vector<std::string> common{"openssl", "req",      "-config",
                                          config,    "-x509",    "-newkey",
                                          "ec",      "-pkeyopt", "ec_paramgen_curve:P-256",
                                          "-nodes",  "-days",    "2"};
    auto authority = common;
    authority.insert(authority.end(), {"-keyout", authorityKey, "-out", out.authority, "-subj",
                                       "/CN=Throwaway test authority", "-extensions", "authority"});
    auto server = common;
    server.insert(server.end(), {"-keyout", out.key, "-out", out.certificate, "-subj", "/CN=127.0.0.1", "-CA",
                                 out.authority, "-CAkey", authorityKey, "-extensions", "server"});
    // The order matters: the server's certificate is signed with the authority's certificate and
    // key, which the first run writes. If that fails, the second is not started.
    return RunQuietly(authority, log, error) && RunQuietly(server, log, error);
}

LocalServer::~LocalServer() {
    Stop();
}

void LocalServer::Stop() {
    // The test matters because kill with pid -1 would signal every process this one may signal.
    // The waitpid afterwards reaps the child, so no zombie remains.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (lifeline_ >= 0)
        close(lifeline_);
    // Resetting the members lets Stop run again, as it does in the destructor, without signalling
    // an old pid or closing a descriptor number since reused.
    lifeline_ = -1;
    pid_ = -1;
    port_ = 0;
}

bool LocalServer::Start(const std::vector<std::string>& args, const std::string& scheme, std::string& error) {
    Stop();
    // The server reads its standard input until it closes: the write end,
    // kept here (and in no other child, for it closes on exec), is its
    // lifeline, which ends when Stop() closes it or this process ends.
    int out[2], in[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pipe2(in, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on descriptors 1 and 0 do not inherit the close-on-exec flag, so the server
    // keeps just these two ends of the pipes.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    pid_t pid = -1;
    const int rc = Spawn(args, actions, pid);
    // The parent must drop its copies of the child's ends: with out[1] still open here, ReadLine
    // would not see end of file when the server exits.
    close(out[1]);
    close(in[0]);
    // Stored before rc is checked, so that Stop() closes it on the failure path as well.
    lifeline_ = in[1];
    if (rc != 0) {
        Stop();
        close(out[0]);
        error = "cannot start " + args[0] + ": " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    std::string line;
    // Generous: a loaded machine can take seconds to start python.
    const bool ok = ReadLine(out[0], line, 60000);
    close(out[0]);
    // atoi gives 0 for a line that does not start with a number, so such output ends in the same
    // error as a timeout.
    port_ = ok ? std::atoi(line.c_str()) : 0;
    if (port_ <= 0) {
        error = "the server did not say its port";
        Stop();
        return false;
    }
    base_ = scheme + "://127.0.0.1:" + std::to_string(port_);
    return true;
}

bool LocalServer::StartHttp(const std::string& root, std::string& error, const std::string& certificate,
                            const std::string& key) {
    std::vector<std::string> args{Python(), Script("httpserver.py")};
    if (!root.empty()) {
        args.push_back("--root");
        args.push_back(root);
    }
    if (!certificate.empty()) {
        args.push_back("--tls");
        args.push_back(certificate);
        args.push_back(key);
    }
    // The certificate decides both the --tls arguments and the scheme; a key without a certificate
    // is ignored.
    return Start(args, certificate.empty() ? "http" : "https", error);
}

bool LocalServer::StartFtp(const std::string& root, const std::string& user, const std::string& password,
                           std::string& error) {
    return Start({Python(), Script("ftpserver.py"), "--root", root, "--user", user, "--password", password},
                 "ftp", error);
}

std::string LoopbackCertificate() {
    return Script("loopback.pem");
}

std::string LoopbackKey() {
    return Script("loopback.key");
}

bool HaveFtpServer() {
    // Asks the same interpreter that StartFtp uses; a missing python3 also gives a nonzero status
    // and thus false.
    return std::system((Python() + " -c 'import pyftpdlib' >/dev/null 2>&1").c_str()) == 0;
}

} // namespace testkit
