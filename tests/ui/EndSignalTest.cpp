// The built program, ended by the system as at logout or by Ctrl+C in a
// terminal, with a song loaded (whose close would ask a question).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "playback/jack/PrivateJackServer.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

extern char** environ;

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
using test::WaitFor;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program with a home of its own; its output goes to a log beside it.
class Program {
 public:
  Program(const fs::path& home, const std::map<std::string, std::string>& env) : log_(home / "program.log") {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const auto eq = entry.find('=');
      if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    vars["HOME"] = home.string();
    vars["XDG_CONFIG_HOME"] = (home / ".config").string();
    vars["QT_QPA_PLATFORM"] = "offscreen";
    vars["JACK_NO_START_SERVER"] = "1";
    for (const auto& [key, value] : env) vars[key] = value;
    std::vector<std::string> entries;
    for (const auto& [key, value] : vars) entries.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string program = LYRIVO_PROGRAM;
    const std::string song = std::string(LYRIVO_SOURCE_DIR) + "/resources/demo.mid";
    const char* args[] = {program.c_str(), song.c_str(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    if (posix_spawn(&pid_, program.c_str(), &files, nullptr, const_cast<char**>(args), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return pid_ > 0; }
  void Signal(int signal) const { ::kill(pid_, signal); }
  // The wait status once the program has ended within the limit.
  std::optional<int> Ended(std::chrono::seconds limit) {
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) return std::nullopt;
    pid_ = -1;
    return status;
  }
  std::string Log() const { return ReadFile(log_); }

 private:
  fs::path log_;
  pid_t pid_ = -1;
};

std::string JackPorts(const std::string& server) {
  return test::RunCommand("timeout 10 jack_lsp -s '" + server + "' 2>/dev/null");
}

TEST(EndSignal, EndsThroughTheCloseWithoutQuestionsAndLeavesNoJackClient) {
  struct Case {
    const char* name;
    int signal;
    bool jack;
  };
  for (const Case& c : {Case{"SIGTERM", SIGTERM, false}, Case{"SIGINT", SIGINT, false},
                        Case{"SIGTERM with JACK", SIGTERM, true}}) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    const fs::path ini = home.Path() / "Documents" / "Lyrivo 3" / "Settings.ini";
    test::PrivateJackServer jack;
    // A server name of nobody's: the program must not reach the other tests' server.
    std::string server = "lyrivo-none-" + std::to_string(::getpid());
    if (c.jack) {
      if (!jack.Start()) {
        ADD_FAILURE() << jack.Failure();
        continue;
      }
      server = jack.Name();
    }
    Program program(home.Path(), {{"JACK_DEFAULT_SERVER", server}});
    ASSERT_TRUE(program.Started());
    // The song is in the recent-file list once the event loop has opened it.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(ini).find("LastMidifilesList=") != std::string::npos; },
                        std::chrono::seconds(30)))
        << program.Log();
    // The synthesizer plays through JACK once it is set up.
    if (c.jack) {
      ASSERT_TRUE(WaitFor([&] { return JackPorts(server).find("Lyrivo 3") != std::string::npos; },
                          std::chrono::seconds(30)))
          << JackPorts(server) << program.Log();
    }
    ASSERT_EQ(ReadFile(ini).find("MainFormWidth="), std::string::npos);

    program.Signal(c.signal);
    const std::optional<int> status = program.Ended(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "still running: " << program.Log();
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    if (WIFEXITED(*status)) {
      EXPECT_EQ(WEXITSTATUS(*status), 0);
    }
    // The close stored the window's place, as on a normal close.
    const std::string settings = ReadFile(ini);
    for (const char* key : {"MainFormLeft=", "MainFormWidth=", "XFChordsFormWidth="}) {
      EXPECT_NE(settings.find(key), std::string::npos) << key << "\n" << settings;
    }
    if (c.jack) {
      EXPECT_EQ(JackPorts(server).find("Lyrivo 3"), std::string::npos) << JackPorts(server);
    }
  }
}

}  // namespace
}  // namespace lyrivo
