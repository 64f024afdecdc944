#include "lyrics/TapTiming.h"

#include <algorithm>
#include <cctype>

#include "song/Lyrics.h"
#include "song/TimeMap.h"

namespace lyrivo {

bool TapSyllable(TSongStore& song, TLyricsDisplay& view, std::int32_t t, const TTapSettings& settings,
                 bool& fromTop) {
  const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      song.dHyphenArrayElements, 0, static_cast<std::int64_t>(song.dHyphenArray.size())));
  if (n == 0) return false;
  AHyphens& dh = song.dHyphenArray;
  auto entry = [&dh](std::int32_t i) -> THyphens& { return dh[static_cast<std::size_t>(i)]; };
  auto isBreak = [&](std::int32_t i) { return i >= 0 && i < n && entry(i).Text == "\r"; };
  auto passedOver = [&](std::int32_t i) {
    return i >= 0 && i < n && settings.IsPassedOver && settings.IsPassedOver(entry(i).Text);
  };
  auto give = [&](std::int32_t ms) { entry(view.CurrentHyphen).TimePosition = ms; };
  auto advance = [&] { return AdvanceRecordedHyphen(song, view); };
  song.TextChanged = true;
  std::int32_t shift = 0;

  if (fromTop) {
    // Only the first tap of a recording from the top: later taps must move on.
    fromTop = false;
    // Lines that only the display holds (the chord lines of the chord view)
    // take the time of what follows them: the head counts syllables.
    auto toNextSyllable = [&](std::int32_t ms) {
      std::int32_t j = view.CurrentHyphen + 1;
      while (j < n - 1 && entry(j).OrgIndex < 0) entry(j++).TimePosition = ms;
      if (j >= n) return;
      view.CurrentHyphen = j;
      give(ms);
    };
    auto isVorlundTitle = [](std::string title) {
      std::transform(title.begin(), title.end(), title.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      return title == "vorlund" || title == "vor lund" || title == "vor-lund";
    };
    // Head lines only where the lyrics open with a title line (a Vorlund
    // title is one of three entries); without one the first tap times the
    // first syllable.
    const bool headLines =
        settings.TitleArtistInText && !song.HyphenArray.empty() &&
        (OpensWithTitleLine(song.HyphenArray, song.HyphenArrayElements) ||
         isVorlundTitle(song.HyphenArray[0].Text));
    // They keep their ticks: each gets the time of the tick it belongs at.
    auto headTime = [&song](std::int32_t tick) { return SongPositionToTime(song, tick); };
    if (!headLines) {
      view.CurrentHyphen = -1;
      while (view.CurrentHyphen + 2 < n && entry(view.CurrentHyphen + 1).OrgIndex < 0) {
        ++view.CurrentHyphen;
        give(t);
      }
    } else if (view.CurrentHyphen <= 3) {
      view.CurrentHyphen = -1;
      toNextSyllable(headTime(kTitlePosition));
      if (isVorlundTitle(entry(view.CurrentHyphen).Text)) {
        toNextSyllable(headTime(kTitlePosition + 1));
        toNextSyllable(headTime(kTitlePosition + 2));
      }
      toNextSyllable(headTime(kTitlePosition + 4));
      toNextSyllable(headTime(kTitlePosition + 8));
      while (isBreak(view.CurrentHyphen + 1)) {
        ++view.CurrentHyphen;
        give(headTime(kTitlePosition + 12 + shift));
        shift += 4;
      }
    }
  }

  shift = 0;
  auto breaksAfter = [&] {
    while (isBreak(view.CurrentHyphen + 1) && advance()) {
      give(t + shift);
      shift += 4;
    }
  };
  breaksAfter();
  // Lone info and chord lines, each between line breaks.
  while (isBreak(view.CurrentHyphen) && passedOver(view.CurrentHyphen + 1) &&
         isBreak(view.CurrentHyphen + 2) && view.CurrentHyphen < n - 2 && advance()) {
    give(t + shift);
    shift += 4;
    breaksAfter();
  }
  if (!advance()) return false;
  give(t + shift);
  SelectCurrentHyphen(song, view);
  if (view.CurrentHyphen == n - 1) return false;
  if (isBreak(view.CurrentHyphen + 1)) {
    if (!advance()) return false;
    give(t + shift + 4);
  }
  return true;
}

}  // namespace lyrivo
