// Builds Standard MIDI File bytes for tests: a header, track chunks of timed
// events (each event is a delta time and raw bytes, so running status and
// broken events are easy to write) and any other chunk.
//
//   auto bytes = SmfBuilder(1, 480)
//       .Track(SmfTrack().Tempo(0, 500000).NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End())
//       .Build();
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lyrivo::test {

using Bytes = std::vector<std::uint8_t>;

// Variable-length quantity as writers emit it: 7 bits per byte, high bit set on
// all but the last; up to 5 bytes for 32-bit values.
inline Bytes VarLen(std::uint32_t value) {
  Bytes out;
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0 && n < 5);
  for (int i = n - 1; i >= 0; --i)
    out.push_back(static_cast<std::uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
  return out;
}

inline Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The body of one track chunk. Every event method takes the delta time first.
class SmfTrack {
 public:
  // Raw bytes without a delta time (a broken tail, a hand-made var-len, ...).
  SmfTrack& Raw(const Bytes& bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  SmfTrack& Raw(std::initializer_list<std::uint8_t> bytes) { return Raw(Bytes(bytes)); }

  // A delta time followed by raw event bytes: for running status write only
  // the data bytes.
  SmfTrack& Event(std::uint32_t delta, const Bytes& bytes) { return Raw(VarLen(delta)).Raw(bytes); }
  SmfTrack& Event(std::uint32_t delta, std::initializer_list<std::uint8_t> bytes) {
    return Event(delta, Bytes(bytes));
  }

  SmfTrack& NoteOn(std::uint32_t delta, int channel, int key, int velocity) {
    return Event(delta, {Status(0x90, channel), U8(key), U8(velocity)});
  }
  SmfTrack& NoteOff(std::uint32_t delta, int channel, int key, int velocity = 64) {
    return Event(delta, {Status(0x80, channel), U8(key), U8(velocity)});
  }
  SmfTrack& Control(std::uint32_t delta, int channel, int controller, int value) {
    return Event(delta, {Status(0xB0, channel), U8(controller), U8(value)});
  }
  SmfTrack& Program(std::uint32_t delta, int channel, int program) {
    return Event(delta, {Status(0xC0, channel), U8(program)});
  }
  SmfTrack& PitchBend(std::uint32_t delta, int channel, int value14) {
    return Event(delta, {Status(0xE0, channel), U8(value14 & 0x7F), U8((value14 >> 7) & 0x7F)});
  }

  // Meta event FF type len data; `declaredLength` overrides the length field.
  SmfTrack& Meta(std::uint32_t delta, int type, const Bytes& data,
                 std::optional<std::uint32_t> declaredLength = std::nullopt) {
    Event(delta, {0xFF, U8(type)});
    Raw(VarLen(declaredLength.value_or(static_cast<std::uint32_t>(data.size()))));
    return Raw(data);
  }
  SmfTrack& Meta(std::uint32_t delta, int type, std::string_view text) {
    return Meta(delta, type, BytesOf(text));
  }
  SmfTrack& Text(std::uint32_t delta, std::string_view text) { return Meta(delta, 0x01, text); }
  SmfTrack& TrackName(std::uint32_t delta, std::string_view text) {
    return Meta(delta, 0x03, text);
  }
  SmfTrack& Lyric(std::uint32_t delta, std::string_view text) { return Meta(delta, 0x05, text); }
  SmfTrack& Tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
    return Meta(delta, 0x51,
                Bytes{U8(microsPerQuarter >> 16), U8(microsPerQuarter >> 8), U8(microsPerQuarter)});
  }
  // `exponent` is the power of two of the note value (2 for x/4, 3 for x/8).
  SmfTrack& TimeSig(std::uint32_t delta, int numerator, int exponent, int clocks = 24,
                    int thirtySeconds = 8) {
    return Meta(delta, 0x58, Bytes{U8(numerator), U8(exponent), U8(clocks), U8(thirtySeconds)});
  }
  // `sharpsOrFlats` is negative for flats, as in the file.
  SmfTrack& KeySig(std::uint32_t delta, int sharpsOrFlats, int minor) {
    return Meta(delta, 0x59, Bytes{U8(sharpsOrFlats), U8(minor)});
  }
  // XF chord meta event FF 7F 07 43 7B 01 cr ct bn bt.
  SmfTrack& XFChord(std::uint32_t delta, int root, int type, int bassNote, int bassType) {
    return Meta(delta, 0x7F, Bytes{0x43, 0x7B, 0x01, U8(root), U8(type), U8(bassNote), U8(bassType)});
  }
  // F0 len data: `data` is everything after the length, closing F7 included.
  SmfTrack& SysEx(std::uint32_t delta, const Bytes& data, std::uint8_t status = 0xF0) {
    Event(delta, {status});
    Raw(VarLen(static_cast<std::uint32_t>(data.size())));
    return Raw(data);
  }
  SmfTrack& End(std::uint32_t delta = 0) { return Event(delta, {0xFF, 0x2F, 0x00}); }

  const Bytes& Data() const { return data_; }

 private:
  static std::uint8_t U8(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
  static std::uint8_t U8(int v) { return static_cast<std::uint8_t>(v & 0xFF); }
  static std::uint8_t Status(int kind, int channel) { return U8(kind | (channel & 0x0F)); }

  Bytes data_;
};

// A whole file: the header counts the tracks added unless `DeclaredTracks`
// says otherwise; chunks are written in the order they are added.
class SmfBuilder {
 public:
  explicit SmfBuilder(std::uint16_t format = 1, std::uint16_t division = 480)
      : format_(format), division_(division) {}

  SmfBuilder& DeclaredTracks(std::uint16_t count) {
    declaredTracks_ = count;
    return *this;
  }
  SmfBuilder& Track(const SmfTrack& track, std::optional<std::uint32_t> declaredLength = std::nullopt) {
    ++tracks_;
    return Chunk("MTrk", track.Data(), declaredLength);
  }
  SmfBuilder& Chunk(std::string_view id, const Bytes& body,
                    std::optional<std::uint32_t> declaredLength = std::nullopt) {
    Bytes chunk = BytesOf(id.substr(0, 4));
    Put32(chunk, declaredLength.value_or(static_cast<std::uint32_t>(body.size())));
    chunk.insert(chunk.end(), body.begin(), body.end());
    body_.insert(body_.end(), chunk.begin(), chunk.end());
    return *this;
  }
  // Bytes after the chunks so far (junk, a cut chunk).
  SmfBuilder& Raw(const Bytes& bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  Bytes Header() const {
    Bytes h = BytesOf("MThd");
    Put32(h, 6);
    Put16(h, format_);
    Put16(h, declaredTracks_.value_or(tracks_));
    Put16(h, division_);
    return h;
  }
  Bytes Build() const {
    Bytes out = Header();
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

  static void Put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  static void Put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  }

 private:
  std::uint16_t format_;
  std::uint16_t division_;
  std::uint16_t tracks_ = 0;
  std::optional<std::uint16_t> declaredTracks_;
  Bytes body_;
};

}  // namespace lyrivo::test
