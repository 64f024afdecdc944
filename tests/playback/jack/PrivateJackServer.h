// A JACK server of the test's own, with the dummy driver, for tests that stop
// and start their server: the fixture's server is shared with the other
// tests, so it must not be stopped. Named after the process; started and
// stopped by its PID only, and killed by the system when the test process
// ends, crashed or not. While it exists it is the process's default server,
// stopped or not, as a crashed server stays the one a program was told to
// use; when it goes the default is the one before, so that later tests of
// the same process find the fixture's server again.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <jack/jack.h>

#include <chrono>
#include <csignal>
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

  explicit PrivateJackServer(const std::string& tag)
      : name_("lyrivo-" + tag + "-" + std::to_string(getpid())),
        log_(std::filesystem::temp_directory_path() / (name_ + ".log")),
        before_{Saved("JACK_DEFAULT_SERVER"), Saved("JACK_NO_START_SERVER")} {}
  ~PrivateJackServer() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove(log_, ignored);
    for (const Variable& v : before_) {
      if (v.set)
        setenv(v.name, v.value.c_str(), 1);
      else
        unsetenv(v.name);
    }
  }
  PrivateJackServer(const PrivateJackServer&) = delete;
  PrivateJackServer& operator=(const PrivateJackServer&) = delete;

  const std::string& Name() const { return name_; }

  // Starts the server and makes it this process's default; true once it
  // takes clients. A jackd that ends at once (a machine holds only so many
  // servers) is started again until the time is up.
  bool Start() {
    if (pid_ > 0) return true;
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (pid_ <= 0 && !SpawnServer()) return false;
      const char* wait[] = {"jack_wait", "-s", name_.c_str(), "-w", "-t", "2", nullptr};
      if (Run(wait) == 0) {
        if (TakesClient()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    }
    Stop();
    return false;
  }

  // Why Start failed: for the test's failure message.
  std::string Failure() const {
    std::ifstream in(log_);
    return "the JACK server " + name_ + " did not take clients within " + std::to_string(kStartSeconds) +
           " s; jackd said:\n" + std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Stops this server (a crash or a restart as the user sees it).
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (kill(pid_, SIGKILL) == 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    // A killed server leaves its semaphores behind.
    std::error_code ignored;
    const std::string mark = "_" + name_ + "_";
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ignored))
      if (e.path().filename().string().find(mark) != std::string::npos) std::filesystem::remove(e.path(), ignored);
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

  // jackd, its output in the log; it dies with this process.
  bool SpawnServer() {
    const pid_t parent = getpid();
    const std::string log = log_.string();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0) _exit(1);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      const char* args[] = {"jackd", "-n", name_.c_str(), "--no-realtime", "-S", "-d", "dummy",
                            "-r", "44100", "-p", "256", nullptr};
      execvp(args[0], const_cast<char**>(args));
      _exit(127);
    }
    pid_ = pid;
    return true;
  }

  // jack_wait's client may still be leaving, and a server turns new clients
  // away while it tells the others of one that went: a client of this
  // process must open too. While the process holds a client of an ended
  // server nothing opens, by design, and jack_wait's word stands.
  static bool TakesClient() {
    if (JackEndedClientHeld()) return true;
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
  std::filesystem::path log_;
  Variable before_[2];
  pid_t pid_ = -1;
};

}  // namespace lyrivo::test
