/*
 * Assembles the main window: input area, parameter grid, chart panel and bottom row in a fixed
 * client area, a hidden audio dock below, and the menus. The menu handlers create the file,
 * follow, recording and listening inputs. Order in the constructor matters, because buildMenus
 * creates the opener, exports and input sources that the later connections use. Frames flow from
 * the input area's signals into the frame display, which updates the grid, the chart and the
 * export count. onSourcesChanged keeps listening exclusive of the other sources and sets the
 * chart's empty text.
 */
#include "ui/main/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "settings/SettingsLoader.h"
#include "ui/audio/AudioFileDecoder.h"
#include "ui/audio/AudioPanel.h"
#include "ui/audio/ListenInput.h"
#include "ui/audio/Listener.h"
#include "ui/audio/RecordingInput.h"
#include "ui/chart/ChartControl.h"
#include "ui/history/HistoryRecorder.h"
#include "ui/history/HistoryWindow.h"
#include "ui/input/FollowInput.h"
#include "ui/input/LiveInput.h"
#include "ui/main/BottomRow.h"
#include "ui/main/ChartPanel.h"
#include "ui/main/Exports.h"
#include "ui/main/FileOpener.h"
#include "ui/main/FrameDisplay.h"
#include "ui/main/InfoWindow.h"
#include "ui/main/InputArea.h"
#include "ui/main/ParameterGrid.h"
#include "ui/main/ScreenshotTaker.h"
#include "ui/main/SkipOnFailure.h"
#include "ui/shared/Controls.h"
#include "ui/shared/Fonts.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/StatusLine.h"
#include "ui/shared/Twips.h"
#include "ui/shared/WindowPlacement.h"

namespace ui {
namespace {

// Client area: the layout's widest and lowest controls end at 9855 and 8055
// twips; keep the 120-twip margin it has on the left.
constexpr int kClientWidth = 9855 + 120;
constexpr int kClientHeight = 8055 + 120;

}  // namespace

MainWindow::MainWindow(ProgramState& state, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), state_(state), dialogs_(dialogs), history_(new HistoryRecorder(this)) {
  setObjectName("mainWindow");
  setWindowTitle("KVL-ORB4 CW Telemetry Decoder (QB5RT)");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFont(fonts::sansSerif(9.75, true));
  setAcceptDrops(true);

  auto* client = new QWidget(this);
  client->setObjectName("client");
  setCentralWidget(client);
  inputArea_ = new InputArea(client, state_.frames, dialogs_);
  parameterGrid_ = new ParameterGrid(client);
  chartPanel_ = new ChartPanel(client);
  bottomRow_ = new BottomRow(client);
  StatusLine& status = *bottomRow_->statusLine();
  screenshots_ = new ScreenshotTaker(client, *bottomRow_->screenshotButton(), status, state_, dialogs_);
  // Parented to the window, not the client; it reads the same frame table the input area fills.
  display_ = new FrameDisplay(state_.frames, *parameterGrid_, *chartPanel_, *bottomRow_, this);
  // Runs after the input area and bottom row exist; it also sets coloured_, which lets changeEvent
  // react to palette changes.
  applyColours();

  // Below the layout, shown only while audio is decoded, so the grid, chart
  // and bottom row keep their places.
  audioPanel_ = new AudioPanel;
  audioDock_ = new QDockWidget(this);
  audioDock_->setObjectName("audioDock");
  audioDock_->setWindowTitle(tr("Audio"));
  // With no features the user cannot move, close or float the dock, and the empty title-bar widget
  // hides its title.
  audioDock_->setFeatures(QDockWidget::NoDockWidgetFeatures);
  audioDock_->setTitleBarWidget(new QWidget(audioDock_));
  audioDock_->setWidget(audioPanel_);
  audioDock_->setFont(fonts::sansSerif(8.25));
  addDockWidget(Qt::BottomDockWidgetArea, audioDock_);
  // Stays hidden until an audio source becomes active and showAudioPanel shows it.
  audioDock_->hide();

  setTabOrder(inputArea_->inputBox(), inputArea_->clearButton());
  setTabOrder(inputArea_->clearButton(), parameterGrid_->button(0));
  setTabOrder(parameterGrid_->button(0), bottomRow_->frameSelector());
  setTabOrder(bottomRow_->frameSelector(), bottomRow_->screenshotButton());

  // Must come before the connections below: it creates opener_, exports_, follow_, recordings_ and
  // listen_.
  buildMenus();

  // A fixed window: the client area holds every control, the menu bar sits
  // above it.
  client->setFixedSize(twips::px(kClientWidth), twips::px(kClientHeight));
  // adjustSize lets the window add the menu bar's height to the fixed client, and the result
  // becomes the window's fixed size.
  adjustSize();
  setFixedSize(size());
  if (const QScreen* s = screen())
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()).topLeft());

  loadSettings();

  // A full parse shows the frames as pasted, charting the default parameter. Live changes keep the
  // charted parameter and shift the selector by the number of removed frames.
  connect(inputArea_, &InputArea::parsed, display_, [this] { display_->showFrames(false, 0); });
  connect(inputArea_, &InputArea::liveChanged, display_, [this](int removed) { display_->showFrames(true, removed); });
  connect(inputArea_, &InputArea::cleared, display_, &FrameDisplay::clearValues);
  connect(inputArea_, &InputArea::dropNotice, &status, &StatusLine::showNotice);
  connect(display_, &FrameDisplay::shown, exports_, &Exports::setFrameCount);
  connect(chartPanel_, &ChartPanel::saveChartRequested, exports_, [this] { exports_->saveChart(*chartPanel_->chart()); });
  // History: every live line as it arrives, a paste or a dropped text; typing never.
  connect(inputArea_->liveInput(), &LiveInput::arrived, history_, &HistoryRecorder::recordLive);
  connect(inputArea_->inputBox(), &MultiLineTextBox::pasted, history_,
          [this](const QString& text) { history_->recordPaste(text); });
  connect(history_, &HistoryRecorder::status, &status, &StatusLine::showMessage);

  connect(&listen_->listener(), &Listener::report, audioPanel_, &AudioPanel::showReport);
  connect(&recordings_->decoder(), &AudioFileDecoder::report, audioPanel_, &AudioPanel::showReport);
  // The chosen tone is held by both the listener and the file decoder, so either audio source uses
  // it; autoChosen releases it in both.
  connect(audioPanel_, &AudioPanel::toneChosen, this, [this](double hz) {
    listen_->listener().holdTone(hz);
    recordings_->decoder().holdTone(hz);
  });
  connect(audioPanel_, &AudioPanel::autoChosen, this, [this] {
    listen_->listener().releaseTone();
    recordings_->decoder().releaseTone();
  });
  connect(audioPanel_, &AudioPanel::cancelClicked, recordings_, &RecordingInput::cancel);
  connect(follow_, &FollowInput::activeChanged, this, &MainWindow::onSourcesChanged);
  // The panel is shown or hidden before the blocking and the chart text are updated.
  connect(listen_, &ListenInput::activeChanged, this, [this](bool active) {
    showAudioPanel(active, false);
    onSourcesChanged();
  });
  connect(recordings_, &RecordingInput::activeChanged, this, [this](bool active) {
    showAudioPanel(active, true);
    onSourcesChanged();
  });
}

