// Re-saving or converting every ".mid" file of a folder tree, without a
// window: the scan and the run take a cancel flag and report progress through
// callbacks, so the window can run them on a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "song/SafeSave.h"
#include "song/Song.h"
#include "song/VoiceNames.h"

namespace lyrivo {

enum class TBatchMode { Update, Format0, Format1 };

struct TBatchScan {
  std::vector<std::string> Files;              // folder by folder, the main folder first
  std::vector<std::string> UnreadableFolders;
  bool Cancelled = false;
};

// Lists the regular files (a link to one counts) whose extension is ".mid" in
// any case, breadth first; linked folders are not entered. `progress` gets
// the folders scanned and listed so far after each folder. The flag is read
// before each folder.
TBatchScan ScanMidiFolder(const std::string& root, const std::atomic<bool>& cancel,
                          const std::function<void(int scanned, int listed)>& progress = {});

struct TBatchOptions {
  TBatchMode Mode = TBatchMode::Update;
  TSongSettings Settings;     // the practice speed is ignored: files keep their tempo
  bool ShowXFChords = false;  // lays the lyrics out as the main window does before saving
  int SaveThreads = 4;        // saves overlap; opening stays on the calling thread
};

struct TBatchFailure {
  std::string File;
  std::string Reason;  // in the settings' language
};

struct TBatchResult {
  int Found = 0;
  int Written = 0;
  std::vector<TBatchFailure> Failures;         // every file not written, in list order
  std::vector<std::string> Opened;             // files the opener read, in list order
  std::vector<std::string> UnreadableFolders;
  bool Cancelled = false;
};

// Opens each listed file with the normal opener and writes it over itself,
// keeping its format (Update) or converting it. The flag is read before each
// file and after each opening; `progress` gets the index of the file about
// to be opened.
TBatchResult RunBatch(const TBatchScan& scan, const TBatchOptions& options,
                      const IVoiceNames& voices, const std::atomic<bool>& cancel,
                      const std::function<void(int index)>& progress = {},
                      IFileOps& ops = PosixFileOps());

// The message closing a run.
std::string BatchResultMessage(const TBatchResult& result, bool german);
// The status line once the scan has listed more folders than the bar showed.
std::string BatchScanStatus(bool german);

}  // namespace lyrivo
