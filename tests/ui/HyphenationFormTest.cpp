// The hyphenation window over a plain-text memo standing in for the lyrics
// editor, with the generated pattern files beside a stand-in host; then from
// the lyrics editor of a main window.
#include "lyrics/ui/HyphenationForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "app/ui/MainForm.h"
#include "lyrics/ui/TextEditForm.h"
#include "support/FakeLyricsHost.h"
#include "support/SmfBuilder.h"
#include "support/TempDir.h"
#include "support/WindowDoubles.h"

namespace lyrivo {
namespace {

namespace fs = std::filesystem;

// The editor's seam: a window with a memo and its mode.
class FakeEditor final : public IHyphenationTarget {
 public:
  // The window is shown at once, so the form opens over a visible editor; the close test later
  // closes it and shows it again.
  FakeEditor() {
    window.setWindowTitle(QStringLiteral("editor"));
    window.resize(500, 400);
    auto* layout = new QVBoxLayout(&window);
    memo = new QPlainTextEdit(&window);
    layout->addWidget(memo);
    window.show();
  }
  QPlainTextEdit* Memo() const override { return memo; }
  // True only while Tag is 1; the position-text test sets Tag to 2, and the form must then leave
  // the memo as it is.
  bool PlainMode() const override { return Tag == 1; }

