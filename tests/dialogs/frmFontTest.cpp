// View > Font...: the families offered, the one in use selected, a preview in the font
// selected, the family chosen.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "TerminalFont.h"
#include "frmFont.h"

namespace {

// Builds the dialog from a list of families, the family in use and a function that makes the
// preview font, then selects another family and checks that preview and result follow. A second
// dialog with no families shows the empty case.
TEST(FontDialog, PreviewsTheFontSelectedAndGivesItsFamily) {
  const QStringList families = FixedPitchFamilies();
  ASSERT_GE(families.size(), 2) << "this machine has DejaVu Sans Mono and Nimbus Mono PS";
  EXPECT_TRUE(families.contains(DefaultFontFamily()));
  std::vector<QString> asked;
  frmFont dialog(families, DefaultFontFamily(),
                 [&asked](const QString& family) {
                   // Records each family the dialog asks a font for, so the test can tell that the
                   // preview came from this function.
                   asked.push_back(family);
                   return TerminalFont(family, 20);
                 },
                 nullptr);
  EXPECT_EQ(dialog.lstFonts->count(), families.size());
  EXPECT_EQ(dialog.Family(), DefaultFontFamily());
  EXPECT_EQ(dialog.lblPreview->font().family(), DefaultFontFamily());
  const QSize cell = TerminalCellSize(TerminalFont(DefaultFontFamily(), 20));
  EXPECT_EQ(dialog.lblCell->text(),
            QStringLiteral("Cells of %1 by %2 pixels").arg(cell.width()).arg(cell.height()));
  // Picks a family that is not the default; the check for two families above guarantees that there
  // is one.
  const QString other =
      families.front() == DefaultFontFamily() ? families.back() : families.front();
  dialog.lstFonts->setCurrentRow(static_cast<int>(families.indexOf(other)));
  EXPECT_EQ(dialog.Family(), other);
  EXPECT_EQ(asked.back(), other);
  // Compared with the font's own family name, which is what the preview is built from.
  EXPECT_EQ(dialog.lblPreview->font().family(), TerminalFont(other, 20).family());
  EXPECT_TRUE(dialog.cmdOK->isEnabled());

  frmFont none({}, DefaultFontFamily(), [](const QString& f) { return TerminalFont(f, 14); },
               nullptr);
  // With nothing to select, the family is empty and OK is disabled, so no empty choice can be
  // accepted.
  EXPECT_TRUE(none.Family().isEmpty());
  EXPECT_FALSE(none.cmdOK->isEnabled());
}

}  // namespace
