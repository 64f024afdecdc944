/*
 * Drives the lyrics text editor through a whole main window that is built on test doubles: a fake
 * file-dialog service, recording message boxes and a fake player. Each fixture test opens a
 * generated song, triggers menu actions by object name and types into or rewrites the editor's
 * lines. It then presses OK or Cancel and checks the menu states, the message boxes, and the
 * song's lyric events and syllable positions. Two helpers read the song back so a test can compare
 * before and after, and a few tests use the editor alone or the real Qt file dialogs, cancelled
 * from a polling timer.
 */
#include "lyrics/ui/TextEditForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/SettingsStore.h"
#include "ui/Dialogs.h"
#include "app/ui/MainForm.h"
#include "app/ui/TransposeForm.h"
#include "chords/ui/ImportChordsForm.h"
#include "lyrics/LyricsEditText.h"
#include "lyrics/LyricsImport.h"
#include "song/TimeMap.h"
#include "support/FakeLyricsHost.h"
#include "support/SmfBuilder.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;
using test::SmfBuilder;
using test::SmfTrack;
using Lines = std::vector<std::string>;

// Stands in for the file dialogs. The MIDI dialogs always cancel. The text dialogs record each
// call's folder, tag, suggested save name and language flag, then return whatever OpenAnswer or
// SaveAnswer holds, so a test sets the answer before triggering a load or save command. German
// gets one entry from either text dialog, so it holds opens and saves in call order.
class TextDialogs final : public IFileDialogs {
 public:
  std::optional<std::string> OpenMidiFile(QWidget*, const std::string&) override { return std::nullopt; }
  std::optional<TSaveChoice> SaveMidiFile(QWidget*, const std::string&, const std::string&, int) override {
    return std::nullopt;
  }
  std::optional<std::string> OpenTextFile(QWidget*, const std::string& folder, int tag, bool german) override {
    Folders.push_back(folder);
    Tags.push_back(tag);
    German.push_back(german);
    return OpenAnswer;
  }
  std::optional<std::string> SaveTextFile(QWidget*, const std::string&, const std::string& name,
                                          bool german) override {
    SaveNames.push_back(name);
    German.push_back(german);
    return SaveAnswer;
  }
  std::optional<std::string> OpenAnswer, SaveAnswer;
  std::vector<std::string> Folders, SaveNames;
  std::vector<int> Tags;
  std::vector<bool> German;
};

// The lyric events of the lyrics track as (tick, bytes).
std::vector<std::pair<std::int32_t, std::string>> LyricEvents(const TSongStore& song) {
  std::vector<std::pair<std::int32_t, std::string>> out;
  // Walks the last track's event chain in order; a meta event (status 0xFF) of type 5 is a lyric
  // event in the standard MIDI file format.
  for (PtrMidiEvent e = song.MidiTrack.back().First(); e; e = e->Next())
    if (e->Command == 0xFF && e->MType == 5) out.emplace_back(e->Position, e->Meta);
  return out;
}

std::vector<std::pair<std::string, std::int32_t>> Positions(const TSongStore& song) {
  std::vector<std::pair<std::string, std::int32_t>> out;
  // The bound is inclusive, so HyphenArrayElements + 1 entries are read; with the 13 lyrics of
  // SongFile this gives 14 pairs.
  for (std::int32_t i = 0; i <= song.HyphenArrayElements; ++i)
    out.emplace_back(song.HyphenArray[static_cast<std::size_t>(i)].Text,
                     song.HyphenArray[static_cast<std::size_t>(i)].SongPosition);
  return out;
}

// The items the editing table names, in two groups: off while editing, and
// the two import items that follow the mode.
const char* const kOffWhileEditing[] = {
    "MMF_Save",      "MMF_SaveAs",       "MMT_Edit",     "MMT_EditMTC", "MMT_ExtractPunctuation",
    "MMT_HideNote",  "MMT_AssignHyphens", "MMT_Quantize", "MMT_Move",    "MMT_Delete",
    "MMT_Save",      "MMT_SaveAs",       "MMT_UndoHideNote", "PMT_Edit", "PMT_EditMTC",
    "PMT_HideNote",  "PMT_AssignHyphens", "PMT_UndoHideNote"};