  QWidget window;
  QPlainTextEdit* memo = nullptr;
  // 1 for plain lyric lines, 2 for position text.
  int Tag = 1;
};

class HyphenationFormTest : public ::testing::Test {
 protected:
  // Builds a new host and form each call; the host gets true only for exactly "de-DE". The folder
  // is where pattern files are looked up: the generated pattern directory by default, an empty
  // temporary folder in the missing-file test. Call this before Find, Check or Ok, which all go
  // through form.
  THyphenationForm& Make(const std::string& language = "de-DE",
                         const std::string& folder = LYRIVO_HYPHEN_DIR) {
    host = std::make_unique<test::FakeLyricsHost>(boxes, language == "de-DE", folder);
    form = std::make_unique<THyphenationForm>(*host);
    return *form;
  }
  template <typename T>
  T* Find(const char* name) const {
    // Looks a child up by object name; callers use the pointer without a null check.
    return form->findChild<T*>(QString::fromLatin1(name));
  }
  // click() emits clicked as a user's click would, which setChecked does not.
  void Check(const char* radio) { Find<QRadioButton>(radio)->click(); }
  void Ok() { Find<QPushButton>("Btn_OK")->click(); }
  void SetText(const std::string& text) { editor.memo->setPlainText(QString::fromStdString(text)); }
  std::string Text() const { return editor.memo->toPlainText().toStdString(); }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  std::unique_ptr<test::FakeLyricsHost> host;
  FakeEditor editor;
  // Declared last, so it is destroyed first, before the editor it was opened over and the host it
  // was built with.
  std::unique_ptr<THyphenationForm> form;
};

// Trailing spaces, a blank-only line, an indented line with a digit and an underscore, an empty
// line, punctuation, an umlaut word in parentheses and a word already split by hand; the OK test
// shows trailing spaces trimmed, the blank line emptied, indentation kept and "Stra-ße" left
// alone.
const char* const kLyrics =
    "Sonnenschein  \n"
    "   \n"
    "  1_Takt  \n"
    "  Hallo Welt  \n"
    "\n"
    "Liebe Sonnenschein,\n"
    "so bin i\n"
    "(Mädchen) Stra-ße";

// Btn_OKClick is called directly, past the disabled button: with no language chosen the memo stays
// as it was and the form stays open with Tag 1.
TEST_F(HyphenationFormTest, StartsWithNoLanguageAndOkWaitsForOne) {
  Make();
  EXPECT_EQ(form->windowTitle().toStdString(), "Silbentrennung");
  EXPECT_EQ(Find<QRadioButton>("RB_French")->text().toStdString(), "Franzözisch");
  // German texts list German above English; the English test shows the reverse, at y 20 and 40.
  EXPECT_LT(Find<QRadioButton>("RB_German")->y(), Find<QRadioButton>("RB_English")->y());
  for (const char* name : {"RB_German", "RB_English", "RB_French", "RB_Italien", "RB_Spanish"})
    EXPECT_FALSE(Find<QRadioButton>(name)->isChecked()) << name;
  EXPECT_FALSE(Find<QCheckBox>("CB_RemoveUnderscores")->isChecked());
  EXPECT_FALSE(Find<QPushButton>("Btn_OK")->isEnabled());

  SetText(kLyrics);
  form->OpenOver(&editor.window, editor);
  form->Btn_OKClick();
  EXPECT_EQ(Text(), kLyrics) << "OK with no language changes nothing";
  EXPECT_EQ(form->Tag(), 1);
  Check("RB_Italien");
  EXPECT_TRUE(Find<QPushButton>("Btn_OK")->isEnabled());
}

TEST_F(HyphenationFormTest, EnglishTextsPutEnglishFirst) {
  Make("en-US");
  EXPECT_EQ(form->windowTitle().toStdString(), "Hyphenate");
  EXPECT_EQ(Find<QGroupBox>("GB_Language")->title().toStdString(), "Language");
  EXPECT_EQ(Find<QPushButton>("Btn_Cancel")->text().toStdString(), "Cancel");
  // English texts put the English button first, at 20, with German one step below at 40.
  EXPECT_EQ(Find<QRadioButton>("RB_English")->y(), 20);
  EXPECT_EQ(Find<QRadioButton>("RB_German")->y(), 40);
}

// The whole rewrite is one undo step: a single undo restores kLyrics exactly.
TEST_F(HyphenationFormTest, OkHyphenatesTheLyricLinesAsOneUndoStep) {
  Make();
  SetText(kLyrics);
  form->OpenOver(&editor.window, editor);
  EXPECT_TRUE(form->isVisible());
  Check("RB_German");
  Ok();
  EXPECT_EQ(Text(),
            "Sonnenschein\n"
            "\n"
            "  1_Takt\n"
            "  Hal-lo Welt\n"
            "\n"
            "Lie-be Son-nen-schein,\n"
            "so bin i\n"
            "(Mäd-chen) Stra-ße");
  // After OK the form is closed: Tag 0 and hidden.
  EXPECT_EQ(form->Tag(), 0);
  EXPECT_FALSE(form->isVisible());
  editor.memo->undo();
  EXPECT_EQ(Text(), kLyrics);
}

TEST_F(HyphenationFormTest, TheUnderscoreOptionSplitsSyllablesAtTheirSpaces) {
  Make();
  // The two one-letter lines come first, so the underscore word is on the third line; in the
  // editor test the first two lines, Song and Artist, come out unchanged.
  SetText("T\nA\nSonnen_schein");
  form->OpenOver(&editor.window, editor);
  Check("RB_German");
  Find<QCheckBox>("CB_RemoveUnderscores")->click();
  Ok();
  // With the option the underscore turns into a space: "Sonnen_schein" gives "Son-nen schein".
  EXPECT_EQ(Text(), "T\nA\nSon-nen schein");
}

// A second OpenOver keeps Tag at 1; Cancel then closes without changing the memo or leaving an
// undo step on it.
TEST_F(HyphenationFormTest, CancelAndASecondOpeningChangeNothing) {
  Make();
  SetText(kLyrics);
  form->OpenOver(&editor.window, editor);
  form->OpenOver(&editor.window, editor);
  EXPECT_EQ(form->Tag(), 1);
  Check("RB_German");
  Find<QPushButton>("Btn_Cancel")->click();
  EXPECT_EQ(Text(), kLyrics);
  EXPECT_EQ(form->Tag(), 0);
  EXPECT_FALSE(editor.memo->document()->isUndoAvailable());
}

// An empty memo gives no message box and stays empty.
TEST_F(HyphenationFormTest, AnEmptyMemoStaysEmpty) {
  Make();
  form->OpenOver(&editor.window, editor);
  Check("RB_Spanish");
  Ok();
  EXPECT_EQ(Text(), "");
  EXPECT_TRUE(boxes.Shown.empty());
}

// The folder is the empty temporary one, so the English pattern file is missing. The message joins
// its text and the full path with "\r", and the form stays open (Tag 1, visible) with the memo
// unchanged.
TEST_F(HyphenationFormTest, AMissingFileIsNamedAndNothingChanges) {
  Make("en-US", dir.Path().string());
  SetText(kLyrics);
  form->OpenOver(&editor.window, editor);
  Check("RB_English");
  Ok();
  ASSERT_EQ(boxes.Shown.size(), 1u);
  EXPECT_EQ(boxes.Shown[0], "The hyphenation file cannot be read:\r" + (dir.Path() / "Lang_eng.hyp").string());
  EXPECT_EQ(Text(), kLyrics);
  EXPECT_EQ(form->Tag(), 1);
  EXPECT_TRUE(form->isVisible());
}

// Closing the editor window also closes the form.
TEST_F(HyphenationFormTest, ClosesWithTheEditorAndLeavesAPositionTextAlone) {
  Make();
  SetText(kLyrics);
  form->OpenOver(&editor.window, editor);
  Check("RB_German");
  editor.window.close();
  EXPECT_EQ(form->Tag(), 0);
  EXPECT_FALSE(form->isVisible());

  // Reopened in position-text mode under a window left over from before.
  const std::string positions = "001.01.000 Sonnen-\n001.02.000 ***_Neue_Zeile_***";
  // Tag 2 makes PlainMode false, so OK with the underscore option must leave both lines, the
  // underscore marker included, as they were.
  editor.Tag = 2;
  editor.window.show();
  SetText(positions);
  form->OpenOver(&editor.window, editor);
  Find<QCheckBox>("CB_RemoveUnderscores")->click();
  Ok();
  EXPECT_EQ(Text(), positions);
}

// ------------------------------------------------------- from the lyrics editor

class HyphenateFromEditorTest : public ::testing::Test {
 protected:
  // A full main window over a temporary Documents folder with English texts, recording message
  // boxes and the generated pattern folder as application folder; the song is opened before the
  // editor and its hyphenation form are taken from the window.
  HyphenateFromEditorTest() {
    fs::create_directories(dir.Path() / "Documents");
    TMainFormOptions options = test::WindowOptions((dir.Path() / "Documents").string(), "en-US");
    options.Messages = &boxes;
    options.ApplicationFolder = LYRIVO_HYPHEN_DIR;
    main = std::make_unique<TMainForm>(options);
    main->OpenFile(SongFile());
    editor = main->TextEditForm();
    form = editor->HyphenationForm;
  }

