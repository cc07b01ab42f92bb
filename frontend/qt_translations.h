#pragma once

#include <QLocale>
#include <QTranslator>
#include <memory>

namespace uartburn {

// Qt's own texts (the file dialog's buttons and labels, standard buttons) in `locale`'s
// language, from Qt's installed translations. Null when none is installed for it: Qt's
// English texts stay, and nothing is said.
std::unique_ptr<QTranslator> LoadQtTranslations(const QLocale& locale);

}  // namespace uartburn
