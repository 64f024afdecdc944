// Stand-ins for what the main window asks of its surroundings: message
// boxes, file dialogs and the player, so window tests run offscreen and can
// see what the window asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "app/ui/MainForm.h"
#include "playback/MidiPlayer.h"

namespace lyrivo::test {

// Keeps every text shown and every question asked; a Yes/No question is
// answered with `Answer`, the question about unsaved changes with
// `SaveAnswer` (its button captions kept in `SaveButtons`).
class RecordingBoxes final : public IMessageBoxes {
 public:
  void Information(QWidget*, const std::string& text) override { Shown.push_back(text); }
  bool YesNo(QWidget*, const std::string& text) override {
    Asked.push_back(text);
    return Answer;
  }
  TSaveChangesAnswer SaveDiscardCancel(QWidget*, const std::string& text,
                                       const TSaveChangesButtons& buttons) override {
    Asked.push_back(text);
    SaveButtons = {buttons.Save, buttons.Discard, buttons.Cancel};
    return SaveAnswer;
  }
  std::vector<std::string> Shown;
  std::vector<std::string> Asked;
  bool Answer = true;
  TSaveChangesAnswer SaveAnswer = TSaveChangesAnswer::Cancel;
  std::vector<std::string> SaveButtons;
};

// MIDI file and folder dialogs that give the answers set beforehand (none:
// the user cancels) and keep what the window offered.
class ScriptedDialogs final : public IFileDialogs {
 public:
  std::optional<std::string> OpenMidiFile(QWidget*, const std::string& folder) override {
    OpenFolder = folder;
    return OpenAnswer;
  }
  std::optional<TSaveChoice> SaveMidiFile(QWidget*, const std::string& folder, const std::string& fileName,
                                          int fileTypeIndex) override {
    SaveFolder = folder;
    SaveName = fileName;
    SaveType = fileTypeIndex;
    return SaveAnswer;
  }
  std::optional<std::string> ChooseFolder(QWidget*, const std::string&) override { return Folder; }
  std::optional<std::string> OpenAnswer;
  std::optional<TSaveChoice> SaveAnswer;
  std::optional<std::string> Folder;
  std::string OpenFolder, SaveFolder, SaveName;
  int SaveType = 0;
};

// A player that plays until stopped for a song change and counts the stops.
class FakePlayer final : public IPlayerControl {
 public:
  bool Playing() const override { return IsPlaying; }
  void StopForSongChange() override {
    ++Stops;
    if (OnStop) OnStop();
    IsPlaying = false;
  }
  std::int32_t Position() const override { return 0; }
  void SetPosition(std::int32_t) override {}
  void MoveToPosition(std::int32_t ms) override { Moves.push_back(ms); }
  void SetSongLength(std::int32_t) override {}
  bool IsPlaying = false;
  int Stops = 0;
  std::vector<std::int32_t> Moves;
  // Runs while the player is still playing.
  std::function<void()> OnStop;
};

// The window's view of a real player, as the program gives it.
class PlayerControl final : public IPlayerControl {
 public:
  TMidiPlayer* Player = nullptr;
  bool Playing() const override { return Player->PlayerState() == stPlaying; }
  void StopForSongChange() override { Player->StopForSongChange(); }
  std::int32_t Position() const override { return Player->Position(); }
  void SetPosition(std::int32_t ms) override { Player->TimePosition.store(ms); }
  void MoveToPosition(std::int32_t ms) override { Player->MoveToPosition(ms); }
  void SetSongLength(std::int32_t ms) override { Player->SetSongLength(ms); }
};

// What every window test starts from: its own documents folder, a language
// and a fixed work area, so sizes and places do not depend on the screen.
inline TMainFormOptions WindowOptions(const std::string& documentsFolder, const std::string& language) {
  TMainFormOptions options;
  options.DocumentsFolder = documentsFolder;
  options.SystemLanguage = language;
  options.WorkArea = TWorkArea{0, 0, 1280, 800};
  return options;
}

}  // namespace lyrivo::test