class TextEditFormTest : public ::testing::Test {
 protected:
  // Builds the window under a fresh temporary folder with English texts, passing the doubles by
  // pointer. Members are destroyed in reverse order, so the window goes before the doubles it
  // points at. Then the generated song is opened and a pointer to the window's editor is kept for
  // the tests.
  TextEditFormTest() {
    fs::create_directories(dir.Path() / "Documents");
    TMainFormOptions options = test::WindowOptions((dir.Path() / "Documents").string(), "en-US");
    options.Messages = &boxes;
    options.Player = &player;
    options.FileDialogs = &dialogs;
    window = std::make_unique<TMainForm>(options);
    window->OpenFile(SongFile("song.mid"));
    editor = window->TextEditForm();
  }

  std::string SongFile(const std::string& name) const {
    SmfTrack track;
    // Tempo 500000 µs per quarter is 120 bpm and TimeSig(0, 4, 2) is 4/4 (denominator 2^2); with
    // 480 ticks per quarter, a measure is 1920 ticks.
    track.Tempo(0, 500000).TimeSig(0, 4, 2);
    // The deltas add up to absolute ticks: Song 0, CR 4, Artist 8, CR 12, one 960, two 1440, three
    // 2100, CR 2104, four 2880, five 3360, six 3840, se 4320, ven 4800. The CR lyrics end the
    // title, the artist and the first verse line, which gives the four lines of the plain view.
    const std::pair<std::uint32_t, const char*> lyrics[] = {
        {0, "Song"}, {4, "\r"}, {4, "Artist"}, {4, "\r"}, {948, "one "}, {480, "two "},
        {660, "three"}, {4, "\r"}, {776, "four "}, {480, "five "},
        {480, "six "}, {480, "se"}, {480, "ven"}};
    for (const auto& [delta, text] : lyrics) track.Lyric(delta, text);
    // One note runs from 4800 to 7680 ticks, starting with the last lyric.
    track.NoteOn(0, 0, 60, 100).NoteOff(2880, 0, 60).End();
    const auto bytes = SmfBuilder(0, 480).Track(track).Build();
    return dir.Write(name, std::string(bytes.begin(), bytes.end())).string();
  }

  // Looks actions up among the window's children by the object names the menu tables use.
  QAction* Item(const char* name) const { return window->findChild<QAction*>(QString::fromUtf8(name)); }

  // Every item in kOffWhileEditing must be disabled, and the two load items must be enabled only
  // in the plain mode.
  void ExpectEditingMenus(int mode) {
    for (const char* name : kOffWhileEditing) EXPECT_FALSE(Item(name)->isEnabled()) << name;
    for (const char* name : {"MMT_LoadTXT", "MMT_LoadRTF"})
      EXPECT_EQ(Item(name)->isEnabled(), mode == emPlain) << name;
    EXPECT_TRUE(window->EditingText());
  }
  void ExpectRestoredMenus() {
    for (const char* name : {"MMF_Save", "MMF_SaveAs", "MMT_Edit", "MMT_EditMTC", "MMT_Save", "MMT_SaveAs",
                             "PMT_Edit", "PMT_EditMTC", "MMT_LoadTXT", "MMT_LoadRTF"})
      EXPECT_TRUE(Item(name)->isEnabled()) << name;
    // Not built yet, but wanted again.
    for (const char* name : {"MMT_HideNote", "MMT_Move", "PMT_AssignHyphens"})
      EXPECT_TRUE(TMainForm::Wanted(Item(name))) << name;
    EXPECT_FALSE(TMainForm::Wanted(Item("MMT_UndoHideNote")));
    EXPECT_FALSE(window->EditingText());
    EXPECT_EQ(editor->Tag, emClosed);
    EXPECT_FALSE(editor->isVisible());
  }

  // Sends the key straight to the memo with QApplication::sendEvent, so it is handled at once
  // without a shown or focused window.
  void Type(int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor->Memo, &press);
  }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  test::FakePlayer player;
  TextDialogs dialogs;
  std::unique_ptr<TMainForm> window;
  TTextEditForm* editor = nullptr;
};

