// Files the writers produce must read the same in other MIDI software: the
// Debian tools midicsv and Python's mido read them here, independently of our
// own reader.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "support/FakeVoiceNames.h"
#include "support/RunCommand.h"
#include "support/SmfBuilder.h"
#include "support/SongEventList.h"
#include "support/SongStoreBuilder.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
using test::SongStoreBuilder;

using test::RunCommand;

// Cuts `line` at each ", " into at most `fields` parts, and the last part keeps the rest with its
// separators intact. For example, "2, 0, Note_on_c, 0, 60, 100" with 4 fields gives "2", "0",
// "Note_on_c" and "0, 60, 100". A line with fewer separators gives fewer parts.
std::vector<std::string> Split(const std::string& line, std::size_t fields) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (parts.size() + 1 < fields) {
    const auto comma = line.find(", ", at);
    if (comma == std::string::npos) break;
    parts.push_back(line.substr(at, comma - at));
    at = comma + 2;
  }
  parts.push_back(line.substr(at));
  return parts;
}

// midicsv quotes text, doubling backslashes and writing controls in octal.
std::string Unquote(const std::string& quoted) {
  std::string out;
  // Drops the first and last characters, which are taken to be the enclosing quotes.
  const std::string s = quoted.substr(1, quoted.size() - 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A doubled backslash stands for one backslash and consumes both characters.
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (s[i] == '\\' && i + 3 < s.size() + 1 &&
               std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      // A backslash followed by a digit starts an octal escape: "\015" is read as the three digits
      // 015, base 8, giving character 13. Adding 3 plus the loop's increment moves past the
      // escape.
      out += static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Runs midicsv on the file and turns each record into the same "tick kind values" lines as
// test::SongEventList, so the two lists can be compared directly. Record types without a branch
// below, such as headers, track starts, text and end of track, produce no line.
std::vector<std::string> ReadWithMidicsv(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream csv(RunCommand("midicsv '" + path + "' 2>&1"));
  for (std::string line; std::getline(csv, line);) {
    const auto f = Split(line, 4);
    // Records with fewer than four fields carry no arguments and are dropped.
    if (f.size() < 4) continue;
    const std::string tick = f[1] + " ";
    const std::string& type = f[2];
    std::string args = f[3];
    // Commas become spaces and the tokens are joined with single spaces, so "0, 60, 100" becomes
    // "0 60 100".
    std::replace(args.begin(), args.end(), ',', ' ');
    std::string compact;
    for (std::istringstream in(args); in >> args;) compact += (compact.empty() ? "" : " ") + args;
    if (type == "Note_on_c")
      lines.push_back(tick + "on " + compact);
    else if (type == "Note_off_c")
      lines.push_back(tick + "off " + compact);
    else if (type == "Poly_aftertouch_c")
      lines.push_back(tick + "poly " + compact);
    else if (type == "Control_c")
      lines.push_back(tick + "cc " + compact);
    else if (type == "Program_c")
      lines.push_back(tick + "prog " + compact);
    else if (type == "Channel_aftertouch_c")
      lines.push_back(tick + "pres " + compact);
    else if (type == "Pitch_bend_c")
      lines.push_back(tick + "bend " + compact);
    else if (type == "Tempo")
      lines.push_back(tick + "tempo " + compact);
    else if (type == "Time_signature")
      lines.push_back(tick + "timesig " + compact);
    else if (type == "Lyric_t")
      lines.push_back(tick + "lyric " + Unquote(f[3]));
    else if (type == "Key_signature") {
      // midicsv writes the mode as a quoted word; it is mapped to the 0/1 minor flag, so "-3,
      // "minor"" becomes "key -3 1".
      const auto k = Split(f[3], 2);
      lines.push_back(tick + "key " + k[0] + (k[1] == "\"minor\"" ? " 1" : " 0"));
    } else if (type == "Sequencer_specific") {
      // The arguments are a length followed by byte values. The length is read first, then each ",
      // value" pair is read as a comma and an integer.
      std::istringstream in(f[3]);
      std::string data;
      int length = 0, b = 0;
      char comma;
      in >> length;
      while (in >> comma >> b) data += static_cast<char>(b);
      // Only sequencer-specific data starting 43 7B 01 and at least seven bytes long is kept, as
      // an "xf" line in hex.
      if (data.size() >= 7 && data.compare(0, 3, "\x43\x7B\x01") == 0)
        lines.push_back(tick + "xf " + test::HexBytes(data));
    }
  }
  // Sorting makes the result independent of how events are spread over tracks and of the order
  // within a tick.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Adds each track's deltas into absolute ticks and prints the same tags as the midicsv reader. The
// pitch wheel is shifted by 8192 back to the raw 14-bit value, so -8192 prints as 0. The
// denominator is turned into its power of two, so 8 prints as 3. The key is mapped back through
// mido's own table to a signed count and a minor flag.
constexpr const char* kMidoScript = R"(
import sys, mido
from mido.midifiles.meta import _key_signature_encode as keys
for track in mido.MidiFile(sys.argv[1]).tracks:
    t = 0
    for m in track:
        t += m.time
        k = m.type
        if k == 'note_on': print(t, 'on', m.channel, m.note, m.velocity)
        elif k == 'note_off': print(t, 'off', m.channel, m.note, m.velocity)
        elif k == 'polytouch': print(t, 'poly', m.channel, m.note, m.value)
        elif k == 'control_change': print(t, 'cc', m.channel, m.control, m.value)
        elif k == 'program_change': print(t, 'prog', m.channel, m.program)
        elif k == 'aftertouch': print(t, 'pres', m.channel, m.value)
        elif k == 'pitchwheel': print(t, 'bend', m.channel, m.pitch + 8192)
        elif k == 'set_tempo': print(t, 'tempo', m.tempo)
        elif k == 'time_signature':
            print(t, 'timesig', m.numerator, m.denominator.bit_length() - 1,
                  m.clocks_per_click, m.notated_32nd_notes_per_beat)
        elif k == 'key_signature': print(t, 'key', *keys[m.key])
        elif k == 'lyrics': print(t, 'lyric', m.text)
        elif k == 'sequencer_specific' and list(m.data[:3]) == [0x43, 0x7B, 0x01]:
            print(t, 'xf', ' '.join('%02X' % b for b in m.data))
)";

std::vector<std::string> ReadWithMido(const std::string& path, const fs::path& folder) {
  const fs::path script = folder / "read.py";
  // The script is rewritten on every call into the test's folder.
  std::ofstream(script) << kMidoScript;
  std::vector<std::string> lines;
  std::istringstream out(
      RunCommand("/usr/bin/python3 '" + script.string() + "' '" + path + "' 2>&1"));
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A song with every kind of event the two programs are asked about, spread
// over three tracks (format 1) or held in one (format 0).
void RichSong(TSongStore& song, std::uint8_t format) {
  // In format 1 the melody goes on track 1 and the drums on track 2, leaving track 0 for tempo,
  // signatures and chords. In format 0 everything shares track 0.
  const std::size_t notes = format == 1 ? 1 : 0;
  const std::size_t drums = format == 1 ? 2 : 0;
  SongStoreBuilder b(format, 480, format == 1 ? 3 : 1);
  b.Meta(0, 3, "Rich", 0)
      .Meta(0, 0x51, "\x07\xA1\x20", 0)
      .Meta(0, 0x58, std::string("\x04\x02\x18\x08", 4), 0)
      .Meta(0, 0x59, std::string("\xFD\x01", 2), 0)
      .Meta(0, 0x51, "\x09\x27\xC0", 960)
      .Meta(0, 0x58, std::string("\x06\x03\x0C\x08", 4), 1920)
      .Meta(0, 0x59, std::string("\x02\x00", 2), 1920)
      .XFChord(0, 0x31, 0x00, 0)
      .XFChord(0, 0x35, 0x13, 960);
  // Covers every channel message kind, including pitch bends at the centre and at the maximum, and
  // a second note on another channel.
  b.Channel(notes, 0xB0, 0, 0, 0)
      .Channel(notes, 0xC0, 24, 0, 0)
      .Channel(notes, 0xB0, 7, 100, 0)
      .Channel(notes, 0x90, 60, 100, 0)
      .Channel(notes, 0xE0, 0x00, 0x40, 120)
      .Channel(notes, 0xE0, 0x7F, 0x7F, 240)
      .Channel(notes, 0xA0, 60, 30, 300)
      .Channel(notes, 0xD0, 50, 0, 360)
      .Channel(notes, 0x80, 60, 17, 480)
      .Channel(notes, 0x91, 64, 90, 480)
      .Channel(notes, 0x81, 64, 64, 2400);
  b.Channel(drums, 0xC9, 25, 0, 0)
      .Channel(drums, 0x99, 36, 127, 0)
      .Channel(drums, 0x89, 36, 64, 240)
      .Channel(drums, 0x99, 38, 1, 1920)
      .Channel(drums, 0x89, 38, 64, 2000);
  // The lyrics include an underscore, a trailing space and a carriage return, which midicsv writes
  // as an octal escape.
  b.Lyric("Hel", 0).Lyric("lo_world ", 480).Lyric("\r", 484).Lyric("again", 1920);
  b.Finish(song);
}

// Fails rather than skips when either external reader is absent. Each test gets its own temporary
// folder, and TearDown removes it.
class ExternalReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    // An import error is sent to stdout by 2>&1, so any output at all means mido is missing.
    if (RunCommand("command -v midicsv").empty() ||
        RunCommand("/usr/bin/python3 -c 'import mido' 2>&1") != "")
      FAIL() << "midicsv or python3-mido is missing: run scripts/setup.sh";
    std::string pattern = (fs::temp_directory_path() / "lyrivo-external-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(ExternalReaders, ReadTheSameMusicAsTheSongHolds) {
  struct Case {
    const char* name;
    std::uint8_t format;  // of the song
    int written;          // format written
  };
  // The cases cover each song format written in each file format, including a format-0 song split
  // into tracks on writing.
  const Case cases[] = {
      {"f1-as-f0.mid", 1, 0},
      {"f1-as-f1.mid", 1, 1},
      {"f0-as-f0.mid", 0, 0},
      {"f0-split.mid", 0, 1},
  };
  for (const auto& c : cases) {
    TSongStore song;
    RichSong(song, c.format);
    const auto expected = test::SongEventList(song);
    // The total is 8 tempo, signature and chord events, 16 channel events and 4 lyrics. The title
    // text is not among them.
    ASSERT_EQ(expected.size(), 28u);
    const std::string path = (folder_ / c.name).string();
    TNullSongHooks hooks;
    ASSERT_TRUE(c.written == 0 ? SaveToFileFormat0(song, path, hooks)
                               : SaveToFileFormat1(song, path, hooks));
    EXPECT_EQ(ReadWithMidicsv(path), expected) << c.name;
    EXPECT_EQ(ReadWithMido(path, folder_), expected) << c.name;
  }
}

// XF information and karaoke chunks behind the track, which these programs
// pass over, are written back behind the tracks; the music reads as before.
TEST_F(ExternalReaders, ChunksBehindTheTracksLeaveTheMusicReadable) {
  test::SmfTrack track;
  track.TimeSig(0, 3, 2).Tempo(0, 600000).KeySig(0, -2, 0).XFChord(0, 0x31, 0x00, 0x7F, 0x00)
      .Program(0, 0, 24).NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).NoteOn(0, 9, 36, 90)
      .NoteOff(960, 9, 36).End();
  // The lengths are given explicitly because the chunk bodies contain zero bytes.
  const std::string info("\0\xFF\x01\x0CXF Version 1\0\xFF\x2F\0", 20);
  const std::string karaoke("\0\xFF\x07\x0E$Lyrc:1:312:JP\0\xFF\x2F\0", 22);
  const test::Bytes bytes = test::SmfBuilder(1, 480)
                                .Track(track)
                                .Chunk("XFIH", test::BytesOf(info))
                                .Chunk("XFKM", test::BytesOf(karaoke))
                                .Build();
  const std::string source = (folder_ / "source.mid").string();
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  const auto csv = ReadWithMidicsv(source);
  const auto mido = ReadWithMido(source, folder_);
  // The nine events are the time signature, tempo, key, chord, program, two note-ons and two
  // note-offs. The extra chunks add nothing that either reader reports.
  ASSERT_EQ(csv.size(), 9u);
  // The two readers must agree on the source first, so that their shared view can serve as the
  // expectation for the saved files.
  ASSERT_EQ(mido, csv);

  TSongStore song;
  test::FakeVoiceNames voices;
  TNullSongHooks hooks;
  // The file is opened through the full path-based sequence, then saved in both formats. Each
  // saved file must read exactly as the source did.
  ASSERT_TRUE(OpenSong(song, source, voices, hooks).Loaded);
  for (const int format : {0, 1}) {
    const std::string path = (folder_ / ("saved" + std::to_string(format) + ".mid")).string();
    ASSERT_TRUE(format == 0 ? SaveToFileFormat0(song, path, hooks) : SaveToFileFormat1(song, path, hooks));
    EXPECT_EQ(ReadWithMidicsv(path), csv) << "format " << format;
    EXPECT_EQ(ReadWithMido(path, folder_), csv) << "format " << format;
  }
}

}  // namespace
}  // namespace lyrivo
