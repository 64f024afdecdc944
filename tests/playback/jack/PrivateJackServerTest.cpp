// A test or a test run that is killed while a JACK server of the tests runs
// must not keep one of the machine's few JACK server slots: the servers of
// killed test programs, of a killed guard and of a ctest killed with its
// process group all end cleanly, and servers start as before.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PrivateJackServer.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

extern char** environ;

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
using test::WaitFor;

constexpr const char* kReadyFile = "LYRIVO_JACK_CHILD_READY";

bool Alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Not ended: a zombie has, though nobody has waited for it yet.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string ignored, state;
  return pid > 0 && (stat >> ignored >> ignored >> state) && state != "Z";
}

pid_t ParentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string ignored;
  pid_t parent = -1;
  stat >> ignored >> ignored >> ignored >> parent;
  return parent;
}

// A server that a failing test would leave running for good.
void EndIfRunning(pid_t server) {
  if (Running(server)) kill(server, SIGTERM);
}

// The slots of JACK's server registry held by a process that no longer
// exists, as "pid name". The layout is that of jack2's shm.h: a header of
// magic, protocol, type, size, header length and entry length, then eight
// entries of a PID and a name. Empty when the registry is not there.
std::set<std::string> SlotsOfDeadServers() {
  std::set<std::string> dead;
  std::ifstream in("/dev/shm/jack-shm-registry", std::ios::binary);
  std::vector<char> bytes(4096);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.gcount() < 24) return dead;
  std::uint32_t magic = 0;
  std::int32_t headerLength = 0;
  std::memcpy(&magic, bytes.data(), 4);
  std::memcpy(&headerLength, bytes.data() + 16, 4);
  const std::int32_t stride = (headerLength - 24) / 8;
  EXPECT_EQ(magic, 0x4a41434bu) << "not a JACK registry";
  if (magic != 0x4a41434bu || stride < 8 || headerLength > in.gcount()) return dead;
  for (int i = 0; i < 8; ++i) {
    const char* entry = bytes.data() + 24 + i * stride;
    std::int32_t pid = 0;
    std::memcpy(&pid, entry, 4);
    if (pid != 0 && !Alive(pid)) dead.insert(std::to_string(pid) + " " + std::string(entry + 4, strnlen(entry + 4, static_cast<std::size_t>(stride - 4))));
  }
  return dead;
}

// Sockets and semaphores of a server of the name, or of its clients.
std::vector<std::string> ShmFilesOf(const std::string& name) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator("/dev/shm"))
    if (e.path().filename().string().find("_" + name + "_") != std::string::npos) found.push_back(e.path());
  return found;
}

// The name comes free (the server, its guard and whoever held the name are
// gone) within `limit`, and nothing of it stays in /dev/shm.
void ExpectNameFree(const std::string& name, std::chrono::seconds limit) {
  int lock = -1;
  EXPECT_TRUE(WaitFor([&] { return (lock = test::PrivateJackServer::LockName(name)) >= 0; }, limit)) << name;
  if (lock >= 0) close(lock);
  EXPECT_EQ(ShmFilesOf(name), std::vector<std::string>{});
}

// What kill_tree of a test runner reaches: the process and, first, every
// process whose parent it is, and theirs.
void KillWithChildren(pid_t pid) {
  if (DIR* proc = opendir("/proc")) {
    while (dirent* e = readdir(proc)) {
      const pid_t child = std::atoi(e->d_name);
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string ignored, state;
      pid_t parent = 0;
      if (child > 0 && (stat >> ignored >> ignored >> state >> parent) && parent == pid) KillWithChildren(child);
    }
    closedir(proc);
  }
  kill(pid, SIGKILL);
}

// Started by the test below, in a program of its own: holds a private server
// until it is killed.
TEST(PrivateJackServerChild, DISABLED_HoldsItsServerUntilKilled) {
  const char* ready = std::getenv(kReadyFile);
  if (!ready) GTEST_SKIP() << "run by PrivateJackServer.KilledTestsLeaveNoServerBehind";
  test::PrivateJackServer server;
  ASSERT_TRUE(server.Start()) << server.Failure();
  std::ofstream(ready) << server.Name() << '\n';
  std::this_thread::sleep_for(std::chrono::minutes(2));
}

