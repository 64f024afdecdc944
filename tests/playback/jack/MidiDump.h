// A capturing MIDI port of another program (jack_midi_dump), as a user's
// keyboard or monitor is: it takes no part in this process's JACK clients.
// It ends with its server.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern char** environ;

namespace lyrivo::test {

class MidiDump {
 public:
  explicit MidiDump(const std::string& client)
      : out_(std::filesystem::temp_directory_path() /
             ("lyrivo-dump-" + std::to_string(getpid()) + "-" + std::to_string(++made_) + ".txt")) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    // One line per event, written as it comes.
    const char* args[] = {"stdbuf", "-oL", "jack_midi_dump", client.c_str(), nullptr};
    if (posix_spawnp(&pid_, args[0], &files, nullptr, const_cast<char**>(args), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~MidiDump() {
    if (pid_ > 0) {
      // It closes its client on SIGINT; killed otherwise, it leaves the
      // server waiting seconds for it.
      kill(pid_, SIGINT);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(out_, ignored);
  }
  bool Started() const { return pid_ > 0; }
  std::size_t Events() const {
    std::ifstream in(out_);
    return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
  }

 private:
  static inline std::atomic<int> made_{0};
  std::filesystem::path out_;
  pid_t pid_ = -1;
};

}  // namespace lyrivo::test