TEST_F(TextEditFormTest, EditShowsThePlainFormWithTheCaretAfterTheCurrentSyllable) {
  // 13 matches the thirteen lyric events of SongFile.
  ASSERT_EQ(window->Song().HyphenArrayElements, 13);
  window->SelectHyphenAtPosition(1500);  // "two " at tick 1440
  Item("MMT_Edit")->trigger();
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(editor->isModal());
  EXPECT_EQ(editor->Tag, emPlain);
  EXPECT_EQ(editor->windowTitle(), " Edit text");
  // The CR events become line breaks, and the syllables se and ven are joined as "se-ven" within
  // one word.
  EXPECT_EQ(editor->MemoLines(), (Lines{"Song", "Artist", "one two three", "four five six se-ven"}));
  // The caret sits after "two ": "Song\n" is 5 characters, "Artist\n" is 7 and "one two " is 8,
  // which gives offset 20.
  EXPECT_EQ(editor->Memo->textCursor().position(), 20);
  EXPECT_EQ(editor->Memo->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_TRUE(editor->Btn_Hyphenate->isVisible());
  EXPECT_TRUE(editor->Btn_Hyphenate->isEnabled());
  ExpectEditingMenus(emPlain);

  editor->Btn_Cancel->click();
  ExpectRestoredMenus();
  EXPECT_EQ(Item("MMT_Edit")->text(), "Edit text");
}

TEST_F(TextEditFormTest, EditWithMtcShowsPositionLinesAndEscapeCancels) {
  window->SelectHyphenAtPosition(2189);  // "three"
  Item("PMT_EditMTC")->trigger();
  EXPECT_EQ(editor->Tag, emPositions);
  EXPECT_EQ(editor->windowTitle(), " Edit text with MTC");
  const Lines lines = editor->MemoLines();
  // Here each lyric event gets its own line, 13 in all, including the CR events that the plain
  // view turns into breaks.
  ASSERT_EQ(lines.size(), 13u);
  // Lines read measure.beat.tick: tick 2100 is 180 ticks past the 1920 that start measure 2, so
  // measure 2, beat 1, tick 180. The CR at 2104 gets its own line with the marker text.
  EXPECT_EQ(lines[6], "002.01.180 three");
  EXPECT_EQ(lines[7], "002.01.184 ***_Neue_Zeile_***");
  EXPECT_EQ(editor->Memo->textCursor().blockNumber(), 6);
  EXPECT_FALSE(editor->Btn_Hyphenate->isVisible());
  ExpectEditingMenus(emPositions);

  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Escape goes to the editor window itself, not to the memo.
  QApplication::sendEvent(editor, &escape);
  ExpectRestoredMenus();

  // The window's close control cancels too.
  Item("MMT_Edit")->trigger();
  // Closing the window raises a close event, which the editor handles as a cancel.
  editor->close();
  ExpectRestoredMenus();
}

TEST(TextEditForm, MemoLinesKeepNoBreakSpacesAndEndAtLineSeparators) {
  test::RecordingBoxes boxes;
  test::FakeLyricsHost host(boxes, false);
  TTextEditForm form(host);
  TTextEditForm* editor = &form;
  // MemoLines splits at U+2028 as it does at a newline, but keeps U+00A0 inside the line, where it
  // comes back as the UTF-8 bytes C2 A0.
  editor->Memo->setPlainText(QString::fromUtf8("no\u00A0way\u2028next\n\tx"));
  EXPECT_EQ(editor->MemoLines(), (Lines{"no\xC2\xA0way", "next", "\tx"}));
  const QFontMetricsF metrics(editor->Memo->font());
  // Tab stops are four space widths of the memo's font, and that font is fixed pitch, so columns
  // line up.
  EXPECT_DOUBLE_EQ(editor->Memo->tabStopDistance(), metrics.horizontalAdvance(QLatin1Char(' ')) * 4);
  EXPECT_TRUE(QFontInfo(editor->Memo->font()).fixedPitch());
}

TEST_F(TextEditFormTest, OkOnTheTextAsWrittenKeepsLyricEventsAndPositions) {
  const auto events = LyricEvents(window->Song());
  const auto positions = Positions(window->Song());
  for (const char* command : {"MMT_Edit", "MMT_EditMTC"}) {
    SCOPED_TRACE(command);
    Item(command)->trigger();
    // A character typed and deleted leaves the same text.
    Type(Qt::Key_X, QStringLiteral("x"));
    Type(Qt::Key_Backspace);
    // In both modes, OK on unchanged text must leave the events and positions exactly as they
    // were.
    editor->Btn_Save->click();
    ExpectRestoredMenus();
    EXPECT_EQ(LyricEvents(window->Song()), events);
    EXPECT_EQ(Positions(window->Song()), positions);
  }
  // The rules question belongs to a parsed text only.
  EXPECT_TRUE(boxes.Asked.empty());
}

TEST_F(TextEditFormTest, OkOnTheTextAsWrittenMakesTheQuantizedTimingTheOneUndoReturnsTo) {
  Item("MMT_Quantize")->trigger();
  const auto quantized = Positions(window->Song());
  for (const char* command : {"MMT_Edit", "MMT_EditMTC"}) {
    SCOPED_TRACE(command);
    Item(command)->trigger();
    editor->Btn_Save->click();
    ExpectRestoredMenus();
    // Undo after OK yields the quantized positions, so the save made them the state that undo
    // returns to.
    window->MMT_UndoQuantizeClick();
    EXPECT_EQ(Positions(window->Song()), quantized);
  }
}

TEST_F(TextEditFormTest, OkOnAnEditedTextStopsThePlayerSavesAndRedraws) {
  Item("MMT_Edit")->trigger();
  // Inserts "new " between "one " at 960 and "two " at 1440. It is expected at 1200, halfway
  // between them, and every later syllable moves up one index.
  editor->SetMemoLines({"Song", "Artist", "one new two three", "four five six se-ven"});
  // Marks the fake player as playing so that the save has to stop it; Stops counts those calls.
  player.IsPlaying = true;
  editor->Btn_Save->click();
  ASSERT_EQ(boxes.Asked.size(), 1u);
  EXPECT_EQ(boxes.Asked[0], RulesQuestion(false));
  EXPECT_EQ(player.Stops, 1);
  ExpectRestoredMenus();
  const TSongStore& song = window->Song();
  ASSERT_EQ(song.HyphenArrayElements, 14);
  EXPECT_EQ(song.HyphenArray[5].Text, "new ");
  EXPECT_EQ(song.HyphenArray[5].SongPosition, 1200);
  const auto events = LyricEvents(song);
  EXPECT_NE(std::find(events.begin(), events.end(), std::pair<std::int32_t, std::string>(1200, "new ")),
            events.end());
  // Block 2 of the main display is the first verse line.
  EXPECT_EQ(window->DisplayMemo()->document()->findBlockByNumber(2).text(), "one new two three");

  // Asked once per opened song.
  Item("MMT_Edit")->trigger();
  // Dropping both "new " and "three" leaves 13 elements again, and no second question is asked.
  editor->SetMemoLines({"Song", "Artist", "one new two", "four five six se-ven"});
  editor->Btn_Save->click();
  EXPECT_EQ(boxes.Asked.size(), 1u);
  EXPECT_EQ(window->Song().HyphenArrayElements, 13);
}

TEST_F(TextEditFormTest, NoToTheRulesQuestionGivesTheKeyboardBackToTheText) {
  Item("MMT_Edit")->trigger();
  editor->activateWindow();
  // hasFocus is only true inside the active window, so the focus check below needs this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
  const Lines edited = {"Song", "Artist", "one new two three", "four five six se-ven"};
  editor->SetMemoLines(edited);
  boxes.Answer = false;
  // A real mouse click sends press and release events instead of calling click().
  QTest::mouseClick(editor->Btn_Save, Qt::LeftButton);
  ASSERT_EQ(boxes.Asked.size(), 1u);
  EXPECT_EQ(boxes.Asked[0], RulesQuestion(false));
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(editor->Memo->hasFocus());
  EXPECT_EQ(editor->MemoLines(), edited);
  // Index 5 is still "two " (0 Song, 1 CR, 2 Artist, 3 CR, 4 one), so nothing was stored.
  EXPECT_EQ(window->Song().HyphenArray[5].Text, "two ");
}

TEST_F(TextEditFormTest, ASaveThatChangesTheLyricsClearsTheChordImportPreview) {
  QPlainTextEdit* preview = window->ImportChordsForm()->Memo;
  // Each case runs a command. cleared tells whether the chord import form's preview memo must end
  // up empty.
  struct Case {
    const char* name;
    std::function<void()> run;
    bool cleared;
  };
  const Case cases[] = {
      {"Cancel", [this] { Item("MMT_Edit")->trigger(); editor->Btn_Cancel->click(); }, false},
      {"OK on the text as shown: the lyrics are the same",
       [this] { Item("MMT_Edit")->trigger(); editor->Btn_Save->click(); }, false},
      {"Edit with MTC, edited",
       [this] {
         Item("MMT_EditMTC")->trigger();
         Lines lines = editor->MemoLines();
         // Index 4 is the line of "one " at tick 960; appending x changes the lyrics.
         lines[4] += "x";
         editor->SetMemoLines(lines);
         editor->Btn_Save->click();
       },
       true},
      {"Remove punctuation", [this] { Item("MMT_ExtractPunctuation")->trigger(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refilled before each case, so every case starts with a preview that is not empty.
    preview->setPlainText(QStringLiteral("C\none two three"));
    c.run();
    ExpectRestoredMenus();
    EXPECT_EQ(preview->toPlainText().isEmpty(), c.cleared);
  }
}

TEST_F(TextEditFormTest, AnInvalidPositionTextKeepsTheEditorOpenWithTheCleanedText) {
  Item("MMT_EditMTC")->trigger();
  Lines lines = editor->MemoLines();
  lines.insert(lines.begin() + 4, "");
  lines[5] = "001.xx.000 one ";
  editor->SetMemoLines(lines);
  const auto positions = Positions(window->Song());
  editor->Btn_Save->click();
  ASSERT_EQ(boxes.Shown.size(), 1u);
  // The message uses CR as its line break.
  EXPECT_EQ(boxes.Shown[0], "The MTC entry in line 5 is invalid!\rPlease correct...");
  EXPECT_EQ(editor->Tag, emPositions);
  EXPECT_EQ(editor->MemoLines().size(), 13u);
  ExpectEditingMenus(emPositions);
  EXPECT_EQ(Positions(window->Song()), positions);
  editor->Btn_Cancel->click();
}

TEST_F(TextEditFormTest, OpeningASongCancelsTheEditor) {
  Item("MMT_Edit")->trigger();
  // Opening another song while editing must close the editor as a cancel does.
  window->OpenFile(SongFile("other.mid"));
  ExpectRestoredMenus();
  EXPECT_TRUE(Item("MMT_Edit")->isEnabled());
}

TEST_F(TextEditFormTest, LoadTxtFillsThePlainEditorAndOkAsksTheRulesOnce) {
  // Leading blank lines are dropped, CRLF counts as one break, the two blank lines between artist
  // and text become one, and the tab expands to column 8, so "la" is followed by six spaces.
  const fs::path lyrics = dir.Write("Texts/lyrics.TXT", "\n\nNew Song\r\nSinger\r\n\r\n\r\nla\tla\r\n");
  dialogs.OpenAnswer = lyrics.string();
  // The load must ask the rules question again even though it was switched off here.
  editor->SetQuerryForRules(false);
  Item("MMT_Edit")->trigger();
  Item("MMT_LoadTXT")->trigger();
  // Tag 1 comes from the TXT command; the RTF command passes 2.
  EXPECT_EQ(dialogs.Tags, std::vector<int>{1});
  EXPECT_EQ(editor->Tag, emPlain);
  EXPECT_EQ(editor->windowTitle(), " Edit text");
  EXPECT_EQ(editor->MemoLines(), (Lines{"New Song", "Singer", "", "la      la"}));
  EXPECT_TRUE(editor->QuerryForRules());
  // The song's own Save items stay as the edit command left them.
  EXPECT_FALSE(Item("MMF_Save")->isEnabled());
  EXPECT_TRUE(Item("MMT_LoadRTF")->isEnabled());
  // The chosen folder is remembered with a trailing slash.
  EXPECT_EQ(window->SettingsStore().ReadStringFromIniFile(SettingsSection, "LastTextPath", ""),
            (dir.Path() / "Texts").string() + "/");

  editor->Btn_Save->click();
  EXPECT_EQ(boxes.Asked.size(), 1u);
  ExpectRestoredMenus();
  EXPECT_EQ(window->Song().HyphenArray[0].Text, "New Song");

  // From the same folder again: nothing is written to the settings file.
  fs::remove(window->IniFileName());
  dialogs.OpenAnswer = dir.Write("Texts/more.rtf", "{\\rtf1 A\\par B\\par C}").string();
  Item("MMT_LoadRTF")->trigger();
  EXPECT_EQ(dialogs.Tags.back(), 2);
  EXPECT_EQ(dialogs.Folders.back(), (dir.Path() / "Texts").string() + "/");
  EXPECT_FALSE(fs::exists(window->IniFileName()));
  EXPECT_EQ(editor->MemoLines(), (Lines{"A", "B", "C"}));
  // A load without the edit command leaves MMF_Save enabled, but it still turns off the edit and
  // text-save items.
  EXPECT_TRUE(Item("MMF_Save")->isEnabled());
  for (const char* name : {"MMT_Edit", "MMT_EditMTC", "MMT_Save", "PMT_Edit"}) EXPECT_FALSE(Item(name)->isEnabled()) << name;
  EXPECT_TRUE(Item("MMT_LoadTXT")->isEnabled());
  EXPECT_TRUE(window->EditingText());
  editor->Btn_Cancel->click();
}

TEST_F(TextEditFormTest, AnEmptyTextFileGivesTheMessageAndNoEditor) {
  // A file that holds only whitespace counts as empty.
  const fs::path empty = dir.Write("blank.txt", "  \n\n \t\n");
  dialogs.OpenAnswer = empty.string();
  Item("MMT_LoadTXT")->trigger();
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0], "The file \"" + empty.string() + "\"\ris empty - converting aborted!");
  EXPECT_EQ(editor->Tag, emClosed);
  EXPECT_FALSE(window->EditingText());
}

TEST_F(TextEditFormTest, ImportsTheEditorCannotTakeShowAMessageAndChangeNothing) {
  using namespace std::string_literals;
  const auto events = LyricEvents(window->Song());
  struct Case {
    const char* name;
    std::string bytes;
    std::string (*message)(const std::string&, bool);
  };
  // The cases are an embedded NUL (the s suffix keeps it in the string), a 5 MiB single line (5 <<
  // 20 bytes), an RTF \bin control and 200000 unclosed braces. Each is loaded through the TXT
  // command, even the .rtf names.
  const Case cases[] = {
      {"nul.txt", "Title\nArtist\nla\0la\n"s, &NulBytesMessage},
      {"one-line.txt", std::string(5u << 20, 'a'), &FileTooLargeMessage},
      {"bin.rtf", "{\\rtf1 Title\\par \\bin99 x}", &UnreadableTextFileMessage},
      {"deep.rtf", "{\\rtf1 " + std::string(200000, '{') + "x", &UnreadableTextFileMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir.Write(c.name, c.bytes);
    dialogs.OpenAnswer = file.string();
    // Cleared for each case, so each case must show exactly one message.
    boxes.Shown.clear();
    Item("MMT_LoadTXT")->trigger();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0], c.message(file.string(), false));
    EXPECT_EQ(editor->Tag, emClosed);
    EXPECT_FALSE(editor->isVisible());
    // The memo must stay empty as well as hidden.
    EXPECT_TRUE(editor->Memo->document()->isEmpty());
    EXPECT_FALSE(window->EditingText());
    EXPECT_TRUE(Item("MMT_Edit")->isEnabled());
  }
  EXPECT_EQ(LyricEvents(window->Song()), events);
}

TEST_F(TextEditFormTest, ATextInUtf16WithoutAMarkIsDecoded) {
  std::string bytes;
  // Little-endian UTF-16 without a byte-order mark: each code unit gives its low byte and then its
  // high byte, so every ASCII letter is followed by a zero byte.
  for (const char16_t u : std::u16string_view(u"Titel\r\nS\u00E4nger\r\nGr\u00FC\u00DFe")) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  dialogs.OpenAnswer = dir.Write("utf16.txt", bytes).string();
  Item("MMT_LoadTXT")->trigger();
  EXPECT_TRUE(boxes.Shown.empty());
  // The literal is split because e is a hex digit and would otherwise extend the \x9F escape.
  EXPECT_EQ(editor->MemoLines(), (Lines{"Titel", "S\xC3\xA4nger", "Gr\xC3\xBC\xC3\x9F" "e"}));
  editor->Btn_Save->click();
  EXPECT_EQ(window->Song().HyphenArray[2].Text, "S\xC3\xA4nger");
  // No zero byte from the UTF-16 source may reach the lyric events.
  for (const auto& [tick, text] : LyricEvents(window->Song()))
    EXPECT_EQ(text.find('\0'), std::string::npos) << tick;
}

TEST_F(TextEditFormTest, EnglishModeShowsEnglishWhereOnlyGermanTextsWereSet) {
  // In the fresh editor the caption has no leading space; the edit commands set one.
  EXPECT_EQ(editor->windowTitle(), "Edit text");
  EXPECT_EQ(editor->Btn_Save->text(), "OK");
  EXPECT_EQ(editor->Btn_Cancel->text(), "Cancel");
  EXPECT_EQ(editor->Btn_Hyphenate->text(), "Hyphenate");
  EXPECT_EQ(window->TransposeForm()->CB_OnlyChords->text(), "only chords");
  // An import into the fresh editor keeps the caption.
  dialogs.OpenAnswer = dir.Write("lyrics.txt", "T\nA\nla la\n").string();
  Item("MMT_LoadTXT")->trigger();
  EXPECT_EQ(editor->windowTitle(), "Edit text");
  editor->Btn_Cancel->click();
  dialogs.SaveAnswer.reset();
  // SaveAs still opens the dialog, so German holds one false from the load and one from this save.
  Item("MMT_SaveAs")->trigger();
  EXPECT_EQ(dialogs.German, (std::vector<bool>{false, false}));
}

// Answers the next modal file dialog: keeps its title and filters and cancels it.
struct TDialogTexts {
  QString Title;
  QStringList Filters;
};
// The dialog functions run a modal loop and return only when the dialog closes, so the answer must
// come from a timer that fires inside that loop. The timer polls every 10 ms for a visible
// QFileDialog among the top-level widgets. After 10 s it gives up without recording anything, and
// in either case it schedules its own deletion because it has no parent. seen is captured by
// reference and must outlive the dialog call.
void CancelNextFileDialog(TDialogTexts& seen) {
  auto* timer = new QTimer();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  QObject::connect(timer, &QTimer::timeout, [timer, &seen, deadline] {
    QFileDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d != nullptr && d->isVisible()) dialog = d;
    if (dialog == nullptr && std::chrono::steady_clock::now() < deadline) return;
    if (dialog != nullptr) {
      seen.Title = dialog->windowTitle();
      seen.Filters = dialog->nameFilters();
      dialog->reject();
    }
    timer->deleteLater();
    timer->stop();
  });
  timer->start(10);
}