TEST(PrivateJackServer, KilledTestsLeaveNoServerBehind) {
  const std::set<std::string> deadBefore = SlotsOfDeadServers();
  struct Case {
    const char* name;
    bool children;  // a test runner's timeout kills the test's children too
  };
  for (const Case& c : {Case{"the test alone", false}, Case{"the test and its children", true}}) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(round);
      const fs::path ready = fs::temp_directory_path() / ("lyrivo-child-" + std::to_string(getpid()) + ".ready");
      fs::remove(ready);
      const std::string variable = std::string(kReadyFile) + "=" + ready.string();
      std::vector<char*> env;
      for (char** e = environ; *e; ++e) env.push_back(*e);
      env.push_back(const_cast<char*>(variable.c_str()));
      env.push_back(nullptr);
      const char* args[] = {"/proc/self/exe", "--gtest_filter=PrivateJackServerChild.*",
                            "--gtest_also_run_disabled_tests", nullptr};
      posix_spawn_file_actions_t quiet;
      posix_spawn_file_actions_init(&quiet);
      posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
      pid_t child = -1;
      ASSERT_EQ(posix_spawn(&child, args[0], &quiet, nullptr, const_cast<char**>(args), env.data()), 0);
      posix_spawn_file_actions_destroy(&quiet);

      std::string name;
      const bool started = WaitFor(
          [&] {
            std::ifstream in(ready);
            return static_cast<bool>(std::getline(in, name)) && !name.empty();
          },
          std::chrono::seconds(test::PrivateJackServer::kStartSeconds + 10));
      if (c.children)
        KillWithChildren(child);
      else
        kill(child, SIGKILL);
      int status = 0;
      waitpid(child, &status, 0);
      fs::remove(ready);
      ASSERT_TRUE(started) << "the child's server did not start";

      // The server and its guard go, and with them everything the server
      // had in /dev/shm.
      ExpectNameFree(name, std::chrono::seconds(90));
    }
  }
  // Slots left by others before may have been taken back meanwhile.
  for (const std::string& slot : SlotsOfDeadServers()) EXPECT_EQ(deadBefore.count(slot), 1u) << slot;
  test::PrivateJackServer after;
  EXPECT_TRUE(after.Start()) << after.Failure();
}

// The guard of a test's server is killed while the test uses the server:
// the server ends cleanly all the same (its slot and its name come free),
// and Stop() returns only once it has ended.
TEST(PrivateJackServer, KilledGuardTakesItsServerAlong) {
  const std::set<std::string> deadBefore = SlotsOfDeadServers();
  for (const bool stopAtOnce : {true, false}) {
    SCOPED_TRACE(stopAtOnce ? "the test stops its server at once" : "the test holds its server");
    std::string name;
    {
      test::PrivateJackServer server;
      ASSERT_TRUE(server.Start()) << server.Failure();
      name = server.Name();
      const pid_t jackd = server.ServerPid();
      const pid_t guard = ParentOf(jackd);
      ASSERT_GT(guard, 1);
      ASSERT_EQ(kill(guard, SIGKILL), 0);
      if (stopAtOnce) {
        server.Stop();
        EXPECT_FALSE(Running(jackd)) << "Stop() returned while its server ran";
      }
      EXPECT_TRUE(WaitFor([&] { return !Running(jackd); }, std::chrono::seconds(30))) << name;
      EndIfRunning(jackd);
      for (const std::string& slot : SlotsOfDeadServers()) EXPECT_EQ(deadBefore.count(slot), 1u) << slot;
    }
    ExpectNameFree(name, std::chrono::seconds(30));
  }
  test::PrivateJackServer after;
  EXPECT_TRUE(after.Start()) << after.Failure();
}

