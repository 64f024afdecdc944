// The message boxes and file dialogs of the main window behind small
// interfaces, so that window tests answer them without blocking.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace lyrivo {

enum class TSaveChangesAnswer { Save, Discard, Cancel };

// The captions of the three answers, in the window's language.
struct TSaveChangesButtons {
  std::string Save, Discard, Cancel;
};

class IMessageBoxes {
 public:
  virtual ~IMessageBoxes() = default;
  // Texts may hold "\r" line breaks.
  virtual void Information(QWidget* parent, const std::string& text) = 0;
  virtual bool YesNo(QWidget* parent, const std::string& text) = 0;
  // Asked before unsaved changes would be lost; closing the box is Cancel.
  virtual TSaveChangesAnswer SaveDiscardCancel(QWidget* parent, const std::string& text,
                                               const TSaveChangesButtons& buttons) = 0;
};

struct TSaveChoice {
  std::string FileName;
  int FileTypeIndex = 1;  // 1: format 0, 2: format 1
};

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  virtual std::optional<std::string> OpenMidiFile(QWidget* parent, const std::string& folder) = 0;
  virtual std::optional<TSaveChoice> SaveMidiFile(QWidget* parent, const std::string& folder,
                                                  const std::string& fileName,
                                                  int fileTypeIndex) = 0;
  // The main folder of a batch run; nullopt when the user cancels.
  virtual std::optional<std::string> ChooseFolder(QWidget* parent, const std::string& folder) {
    (void)parent;
    (void)folder;
    return std::nullopt;
  }
  // Lyrics text files: `filterTag` 1 offers text files first, 2 RTF files;
  // titles and filters in German or English.
  virtual std::optional<std::string> OpenTextFile(QWidget*, const std::string&, int, bool) { return std::nullopt; }
  virtual std::optional<std::string> SaveTextFile(QWidget*, const std::string&, const std::string&, bool) {
    return std::nullopt;
  }
};

class TQtMessageBoxes final : public IMessageBoxes {
 public:
  void Information(QWidget* parent, const std::string& text) override;
  bool YesNo(QWidget* parent, const std::string& text) override;
  TSaveChangesAnswer SaveDiscardCancel(QWidget* parent, const std::string& text,
                                       const TSaveChangesButtons& buttons) override;
};

class TQtFileDialogs final : public IFileDialogs {
 public:
  std::optional<std::string> OpenMidiFile(QWidget* parent, const std::string& folder) override;
  std::optional<TSaveChoice> SaveMidiFile(QWidget* parent, const std::string& folder,
                                          const std::string& fileName, int fileTypeIndex) override;
  std::optional<std::string> ChooseFolder(QWidget* parent, const std::string& folder) override;
  std::optional<std::string> OpenTextFile(QWidget* parent, const std::string& folder, int filterTag,
                                          bool german) override;
  std::optional<std::string> SaveTextFile(QWidget* parent, const std::string& folder, const std::string& fileName,
                                          bool german) override;
};

}  // namespace lyrivo
