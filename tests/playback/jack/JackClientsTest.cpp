// libjack binds a client's notification socket at a path made of the
// client's name alone. A client of the same name opening while another one
// (of any program, on any server) is at that point would take its socket:
// the open waits until that socket no longer listens, and its own is gone
// when it returns.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

namespace lyrivo {
namespace {

const std::string kName = "lyrivo-one-name-" + std::to_string(getpid());
const std::string kPath = "/dev/shm/jack_" + kName + "_" + std::to_string(getuid()) + "_0";

// Another program's client of that name in the middle of its open: its
// socket bound and, unless the program died, listening.
class OtherOpen {
 public:
  explicit OtherOpen(bool listening) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kPath.c_str(), sizeof address.sun_path - 1);
    unlink(kPath.c_str());
    bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
             (!listening || listen(fd_, 1) == 0);
    struct stat file {};
    if (bound_ && lstat(kPath.c_str(), &file) == 0) file_ = file.st_ino;
    if (!listening) End();
  }
  ~OtherOpen() { End(); }
  bool Bound() const { return bound_; }
  // The socket at the path is still this one.
  bool Holds() const {
    struct stat there {};
    return fd_ >= 0 && lstat(kPath.c_str(), &there) == 0 && there.st_ino == file_;
  }
  // Done (its server connected), or died: the socket closes, the file
  // stays for a dead one.
  void End() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
  ino_t file_ = 0;
};

jack_client_t* Open() { return jack_client_open(kName.c_str(), JackNoStartServer, nullptr); }
bool SocketThere() {
  struct stat info {};
  return lstat(kPath.c_str(), &info) == 0;
}

TEST(JackClients, AnOpenLeavesTheSocketOfAnotherOpenOfItsNameAlone) {
  OtherOpen other(true);
  ASSERT_TRUE(other.Bound());
  auto opened = std::async(std::launch::async, Open);
  // The open waits seconds for the other one; a fifth of one shows that it
  // does.
  EXPECT_EQ(opened.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_TRUE(other.Holds());
  other.End();
  unlink(kPath.c_str());
  jack_client_t* client = opened.get();
  ASSERT_NE(client, nullptr);
  EXPECT_FALSE(SocketThere());
  EXPECT_EQ(jack_activate(client), 0);
  jack_client_close(client);
}

TEST(JackClients, ASocketLeftByADeadProgramIsNoOpenUnderWay) {
  OtherOpen dead(false);
  ASSERT_TRUE(dead.Bound());
  ASSERT_TRUE(SocketThere());
  jack_client_t* client = Open();
  ASSERT_NE(client, nullptr);
  EXPECT_FALSE(SocketThere());
  jack_client_close(client);
}

}  // namespace
}  // namespace lyrivo
