/*
 * Walks a folder tree for ".mid" files and writes each one back over itself. ScanMidiFolder builds
 * the file list. RunBatch opens each listed file on the calling thread into one shared TSongStore
 * and builds its bytes as format 0 or 1. It then hands the image to TSavePool, whose threads save
 * it while the next file is opened. Errors are kept in a table indexed like the list, so failures
 * come out in list order whichever save ends first. BatchResultMessage turns the result into the
 * closing text.
 */
#include "app/BatchRun.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "lyrics/LyricsView.h"
#include "song/MidiWriter.h"
#include "song/OpenSong.h"
#include "song/SongHooks.h"

namespace lyrivo {

namespace {

namespace fs = std::filesystem;

// The extension is lowered byte by byte, so "SONG.MID" and "a.Mid" both match, while "a.midi" and
// a file without an extension do not.
bool HasMidExtension(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".mid";
}

// The opener's hooks for a song nobody sees: the lyrics are laid out as the
// main window lays them out (the chord layout may add syllables that are
// written).
class TBatchHooks final : public TNullSongHooks {
 public:
  // A new hooks object is made for each file, so the lyric view and the hyphen list start empty
  // each time, but Bind must be called before opening.
  explicit TBatchHooks(bool showXFChords) : showXFChords_(showXFChords) {}

  void Bind(TSongStore& song) { song_ = &song; }
  void SetSongLength(std::int32_t ms) override { length_ = ms; }
  // With no song bound this does nothing; length_ is whatever SetSongLength reported earlier, or 0
  // if the opener never called it.
  void ShowOpenedLyrics() override {
    if (song_ != nullptr) LayOutLyrics(*song_, view_, hyphensOnly_, showXFChords_, length_);
  }

 private:
  bool showXFChords_;
  TSongStore* song_ = nullptr;
  TLyricsDisplay view_;
  std::vector<std::string> hyphensOnly_;
  std::int32_t length_ = 0;
};

// Keeps only the text before the first carriage return; a message without one is returned whole.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\r'));
  return line;
}

// Saves overlap: each costs two flushes to disk, while opening and building
// a file takes a fraction of that.
class TSavePool {
 public:
  // One file image waiting to be saved; Index points back into the scan list so the outcome can be
  // matched to its file.
  struct TJob {
    std::size_t Index;
    std::string Path;
    AByte Bytes;
    int Format;
    bool Split;
  };
  struct TDone {
    std::size_t Index;
    TSaveResult Result;
    std::string Path;
    int Format;
    bool Split;
  };

  // At least one worker is started even for a thread count of 0 or less; each runs Work until
  // Finish closes the queue.
  TSavePool(int threads, IFileOps& ops) : ops_(ops) {
    for (int k = 0; k < std::max(threads, 1); ++k) workers_.emplace_back([this] { Work(); });
  }
  ~TSavePool() { Finish(); }

  // Blocks the caller while the queue holds twice as many jobs as there are workers; with 4
  // workers the 9th waiting image waits here.
  void Add(TJob job) {
    std::unique_lock lock(mutex_);
    // A bounded queue keeps at most a few file images in memory.
    roomFree_.wait(lock, [this] { return queue_.size() < 2 * workers_.size(); });
    queue_.push_back(std::move(job));
    workAdded_.notify_one();
  }

  // Jobs still queued when closing_ is set are saved before the workers stop. A second call, as
  // from the destructor, joins nothing and returns what the first call left.
  std::vector<TDone> Finish() {
    {
      std::scoped_lock lock(mutex_);
      closing_ = true;
    }
    workAdded_.notify_all();
    for (auto& t : workers_)
      if (t.joinable()) t.join();
    std::scoped_lock lock(mutex_);
    return std::move(done_);
  }

