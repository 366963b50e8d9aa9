// A real host program draws through a real telnet server: clear and tput place the
// cursor, printf sets colours and erases, and the screen is checked cell by cell, in
// the model and in the cells the user sees.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <iostream>

#include "Colors.h"
#include "TelnetPeer.h"

namespace {

TEST(ScreenThroughPeer, CursorAddressingColoursAndErasing) {
  TelnetPeer peer("busybox", {{"TERM", "vt100"}});
  ASSERT_TRUE(peer.Start()) << peer.Error();
  PeerSession session(peer);
  ASSERT_TRUE(session.Connect());
  ASSERT_TRUE(session.WaitForPrompt());

  session.Type("clear; tput cup 4 9; printf '\\033[1;31mred\\033[0m'; "
               "tput cup 6 19; printf '\\033[44mblue\\033[K\\033[0m'; tput cup 9 0; echo done\r\n");
  ASSERT_TRUE(session.WaitForRowEqual("done")) << session.Screen();
  // The prompt after "done" says the host has finished drawing.
  ASSERT_TRUE(session.WaitForRow([](const std::string& row) { return row == "$" || row == "#"; }))
      << session.Screen();

  const vt100::Terminal& term = session.Window().Terminal();
  const CellSurface& screen = session.Window().Screen();
  const char prompt = static_cast<char>(term.State().ScreenText[10][0]);
  std::vector<std::string> want(vt100::Rows, std::string(vt100::Columns, ' '));
  want[4].replace(9, 3, "red");
  want[6].replace(19, 4, "blue");
  want[9].replace(0, 4, "done");
  want[10].replace(0, 2, std::string{prompt, ' '});
  EXPECT_EQ(term.State().CursorRow, 10);
  EXPECT_EQ(term.State().CursorCol, 2);

  for (int r = 0; r < vt100::Rows; ++r) {
    for (int c = 0; c < vt100::Columns; ++c) {
      SCOPED_TRACE("cell " + std::to_string(r) + "," + std::to_string(c));
      const bool red = r == 4 && c >= 9 && c <= 11;
      const bool blue = r == 6 && c >= 19;  // "blue", then erased to the end in blue
      const Cell& cell = screen.At(c, r);
      ASSERT_EQ(term.State().ScreenText[r][c], static_cast<std::uint8_t>(want[r][c]));
      ASSERT_EQ(cell.Glyph, term.State().ScreenText[r][c]);
      ASSERT_EQ(cell.Text, red ? kDarkRed : kBlack);
      ASSERT_EQ(cell.Back, blue ? kDarkBlue : kGrey);
      ASSERT_EQ(cell.Flags, red ? FontBold : 0);
      // Cells record the last attribute applied; erased and cleared cells are plain.
      std::uint8_t attr = vt100::PlainAttr;
      if (red) attr = 31;
      if (r == 6 && c >= 19 && c <= 22) attr = 44;
      if ((r == 9 && c < 4) || (r == 10 && c < 2)) attr = 0;
      ASSERT_EQ(term.State().ScreenAttr[r][c], attr);
    }
  }
  const std::string transcript = KeepTranscript("busybox-colours", session);
  if (HasFailure()) std::cout << transcript;
}

}  // namespace

namespace {

// A full-screen program: busybox vi draws its window with cursor addressing and
// erasing in the 80 by 24 size the host learned from us, and gives the shell back.
TEST(ScreenThroughPeer, AFullScreenEditorDrawsItsWindow) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("notes.txt"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("first line\nsecond line\n\tindented\n");
  }
  TelnetPeer peer("busybox", {{"TERM", "vt100"}});
  ASSERT_TRUE(peer.Start()) << peer.Error();
  PeerSession session(peer);
  ASSERT_TRUE(session.Connect());
  ASSERT_TRUE(session.WaitForPrompt());

  session.Type("busybox vi " + path.toStdString() + "\r\n");
  // vi's status line, not the echo of the command line that names the same file.
  ASSERT_TRUE(session.WaitForRow([](const std::string& row) {
    return row.starts_with("- ") && row.find("notes.txt") != std::string::npos;
  })) << session.Screen();
  std::vector<std::string> rows = session.Rows();
  EXPECT_EQ(rows[0], "first line");
  EXPECT_EQ(rows[1], "second line");
  EXPECT_EQ(rows[2], "        indented");
  for (int r = 3; r < 23; ++r) EXPECT_EQ(rows[r], "~") << "row " << r;
  EXPECT_NE(rows[23].find("notes.txt"), std::string::npos) << rows[23];
  EXPECT_EQ(rows[24], "");

  session.Type(":q!\r\n");
  EXPECT_TRUE(session.WaitForPrompt()) << session.Screen();
  std::cout << KeepTranscript("busybox-vi", session);
}

}  // namespace
