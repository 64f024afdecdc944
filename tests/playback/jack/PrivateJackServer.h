// A JACK server of the test's own, with the dummy driver, for tests that stop
// and start their server: the fixture's server is shared with the other
// tests, so it must not be stopped. While it exists it is the process's
// default server, stopped or not, as a crashed server stays the one a
// program was told to use; when it goes the default is the one before, so
// that later tests of the same process find the fixture's server again.
//
// A machine holds only eight JACK servers, and the slot of one that was
// killed comes back only when a server of the same name starts. So the names
// come from a small pool, each held under a lock while in use, and the server
// runs under a guard (jackd-guard.sh) that stops it cleanly once the test
// lets go of it, by Stop() or by ending in any way, killed included: the
// guard is no child of the test, so a test runner that kills the test and
// its children leaves it running to clean up. A killed guard takes its server
// along, cleanly.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <jack/jack.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "playback/QuietLibraries.h"

extern char** environ;

namespace lyrivo::test {

class PrivateJackServer {
 public:
  // A busy machine can take long to start a server; a failing test waits this long.
  static constexpr int kStartSeconds = 60;
  // Test programs running at once share these names; with the fixtures'
  // servers they stay within the machine's eight.
  static constexpr int kPoolSize = 6;

  PrivateJackServer() : before_{Saved("JACK_DEFAULT_SERVER"), Saved("JACK_NO_START_SERVER")} {}
  ~PrivateJackServer() {
    Stop();
    if (lock_ >= 0) close(lock_);
    for (const Variable& v : before_) {
      if (v.set)
        setenv(v.name, v.value.c_str(), 1);
      else
        unsetenv(v.name);
    }
  }
  PrivateJackServer(const PrivateJackServer&) = delete;
  PrivateJackServer& operator=(const PrivateJackServer&) = delete;

  // Empty until Start has taken a name.
  const std::string& Name() const { return name_; }
  // The jackd process, whose parent is the guard; -1 while none was started.
  pid_t ServerPid() const { return server_; }

