// The View menu: zoom in whole pixels within its limits, the screen and the classic
// terminal's arithmetic kept; colour schemes, shown over the classic terminal's cells
// and written by the xterm emulation; and the question before closing a connected
// xterm window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <set>

#include "ColourSchemes.h"
#include "EventLoop.h"
#include "TerminalFont.h"
#include "TerminalView.h"
#include "WindowRig.h"
#include "frmTelnet.h"

namespace {

using Bytes = ByteString;
// Telnet command bytes, in decimal. IAC opens every command, and option data runs from IAC SB to
// IAC SE. Option 31 in the tests below is the window size (NAWS).
constexpr int IAC = 255, DO = 253, SB = 250, SE = 240;

Bytes ToBytes(std::string_view text) {
  Bytes bytes;
  AppendText(bytes, text);
  return bytes;
}

struct View : ::testing::Test, WindowRig {
  QSize Cell() const { return {window->Screen().CellWidth(), window->Screen().CellHeight()}; }
  // Trimming strips blanks at both ends, so a check that depends on the column must read the row
  // from Screen() instead.
  std::string Row(int row) const { return window->View()->RowText(row).trimmed().toStdString(); }
  // Renders the widget off screen. RGB32 carries no alpha, so comparing two of these images
  // compares their visible pixels.
  QImage Shown() const {
    QImage image(window->View()->size(), QImage::Format_RGB32);
    window->View()->render(&image);
    return image;
  }
};

// What the classic terminal computes in its own pixels: a zoom changes none of it.
struct Arithmetic {
  float width, height;
  PixelRect scroll;
  int lastX, lastY;
  bool operator==(const Arithmetic&) const = default;
};
// Column 79 and row 24 are the last cells of the 80 by 25 screen, counted from 0, where a drift in
// the cell size adds up to the most.
Arithmetic ArithmeticOf(const vt100::Terminal& t) {
  return {t.State().CharWidth, t.State().CharHeight, t.State().ScrollRect, t.CellX(79),
          t.CellY(24)};
}

TEST_F(View, ZoomGoesAWholePixelAtATimeWithinItsLimitsAndKeepsTheClassicScreen) {
  window->show();
  ConnectNow();
  // The region from row 2 is set before the arithmetic is recorded, so ScrollRect is compared with
  // a region in force and not just with the full screen.
  fake->RaiseData(ToBytes("first line\r\n\x1b[2rscrolled\x1b[31mred"));
  const std::string row0 = Row(0);
  const std::string row1 = Row(1);
  const Arithmetic arithmetic = ArithmeticOf(window->Terminal());
  ASSERT_EQ(Cell(), TerminalCellSize(TerminalFont()));

  // In to the largest, out to the smallest, and back to normal.
  std::vector<int> heights{Cell().height()};
  for (const bool larger : {true, false}) {
    if (!larger) window->ZoomNormal();
    QAction* step = larger ? window->mZoomIn : window->mZoomOut;
    // The guard bounds the loop: an action that never became disabled would fail the check after
    // it and not hang the test.
    for (int guard = 0; guard < 100 && step->isEnabled(); ++guard) {
      step->trigger();
      const QSize cell = Cell();
      SCOPED_TRACE(cell.height());
      // One strict comparison serves both directions, so a step that left the cell height as it
      // was fails too.
      EXPECT_EQ(larger ? cell.height() > heights.back() : cell.height() < heights.back(), true)
          << "each step shows";
      heights.push_back(cell.height());
      EXPECT_EQ(window->centralWidget()->size(), QSize(80 * cell.width(), 25 * cell.height()));
      EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "still a fixed window";
      EXPECT_EQ(Row(0), row0);
      EXPECT_EQ(Row(1), row1);
      EXPECT_EQ(ArithmeticOf(window->Terminal()), arithmetic);
    }
    EXPECT_FALSE(step->isEnabled());
    const int limit = Cell().height();
    // The next font size may overshoot the limit, so the last cell need not hit it exactly. For a
    // maximum of M the heights M-3 to M pass, for a minimum of m the heights m to m+3.
    EXPECT_TRUE(larger ? limit <= MaxCellHeight && limit > MaxCellHeight - 4
                       : limit >= MinCellHeight && limit < MinCellHeight + 4)
        << limit;
    // ZoomStep has to agree with the disabled action: no further font size in that direction.
    EXPECT_FALSE(ZoomStep(window->FontFamily(), window->FontPixels(), larger).has_value());
  }
  // The list starts with the normal height, so more than 30 entries means at least 30 steps, in
  // and out together.
  EXPECT_GT(heights.size(), 30u);

  // What the host sends lands where it did at the normal size.
  fake->RaiseData(ToBytes("\x1b[5;10Habc\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nz"));
  // The host's text arrived at the smallest zoom; returning to normal shows whether it landed in
  // the right cells. 80 cells of 8 pixels by 25 of 16 give the 640 by 400 below.
  window->ZoomNormal();
  EXPECT_EQ(window->centralWidget()->size(), QSize(640, 400));
  EXPECT_EQ(ArithmeticOf(window->Terminal()), arithmetic);
  EXPECT_EQ(Row(0), row0) << "the region from row 2 scrolled, row 1 did not";
  // "abc" from column 10 leaves the cursor in column 13, and a line feed moves down without
  // changing the column. So z stands after 12 blanks on the last row, index 24.
  EXPECT_EQ(window->Screen().RowText(24).substr(0, 13), std::string(12, ' ') + "z");
}

// The keys, with Shift as a keyboard gives them (+ is Shift and =), run the menu's
// commands and send the host nothing.
TEST_F(View, ZoomKeysGoToTheWindowNotTheHost) {
  // Qt runs a window's shortcuts only while it is active, so the test stops here if it cannot be.
  ASSERT_TRUE(ShowActive());
  ConnectNow();
  const int normal = Cell().height();
  const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
  QTest::keyClick(window.get(), Qt::Key_Plus, both);
  const int larger = Cell().height();
  EXPECT_GT(larger, normal);
  QTest::keyClick(window.get(), Qt::Key_Equal, both);
  EXPECT_GT(Cell().height(), larger);
  // On a US keyboard Shift turns - into _ and 0 into a closing parenthesis: the first undoes one
  // step, the second returns to the normal size.
  QTest::keyClick(window.get(), Qt::Key_Underscore, both);
  EXPECT_EQ(Cell().height(), larger);
  QTest::keyClick(window.get(), Qt::Key_ParenRight, both);
  EXPECT_EQ(Cell().height(), normal);
  EXPECT_TRUE(fake->sends.empty());
}

TEST_F(View, InXtermANormalWindowKeepsItsCellsAndAMaximisedOneTellsTheHost) {
  window->SetEmulation(Emulation::Xterm);
  ASSERT_TRUE(ShowActive());
  ConnectNow();
  // DO 31 asks the client to report its size. Its answer is cleared so that only reports caused by
  // the zoom count.
  fake->RaiseData({IAC, DO, 31});
  fake->sends.clear();
  window->ZoomIn();
  const QSize cell = Cell();
  // The window system may apply a new size later, so the view is polled, for up to ten seconds.
  QTRY_COMPARE_WITH_TIMEOUT(window->View()->size(), QSize(80 * cell.width(), 24 * cell.height()),
                            10000);
  EXPECT_EQ(window->Screen().Columns(), 80);
  EXPECT_EQ(window->Screen().Rows(), 24);
  EXPECT_EQ(window->sizeIncrement(), cell);
  // Posted events run first; otherwise a report still waiting in the queue would go unseen by the
  // check for no sends.
  ASSERT_TRUE(HandlePostedEvents());
  EXPECT_TRUE(fake->sends.empty()) << "the host's size did not change";

  window->showMaximized();
  // The maximised state can be set before the frame has its final size, so both are waited for.
  QTRY_VERIFY_WITH_TIMEOUT(
      window->isMaximized() &&
          window->frameGeometry().size() == window->screen()->availableGeometry().size(),
      10000);
  const QSize size = window->size();
  // The grid must have caught up with the maximised view before the sends are cleared, or a late
  // report of that change would pass for one of the zoom.
  QTRY_COMPARE_WITH_TIMEOUT(window->View()->CellsFitting(window->View()->size()),
                            QSize(window->Screen().Columns(), window->Screen().Rows()), 10000);
  fake->sends.clear();
  // One step in was made above, so two steps out end one below the normal size. The window stays
  // as it is and the number of cells changes.
  window->ZoomOut();
  window->ZoomOut();
  ASSERT_TRUE(HandlePostedEvents());
  EXPECT_EQ(window->size(), size);
  const QSize cells = window->View()->CellsFitting(window->View()->size());
  EXPECT_EQ(QSize(window->Screen().Columns(), window->Screen().Rows()), cells);
  ASSERT_FALSE(fake->sends.empty());
  // Width and height go as two bytes each, high byte first. 200 by 50 cells would end in 0 200 0
  // 50 before IAC SE. The zero high bytes and the undoubled low ones hold for counts below 255.
  EXPECT_EQ(fake->sends.back(), (Bytes{IAC, SB, 31, 0, static_cast<std::uint8_t>(cells.width()), 0,
                                       static_cast<std::uint8_t>(cells.height()), IAC, SE}));
}

// The classic terminal's cells keep its colours; the view shows them in the scheme,
// and shows them as before in the classic scheme, pixel for pixel.
TEST_F(View, ASchemeRecoloursWhatTheClassicScreenShowsNotItsCells) {
  window->show();
  ConnectNow();
  fake->RaiseData(ToBytes("plain \x1b[7mreverse\x1b[0m \x1b[33;44myellow on blue"));
  const QImage classic = Shown();
  // The fixture's Cell() hides the type of the same name, hence the leading colons.
  const ::Cell blank = window->Screen().At(70, 10);
  // All the text is on row 0, so a pixel inside cell (70, 10) shows background alone.
  EXPECT_EQ(classic.pixelColor(70 * Cell().width() + 2, 10 * Cell().height() + 2),
            QColor(224, 224, 224));

  const struct {
    ColourScheme scheme;
    QColor back;
  } schemes[] = {{ColourScheme::Dark, QColor(31, 31, 31)},
                 {ColourScheme::Light, QColor(250, 250, 246)}};
  for (const auto& s : schemes) {
    // The actions are indexed by the enum's value, so the menu's order must match ColourScheme's.
    window->mColours[static_cast<std::size_t>(s.scheme)]->trigger();
    const QImage shown = Shown();
    EXPECT_EQ(shown.pixelColor(70 * Cell().width() + 2, 10 * Cell().height() + 2), s.back);
    EXPECT_EQ(window->Screen().At(70, 10), blank);
  }
  window->SetColourScheme(ColourScheme::Classic);
  EXPECT_TRUE(window->View()->ColourMapping().empty());
  EXPECT_EQ(Shown(), classic);
}

// Lightness as in HSL, from 0 to 1: half the sum of the largest and smallest channel, over 255.
// Light grey (224, 224, 224) gives 448 / 510, about 0.88; pure red gives 0.5.
double Lightness(Color c) {
  return (std::max({c.Red, c.Green, c.Blue}) + std::min({c.Red, c.Green, c.Blue})) / 510.0;
}

// Every colour the classic terminal writes has its place in each scheme, and every two
// keep their contrast: turned over in Dark, the same way round in Light.
TEST_F(View, EachSchemeMapsEveryClassicColourAndKeepsTheirContrast) {
  window->show();
  ConnectNow();
  std::string attributes;
  // Each attribute colours one X and is then reset, so 19 cells of row 0 carry them and none
  // inherits from the one before.
  for (const int a : {0, 7, 8, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 46, 47}) {
    attributes += "\x1b[" + std::to_string(a) + "mX\x1b[0m";
  }
  fake->RaiseData(ToBytes(attributes));
  std::set<std::tuple<int, int, int>> written;
  for (int c = 0; c < 80; ++c) {
    for (const Color colour : {window->Screen().At(c, 0).Text, window->Screen().At(c, 0).Back}) {
      written.insert({colour.Red, colour.Green, colour.Blue});
    }
  }
  // The list has ten entries and this output produces nine colours, so the check runs one way:
  // each colour written must be in the list.
  const std::array<Color, 10> classic = ClassicTerminalColours();
  EXPECT_EQ(written.size(), 9u) << "black, light grey and the seven colours of 31 to 37";
  for (const auto& [r, g, b] : written) {
    const Color c{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                  static_cast<std::uint8_t>(b)};
    EXPECT_NE(std::find(classic.begin(), classic.end(), c), classic.end());
  }
  for (const ColourScheme scheme : {ColourScheme::Dark, ColourScheme::Light}) {
    const ColourMap map = ClassicColourMap(scheme);
    for (const Color a : classic) {
      ASSERT_NE(std::find_if(map.begin(), map.end(), [a](const auto& p) { return p.first == a; }),
                map.end());
      for (const Color b : classic) {
        // Goes on only when a is darker than b by more than 0.05. This takes each pair once, from
        // its darker side, and skips pairs too close to have an order.
        if (Lightness(a) >= Lightness(b) - 0.05) continue;
        // True when the darker colour has become the lighter one. Dark requires that of each pair;
        // Light forbids it, though equal lightness would pass.
        const bool turned = Lightness(Mapped(map, a)) > Lightness(Mapped(map, b));
        EXPECT_EQ(turned, scheme == ColourScheme::Dark)
            << int(a.Red) << "," << int(a.Green) << "," << int(a.Blue) << " against " << int(b.Red)
            << "," << int(b.Green) << "," << int(b.Blue);
      }
    }
  }
}

// xterm writes the scheme's colours; switching, what is there follows, direct colours
// stay as the host gave them.
TEST_F(View, InXtermTheSchemeIsThePaletteAndTheScreenFollowsIt) {
  window->SetEmulation(Emulation::Xterm);
  window->show();
  ConnectNow();
  fake->RaiseData(
      ToBytes("plain \x1b[31mred\x1b[0m \x1b[38;2;1;2;3mdirect\x1b[0m \x1b[7minverse\x1b[0m"));
  const ::Cell plain = window->Screen().At(0, 0);
  EXPECT_EQ(plain.Text, (Color{0, 0, 0}));
  EXPECT_EQ(plain.Back, (Color{255, 255, 255}));
  window->mColours[static_cast<std::size_t>(ColourScheme::Dark)]->trigger();
  const xterm::Palette dark = XtermPalette(ColourScheme::Dark);
  EXPECT_TRUE(window->View()->ColourMapping().empty());
  EXPECT_EQ(window->Screen().At(0, 0).Text, dark.Foreground);
  EXPECT_EQ(window->Screen().At(0, 0).Back, dark.Background);
  // "plain " fills columns 0 to 5, so "red" starts at 6 and, after a blank, "direct" at 10.
  EXPECT_EQ(window->Screen().At(6, 0).Text, dark.Indexed[1]);
  EXPECT_EQ(window->Screen().At(10, 0).Text, (Color{1, 2, 3}));
  // A cell the host never wrote to must take the new background as well.
  EXPECT_EQ(window->Screen().At(70, 20).Back, dark.Background);
  fake->RaiseData(ToBytes("\r\n\x1b[34mblue\x1b[0m"));
  EXPECT_EQ(window->Screen().At(0, 1).Text, dark.Indexed[4]);
  EXPECT_EQ(window->Screen().At(10, 1).Back, dark.Background);
  // Back to classic: xterm's own colours, as before.
  window->SetColourScheme(ColourScheme::Classic);
  EXPECT_EQ(window->Screen().At(0, 0), plain);
  // "blue" was written under Dark, so text that arrived after the first switch has to follow the
  // second one too.
  EXPECT_EQ(window->Screen().At(0, 1).Text, (Color{0, 0, 238}));
  // The classic terminal's screen is shown through the map once it is back.
  window->SetColourScheme(ColourScheme::Light);
  // Disconnecting comes first, because a change of emulation takes effect at once only while
  // unconnected.
  window->mClose_Click();
  window->SetEmulation(Emulation::Classic);
  EXPECT_EQ(window->View()->ColourMapping(), ClassicColourMap(ColourScheme::Light));
}

// Presses the question box's button of `role`, ticking "Do not ask again" first when
// `never`.
void AnswerNextQuestion(QMessageBox::ButtonRole role, bool never, QString* text) {
  // Must be called before the step that asks: the box blocks its caller in an event loop of its
  // own, and this timer fires inside that loop. `text` is written then, so it must outlive the
  // question.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [=] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      *text = box->text();
      // Ticked before the click, since the click closes the box.
      if (never) box->checkBox()->setChecked(true);
      for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == role) button->click();
      }
      // The timer is the sender of the signal being handled, so it is deleted later, from the
      // event loop, and not here.
      timer->deleteLater();
      return;
    }
  });
  timer->start();
}

TEST_F(View, ClosingAConnectedXtermWindowAsksFirstUnlessToldNotTo) {
  window->show();
  ConnectNow("classic.example");
  EXPECT_TRUE(window->ConfirmClose()) << "classic closes at once";
  window->mClose_Click();
  window->SetEmulation(Emulation::Xterm);
  EXPECT_TRUE(window->ConfirmClose()) << "nothing to lose unconnected";
  ConnectNow("xterm.example");
  QString asked;
  // Refusing must leave both the window and the connection as they were.
  AnswerNextQuestion(QMessageBox::RejectRole, false, &asked);
  window->close();
  EXPECT_EQ(asked, "Close the connection to xterm.example?");
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->IsConnected());
  asked.clear();
  AnswerNextQuestion(QMessageBox::AcceptRole, true, &asked);
  EXPECT_TRUE(window->ConfirmClose());
  EXPECT_FALSE(asked.isEmpty());
  asked.clear();
  // No answer is prepared this time, so a question would find nobody to press its button.
  EXPECT_TRUE(window->ConfirmClose()) << "not asked again";
  EXPECT_TRUE(asked.isEmpty());
}

}  // namespace
