// Long output through a real telnet server, in every emulation and character set:
// tens of thousands of numbered lines arrive whole and in order, in the history and
// on the screen. With BRINDLE_E2E_TRANSCRIPTS set, the host's bytes are the fuzzer's
// long seeds (tests/fuzz/long).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <iostream>
#include <optional>

#include "CellText.h"
#include "Charset.h"
#include "TelnetPeer.h"

namespace {

struct LongCase {
  const char* name;
  Emulation emulation;
  charset::Kind charset;
  const char* term;
  // A shell command that prints lines numbered 1 to `last`, each starting with its
  // number, alone or before a blank.
  std::string command;
  int last;
};

// A shell loop printing `body` (a printf format taking the number once) `last` times.
std::string Loop(const std::string& body, int last) {
  return "i=1; while [ $i -le " + std::to_string(last) + " ]; do printf '" + body +
         "' $i; i=$((i+1)); done";
}

const LongCase kCases[] = {
    {"seq", Emulation::Classic, charset::Kind::Windows1252, "vt100", "seq 1 14000", 14000},
    {"utf8", Emulation::Classic, charset::Kind::Utf8, "vt100",
     Loop("%d \\303\\251t\\303\\251 \\344\\270\\255\\346\\226\\207 \\360\\237\\230\\200 "
          "\\316\\225\\316\\273 e\\314\\201\\r\\n",
          2600),
     2600},
    {"cp437", Emulation::Classic, charset::Kind::Cp437, "vt100",
     Loop("%d \\311\\315\\273 \\333\\262\\261\\260 \\372\\r\\n", 4200), 4200},
    {"xterm-colours", Emulation::Xterm, charset::Kind::Utf8, "xterm-256color",
     Loop("%d \\033[38;5;123m\\033[48;5;17mcolour\\033[0m \\033[1;4mbold\\033[m "
          "\\342\\224\\200\\342\\224\\202\\033[K\\r\\n",
          1800),
     1800},
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (const char32_t ch : text) charset::AppendUtf8(ch, out);
  return out;
}

// The text of an absolute line of the grid, blanks at its end removed.
std::string LineText(const CellSurface& surface, std::uint64_t line) {
  const GridRow& row = surface.LineRow(line);
  std::u32string text;
  for (int c = 0; c < row.Width; ++c) AppendCellCharacters(row, c, text);
  text.erase(text.find_last_not_of(U' ') + 1);
  return Utf8(text);
}

std::optional<int> LeadingNumber(const std::string& line) {
  std::size_t digits = 0;
  while (digits < line.size() && digits < 9 && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits == 0 || (digits < line.size() && line[digits] != ' ')) return std::nullopt;
  return std::stoi(line.substr(0, digits));
}

struct LongSession : ::testing::TestWithParam<LongCase> {};

TEST_P(LongSession, ArrivesWholeAndInOrder) {
  const LongCase& c = GetParam();
  TelnetPeer peer("busybox", {{"TERM", c.term}});
  ASSERT_TRUE(peer.Start()) << peer.Error();
  PeerSession session(peer);
  frmTelnet& window = session.Window();
  window.SetEmulation(c.emulation);
  window.SetCharset(c.charset);
  ASSERT_TRUE(session.Connect());
  const CellSurface& grid = window.Screen();
  const auto rowShows = [&](const std::function<bool(const std::string&)>& match) {
    return QTest::qWaitFor(
        [&] {
          for (int r = 0; r < grid.Rows(); ++r) {
            if (match(LineText(grid, grid.ScreenLine() + static_cast<unsigned>(r)))) return true;
          }
          return false;
        },
        60000);
  };
  ASSERT_TRUE(
      rowShows([](const std::string& row) { return row.ends_with("$") || row.ends_with("#"); }));
  session.Type(c.command + "; echo done-$((6*7))\r\n");
  ASSERT_TRUE(rowShows([](const std::string& row) { return row == "done-42"; }))
      << session.Screen();

  // From the oldest numbered line kept to the last, every number once, in order.
  std::optional<int> previous;
  int lines = 0;
  for (std::uint64_t line = grid.FirstLine();
       line < grid.ScreenLine() + static_cast<unsigned>(grid.Rows()); ++line) {
    const std::string text = LineText(grid, line);
    const std::optional<int> number = LeadingNumber(text);
    if (!number) continue;
    if (previous) {
      ASSERT_EQ(*number, *previous + 1) << "line " << line << ": " << text;
    }
    previous = number;
    ++lines;
  }
  EXPECT_EQ(previous, c.last);
  EXPECT_GE(lines, 1000);
  KeepTranscript(std::string("long-") + c.name, session);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LongSession, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (ch == '-') ch = '_';
  }
  return name;
});

// A full-screen program jumping about a long file: busybox vi redraws its whole
// window at each jump, and gives the shell back.
TEST(LongSession, AFullScreenEditorJumpsAboutALongFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("long.txt"));
  const auto text = [](int n) {
    return "line " + std::to_string(n) + " of the long file, with words to fill it out";
  };
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int n = 1; n <= 3000; ++n) file.write((text(n) + "\n").c_str());
  }
  TelnetPeer peer("busybox", {{"TERM", "vt100"}});
  ASSERT_TRUE(peer.Start()) << peer.Error();
  PeerSession session(peer);
  ASSERT_TRUE(session.Connect());
  ASSERT_TRUE(session.WaitForPrompt());
  session.Type("busybox vi " + path.toStdString() + "\r\n");
  ASSERT_TRUE(session.WaitForRowEqual(text(1))) << session.Screen();
  // Far jumps, each waited for: the line jumped to shows.
  for (int jump = 1; jump <= 80; ++jump) {
    const int line = jump * 997 % 3000 + 1;
    session.Type(std::to_string(line) + "G");
    ASSERT_TRUE(session.WaitForRowEqual(text(line))) << "jump to " << line << "\n"
                                                     << session.Screen();
  }
  session.Type(":q!\r\n");
  EXPECT_TRUE(session.WaitForPrompt()) << session.Screen();
  KeepTranscript("long-vi", session);
}

}  // namespace
