// Texts of Qt's own file dialog that Qt's Chinese translation (6.4) lacks: Qt 6 words a
// folder's type in a context of its own, which that translation does not have, so the dialog
// said "Folder" in English. Listed here for lupdate, they are translated with the window's own
// texts; Qt's translation, where it has them, still comes first.
#include <QtGlobal>

namespace uartburn::stationui {
namespace {

struct QtText {
  const char* source;
  const char* comment;
};

[[maybe_unused]] const QtText QtTextGaps[] = {
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Folder", "All other platforms"),
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "File Folder", "Match Windows Explorer"),
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Drive", ""),
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Unknown", ""),
};

}  // namespace
}  // namespace uartburn::stationui
