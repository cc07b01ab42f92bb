/*
 * Loads the qtbase catalogue for a locale; the caller owns the translator and must keep it alive
 * while installed.
 */
#include "frontend/qt_translations.h"

#include <QLibraryInfo>

namespace uartburn {

std::unique_ptr<QTranslator> LoadQtTranslations(const QLocale& locale) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(locale, "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return nullptr;
  }
  return translator;
}

}  // namespace uartburn