 private:
  void Work() {
    for (;;) {
      TJob job;
      {
        std::unique_lock lock(mutex_);
        // Wakes on new work or on closing; after closing, a worker keeps taking jobs until the
        // queue is empty and only then returns.
        workAdded_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      // Signalled after the lock is released, so a producer blocked in Add can go on while this
      // save runs.
      roomFree_.notify_one();
      TSaveResult r = SafeSaveFile(job.Path, job.Bytes, ops_);
      std::scoped_lock lock(mutex_);
      done_.push_back({job.Index, r, std::move(job.Path), job.Format, job.Split});
    }
  }

  IFileOps& ops_;
  std::mutex mutex_;
  std::condition_variable workAdded_, roomFree_;
  std::deque<TJob> queue_;
  std::vector<TDone> done_;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace

// Folders are visited first in, first out, so the main folder is read first and subfolders follow
// level by level.
TBatchScan ScanMidiFolder(const std::string& root, const std::atomic<bool>& cancel,
                          const std::function<void(int scanned, int listed)>& progress) {
  TBatchScan scan;
  std::deque<fs::path> folders{fs::path(root)};
  // listed starts at 1 for the root itself; a root with two subfolders reports scanned 1, listed 3
  // after its first pass.
  int listed = 1, scanned = 0;
  while (!folders.empty()) {
    if (cancel.load()) {
      scan.Cancelled = true;
      break;
    }
    const fs::path folder = folders.front();
    folders.pop_front();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    bool readable = !ec;
    // An error while stepping ends this folder's listing; the files already gathered from it stay
    // in the list.
    for (; readable && it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::directory_entry& entry = *it;
      std::error_code stat;
      if (entry.is_symlink(stat)) {
        // A link to a file counts; a linked folder is never entered (loops).
        if (HasMidExtension(entry.path()) && fs::is_regular_file(entry.path(), stat))
          scan.Files.push_back(entry.path().string());
        continue;
      }
      if (entry.is_directory(stat)) {
        folders.push_back(entry.path());
        ++listed;
      } else if (entry.is_regular_file(stat) && HasMidExtension(entry.path())) {
        scan.Files.push_back(entry.path().string());
      }
    }
    if (ec) readable = false;
    // A folder that could not be opened, or stopped part way, is reported once, after its readable
    // entries were kept.
    if (!readable) scan.UnreadableFolders.push_back(folder.string());
    ++scanned;
    if (progress) progress(scanned, listed);
  }
  return scan;
}

TBatchResult RunBatch(const TBatchScan& scan, const TBatchOptions& options,
                      const IVoiceNames& voices, const std::atomic<bool>& cancel,
                      const std::function<void(int index)>& progress, IFileOps& ops) {
  TBatchResult result;
  result.Found = static_cast<int>(scan.Files.size());
  result.UnreadableFolders = scan.UnreadableFolders;
  result.Cancelled = scan.Cancelled;
  const bool german = options.Settings.German();

  // Indexed like scan.Files: a set entry means that file was not written, whether it failed to
  // open, to build or to save.
  std::vector<std::optional<std::string>> failure(scan.Files.size());
  std::vector<bool> queued(scan.Files.size(), false);
  TSavePool pool(options.SaveThreads, ops);
  // One song object is reused for every file; each OpenSong call refills it, and the settings
  // copied here apply to all files.
  TSongStore song;
  song.Settings = options.Settings;

  for (std::size_t i = 0; i < scan.Files.size() && !result.Cancelled; ++i) {
    if (cancel.load()) {
      result.Cancelled = true;
      break;
    }
    if (progress) progress(static_cast<int>(i));
    const std::string& file = scan.Files[i];
    TBatchHooks hooks(options.ShowXFChords);
    hooks.Bind(song);
    // A file that will not open gets the first line of the opener's error text as its reason, and
    // the loop moves on.
    if (!OpenSong(song, file, voices, hooks).Loaded) {
      failure[i] = FirstLine(OpenSongErrorMessage(file, german));
      continue;
    }
    result.Opened.push_back(file);
    if (cancel.load()) {
      // The file was read but not written: it is not counted as processed.
      failure[i].reset();
      result.Cancelled = true;
      break;
    }
    // Update keeps the file's own format: a stored format 0 stays 0, and any other value, 1 or 2
    // for example, is written as format 1.
    const int format = options.Mode == TBatchMode::Format0   ? 0
                       : options.Mode == TBatchMode::Format1 ? 1
                       : song.MidiFileFormat == 0            ? 0
                                                             : 1;
    try {
      if (format == 0)
        BuildFormat0(song, file);
      else
        BuildFormat1(song);
    } catch (const std::exception&) {
      // A partly built image is dropped so it cannot leak into the next file.
      AByte().swap(song.DestMidi);
      failure[i] = german ? "Fehler beim Speichern des Midifiles" : "Error saving midi file";
      continue;
    }
    // The image is swapped out of the song, leaving DestMidi empty for the next file while the
    // pool owns these bytes.
    AByte bytes;
    bytes.swap(song.DestMidi);
    queued[i] = true;
    pool.Add({i, file, std::move(bytes), format, song.MidiFileFormat != 1});
  }
  // Finish waits for every queued save; only failed saves change the table, overwriting no earlier
  // entry since a queued file had none.
  for (const auto& done : pool.Finish()) {
    if (done.Result.Ok()) continue;
    std::string text = SaveFailureMessage(done.Result, done.Path, german, done.Format, done.Split);
    // Carriage returns become spaces so that each failure reason stays on one line.
    std::replace(text.begin(), text.end(), '\r', ' ');
    failure[done.Index] = text;
  }
  ResetToEmptySong(song);

  // A file counts as written only if it reached the pool and no failure was recorded; files
  // skipped by cancelling are in neither count.
  for (std::size_t i = 0; i < scan.Files.size(); ++i) {
    if (failure[i])
      result.Failures.push_back({scan.Files[i], *failure[i]});
    else if (queued[i])
      ++result.Written;
  }
  return result;
}

std::string BatchScanStatus(bool german) {
  return german ? "Dateien werden eingelesen ..." : "Reading files ...";
}

std::string BatchResultMessage(const TBatchResult& r, bool german) {
  const std::string total = std::to_string(r.Found);
  const std::string missed = std::to_string(r.Failures.size());
  std::string text;
  // Cancelling outranks every other outcome, but the unreadable-folder line below is still added.
  if (r.Cancelled) {
    text = german ? "Vorgang abgebrochen!" : "Task canceled!";
  } else if (r.Found == 0) {
    text = german ? "Keine MIDI-Dateien gefunden!" : "No midi files found!";
  } else if (!r.Failures.empty()) {
    text = german ? "Vorgang abgeschloßen!\r\n" + missed + " Dateien aus " + total +
                        " wurden NICHT bearbeitet!"
                  : "Task terminated!\r\n" + missed + " midi files out of " + total +
                        " were NOT processed!";
  } else if (!r.UnreadableFolders.empty()) {
    // Files may hide in the folders that could not be read: no success text.
    text = german ? "Vorgang abgeschloßen!\r\n" + total + " Dateien wurden bearbeitet!"
                  : "Task terminated!\r\n" + total + " files were processed!";
  } else {
    text = german ? "Vorgang erfolgreich abgeschloßen!\r\n" + total + " Dateien wurden bearbeitet!"
                  : "Task successfully terminated!\r\n" + total + " files were processed!";
  }
  // With 2 unreadable folders, any of the texts above gets one more line with the count 2.
  if (!r.UnreadableFolders.empty()) {
    const std::string n = std::to_string(r.UnreadableFolders.size());
    text += german ? "\r\n" + n + " Ordner konnten nicht gelesen werden!"
                   : "\r\n" + n + " folders could not be read!";
  }
  return text;
}

}  // namespace lyrivo