// These deletions run before QObject deletes the children, so listening and decoding end while the
// panel and controls still exist.
MainWindow::~MainWindow() {
  // Listening and decoding end before the controls go.
  delete listen_;
  // Disconnects all of the decoder's signals, so anything it reports while its owner is deleted
  // reaches no panel.
  recordings_->decoder().disconnect();
  delete recordings_;
  delete info_;
  delete historyWindow_;
}

void MainWindow::buildMenus() {
  menuBar()->setAccessibleName(tr("Menu"));
  QMenu* fileMenu = menuBar()->addMenu("File");
  fileMenu->setObjectName("fileMenu");
  opener_ = new FileOpener(this, *fileMenu, *inputArea_, *history_, dialogs_);
  exports_ = new Exports(this, *fileMenu, state_, *bottomRow_->statusLine(), dialogs_);
  follow_ = new FollowInput(this, *fileMenu, *inputArea_->liveInput(), *bottomRow_->statusLine(), dialogs_);
  recordings_ =
      new RecordingInput(this, *fileMenu, *inputArea_->liveInput(), *bottomRow_->statusLine(), dialogs_, state_);
  // A recording chosen through the opener is passed to the recording input to decode.
  connect(opener_, &FileOpener::recordingOpened, recordings_, &RecordingInput::decode);
  fileMenu->addSeparator();
  QAction* exitAction = fileMenu->addAction("Exit");
  exitAction->setObjectName("exitAction");
  exitAction->setShortcut(QKeySequence(tr("Ctrl+Q")));
  connect(exitAction, &QAction::triggered, this, [] { QCoreApplication::quit(); });

  QMenu* viewMenu = menuBar()->addMenu(tr("View"));
  viewMenu->setObjectName("viewMenu");
  QAction* historyAction = viewMenu->addAction(tr("History..."));
  historyAction->setObjectName("historyAction");
  historyAction->setShortcut(QKeySequence(tr("Ctrl+H")));
  connect(historyAction, &QAction::triggered, this, &MainWindow::onHistoryTriggered);

  QMenu* audioMenu = menuBar()->addMenu(tr("Audio"));
  audioMenu->setObjectName("audioMenu");
  // Created in the Audio menu after the File menu sources.
  listen_ = new ListenInput(this, *audioMenu, *inputArea_->liveInput(), *bottomRow_->statusLine(), dialogs_, state_);

  QAction* infoAction = menuBar()->addAction("Info");
  infoAction->setObjectName("infoAction");
  connect(infoAction, &QAction::triggered, this, &MainWindow::onInfoTriggered);
}

