#pragma once

#include <QLocale>
#include <QTranslator>
#include <memory>
#include <string>

namespace uartburn::stationui {

// The window's language: `lang` "zh" or "en" where given, else Chinese for a zh* system
// locale and English for any other.
QLocale StationLocale(const std::string& lang, const QLocale& system = QLocale::system());

// The window's texts and Qt's own (the file dialog) in `locale`'s language, installed in the
// application until this is destroyed. English needs no translation.
class StationLanguage {
 public:
  explicit StationLanguage(const QLocale& locale);
  ~StationLanguage();
  StationLanguage(const StationLanguage&) = delete;
  StationLanguage& operator=(const StationLanguage&) = delete;

  bool Chinese() const { return own_ != nullptr; }

 private:
  std::unique_ptr<QTranslator> own_;
  std::unique_ptr<QTranslator> qt_;
};

}  // namespace uartburn::stationui
