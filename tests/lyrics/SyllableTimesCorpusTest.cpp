// Over every corpus song with syllables: a syllable's time is the time of its
// tick after opening and after every command that moves syllables or changes
// the tempo (the highlight finds syllables by time), and saving and reopening
// moves no syllable.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lyrics/LyricsEditText.h"
#include "lyrics/LyricsView.h"
#include "lyrics/TapTiming.h"
#include "song/Lyrics.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "song/PlaybackSpeed.h"
#include "song/SyllableTiming.h"
#include "song/TimeMap.h"
#include "support/Corpus.h"
#include "support/EditorLines.h"
#include "support/FakeVoiceNames.h"
#include "support/RecordingHooks.h"
#include "support/Syllables.h"

namespace lyrivo {
namespace {

using test::SplitEditorLines;
// The song as the main window holds it, laid out as plain lines after every
// change.
class Window {
 public:
  Window() {
    hooks.OnShowOpenedLyrics = [this] { Redraw(); };
  }
  void Redraw() { ShowLyricsPlain(song, view, HyphensOnlyLines(song)); }

  TSongStore song;
  TLyricsDisplay view;
  test::RecordingHooks hooks;
};

// Every entry, the closing line break included.
void ExpectTimesOfTheirTicks(const TSongStore& song, const std::string& after) {
  SCOPED_TRACE(after);
  ASSERT_GT(song.HyphenArray.size(), static_cast<std::size_t>(song.HyphenArrayElements));
  for (std::int32_t i = 0; i <= song.HyphenArrayElements; ++i) {
    const THyphens& h = song.HyphenArray[static_cast<std::size_t>(i)];
    ASSERT_EQ(h.TimePosition, SongPositionToTime(song, h.SongPosition)) << "entry " << i << " at " << h.SongPosition;
  }
}

// Taps every sung syllable from the top, half a second apart, and writes
// the times back as a pause does.
void TapThrough(Window& w) {
  w.Redraw();
  w.view.CurrentHyphen = 0;
  w.view.RecordingTiming = true;
  bool fromTop = true;
  const TTapSettings settings{true, {}};
  for (std::int32_t t = 1000; TapSyllable(w.song, w.view, t, settings, fromTop); t += 500) {
  }
  w.view.RecordingTiming = false;
  WriteBackTappedTimes(w.song, w.hooks);
}

void SaveAsEdited(Window& w, int mode) {
  const auto lines = mode == emPlain ? SplitEditorLines(BuildPlainEditText(w.song, -1).Text)
                                     : BuildPositionEditText(w.song, -1).Lines;
  if (lines.size() < 3) return;
  TEditSaveInput in;
  in.Mode = mode;
  in.Lines = lines;
  TEditSaveSteps steps;
  steps.Redisplay = [&w] { w.Redraw(); };
  ASSERT_TRUE(SaveEditorText(w.song, w.hooks, in, steps).Ok());
}

TEST(SyllableTimesCorpus, EveryTimeIsThatOfItsTickAfterOpeningAndEachCommand) {
  test::FakeVoiceNames voices;
  int songs = 0;
  for (const auto& file : test::CorpusFiles()) {
    if (!test::IsMidiName(file)) continue;
    SCOPED_TRACE(file.string());
    Window w;
    if (!OpenSongData(w.song, file.string(), test::LoadFile(file), voices, w.hooks).Loaded) continue;
    if (w.song.HyphenArrayElements <= 0) continue;
    ++songs;
    ExpectTimesOfTheirTicks(w.song, "opening");
    if (OpensWithTitleLine(w.song.HyphenArray, w.song.HyphenArrayElements)) {
      SelectHyphenAtPosition(w.song, w.view, SongPositionToTime(w.song, kTitlePosition));
      EXPECT_EQ(w.view.CurrentHyphen, 0) << "the title is highlighted at its tick's time";
    }

    // Saving moves no syllable.
    const auto opened = test::Syllables(w.song);
    for (int format : {0, 1}) {
      if (format == 0)
        BuildFormat0(w.song, "saved.mid");
      else
        BuildFormat1(w.song);
      TSongStore again;
      test::RecordingHooks hooks;
      ASSERT_TRUE(OpenSongData(again, "saved.mid", w.song.DestMidi, voices, hooks).Loaded);
      EXPECT_EQ(test::Syllables(again), opened) << "format " << format;
    }

    if (AssignHyphensToNotes(w.song, w.hooks)) ExpectTimesOfTheirTicks(w.song, "assign");
    ASSERT_TRUE(QuantizeLyrics(w.song, w.hooks, 1));
    ExpectTimesOfTheirTicks(w.song, "quantize");
    ASSERT_TRUE(UndoQuantizeLyrics(w.song, w.hooks));
    ExpectTimesOfTheirTicks(w.song, "undo quantize");
    ASSERT_TRUE(MoveLyrics(w.song, w.hooks, 250));
    ExpectTimesOfTheirTicks(w.song, "move");
    TapThrough(w);
    ExpectTimesOfTheirTicks(w.song, "tapping");
    SaveAsEdited(w, emPositions);
    ExpectTimesOfTheirTicks(w.song, "position-text editor");
    SaveAsEdited(w, emPlain);
    ExpectTimesOfTheirTicks(w.song, "plain editor");
    SetTempoOffset(w.song, w.hooks, 7);
    ExpectTimesOfTheirTicks(w.song, "tempo offset");
    ASSERT_TRUE(DeleteAllLyrics(w.song, w.hooks));
    EXPECT_EQ(w.song.HyphenArrayElements, 0);
  }
  EXPECT_GE(songs, 30);
}

}  // namespace
}  // namespace lyrivo
