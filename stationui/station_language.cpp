/*
 * Picks the window's locale from a language code or, failing that, the system's, and keeps the
 * matching translators installed in the application for as long as one object lives.
 */
#include "stationui/station_language.h"

#include <QCoreApplication>
#include <stdexcept>

#include "frontend/qt_translations.h"

namespace uartburn::stationui {

QLocale StationLocale(const std::string& lang, const QLocale& system) {
  if (lang == "zh") return QLocale(QLocale::Chinese, QLocale::China);
  if (lang == "en") return QLocale(QLocale::English, QLocale::UnitedStates);
  return system.language() == QLocale::Chinese ? QLocale(QLocale::Chinese, QLocale::China)
                                               : QLocale(QLocale::English, QLocale::UnitedStates);
}

// Build it after the application object, because installTranslator has no effect without one.
StationLanguage::StationLanguage(const QLocale& locale) {
  if (locale.language() == QLocale::Chinese) {
    own_ = std::make_unique<QTranslator>();
    // Built into the program: a missing one is a broken build, not a user's problem.
    if (!own_->load(":/i18n/uartburn_station_zh_CN.qm")) {
      throw std::logic_error("the Chinese translation is missing from the program");
    }
    QCoreApplication::installTranslator(own_.get());
  }
  qt_ = LoadQtTranslations(locale);
  // Qt asks the translator installed last first, so this one is searched before the program's own.
  if (qt_) QCoreApplication::installTranslator(qt_.get());
}

// The application holds plain pointers only, so both are taken out before the members free them.
StationLanguage::~StationLanguage() {
  if (own_) QCoreApplication::removeTranslator(own_.get());
  if (qt_) QCoreApplication::removeTranslator(qt_.get());
}

}  // namespace uartburn::stationui
