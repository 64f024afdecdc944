// A host for the lyrics editor and the hyphenation window without a main
// window: a song of its own in the given language and the boxes it is given.
#pragma once

#include <string>
#include <utility>

#include "lyrics/ui/LyricsWindowsHost.h"
#include "song/SongHooks.h"
#include "ui/Dialogs.h"

namespace lyrivo::test {

class FakeLyricsHost final : public ILyricsWindowsHost {
 public:
  FakeLyricsHost(IMessageBoxes& boxes, bool german, std::string applicationPath = {})
      : hooks_(boxes), boxes_(boxes), applicationPath_(std::move(applicationPath)) {
    song_.Settings.CurrLanguage = german ? "Deutsch" : "Englisch";
  }

  TSongStore& Song() override { return song_; }
  ISongHooks& SongHooks() override { return hooks_; }
  IMessageBoxes& Messages() const override { return boxes_; }
  void StopForSongChange() override {}
  void RedrawLyrics() override {}
  void LyricsSaved() override {}
  void EditorClosed() override {}
  const std::string& ApplicationPath() const override { return applicationPath_; }

 private:
  // The song operations' messages go to the same boxes as the windows' own.
  class THooks final : public TNullSongHooks {
   public:
    explicit THooks(IMessageBoxes& boxes) : boxes_(boxes) {}
    void ShowMessage(const std::string& text) override { boxes_.Information(nullptr, text); }

   private:
    IMessageBoxes& boxes_;
  };

  TSongStore song_;
  THooks hooks_;
  IMessageBoxes& boxes_;
  std::string applicationPath_;
};

}  // namespace lyrivo::test