TEST(TextFileDialogs, TitlesAndFiltersFollowTheLanguage) {
  TQtFileDialogs dialogs;
  TDialogTexts seen;
  CancelNextFileDialog(seen);
  // A cancelled dialog returns no path, so the optional is empty.
  EXPECT_FALSE(dialogs.OpenTextFile(nullptr, "", 2, false));
  EXPECT_EQ(seen.Title, " Open text file");
  EXPECT_EQ(seen.Filters, (QStringList{"Text files (*.txt)", "RTF files (*.rtf)", "All files (*)"}));
  CancelNextFileDialog(seen);
  EXPECT_FALSE(dialogs.OpenTextFile(nullptr, "", 1, true));
  // The title is built from UTF-8 bytes; the literal is split because f is a hex digit and would
  // otherwise extend the \xB6 escape.
  EXPECT_EQ(seen.Title, QString::fromUtf8(" Text-Datei \xC3\xB6" "ffnen"));
  EXPECT_EQ(seen.Filters, (QStringList{"Text Dateien (*.txt)", "RTF Dateien (*.rtf)", "Alle Dateien (*)"}));
  CancelNextFileDialog(seen);
  EXPECT_FALSE(dialogs.SaveTextFile(nullptr, "", "song.txt", false));
  EXPECT_EQ(seen.Title, " Save file");
  EXPECT_EQ(seen.Filters, (QStringList{"Text files (*.txt)", "All files (*)"}));
  CancelNextFileDialog(seen);
  EXPECT_FALSE(dialogs.SaveTextFile(nullptr, "", "song.txt", true));
  EXPECT_EQ(seen.Title, " Datei speichern");
  EXPECT_EQ(seen.Filters, (QStringList{"Textdateien (*.txt)", "Alle Dateien (*)"}));
}

