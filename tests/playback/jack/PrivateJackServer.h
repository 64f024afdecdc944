// A JACK server of the test's own, with the dummy driver, for tests that stop
// and start their server: the fixture's server is shared with the other
// tests, so it must not be stopped. Named after the process; started and
// stopped by its PID only. While it exists it is the process's default
// server, stopped or not, as a crashed server stays the one a program was
// told to use; when it goes the default is the one before, so that later
// tests of the same process find the fixture's server again.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

extern char** environ;

namespace lyrivo::test {

class PrivateJackServer {
 public:
  explicit PrivateJackServer(const std::string& tag)
      : name_("lyrivo-" + tag + "-" + std::to_string(getpid())),
        before_{Saved("JACK_DEFAULT_SERVER"), Saved("JACK_NO_START_SERVER")} {}
  ~PrivateJackServer() {
    Stop();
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
  // takes clients.
  bool Start() {
    if (pid_ > 0) return true;
    const char* args[] = {"jackd", "-n", name_.c_str(), "--no-realtime", "-S", "-d", "dummy",
                          "-r", "44100", "-p", "256", nullptr};
    if (!Spawn(args, pid_)) return false;
    const char* wait[] = {"jack_wait", "-s", name_.c_str(), "-w", "-t", "10", nullptr};
    pid_t waiter = -1;
    int status = 1;
    if (Spawn(wait, waiter)) waitpid(waiter, &status, 0);
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Stops this server (a crash or a restart as the user sees it).
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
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

  static bool Spawn(const char* const* args, pid_t& pid) {
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const bool ok = posix_spawnp(&pid, args[0], &quiet, nullptr, const_cast<char**>(args), environ) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    if (!ok) pid = -1;
    return ok;
  }

  std::string name_;
  Variable before_[2];
  pid_t pid_ = -1;
};

}  // namespace lyrivo::test
