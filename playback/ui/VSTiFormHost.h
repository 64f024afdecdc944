// What the instrument host's window needs of the main window: the panel for
// the volume controls, the settings file, the language, and the two start-up
// flags it sets.
#pragma once

#include <string>

class QWidget;

namespace lyrivo {

class IVSTiFormHost {
 public:
  virtual ~IVSTiFormHost() = default;

  // The volume controls go to the end of its row.
  virtual QWidget& TopPanel() = 0;
  virtual const std::string& IniFileName() const = 0;
  virtual const std::string& CurrLanguage() const = 0;
  // The output is open (or will be once the instrument is set up).
  virtual void SetMidiDriverReady(bool on) = 0;
  // Start-up has made every window.
  virtual void SetAllFormsCreated(bool on) = 0;
};

}  // namespace lyrivo