TEST_F(TextEditFormTest, SaveAsksForTheTextFileNameOncePerSong) {
  const fs::path target = dir.Path() / "out.txt";
  dialogs.SaveAnswer = target.string();
  Item("MMT_Save")->trigger();
  // The second Save reuses the remembered file, so only one name is asked for, derived from
  // song.mid.
  Item("MMT_Save")->trigger();
  EXPECT_EQ(dialogs.SaveNames, std::vector<std::string>{"song.txt"});
  std::ifstream in(target, std::ios::binary);
  // Every line ends with one LF, including the last, and the joined word is written as "se-ven".
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Song\nArtist\none two three\nfour five six se-ven\n");
  Item("MMT_SaveAs")->trigger();
  EXPECT_EQ(dialogs.SaveNames.size(), 2u);
  // Opening another song forgets the file, so the next Save asks again with the new song's name.
  window->OpenFile(SongFile("other.mid"));
  Item("MMT_Save")->trigger();
  EXPECT_EQ(dialogs.SaveNames.back(), "other.txt");
}

TEST_F(TextEditFormTest, GermanCaptionsAndQuestion) {
  // A second, German window on the same doubles; no player is set for it.
  TMainFormOptions options = test::WindowOptions((dir.Path() / "Documents").string(), "de-DE");
  options.Messages = &boxes;
  options.FileDialogs = &dialogs;
  TMainForm german(options);
  EXPECT_EQ(german.TextEditForm()->windowTitle(), "Text bearbeiten");
  EXPECT_EQ(german.TextEditForm()->Btn_Hyphenate->text(), "Silbentrennung");
  EXPECT_EQ(german.TransposeForm()->CB_OnlyChords->text(), "nur die Akkorde");
  german.OpenFile(SongFile("lied.mid"));
  german.findChild<QAction*>(QStringLiteral("MMT_LoadTXT"))->trigger();
  // The load dialog receives the German flag.
  EXPECT_EQ(dialogs.German, std::vector<bool>{true});
  german.findChild<QAction*>(QStringLiteral("MMT_EditMTC"))->trigger();
  EXPECT_EQ(german.TextEditForm()->windowTitle(), " Text bearbeiten mit MTC");
  german.TextEditForm()->Btn_Cancel->click();
  EXPECT_EQ(german.findChild<QAction*>(QStringLiteral("MMT_EditMTC"))->text(), "Bearbeiten mit MTC");
  german.findChild<QAction*>(QStringLiteral("MMT_Edit"))->trigger();
  TTextEditForm* form = german.TextEditForm();
  EXPECT_EQ(form->windowTitle(), " Text bearbeiten");
  EXPECT_EQ(form->Btn_Cancel->text(), "Abbrechen");
  form->SetMemoLines({"Song", "Artist", "eins zwei", "four five six se-ven"});
  form->Btn_Save->click();
  ASSERT_EQ(boxes.Asked.size(), 1u);
  // rfind from position 0 returning 0 checks that the question starts with this text.
  EXPECT_EQ(boxes.Asked[0].rfind("Formatierungsregeln zu beachten:\r\r - Erste Zeile  = Songname.", 0), 0u);
}

}  // namespace
}  // namespace lyrivo
