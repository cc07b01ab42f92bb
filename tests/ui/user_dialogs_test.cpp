/*
 * Builds the open-file dialog and the warning box under each locale in turn and compares the texts
 * they show. The locale's Qt translator goes into the application before either is built and comes
 * out as the pass ends, so one locale's texts never reach the next.
 */
#include "ui/user_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "frontend/qt_translations.h"

namespace uartburn {
namespace {

// Qt's texts in `locale` for as long as it lives.
class QtTextsIn {
 public:
  explicit QtTextsIn(const char* locale) : translator_(LoadQtTranslations(QLocale(locale))) {
    if (translator_) QApplication::installTranslator(translator_.get());
  }
  // Runs before translator_ is destroyed, so the application lets go of the translator while it
  // still exists.
  ~QtTextsIn() {
    if (translator_) QApplication::removeTranslator(translator_.get());
  }
  bool Loaded() const { return translator_ != nullptr; }

 private:
  std::unique_ptr<QTranslator> translator_;
};

// Finds the button box by its object name; a missing box or button gives a text that matches no
// case, so the comparison fails without a null dereference.
QString AcceptText(QFileDialog& dialog) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
  if (!buttons || !buttons->button(QDialogButtonBox::Open)) return "(no accept button)";
  return buttons->button(QDialogButtonBox::Open)->text();
}

TEST(Dialogs, TheFileDialogSpeaksTheSystemsLanguageTheWarningStaysAsItIs) {
  struct Case {
    const char* locale;
    bool mustLoad;  // Qt ships an English file too, which changes nothing
    const char* accept;
  };
  const Case cases[] = {
      {"zh_CN", true, "打开(&O)"},
      {"C", false, "&Open"},
      {"en_US", false, "&Open"},
      {"xx_YY", false, "&Open"},  // no translation at all: nothing changes
  };
  for (const Case& c : cases) {
    // Declared first, so it is destroyed last, after both dialogs.
    const QtTextsIn texts(c.locale);
    if (c.mustLoad) {
      EXPECT_TRUE(texts.Loaded()) << c.locale;
    }
    const auto dialog = MakeOpenFileDialog(nullptr, "*.bin (*.bin)", "bin");
    EXPECT_EQ(AcceptText(*dialog), QString::fromUtf8(c.accept)) << c.locale;

    const auto warning = MakeWarningBox("下载失败", "Warning");
    ASSERT_EQ(warning->buttons().size(), 1) << c.locale;
    EXPECT_EQ(warning->buttons().front()->text(), "OK") << c.locale;
    EXPECT_EQ(warning->windowTitle(), "Warning");
    EXPECT_EQ(warning->icon(), QMessageBox::Warning);
  }
}

}  // namespace
}  // namespace uartburn
