// The batch window: re-saves or converts every ".mid" file of a folder tree.
// The scan and the files run on a worker thread with a song store of their
// own; the window shows progress, lets the user cancel, and lists the files
// that were not written.
#pragma once

#include <QDialog>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app/BatchRun.h"
#include "app/ui/MultiFileHost.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace lyrivo {

class TMultiFileForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TMultiFileForm(IMultiFileHost& host, QWidget* parent = nullptr);
  ~TMultiFileForm() override;

  int Tag() const { return tag_; }
  bool Converting() const { return converting_; }
  // The last run's result (empty before the first run).
  const TBatchResult& LastResult() const { return lastResult_; }

 public slots:
  void Btn_ProcessClick();
  void Btn_ConvertToF0Click();
  void Btn_ConvertToF1Click();
  void Btn_CloseClick();
  void E_HauptVerzeichnissButtonClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  std::string Text(const std::string& english, const std::string& german) const;
  void ScanProgress(int scanned, int listed);
  void FileProgress(int index);
  void RunFinished(const TBatchResult& result);
  void SetRunning(bool on);

  IMultiFileHost& host_;
  bool german_;
  int tag_ = 1;
  bool converting_ = false;
  bool convertToF0_ = false;
  bool convertToF1_ = false;
  bool closeWhenDone_ = false;
  std::atomic<bool> cancelOperation_{false};
  std::thread worker_;
  TBatchResult lastResult_;

  QLabel* L_GetFolder = nullptr;
  QLineEdit* E_HauptVerzeichniss = nullptr;
  QToolButton* E_HauptVerzeichnissButton = nullptr;
  QPushButton* Btn_Process = nullptr;
  QPushButton* Btn_ConvertToF1 = nullptr;
  QPushButton* Btn_ConvertToF0 = nullptr;
  QCheckBox* CB_InsertXFChords = nullptr;
  QPushButton* Btn_Close = nullptr;
  QLabel* L_Status = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPlainTextEdit* M_NotProcessed = nullptr;
};

}  // namespace lyrivo
