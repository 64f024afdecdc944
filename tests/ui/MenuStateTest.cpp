// What the main window's menus offer as the song and the other windows
// change: the state decides, whatever order the reports come in.
#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/ui/EditTempoForm.h"
#include "app/ui/MainForm.h"
#include "app/ui/TransposeForm.h"
#include "lyrics/ui/TextEditForm.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;

class MenuState : public ::testing::Test {
 protected:
  MenuState() {
    fs::create_directories(dir.Path() / "Documents");
    TMainFormOptions options = test::WindowOptions((dir.Path() / "Documents").string(), "en-US");
    options.Messages = &boxes;
    options.FileDialogs = &dialogs;
    options.Player = &player;
    window = std::make_unique<TMainForm>(options);
    const fs::path song = dir.Path() / "demo.mid";
    fs::copy_file(std::string(LYRIVO_SOURCE_DIR) + "/resources/demo.mid", song);
    window->OpenFile(song.string());
  }

  QAction* Item(const char* name) const { return window->findChild<QAction*>(QString::fromUtf8(name)); }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  test::ScriptedDialogs dialogs;
  test::FakePlayer player;
  std::unique_ptr<TMainForm> window;
};

TEST_F(MenuState, TempoAndTransposeWindowsNeverOpenTogether) {
  ASSERT_TRUE(window->Song().MidiFileLoaded);
  QAction* tempo = Item("MME_Tempo");
  QAction* transpose = Item("MME_Transpose");
  ASSERT_TRUE(tempo->isEnabled());
  ASSERT_TRUE(transpose->isEnabled());

  // The transport's Play and pause switch only the tempo command.
  window->SetTransportPlaying(true);
  EXPECT_FALSE(tempo->isEnabled());
  EXPECT_TRUE(transpose->isEnabled());
  window->SetTransportPlaying(false);
  EXPECT_TRUE(tempo->isEnabled());

  // A pause while the transpose window is open does not offer the tempo
  // window beside it.
  transpose->trigger();
  ASSERT_TRUE(window->TransposeForm()->isVisible());
  EXPECT_FALSE(tempo->isEnabled());
  window->SetTransportPlaying(true);
  window->SetTransportPlaying(false);
  EXPECT_FALSE(tempo->isEnabled());
  // Closed during a playback, it leaves the command to the transport's pause.
  player.IsPlaying = true;
  window->SetTransportPlaying(true);
  window->TransposeForm()->close();
  EXPECT_FALSE(tempo->isEnabled());
  player.IsPlaying = false;
  window->SetTransportPlaying(false);
  EXPECT_TRUE(tempo->isEnabled());

  // The tempo window holds the transpose command, through Play and pause.
  tempo->trigger();
  ASSERT_TRUE(window->EditTempoForm()->isVisible());
  EXPECT_FALSE(transpose->isEnabled());
  window->SetTransportPlaying(true);
  window->SetTransportPlaying(false);
  EXPECT_FALSE(transpose->isEnabled());
  window->EditTempoForm()->close();
  EXPECT_TRUE(transpose->isEnabled());
  EXPECT_TRUE(tempo->isEnabled());
}

TEST_F(MenuState, UndoQuantizeOutlivesAnEditButNotTheSyllables) {
  ASSERT_GT(window->Song().HyphenArrayElements, 0);
  QAction* undo = Item("MMT_UndoQuantize");
  EXPECT_FALSE(undo->isEnabled());
  Item("MMT_Quantize")->trigger();
  ASSERT_TRUE(undo->isEnabled());

  // The edit holds the lyrics commands, not the way back to the positions.
  Item("MMT_Edit")->trigger();
  ASSERT_TRUE(window->EditingText());
  EXPECT_FALSE(Item("MMT_Quantize")->isEnabled());
  EXPECT_TRUE(undo->isEnabled());
  window->TextEditForm()->Btn_CancelClick();
  EXPECT_TRUE(undo->isEnabled());

  boxes.Answer = true;
  Item("MMT_Delete")->trigger();
  ASSERT_EQ(window->Song().HyphenArrayElements, 0);
  EXPECT_FALSE(undo->isEnabled());
  // Another song starts without one.
  window->OpenFile((dir.Path() / "demo.mid").string());
  ASSERT_GT(window->Song().HyphenArrayElements, 0);
  EXPECT_FALSE(undo->isEnabled());
}

}  // namespace
}  // namespace lyrivo