// `sh -c SCRIPT sh ARGS...`, ended by SIGTERM should this test end first. The
// name's lock goes along on descriptor 9, so that it comes free only once
// every process started for the name is gone.
pid_t Shell(const char* script, const std::vector<std::string>& args, int lock, bool session) {
  std::vector<const char*> argv{"sh", "-c", script, "sh"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (session) setsid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    if (lock == 9)
      fcntl(9, F_SETFD, 0);
    else
      dup2(lock, 9);
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(none, 0);
    execv("/bin/sh", const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  return pid;
}

// Exit status, -1 when the process did not end normally.
int Finish(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The fixture's server outlives an interrupted run in two ways: a runner
// kills ctest's whole process group (a timeout), or a server of an earlier
// run outlived its guard. Either way no slot stays held, and the next run's
// fixture starts its server and stops it.
TEST(JackdFixture, InterruptedRunLeavesNoServerBehind) {
  const std::set<std::string> deadBefore = SlotsOfDeadServers();
  for (const bool groupKilled : {true, false}) {
    SCOPED_TRACE(groupKilled ? "ctest killed with its process group" : "a server left running");
    const test::TempDir dir;
    const std::string pidfile = dir.File("jackd.pid").string();
    std::string name;
    const int lock = test::PrivateJackServer::LockPoolName(
        name, std::chrono::steady_clock::now() + std::chrono::seconds(test::PrivateJackServer::kStartSeconds));
    ASSERT_GE(lock, 0) << "no name of the pool came free";
    const std::vector<std::string> start{LYRIVO_JACK_FIXTURE, name, pidfile, LYRIVO_JACK_GUARD};

    pid_t left = -1;
    if (groupKilled) {
      // Stands in for ctest: starts the fixture, then waits to be killed.
      const pid_t ctest = Shell(R"(sh "$1" start "$2" "$3" "$4"; echo $? >"$3.started"; exec sleep 600)",
                                start, lock, true);
      std::string started;
      WaitFor([&] { return static_cast<bool>(std::ifstream(pidfile + ".started") >> started); },
              std::chrono::seconds(test::PrivateJackServer::kStartSeconds + 10));
      std::string server;
      std::ifstream(pidfile + ".server") >> server;
      kill(-ctest, SIGKILL);
      Finish(ctest);
      EXPECT_EQ(started, "0") << "the fixture did not start its server";
      left = std::atoi(server.c_str());
      // The guard outlives the group: it stops the server and cleans up.
      EXPECT_TRUE(WaitFor([&] { return !Running(left) && !fs::exists(pidfile + ".log"); },
                          std::chrono::seconds(30)))
          << "server " << left << " of " << name << (Running(left) ? " runs" : " ended, its guard did not clean up");
      EndIfRunning(left);
    } else {
      left = Shell(R"(exec jackd -n "$1" --no-realtime -S -d dummy -r 44100 -p 256 >/dev/null 2>&1)", {name},
                   lock, false);
      std::ofstream(pidfile + ".server") << left << '\n';
      EXPECT_EQ(Finish(Shell(R"(exec jack_wait -s "$1" -w -t 60 >/dev/null 2>&1)", {name}, lock, false)), 0);
    }
    for (const std::string& slot : SlotsOfDeadServers()) EXPECT_EQ(deadBefore.count(slot), 1u) << slot;

    EXPECT_EQ(Finish(Shell(R"(exec sh "$1" start "$2" "$3" "$4")", start, lock, false)), 0);
    if (!groupKilled) {
      EXPECT_FALSE(Running(left)) << "the fixture left the earlier server running";
      EndIfRunning(left);
      Finish(left);
    }
    EXPECT_EQ(Finish(Shell(R"(exec sh "$1" stop "$2")", {LYRIVO_JACK_FIXTURE, pidfile}, lock, false)), 0);
    close(lock);
    ExpectNameFree(name, std::chrono::seconds(30));
    for (const char* file : {"", ".server", ".log"}) EXPECT_FALSE(fs::exists(pidfile + file)) << pidfile + file;
  }
  for (const std::string& slot : SlotsOfDeadServers()) EXPECT_EQ(deadBefore.count(slot), 1u) << slot;
}

}  // namespace
}  // namespace lyrivo
