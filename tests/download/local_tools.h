#pragma once
// Real servers for the download tests, all on 127.0.0.1 and started by the test
// itself: nginx (Range, ETag, HEAD, TLS), tinyproxy (proxy rules), and an
// openssl-made CA with server certificates.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace zr::testing {

inline uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Waits (bounded, about 10 s) until something accepts connections on the port.
inline bool wait_for_port(uint16_t port) {
  for (int i = 0; i < 400; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// A child process started by argv and ended (SIGTERM, then waited for) with the object.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv, const std::filesystem::path& output) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// nginx serving <dir>/www on a free loopback port, plain or TLS.
class Nginx {
 public:
  struct Options {
    std::string server_extra;  // directives inside the server block
    std::string http_extra;    // directives inside the http block
    std::filesystem::path cert;
    std::filesystem::path key;
  };
  explicit Nginx(const std::filesystem::path& dir, const Options& options = {}) : dir_(dir), port_(free_port()) {
    std::filesystem::create_directories(dir / "www");
    std::filesystem::create_directories(dir / "tmp");
    std::string d = dir.string();
    bool tls = !options.cert.empty();
    std::string conf;
    if (::geteuid() == 0) conf += "user root;\n";
    conf += "worker_processes 1;\nmaster_process off;\ndaemon off;\nerror_log " + d + "/error.log;\npid " + d +
            "/nginx.pid;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n"
            "  client_body_temp_path " + d + "/tmp/body;\n  proxy_temp_path " + d + "/tmp/proxy;\n"
            "  fastcgi_temp_path " + d + "/tmp/fcgi;\n  uwsgi_temp_path " + d + "/tmp/uwsgi;\n"
            "  scgi_temp_path " + d + "/tmp/scgi;\n"
            "  types { application/zip zip; text/plain txt; text/html html; }\n"
            "  default_type application/octet-stream;\n  sendfile on;\n" + options.http_extra +
            "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + (tls ? " ssl" : "") + ";\n    root " + d +
            "/www;\n";
    if (tls) conf += "    ssl_certificate " + options.cert.string() + ";\n    ssl_certificate_key " + options.key.string() + ";\n";
    conf += options.server_extra + "  }\n}\n";
    write_file(dir / "nginx.conf", conf);
    child_ = std::make_unique<Child>(
        std::vector<std::string>{"nginx", "-p", d, "-c", d + "/nginx.conf"}, dir / "nginx.out");
    if (!wait_for_port(port_)) throw std::runtime_error("nginx did not start: " + read_file(dir / "error.log"));
    scheme_ = tls ? "https" : "http";
  }
  std::filesystem::path www() const { return dir_ / "www"; }
  uint16_t port() const { return port_; }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return scheme_ + "://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  std::filesystem::path dir_;
  uint16_t port_;
  std::string scheme_;
  std::unique_ptr<Child> child_;
};

// tinyproxy on a free loopback port; its log records every request it relays.
class Tinyproxy {
 public:
  explicit Tinyproxy(const std::filesystem::path& dir) : dir_(dir), port_(free_port()) {
    std::filesystem::create_directories(dir);
    std::string conf = "Port " + std::to_string(port_) + "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\n" +
                       "LogFile \"" + (dir / "tinyproxy.log").string() + "\"\nLogLevel Info\nMaxClients 20\n" +
                       "";
    if (::geteuid() == 0) conf += "User root\nGroup root\n";
    write_file(dir / "tinyproxy.conf", conf);
    child_ = std::make_unique<Child>(std::vector<std::string>{"tinyproxy", "-d", "-c", (dir / "tinyproxy.conf").string()},
                                     dir / "tinyproxy.out");
    if (!wait_for_port(port_)) throw std::runtime_error("tinyproxy did not start");
  }
  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Every line the proxy logged so far.
  std::string log() const {
    std::error_code ec;
    if (!std::filesystem::exists(dir_ / "tinyproxy.log", ec)) return "";
    return read_file(dir_ / "tinyproxy.log");
  }

 private:
  std::filesystem::path dir_;
  uint16_t port_;
  std::unique_ptr<Child> child_;
};

// A private CA and server certificates signed by it (openssl command line).
class TestCa {
 public:
  explicit TestCa(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir);
    run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Zr Test CA",
         "-keyout", path("ca.key"), "-out", path("ca.pem")});
  }
  std::filesystem::path ca() const { return dir_ / "ca.pem"; }
  // Issues <name>.pem / <name>.key for the given subjectAltName ("IP:127.0.0.1").
  std::pair<std::filesystem::path, std::filesystem::path> issue(const std::string& name, const std::string& san) {
    write_file(dir_ / (name + ".ext"), "subjectAltName=" + san + "\n");
    run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout", path(name + ".key"),
         "-out", path(name + ".csr")});
    run({"openssl", "x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
         "-CAcreateserial", "-days", "2", "-extfile", path(name + ".ext"), "-out", path(name + ".pem")});
    return {dir_ / (name + ".pem"), dir_ / (name + ".key")};
  }

 private:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static void run(const std::vector<std::string>& argv) {
    std::string out;
    if (run_program(argv, &out) != 0) throw std::runtime_error("openssl failed: " + out);
  }
  std::filesystem::path dir_;
};

}  // namespace zr::testing
