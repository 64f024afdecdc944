#include "song/OpenSong.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "song/Lyrics.h"
#include "song/MidiReader.h"
#include "song/PlaybackSpeed.h"
#include "song/TimeMap.h"
#include "song/XFChords.h"

namespace lyrivo {
namespace {

// One tick after `value`, held at the top of the 32-bit range.
std::int32_t OneAfter(std::int32_t value) {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{value} + 1, std::numeric_limits<std::int32_t>::max()));
}

EMidiError TooShort(bool german) {
  return EMidiError(german ? "Fehler in der Mididatei: Datei zu kurz!" : "Error: midi file too short!");
}

// A file that cannot be opened or read fails with the system's text for it.
[[noreturn]] void FileError(int error) { throw std::runtime_error(std::generic_category().message(error)); }

// Only a regular file is read: opening a FIFO would wait for a writer, and a
// device could hand out bytes for ever.
void RefuseUnlessRegular(const struct stat& st, bool german) {
  if (S_ISDIR(st.st_mode)) FileError(EISDIR);
  if (!S_ISREG(st.st_mode))
    throw std::runtime_error(german ? "Keine gew\xC3\xB6hnliche Datei" : "Not a regular file");
}

AByte ReadWholeFile(const std::string& path, bool german) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) FileError(errno);
  RefuseUnlessRegular(st, german);
  // Non-blocking in case the name became a FIFO since: the open returns at
  // once and the type is checked again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) FileError(errno);
  struct TCloser {
    int Fd;
    ~TCloser() { ::close(Fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) FileError(errno);
  RefuseUnlessRegular(st, german);
  if (st.st_size < 24) throw TooShort(german);
  // Positions and the reader's cursor are 32-bit.
  if (st.st_size > std::numeric_limits<std::int32_t>::max())
    throw EMidiError(german ? "Fehler in der Mididatei!" : "Error in midi file!");
  AByte data(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FileError(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // A file that shrank while it was read is read as it now stands.
  data.resize(got);
  return data;
}

// What the user reads under the failure message: the reader's own text, with
// the byte offset where it stopped.
std::string FailureReason(const EMidiError& e, bool german) {
  if (e.Offset < 0) return e.what();
  return std::string(e.what()) + (german ? " (Byte " : " (byte ") + std::to_string(e.Offset) + ")";
}

// Entries the file left without a position: a default first entry, and
// copies of the entry before for the rest, one tick after the song's end.
template <class Entry, class SetDefault>
void CompleteMap(std::vector<Entry>& map, std::int32_t elements, std::int32_t maxSongPosition,
                 SetDefault setDefault) {
  const auto used = static_cast<std::size_t>(std::clamp<std::int32_t>(elements, 0, static_cast<std::int32_t>(map.size())));
  if (used == 0) return;
  if (map[0].SongPosition == -1) {
    map[0].SongPosition = 0;
    setDefault(map[0]);
  }
  for (std::size_t k = 1; k < used; ++k) {
    if (map[k].SongPosition != -1) continue;
    map[k] = map[k - 1];
    map[k].SongPosition = OneAfter(maxSongPosition);
  }
}

void CompleteTempoAndSignatureMaps(TSongStore& song) {
  const std::int32_t defaultTempo = DefaultTempo(song.Settings.PlaybackSpeed);
  CompleteMap(song.TempoArray, song.TempoArrayElements, song.MaxSongPosition, [defaultTempo](TTempo& t) {
    t.Tempo = TempoToBpm(defaultTempo);
    t.TempoLongInt = defaultTempo;
  });
  CompleteMap(song.TimeSignature, song.TimeSignElements, song.MaxSongPosition, [](TTimeSign& s) {
    s.Numerator = 4;
    s.Denominator = 4;
  });
}

}  // namespace

void FixUpSyllables(TSongStore& song) {
  if (song.HyphenArrayElements <= 0) return;
  auto& h = song.HyphenArray;
  const auto n = static_cast<std::size_t>(song.HyphenArrayElements);
  if (h.size() < n + 1) h.resize(n + 1);
  if (OpensWithTitleLine(h, n)) h[0].SongPosition = kTitlePosition;
  THyphens closing;
  closing.Text.assign(1, '\r');
  closing.SongPosition = song.MaxSongPosition + 100000;
  h[n] = std::move(closing);
  for (std::size_t i = 1; i < n; ++i) {
    // Saturating: syllables crowded at the end of the longest songs stop at
    // the top of the 32-bit range.
    if (h[i].Text == "\r")
      h[i].SongPosition = static_cast<std::int32_t>(std::min<std::int64_t>(
          std::int64_t{h[i - 1].SongPosition} + 4, std::numeric_limits<std::int32_t>::max()));
  }
  // The extraction left the times of the events, not those of the moved
  // ticks; the highlight finds syllables by time.
  TZoneCursor cursor(song);
  for (std::size_t i = 0; i <= n; ++i) {
    h[i].TimePosition = SongPositionToTime(song, h[i].SongPosition, cursor);
    if (i == n) break;
    h[i].MTC = SongPositionToMTC(song, h[i].SongPosition, cursor);
    h[i].Text = NormaliseApostrophes(h[i].Text);
  }
}

namespace {

void RunOpening(TSongStore& song, const std::string& fileToOpen, AByte* preloaded, const IVoiceNames& voices,
                ISongHooks& hooks) {
  if (song.MidiFileLoaded) song.ClearMidiMemory();
  song.MidiFileName = fileToOpen;
  song.SourceData = preloaded ? std::move(*preloaded) : ReadWholeFile(fileToOpen, song.Settings.German());
  if (song.SourceData.size() < 24) throw TooShort(song.Settings.German());
  ParseMidiFile(song, voices);
  AByte().swap(song.SourceData);

  SetWorkingTempo(song);
  CompleteTempoAndSignatureMaps(song);
  SetTimeZones(song);
  const std::int32_t songLength = SetTimePositions(song, hooks);
  ReadXFChords(song);
  ExtractLyrics(song, hooks);

  const bool hasSyllables = song.HyphenArrayElements > 0;
  if (hasSyllables) {
    FixUpSyllables(song);
  } else {
    song.dHyphenArrayElements = 0;
    song.dHyphenArray.resize(1);
  }
  hooks.ShowOpenedLyrics();
  hooks.SelectHyphenAtPosition(0);
  hooks.SetPositionLabel("1.01");
  hooks.SetPosSlider(0, songLength);
  song.MidiFileLoaded = true;

  hooks.SetPlayerTimePosition(0);
  if (hasSyllables) InsertLyrics(song, hooks);
  const std::size_t tracks = std::min<std::size_t>(song.NumberOfSourceTracks + 1u, song.MidiTrack.size());
  for (std::size_t t = 0; t < tracks; ++t) song.MidiTrack[t].TrkPlayEvent = song.MidiTrack[t].First();
}

TOpenSongResult Open(TSongStore& song, const std::string& fileToOpen, AByte* preloaded,
                     const IVoiceNames& voices, ISongHooks& hooks) {
  song.LastHiddenNote = nullptr;
  const bool german = song.Settings.German();
  try {
    RunOpening(song, fileToOpen, preloaded, voices, hooks);
    return {true, {}};
  } catch (const EMidiError& e) {
    ResetToEmptySong(song);
    AByte().swap(song.SourceData);
    return {false, FailureReason(e, german)};
  } catch (const std::exception& e) {
    ResetToEmptySong(song);
    AByte().swap(song.SourceData);
    return {false, e.what()};
  } catch (...) {
    ResetToEmptySong(song);
    AByte().swap(song.SourceData);
    return {false, "Unknown error"};
  }
}

}  // namespace

TOpenSongResult OpenSong(TSongStore& song, const std::string& fileToOpen, const IVoiceNames& voices,
                         ISongHooks& hooks) {
  return Open(song, fileToOpen, nullptr, voices, hooks);
}

TOpenSongResult OpenSongData(TSongStore& song, const std::string& fileToOpen, AByte data,
                             const IVoiceNames& voices, ISongHooks& hooks) {
  return Open(song, fileToOpen, &data, voices, hooks);
}

std::string OpenSongErrorMessage(const std::string& fileToOpen, bool german, const std::string& reason) {
  const std::string name = std::filesystem::path(fileToOpen).filename().string();
  std::string text = german ? "Fehler beim \xC3\x96" "ffnen des Midifiles\r" : "Error opening midi file\r";
  text.append(name);
  if (!reason.empty()) text.append("\r").append(reason);
  return text;
}

}  // namespace lyrivo
