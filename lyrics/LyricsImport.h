// Lyrics from text files into the editor, and the song's lyrics out as a
// text file. Plain C++; the main window chooses the files and shows the
// messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "song/SafeSave.h"
#include "song/Song.h"

namespace lyrivo {

// Largest file an import reads.
inline constexpr std::size_t kMaxImportFileBytes = 16u << 20;

// Text of a file without RTF: a byte-order mark selects UTF-8, UTF-16 LE or
// UTF-16 BE (a 0 or 1 byte before FF FE is dropped first); without one,
// UTF-16 is recognised by the NUL bytes of its Latin characters, valid UTF-8
// is taken as it is and anything else as Windows-1252. Trailing characters of
// code 32 and below are removed.
std::string DecodeLyricsFile(std::string_view bytes);

enum class TImportStatus {
  Ok,
  Empty,       // nothing left: the empty-file message
  TooLarge,    // beyond the file bound or the editor's: the too-large message
  HoldsNul,    // a text with NUL characters: the zero-bytes message
  Unreadable,  // cannot be opened or read: the unreadable message
};

struct TImportResult {
  TImportStatus Status = TImportStatus::Unreadable;
  std::vector<std::string> Lines;  // for the editor's plain mode
};

// The lines an import puts into the editor. A file named ".txt" (any case)
// is text; any other file is read as RTF when it begins like RTF, else as
// text. Blank lines are thinned as in the editor, TABs stop every eight
// characters and typographic apostrophes become "'". CR, LF and CRLF end
// lines. Lines the editor's save would refuse (kMaxEditorTextBytes) are
// TooLarge.
TImportResult ImportLyricsBytes(std::string_view fileName, std::string_view bytes);
TImportResult ImportLyricsFile(const std::string& fileName);

std::string EmptyFileMessage(const std::string& fileName, bool german);
std::string FileTooLargeMessage(const std::string& fileName, bool german);
std::string NulBytesMessage(const std::string& fileName, bool german);
std::string UnreadableTextFileMessage(const std::string& fileName, bool german);

// The song's lyrics as a text file: the plain editor form in UTF-8 with "\n"
// line ends, so loading it back and saving the editor gives the same syllables.
std::string LyricsFileText(const TSongStore& song);
TSaveResult SaveLyricsFile(const TSongStore& song, const std::string& fileName,
                           IFileOps& ops = PosixFileOps());

}  // namespace lyrivo