void MainWindow::loadSettings() {
  RunStep([this] {
    // An empty programFolder in the state selects the default program folder.
    const QString folder =
        state_.programFolder.empty() ? settings::ProgramFolder() : QString::fromStdString(state_.programFolder);
    settings::PlaceChecks checks = settings::SystemChecks();
    // A writable check set in the state replaces the system's check; otherwise the system's check
    // stays.
    if (state_.folderWritable) checks.folderWritable = state_.folderWritable;
    const settings::Loaded loaded = settings::Load(settings::UserPlaces(folder), checks);
    state_.imagePath = loaded.paths.ImagePath;
    state_.configPath = loaded.paths.ConfigPath;
    state_.makeImagePath = loaded.paths.makeImagePath;
    // Only a setting that is present changes the button's visibility; otherwise the button keeps
    // its current state.
    if (loaded.screenshotButton) bottomRow_->screenshotButton()->setVisible(*loaded.screenshotButton);
    if (!loaded.problem.isEmpty()) bottomRow_->statusLine()->showMessage(loaded.problem);
    // History: its file, from the settings or the per-user data folder.
    history_->openSoon(loaded.history, QFileInfo(QString::fromStdString(state_.configPath)).absolutePath());
  });
  screenshots_->describeFolder();
}

void MainWindow::openFile(const QString& path) { opener_->openFile(path); }

void MainWindow::onSourcesChanged() {
  // Any start or stop of a source sends the selector back to following the newest frame.
  display_->followNewest();
  // Listening excludes the other two sources: following or decoding blocks listening, and
  // listening blocks both. Following and decoding do not block each other here.
  listen_->setBlocked(follow_->isActive() || recordings_->isActive());
  follow_->setBlocked(listen_->isActive());
  recordings_->setBlocked(listen_->isActive());
  ChartControl* chart = chartPanel_->chart();
  // The empty text goes by priority: listening, then a recording, then a followed log. With no
  // source active it is cleared.
  if (listen_->isActive())
    chart->setEmptyText(tr("No frames yet: listening for the beacon"));
  else if (recordings_->isActive())
    chart->setEmptyText(tr("No frames yet: decoding %1").arg(QFileInfo(recordings_->decoder().path()).fileName()));
  else if (follow_->isActive())
    chart->setEmptyText(tr("No frames yet: waiting for beacon lines in the followed log"));
  else
    chart->setEmptyText(QString());
}

void MainWindow::showAudioPanel(bool show, bool file) {
  // begin runs on every show, even when the dock is already visible; only a change of visibility
  // resizes the window.
  if (show) audioPanel_->begin(file);
  if (show == audioDock_->isVisible()) return;
  // Docked first, so the height check below measures the window with the panel inside it.
  audioDock_->setFloating(false);
  audioDock_->setVisible(show);
  fitToContents();
  // A screen too low for the window and the panel together (a small
  // laptop, a large scale factor) gets the panel in a window of its own.
  const QScreen* s = screen();
  // Example: with 1040 pixels available and a window that grows to 1150 with the panel, the panel
  // floats in its own window and the window is fitted again without it.
  if (show && s && frameGeometry().height() > s->availableGeometry().height()) {
    audioDock_->setFloating(true);
    PlaceOnScreen(audioDock_, s, frameGeometry());
    fitToContents();
  }
}

void MainWindow::fitToContents() {
  // The window has a fixed size: it grows by the panel and shrinks back.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  adjustSize();
  setFixedSize(sizeHint());
  // Grown past the screen's bottom: up, so the whole window shows.
  if (const QScreen* s = screen()) {
    const QRect available = s->availableGeometry();
    const QRect frame = frameGeometry();
    if (frame.bottom() > available.bottom())
      move(pos().x(), std::max(available.top(), available.bottom() - frame.height() + 1) + (pos().y() - frame.y()));
  }
}

void MainWindow::applyColours() {
  coloured_ = true;
  inputArea_->applyColours(palette());
  bottomRow_->applyColours(palette());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Each resize sizes the screenshot capture buffer to match the window.
  screenshots_->sizeCaptureBuffer();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The desktop switched between a light and a dark theme.
  if (event->type() == QEvent::PaletteChange && coloured_) applyColours();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing while recording leaves a complete file.
  listen_->stop();
  recordings_->cancel();
  QMainWindow::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Accepted only when the dropped data yields a file path, so other drags are refused.
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  openFile(file);
}

void MainWindow::onHistoryTriggered() {
  // Created on first use, and WA_DeleteOnClose frees it when the user closes it.
  if (!historyWindow_) {
    historyWindow_ = new HistoryWindow(*history_, dialogs_);
    historyWindow_->setAttribute(Qt::WA_DeleteOnClose);
  }
  // Calling show, raise and activate brings a window that already exists to the front.
  historyWindow_->show();
  historyWindow_->raise();
  historyWindow_->activateWindow();
}

void MainWindow::onInfoTriggered() {
  // Same lazy creation as the history window; without a parent it opens as a separate top-level
  // window.
  if (!info_) {
    info_ = new InfoWindow;
    info_->setAttribute(Qt::WA_DeleteOnClose);
  }
  info_->show();
  info_->raise();
  info_->activateWindow();
}

}  // namespace ui