  // A name's lock: an abstract socket bound to it, which leaves no file. It
  // is held by the object, the guard and the server, so that the name comes
  // free only once all of them are gone. -1 while someone holds it.
  static int LockName(const std::string& name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string key = "lyrivo-jack-" + name;
    std::memcpy(address.sun_path + 1, key.data(), key.size());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address),
             static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + key.size())) == 0)
      return fd;
    close(fd);
    return -1;
  }

  // The lock of the first free name of the pool, and the name; -1 when none
  // came free by the deadline.
  static int LockPoolName(std::string& name, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
      for (int k = 0; k < kPoolSize; ++k) {
        name = "lyrivo-test-" + std::to_string(getuid()) + "-" + std::to_string(k);
        if (const int lock = LockName(name); lock >= 0) return lock;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    name.clear();
    return -1;
  }

  // Starts the server and makes it this process's default; true once it
  // takes clients. A jackd that ends at once (the machine's slots are
  // taken) is started again until the time is up.
  bool Start() {
    if (guard_ >= 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    if (!TakeName(deadline)) {
      failure_ = "no JACK server name of the tests' pool came free within " + std::to_string(kStartSeconds) + " s";
      return false;
    }
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    while (std::chrono::steady_clock::now() < deadline) {
      if (guard_ < 0 && !SpawnGuard()) {
        failure_ = "the guard of the JACK server " + name_ + " (" + LYRIVO_JACK_GUARD + ") did not start";
        return false;
      }
      const char* wait[] = {"jack_wait", "-s", name_.c_str(), "-w", "-t", "2", nullptr};
      if (Run(wait) == 0) {
        if (TakesClient()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      if (!Running(server_)) {
        Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    }
    std::ifstream in(log_);
    failure_ = "the JACK server " + name_ + " did not take clients within " + std::to_string(kStartSeconds) +
               " s; jackd said:\n" + std::string(std::istreambuf_iterator<char>(in), {});
    Stop();
    return false;
  }

  // Why Start failed: for the test's failure message.
  const std::string& Failure() const { return failure_; }

  // Kills the server as a crash does (SIGKILL), then lets its guard give
  // its slot back.
  void Kill() {
    if (server_ > 0) kill(server_, SIGKILL);
    Stop();
  }

  // Stops this server (a crash or a restart as the user sees it) and waits
  // until its guard has cleaned up.
  void Stop() {
    if (guard_ < 0) return;
    close(guardInput_);
    guardInput_ = -1;
    // The guard's output closes when it is done: SIGTERM, up to 30 s, then
    // SIGKILL and one more start and stop to give the slot back.
    char buffer[64];
    pollfd done{guard_, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline && poll(&done, 1, 1000) >= 0) {
      if (done.revents != 0 && read(guard_, buffer, sizeof buffer) <= 0) break;
    }
    close(guard_);
    guard_ = -1;
    // A killed guard's output closes at once, while its server is still
    // stopping on the parent-death signal; it also leaves its log.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Running(server_) && std::chrono::steady_clock::now() < gone)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server_ = -1;
    std::error_code ignored;
    std::filesystem::remove(log_, ignored);
  }

 private:
  struct Variable {
    const char* name;
    bool set;
    std::string value;
  };
  static Variable Saved(const char* name) {
    const char* value = std::getenv(name);
    return {name, value != nullptr, value ? value : ""};
  }

  static bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string ignored, state;
    return pid > 0 && (stat >> ignored >> ignored >> state) && state != "Z";
  }

  // A name of the pool, held while this object lives.
  bool TakeName(std::chrono::steady_clock::time_point deadline) {
    if (lock_ >= 0) return true;
    lock_ = LockPoolName(name_, deadline);
    if (lock_ < 0) return false;
    log_ = std::filesystem::temp_directory_path() / (name_ + ".log");
    return true;
  }

  // The guard, started through a child that ends at once so that the guard
  // is nobody's child here; its input and output are pipes to this object.
  bool SpawnGuard() {
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0) return false;
    if (pipe2(output, O_CLOEXEC) != 0) {
      close(input[0]);
      close(input[1]);
      return false;
    }
    const std::string log = log_.string();
    std::ofstream(log, std::ios::trunc).close();
    const pid_t child = fork();
    if (child == 0) {
      if (fork() != 0) _exit(0);
      setsid();
      dup2(input[0], 0);
      dup2(output[1], 1);
      const int err = open(log.c_str(), O_WRONLY | O_APPEND);
      if (err >= 0) dup2(err, 2);
      // The name's lock goes along, on a number of its own (dup2 onto
      // itself would keep it close-on-exec).
      if (lock_ == 9)
        fcntl(9, F_SETFD, 0);
      else
        dup2(lock_, 9);
      execl("/bin/sh", "sh", LYRIVO_JACK_GUARD, name_.c_str(), log.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    if (child < 0) {
      close(input[1]);
      close(output[0]);
      return false;
    }
    int status = 0;
    waitpid(child, &status, 0);
    guardInput_ = input[1];
    guard_ = output[0];
    // The first line is the server's PID.
    std::string line;
    char c;
    pollfd ready{guard_, POLLIN, 0};
    while (line.size() < 16 && poll(&ready, 1, 10000) > 0 && read(guard_, &c, 1) == 1 && c != '\n') line += c;
    server_ = std::atoi(line.c_str());
    if (server_ <= 0) {
      Stop();
      return false;
    }
    return true;
  }

  // jack_wait's client may still be leaving, and a server turns new clients
  // away while it tells the others of one that went: a client of this
  // process must open too.
  static bool TakesClient() {
    jack_client_t* client = jack_client_open("lyrivo-test-ready", JackNoStartServer, nullptr);
    if (!client) return false;
    jack_client_close(client);
    return true;
  }

  // Exit status of a helper program, -1 when it did not run or end.
  static int Run(const char* const* args) {
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool ok = posix_spawnp(&pid, args[0], &quiet, nullptr, const_cast<char**>(args), environ) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    if (!ok || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  std::string name_;
  std::filesystem::path log_;  // the guard's and the server's; the guard removes it
  std::string failure_;
  Variable before_[2];
  int lock_ = -1;
  int guardInput_ = -1;
  int guard_ = -1;
  pid_t server_ = -1;
};

}  // namespace lyrivo::test