  // One track at 480 ticks per quarter, tempo 500000 and 4/4. "\r" lyrics break the lines. Summed
  // deltas put "beautiful " at 960, "diamond" at 1440, "hap" at 1920, "pily " at 2400 and "baby"
  // at 2880, where the single note ends.
  std::string SongFile() const {
    test::SmfTrack track;
    track.Tempo(0, 500000).TimeSig(0, 4, 2);
    const std::pair<std::uint32_t, const char*> lyrics[] = {
        {0, "Song"},       {4, "\r"},       {4, "Artist"}, {4, "\r"},       {948, "beautiful "},
        {480, "diamond"},  {4, "\r"},       {476, "hap"},  {480, "pily "}, {480, "baby"}};
    for (const auto& [delta, text] : lyrics) track.Lyric(delta, text);
    track.NoteOn(0, 0, 60, 100).NoteOff(2880, 0, 60).End();
    const auto bytes = test::SmfBuilder(0, 480).Track(track).Build();
    return dir.Write("song.mid", std::string(bytes.begin(), bytes.end())).string();
  }
  QAction* Item(const char* name) const { return main->findChild<QAction*>(QString::fromUtf8(name)); }
  void Choose(const char* radio) {
    form->findChild<QRadioButton*>(QString::fromLatin1(radio))->click();
  }
  void Ok() { form->findChild<QPushButton*>(QStringLiteral("Btn_OK"))->click(); }

  test::TempDir dir;
  test::RecordingBoxes boxes;
  std::unique_ptr<TMainForm> main;
  TTextEditForm* editor = nullptr;
  THyphenationForm* form = nullptr;
};

// Two clicks on Hyphenate open the form once (Tag 1), as a child of the editor.
TEST_F(HyphenateFromEditorTest, HyphenateOpensTheWindowOnceAndOkRewritesTheMemo) {
  Item("MMT_Edit")->trigger();
  ASSERT_EQ(editor->Tag, 1);
  editor->Btn_Hyphenate->click();
  editor->Btn_Hyphenate->click();
  EXPECT_EQ(form->Tag(), 1);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->parentWidget(), editor);
  Choose("RB_English");
  Ok();
  // "hap-pily" was split by hand already and stays as it is.
  EXPECT_EQ(editor->MemoLines(),
            (std::vector<std::string>{"Song", "Artist", "beau-ti-ful di-a-mond", "hap-pily ba-by"}));
  EXPECT_EQ(form->Tag(), 0);
  EXPECT_EQ(editor->Tag, 1) << "the editor stays open for review";

  // Save writes the memo back into the song; starting at index 4 skips Song, "\r", Artist and
  // "\r".
  editor->Btn_Save->click();
  std::vector<std::string> texts;
  for (std::int32_t i = 4; i < main->Song().HyphenArrayElements; ++i)
    texts.push_back(main->Song().HyphenArray[static_cast<std::size_t>(i)].Text);
  // Each word is split at its hyphens, its trailing space stays on its last syllable, and "\r"
  // still ends the line.
  EXPECT_EQ(texts, (std::vector<std::string>{"beau", "ti", "ful ", "di", "a", "mond", "\r", "hap", "pily ",
                                             "ba", "by"}));
}

// Cancel in the editor also closes the hyphenation form. In position-text mode (Tag 2) the
// Hyphenate button is hidden, and a direct Btn_OKClick leaves the memo lines as they were.
TEST_F(HyphenateFromEditorTest, TheWindowClosesWithTheEditorAndNeverTouchesPositionText) {
  Item("MMT_Edit")->trigger();
  editor->Btn_Hyphenate->click();
  Choose("RB_English");
  editor->Btn_Cancel->click();
  EXPECT_EQ(form->Tag(), 0);
  EXPECT_FALSE(form->isVisible());

  Item("MMT_EditMTC")->trigger();
  ASSERT_EQ(editor->Tag, 2);
  const std::vector<std::string> positions = editor->MemoLines();
  form->Btn_OKClick();
  EXPECT_EQ(editor->MemoLines(), positions);
  EXPECT_FALSE(editor->Btn_Hyphenate->isVisible());
}

}  // namespace
}  // namespace lyrivo
