/*
 * Builds the main window: the beacon text box, a grid of parameter option buttons with value
 * boxes, the chart, the bottom row, a hidden capture buffer and a dock for the audio panel. It
 * then wires these to parsing, live input, audio, history and export. Typed or pasted text goes
 * through Text8_Change, which parses the whole box into the shared frames. Live sources (a
 * followed log or the sound card) feed LiveInput, whose changes come back through
 * LiveInput_Change. Both paths end in showFrames. Following and listening exclude each other, as
 * do listening and audio-file decoding, through the menu entries they disable and the checks in
 * their handlers.
 */
#include "ui/main/Form1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <exception>
#include <sstream>
#include <string_view>
#include <utility>

#include "screenshot/Converter.h"
#include "screenshot/PictureBox.h"
#include "screenshot/ScreenshotName.h"
#include "settings/SettingsLoader.h"
#include "telemetry/BeaconParser.h"
#include "telemetry/Csv.h"
#include "telemetry/Presentation.h"
#include "ui/audio/AudioCapture.h"
#include "ui/audio/AudioFileDecoder.h"
#include "ui/audio/AudioPanel.h"
#include "ui/chart/ChartControl.h"
#include "ui/shared/Controls.h"
#include "ui/shared/Dialogs.h"
#include "ui/shared/Fonts.h"
#include "ui/history/HistoryRecorder.h"
#include "ui/history/HistoryWindow.h"
#include "ui/main/Info.h"
#include "ui/audio/Listener.h"
#include "ui/input/LiveInput.h"
#include "ui/input/LogFollower.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/SharedStyle.h"
#include "ui/shared/TextFiles.h"
#include "ui/shared/Theme.h"
#include "ui/shared/Twips.h"

namespace ui {
namespace {

using twips::px;

// The parameter index charted after a paste, and whenever no option button is checked.
constexpr int kChartedAtStart = 2;  // "Battery Volt"
const QColor kInputBackground(240, 240, 240);
const QColor kStatusText(128, 128, 128);
const QColor kValueBackground(255, 255, 255);
const QColor kChartedValueBackground(255, 255, 192);

// The window's own colours. Under a dark palette they come from the
// palette instead, so no text ends up light on white.
struct Colours {
  QColor input;
  QColor status;  // the status line's text
  QColor value;
  QColor chartedValue;
};

Colours ColoursFor(const QPalette& palette) {
  // Light palettes get the fixed colours. Dark ones take the input and value backgrounds from the
  // palette's base colour, mix the button and button-text colours with weight 0.65 for the status
  // text, and mix the base toward yellow with weight 0.3 for the charted box.
  if (!theme::IsDark(palette)) return {kInputBackground, kStatusText, kValueBackground, kChartedValueBackground};
  const QColor base = palette.color(QPalette::Base);
  return {base, theme::Mix(palette.color(QPalette::Button), palette.color(QPalette::ButtonText), 0.65), base,
          theme::Mix(base, QColor(255, 214, 0), 0.3)};
}

// Client area: the layout's widest and lowest controls end at 9855 and 8055
// twips; keep the 120-twip margin it has on the left.
constexpr int kClientWidth = 9855 + 120;
// That is 9975 by 8175 twips, turned into pixels by px when the central widget is sized.
constexpr int kClientHeight = 8055 + 120;

// The skip-on-failure rule of the handlers: a step that fails is dropped
// and the handler goes on with its next step, silently.
template <typename Step>
void RunStep(Step&& step) noexcept {
  // Because RunStep is noexcept, an exception that is not a std::exception ends the program
  // instead of passing to the caller.
  try {
    step();
  } catch (const std::exception&) {
  }
}

// Option buttons as compact as the layout was drawn for: with the usual
// indicator and spacing "EEPROM SunSensor" does not fit its 121 pixels.
class CompactOptionStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // Only the radio label spacing (3 pixels) and the indicator size (13 pixels) shrink; every
    // other metric comes from the base style.
    if (metric == PM_RadioButtonLabelSpacing) return 3;
    if (metric == PM_ExclusiveIndicatorWidth || metric == PM_ExclusiveIndicatorHeight) return 13;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

screenshot::Date Today() {
  const QDate today = QDate::currentDate();
  // screenshot::Date is filled in the order day, month, year.
  return {today.day(), today.month(), today.year()};
}

// A background always comes with a text colour that reads on it.
void setBackground(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, color);
  p.setColor(QPalette::Text, theme::TextOn(color));
  w->setPalette(p);
}

// The status line of a live source: what it is, then what it has counted.
QString LiveStatus(const QString& source, int scrolledOut, int noise) {
  QStringList parts;
  if (scrolledOut == 1)
    parts << Form1::tr("1 older frame scrolled out");
  else if (scrolledOut > 1)
    parts << Form1::tr("%1 older frames scrolled out").arg(scrolledOut);
  if (noise == 1)
    parts << Form1::tr("1 line without beacon data");
  else if (noise > 1)
    parts << Form1::tr("%1 lines without beacon data").arg(noise);
  // A source "Following a.log" with 2 frames scrolled out and 1 noise line gives "Following a.log:
  // 2 older frames scrolled out, 1 line without beacon data". When both counts are zero, the
  // source text stands alone.
  return parts.isEmpty() ? source : source + ": " + parts.join(", ");
}

}  // namespace

const QString& Form1::wrongFormatTitle() {
  // Function-local statics are built once on first use and shared by every wrong-format box.
  static const QString title = QStringLiteral("Wrong Format?");
  return title;
}

const QString& Form1::wrongFormatText() {
  // The reference line is converted with its explicit size, so its string_view need not end in a
  // null.
  static const QString text =
      QStringLiteral("No valid data found! Please use the following format: \r\n\r\n") +
      QString::fromUtf8(telemetry::ReferenceLine.data(), static_cast<int>(telemetry::ReferenceLine.size()));
  return text;
}

Form1::Form1(ProgramState& module, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      module_(module),
      dialogs_(dialogs),
      converter_(new screenshot::Converter(this)),
      liveInput_(nullptr),
      follower_(new LogFollower(this)),
      recorder_(new HistoryRecorder(this)),
      listener_(new Listener(this)),
      fileDecoder_(new AudioFileDecoder(this)) {
  // Members are built in order: controls, then menus, then liveInput_, which needs Text8 and the
  // frames. Form_Load comes next and connectHandlers last. Signals sent while the window is built
  // or loaded therefore reach none of this window's handlers.
  setObjectName("Form1");
  setWindowTitle("KVL-ORB4 CW Telemetry Decoder (QB5RT)");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFont(fonts::sansSerif(9.75, true));
  setAcceptDrops(true);
  buildControls();
  buildMenus();
  liveInput_ = new LiveInput(Text8, module_.frames, this);

  // A fixed window: the client area holds every control, the menu bar sits
  // above it.
  centralWidget()->setFixedSize(px(kClientWidth), px(kClientHeight));
  // adjustSize and setFixedSize pin the window to the client area plus the menu bar, so it cannot
  // be resized by hand.
  adjustSize();
  setFixedSize(size());
  // The window is centred on the available area of its screen, when it has one.
  if (const QScreen* s = screen())
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry()).topLeft());

  Form_Load();
  connectHandlers();
}

Form1::~Form1() {
  // Listening ends before the controls go: the decoder's last lines have
  // nowhere to go, but the recording is finished and playable.
  listener_->disconnect();
  listener_->stop();
  // The file decoder's signals are cut before it is deleted, so a decode ending during teardown
  // cannot call audioFileDecoded on a window being destroyed.
  fileDecoder_->disconnect();
  delete fileDecoder_;
  delete info_;
  delete history_;
}

void Form1::buildControls() {
  auto* client = new QWidget(this);
  client->setObjectName("client");
  setCentralWidget(client);
  const QFont small = fonts::sansSerif(8.25);

  Text8 = new MultiLineTextBox(client);
  Text8->setObjectName("Text8");
  Text8->setGeometry(twips::rect(120, 0, 9735, 1335));
  Text8->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A monospaced font keeps the columns of the beacon lines aligned.
  Text8->setFont(fonts::consolas(9));
  // A line wider than the box wraps at its edge, not at a space: finding
  // word breaks in a long line without spaces costs time with the square of
  // its length (a megabyte took minutes), breaking anywhere only linearly.
  Text8->setWordWrapMode(QTextOption::WrapAnywhere);
  setBackground(Text8, kInputBackground);
  Text8->setAccessibleName(tr("Beacon lines"));
  Text8->verticalScrollBar()->setAccessibleName(tr("Scroll the beacon lines"));

  Command2 = new QPushButton("C", client);
  Command2->setObjectName("Command2");
  Command2->setGeometry(twips::rect(9240, 1200, 255, 210));
  Command2->setFont(fonts::arial(8.25));
  Command2->setToolTip(tr("Clear the input and all frames"));
  Command2->setAccessibleName(tr("Clear"));
  // raise puts the button above the input box, which was created earlier and would otherwise cover
  // the corner they share.
  Command2->raise();  // lies over the input box's lower right corner

  Frame2 = new QGroupBox("Telemetry", client);
  Frame2->setObjectName("Frame2");
  Frame2->setGeometry(twips::rect(120, 1440, 9735, 1695));
  Frame2->setFont(fonts::sansSerif(8.25, true));

  // Parameters fill three columns from left to right, then move down a row. Parameter i sits in
  // row i/3 and column i%3; columns are 3240 twips apart, and rows start at 360 twips and step
  // down by 240. For example, i = 4 is row 1, column 1, with top 600 and left 3240.
  for (int i = 0; i < telemetry::kParameterCount; ++i) {
    const int row = i / 3;
    const int column = i % 3;
    const int top = 360 + 240 * row;
    const int left = 3240 * column;
    const auto n = static_cast<std::size_t>(i);
    const QString index = QString("(%1)").arg(i);

    Option1[n] = new OptionButton(Frame2);
    Option1[n]->setObjectName("Option1" + index);
    Option1[n]->setGeometry(twips::rect(120 + left, top, 1815, 255));
    Option1[n]->setFont(small);
    Option1[n]->setStyle(sharedStyle<CompactOptionStyle>());

    Text1[n] = new QLineEdit(Frame2);
    Text1[n]->setObjectName("Text1" + index);
    Text1[n]->setGeometry(twips::rect(2040 + left, top, 615, 285));
    Text1[n]->setReadOnly(true);
    Text1[n]->setAlignment(Qt::AlignRight);
    Text1[n]->setFont(small);
    Text1[n]->setTextMargins(0, 0, 0, 0);
    // ClickFocus lets a value box be selected for copying, while Tab skips it.
    Text1[n]->setFocusPolicy(Qt::ClickFocus);

    Label2[n] = new QLabel(Frame2);
    Label2[n]->setObjectName("Label2" + index);
    Label2[n]->setGeometry(twips::rect(2760 + left, top, 375, 255));
    Label2[n]->setFont(small);
  }

  // The chart's group box gets its caption only when FillChart runs.
  Frame1 = new QGroupBox(client);
  Frame1->setObjectName("Frame1");
  Frame1->setGeometry(twips::rect(120, 3240, 9735, 4335));
  Frame1->setAccessibleName(tr("Chart"));

  MSChart1 = new ChartControl(Frame1);
  MSChart1->setObjectName("MSChart1");
  MSChart1->setGeometry(twips::rect(120, 240, 9495, 3975));
  MSChart1->setToolTip("graphical value");
  MSChart1->setAccessibleName(tr("Chart"));

  Command1 = new QPushButton("S", client);
  Command1->setObjectName("Command1");
  Command1->setGeometry(twips::rect(120, 7680, 495, 255));
  Command1->setFont(small);
  Command1->setAccessibleName(tr("Save screenshot"));
  // A click leaves the focus where it was: the button hides while the
  // window is captured, and focus would fall to the status line.
  Command1->setFocusPolicy(Qt::TabFocus);

  Text7 = new QLineEdit(client);
  Text7->setObjectName("Text7");
  Text7->setGeometry(twips::rect(720, 7680, 7095, 255));
  Text7->setFrame(false);
  Text7->setFont(small);
  Text7->setAccessibleName(tr("Status"));

  Text2 = new QLineEdit(client);
  Text2->setObjectName("Text2");
  Text2->setGeometry(twips::rect(7920, 7680, 735, 285));
  Text2->setFrame(false);
  Text2->setReadOnly(true);
  Text2->setAlignment(Qt::AlignRight);
  Text2->setFont(small);
  Text2->setAccessibleName(tr("Frame counter"));
  Text2->setFocusPolicy(Qt::NoFocus);

  HScroll1 = new ScrollBar(client);
  HScroll1->setObjectName("HScroll1");
  HScroll1->setGeometry(twips::rect(8760, 7680, 1095, 375));
  HScroll1->setEnabled(false);
  HScroll1->setToolTip(tr("Frame"));
  HScroll1->setAccessibleName(tr("Frame"));

  Picture2 = new screenshot::PictureBox(client);
  Picture2->setObjectName("Picture2");
  Picture2->setGeometry(twips::rect(10680, 360, 855, 495));
  // Picture2 is hidden and used only as a buffer: Command1_Click copies the client area into it
  // and saves its image.
  Picture2->hide();

  // applyColours also sets coloured_, and from then on changeEvent recolours the window when the
  // palette changes.
  applyColours();

  // Below the original layout, shown only while audio is decoded, so the
  // grid, chart and bottom row keep their places.
  audioPanel_ = new AudioPanel;
  audioDock_ = new QDockWidget(this);
  audioDock_->setObjectName("AudioDock");
  audioDock_->setFeatures(QDockWidget::NoDockWidgetFeatures);
  // An empty widget as the title bar leaves the dock with no visible title.
  audioDock_->setTitleBarWidget(new QWidget(audioDock_));
  audioDock_->setWidget(audioPanel_);
  audioDock_->setFont(small);
  addDockWidget(Qt::BottomDockWidgetArea, audioDock_);
  audioDock_->hide();

  // Tab moves from the input to the clear button, the first option button, the frame selector and
  // then the screenshot button.
  setTabOrder(Text8, Command2);
  setTabOrder(Command2, Option1[0]);
  setTabOrder(Option1[0], HScroll1);
  setTabOrder(HScroll1, Command1);
}

void Form1::buildMenus() {
  menuBar()->setAccessibleName(tr("Menu"));
  MnuFile = menuBar()->addMenu("File");
  MnuFile->setObjectName("MnuFile");
  MenuFileOpen = MnuFile->addAction("Open");
  MenuFileOpen->setObjectName("MenuFileOpen");
  MenuFileOpen->setShortcut(QKeySequence::Open);
  MenuFileExport = MnuFile->addAction(tr("Export CSV..."));
  MenuFileExport->setObjectName("MenuFileExport");
  MenuFileExport->setShortcut(QKeySequence(tr("Ctrl+E")));
  MenuFileExport->setEnabled(false);
  MenuFileFollow = MnuFile->addAction(tr("Follow Log..."));
  MenuFileFollow->setObjectName("MenuFileFollow");
  MenuFileFollow->setShortcut(QKeySequence(tr("Ctrl+L")));
  MenuFileFollow->setCheckable(true);
  MenuFileDecodeAudio = MnuFile->addAction(tr("Decode Audio File..."));
  MenuFileDecodeAudio->setObjectName("MenuFileDecodeAudio");
  MnuFile->addSeparator();
  MenuFileExit = MnuFile->addAction("Exit");
  MenuFileExit->setObjectName("MenuFileExit");
  MenuFileExit->setShortcut(QKeySequence(tr("Ctrl+Q")));
  MnuView = menuBar()->addMenu(tr("View"));
  MnuView->setObjectName("MnuView");
  MenuViewHistory = MnuView->addAction(tr("History..."));
  MenuViewHistory->setObjectName("MenuViewHistory");
  MenuViewHistory->setShortcut(QKeySequence(tr("Ctrl+H")));
  MnuAudio = menuBar()->addMenu(tr("Audio"));
  MnuAudio->setObjectName("MnuAudio");
  MenuAudioListen = MnuAudio->addAction(tr("Listen"));
  MenuAudioListen->setObjectName("MenuAudioListen");
  MenuAudioListen->setShortcut(QKeySequence(tr("Ctrl+R")));
  MenuAudioListen->setCheckable(true);
  MnuAudioDevice = MnuAudio->addMenu(tr("Input Device"));
  MnuAudioDevice->setObjectName("MnuAudioDevice");
  audioDevices_ = new QActionGroup(this);
  audioDevices_->setExclusive(true);
  MenuAudioRecord = MnuAudio->addAction(tr("Record the pass"));
  MenuAudioRecord->setObjectName("MenuAudioRecord");
  MenuAudioRecord->setCheckable(true);
  // The inputs are listed when the submenu opens: asking the sound server
  // at start would slow the window's first showing.
  QAction* standard = MnuAudioDevice->addAction(tr("System Default"));
  standard->setObjectName("MenuAudioDeviceDefault");
  standard->setCheckable(true);
  standard->setChecked(true);
  audioDevices_->addAction(standard);
  MnuInfo = menuBar()->addAction("Info");
  MnuInfo->setObjectName("MnuInfo");
}

void Form1::connectHandlers() {
  connect(Text8, &MultiLineTextBox::changed, this, &Form1::Text8_Change);
  connect(HScroll1, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
  for (int i = 0; i < telemetry::kParameterCount; ++i)
    connect(Option1[static_cast<std::size_t>(i)], &OptionButton::optionClicked, this, [this, i] { Option1_Click(i); });
  connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(MenuFileExit, &QAction::triggered, this, &Form1::MenuFileExit_Click);
  connect(MnuInfo, &QAction::triggered, this, &Form1::MnuInfo_Click);
  connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(MenuFileOpen, &QAction::triggered, this, &Form1::MenuFileOpen_Click);
  connect(MenuFileExport, &QAction::triggered, this, &Form1::MenuFileExport_Click);
  connect(Text8, &MultiLineTextBox::fileDropped, this, &Form1::openFile);
  connect(MenuFileFollow, &QAction::triggered, this, &Form1::MenuFileFollow_Click);
  connect(follower_, &LogFollower::restarted, this, [this](const QString& lines) {
    // A restarted log jumps the selector back to the newest frame when the new frames arrive.
    onNewest_ = true;
    liveInput_->restart(lines);
  });
  connect(follower_, &LogFollower::appended, liveInput_, &LiveInput::append);
  connect(liveInput_, &LiveInput::changed, this, &Form1::LiveInput_Change);
  // History: every live line as it arrives, a paste or a dropped text; typing never.
  connect(liveInput_, &LiveInput::arrived, recorder_, &HistoryRecorder::recordLive);
  connect(Text8, &MultiLineTextBox::pasted, recorder_, [this](const QString& text) { recorder_->recordPaste(text); });
  connect(recorder_, &HistoryRecorder::status, Text7, &QLineEdit::setText);
  connect(MenuViewHistory, &QAction::triggered, this, &Form1::MenuViewHistory_Click);
  connect(follower_, &LogFollower::vanished, this, [this](const QString& path) {
    stopFollowing(tr("Stopped following %1: the file is no longer there").arg(path));
  });
  // A user who moves the selector away from the newest frame keeps it where
  // they put it; moving it back to the newest follows new frames again.
  connect(HScroll1, &QAbstractSlider::actionTriggered, this,
          [this] { onNewest_ = HScroll1->sliderPosition() >= HScroll1->maximum(); });
  connect(MenuAudioListen, &QAction::triggered, this, &Form1::MenuAudioListen_Click);
  connect(MenuAudioRecord, &QAction::triggered, this, &Form1::MenuAudioRecord_Click);
  connect(MnuAudioDevice, &QMenu::aboutToShow, this, &Form1::MnuAudioDevice_Show);
  connect(audioDevices_, &QActionGroup::triggered, this,
          [this](QAction* device) { audioDeviceId_ = device->data().toByteArray(); });
  connect(MenuFileDecodeAudio, &QAction::triggered, this, &Form1::MenuFileDecodeAudio_Click);
  connect(listener_, &Listener::line, this, [this](const QString& line, const QDateTime& start) {
    // The origin is set again for each line, with the start time the listener reports alongside
    // it.
    liveInput_->setOrigin(tr("sound card"), start);  // history
    liveInput_->append(line);
  });
  connect(listener_, &Listener::report, audioPanel_, &AudioPanel::showReport);
  connect(listener_, &Listener::stopped, this,
          [this](const QString& reason) { stopListening(tr("Stopped listening: %1").arg(reason)); });
  connect(listener_, &Listener::recordingFailed, this, [this](const QString& reason) {
    MenuAudioRecord->setChecked(false);
    Text7->setText(tr("Recording stopped: %1").arg(reason));
  });
  connect(fileDecoder_, &AudioFileDecoder::report, audioPanel_, &AudioPanel::showReport);
  connect(fileDecoder_, &AudioFileDecoder::finished, this, &Form1::audioFileDecoded);
  // A chosen tone is held by both decoders, so it applies to whichever one runs next.
  connect(audioPanel_, &AudioPanel::toneChosen, this, [this](double hz) {
    listener_->holdTone(hz);
    fileDecoder_->holdTone(hz);
  });
  connect(audioPanel_, &AudioPanel::autoChosen, this, [this] {
    listener_->releaseTone();
    fileDecoder_->releaseTone();
  });
  connect(audioPanel_, &AudioPanel::cancelClicked, fileDecoder_, &AudioFileDecoder::cancel);
  connect(MSChart1->saveChartAction(), &QAction::triggered, this, &Form1::saveChart);
  connect(converter_, &screenshot::Converter::converted, this, [this](const QString& bmpFile) {
    const std::string png = screenshot::PngName(bmpFile.toStdString());
    Text7->setText(QString::fromStdString(png) + " converted and saved");
  });
  connect(converter_, &screenshot::Converter::failed, this, [this](const QString& bmpFile, const QString& reason) {
    Text7->setText(tr("Converting %1 to PNG failed: %2").arg(bmpFile, reason));
  });
  connect(converter_, &screenshot::Converter::notStarted, this, [this] { showError("nconvert.exe not found"); });
  connect(follower_, &LogFollower::notAFile, this,
          [this](const QString& path) { stopFollowing(tr("Stopped following %1: it is no longer a file").arg(path)); });
}

void Form1::Form_Load() {
  InitCaptions();
  RunStep([this] {
    // An empty programFolder in the program state falls back to the folder that settings reports.
    const QString folder =
        module_.programFolder.empty() ? settings::ProgramFolder() : QString::fromStdString(module_.programFolder);
    settings::PlaceChecks checks = settings::SystemChecks();
    // A folderWritable check supplied in the program state replaces the system's own check.
    if (module_.folderWritable) checks.folderWritable = module_.folderWritable;
    const settings::Loaded loaded = settings::Load(settings::UserPlaces(folder), checks);
    module_.imagePath = loaded.paths.ImagePath;
    module_.configPath = loaded.paths.ConfigPath;
    module_.makeImagePath = loaded.paths.makeImagePath;
    // The button's visibility changes only when the settings name it; otherwise the button stays
    // shown.
    if (loaded.screenshotButton) Command1->setVisible(*loaded.screenshotButton);
    if (!loaded.problem.isEmpty()) Text7->setText(loaded.problem);
    // History: its file, from the settings or the per-user data folder.
    recorder_->openSoon(loaded.history, QFileInfo(QString::fromStdString(module_.configPath)).absolutePath());
  });
  // This runs outside the RunStep, so the tooltip is set even if loading threw, using whatever
  // imagePath holds at that point.
  Command1->setToolTip(tr("Save a screenshot of this window in %1")
                           .arg(QDir::toNativeSeparators(QString::fromStdString(module_.imagePath))));
  // The capture buffer (Picture2) is hidden and keeps its image from the start.
}

void Form1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  Form_Resize();
}

// The capture buffer covers the whole client area, so a copy of the client fits it.
void Form1::Form_Resize() { Picture2->setGeometry(centralWidget()->rect()); }

void Form1::Command1_Click() {
  // The button is hidden during capture so it does not appear in the picture, and it is shown
  // again on both the failure and the success path.
  Command1->hide();
  Picture2->copyFrom(centralWidget());
  const QString name = QString::fromStdString(screenshot::FileName(module_.imagePath, Today()));
  // The user's pictures folder gets the program's own folder on first use.
  if (module_.makeImagePath) QDir().mkpath(QString::fromStdString(module_.imagePath));
  QString reason;
  if (!screenshot::SaveImage(Picture2->image(), name, "bmp", &reason)) {
    showError(tr("The screenshot %1 could not be saved: %2").arg(name, reason));
    Command1->show();
    return;
  }
  Text7->setText(name + " saved");
  // The converter reports back when it is done; the PNG name shows then.
  if (!converter_->start(name)) showError("nconvert.exe not found");
  Command1->show();
}

void Form1::MenuFileOpen_Click() {
  const QString path =
      dialogs_.openFileName(this, tr("Open Beacon Log"), tr("Beacon logs (*.txt *.log);;All files (*)"));
  if (!path.isEmpty()) openFile(path);
}

void Form1::openLog(const QString& path) {
  QString error;
  // The log is read synchronously on the window's thread, and it replaces the input only when the
  // read succeeded.
  const std::optional<QString> text = ReadBeaconLog(path, &error);
  if (!text) {
    showError(tr("Cannot open %1: %2").arg(path, error));
    return;
  }
  Text8->setText(*text);
  recorder_->recordFile(*text, path);  // history
}

void Form1::openFile(const QString& path) {
  // Recordings go to the audio decoder, and every other path is read as a beacon log.
  if (AudioFileDecoder::isAudioFile(path))
    decodeAudioFile(path);
  else
    openLog(path);
}

void Form1::MenuFileExport_Click() {
  const QString proposed = QString::fromStdString(screenshot::DatedFileName(module_.imagePath, Today(), ".csv"));
  const QString path = dialogs_.saveFileName(this, tr("Export CSV"), proposed, tr("CSV files (*.csv);;All files (*)"));
  if (path.isEmpty()) return;
  std::ostringstream csv;
  // The CSV holds all frames in the program state, written into memory before the single write.
  telemetry::csv::WriteTable(csv, module_.frames);
  QString error;
  if (!WriteWholeFile(path, QByteArray::fromStdString(csv.str()), &error)) {
    showError(tr("Cannot export the frames to %1: %2").arg(path, error));
    return;
  }
  const int frames = module_.frames.FrameCount();
  Text7->setText(frames == 1 ? tr("1 frame exported to %1").arg(path)
                             : tr("%1 frames exported to %2").arg(frames).arg(path));
}

void Form1::saveChart() {
  // The proposed name uses the image folder, today's date and a "_chart.png" ending.
  const QString proposed = QString::fromStdString(screenshot::DatedFileName(module_.imagePath, Today(), "_chart.png"));
  const QString path = dialogs_.saveFileName(this, tr("Save Chart as PNG"), proposed, tr("PNG images (*.png)"));
  if (path.isEmpty()) return;
  QString error;
  if (!screenshot::SaveImage(MSChart1->image(), path, "png", &error))
    showError(tr("Cannot save the chart to %1: %2").arg(path, error));
}

void Form1::MenuFileFollow_Click() {
  if (follower_->isFollowing()) {
    stopFollowing(tr("Stopped following %1").arg(follower_->path()));
    return;
  }
  // Clicking a checkable action toggles its check. The check is cleared first and set again only
  // once following has started, so listening or a cancelled dialog leave it unchecked.
  MenuFileFollow->setChecked(false);
  if (listener_->isListening()) return;
  const QString path = dialogs_.openFileName(this, tr("Follow Log"), tr("Beacon logs (*.txt *.log);;All files (*)"));
  if (path.isEmpty()) return;
  QString error;
  // The origin is set before start, so the first lines the follower reports are recorded under it.
  liveInput_->setOrigin(tr("followed %1").arg(QFileInfo(path).fileName()));  // history
  if (!follower_->start(path, &error)) {
    showError(tr("Cannot follow %1: %2").arg(path, error));
    return;
  }
  MenuFileFollow->setChecked(true);
  // Two sources at once would interleave their lines in the input.
  MenuAudioListen->setEnabled(false);
}

void Form1::MnuAudioDevice_Show() {
  // The list is rebuilt each time the submenu opens. Old device actions are removed from the group
  // and deleted, so only the inputs present now are listed.
  for (QAction* action : audioDevices_->actions()) {
    audioDevices_->removeAction(action);
    delete action;
  }
  MnuAudioDevice->clear();
  const auto add = [this](const QString& text, const QByteArray& id) {
    QAction* action = MnuAudioDevice->addAction(text);
    action->setCheckable(true);
    action->setData(id);
    action->setChecked(id == audioDeviceId_);
    audioDevices_->addAction(action);
    return action;
  };
  const QList<QAudioDevice> inputs = AudioCapture::inputs();
  // When the first input is the system default, its description is shown in brackets; otherwise
  // the entry reads "System Default" alone.
  const QString standard = inputs.isEmpty() || !inputs.front().isDefault()
                               ? tr("System Default")
                               : tr("System Default (%1)").arg(inputs.front().description());
  add(standard, QByteArray())->setObjectName("MenuAudioDeviceDefault");
  // An empty id stands for the System Default entry, which is always listed.
  bool chosenIsThere = audioDeviceId_.isEmpty();
  for (const QAudioDevice& input : inputs) {
    add(input.description(), input.id());
    chosenIsThere = chosenIsThere || input.id() == audioDeviceId_;
  }
  // A chosen input that went away is still offered, so the choice stays
  // visible; listening on it says that it is not there.
  if (!chosenIsThere) add(tr("%1 (not connected)").arg(QString::fromUtf8(audioDeviceId_)), audioDeviceId_);
}

void Form1::MenuAudioListen_Click() {
  if (listener_->isListening()) {
    stopListening(tr("Stopped listening to %1").arg(listener_->deviceName()));
    return;
  }
  // As with following, the check is cleared first and set only once listening has started.
  MenuAudioListen->setChecked(false);
  // While a log is followed or a file decoded, the click does nothing.
  if (follower_->isFollowing() || fileDecoder_->isDecoding()) return;
  QString error;
  if (!listener_->start(audioDeviceId_, &error)) {
    showError(tr("Cannot listen: %1").arg(error));
    return;
  }
  MenuAudioListen->setChecked(true);
  MenuFileFollow->setEnabled(false);
  MenuFileDecodeAudio->setEnabled(false);
  onNewest_ = true;
  // The live input's counts are taken as a base here, and writeListenStatus subtracts them. If 5
  // noise lines were counted before listening began and 8 are counted now, 3 are shown.
  listenNoiseBase_ = liveInput_->linesWithoutBeacon();
  listenScrolledBase_ = liveInput_->scrolledOut();
  // A "Record the pass" check set while idle takes effect here, when listening starts.
  if (MenuAudioRecord->isChecked()) startRecording();
  showAudioPanel(true, false);
  writeListenStatus();
}

void Form1::MenuAudioRecord_Click() {
  // While not listening, the click only changes the check; recording starts with the next
  // listening.
  if (!listener_->isListening()) return;  // recorded from the start of listening
  if (MenuAudioRecord->isChecked()) {
    startRecording();
    writeListenStatus();
  } else {
    listener_->stopRecording();
    writeListenStatus();
  }
}

void Form1::startRecording() {
  // The recording's name uses the current UTC date and time down to the second.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QDate d = now.date();
  const QTime t = now.time();
  const std::string name = screenshot::RecordingFileName(
      module_.imagePath, {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
  listener_->startRecording(QString::fromStdString(name));
}

void Form1::stopListening(const QString& status) {
  listener_->stop();
  MenuAudioListen->setChecked(false);
  MenuFileFollow->setEnabled(true);
  MenuFileDecodeAudio->setEnabled(true);
  showAudioPanel(false, false);
  // The selector follows the newest frame again when the next source starts.
  onNewest_ = true;
  Text7->setText(status);
}

void Form1::writeListenStatus() {
  if (!listener_->isListening()) return;
  // Counted since listening began; hand edits restart the live input's counts.
  const int scrolledOut = std::max(0, liveInput_->scrolledOut() - listenScrolledBase_);
  const int noise = std::max(0, liveInput_->linesWithoutBeacon() - listenNoiseBase_);
  QString listening = tr("Listening to %1").arg(listener_->deviceName());
  if (listener_->isRecording()) listening += tr(", recording to %1").arg(listener_->recordingPath());
  Text7->setText(LiveStatus(listening, scrolledOut, noise));
}

void Form1::MenuFileDecodeAudio_Click() {
  if (listener_->isListening() || fileDecoder_->isDecoding()) return;
  const QString path = dialogs_.openFileName(this, tr("Decode Audio File"), AudioFileDecoder::fileFilter());
  if (!path.isEmpty()) decodeAudioFile(path);
}

void Form1::decodeAudioFile(const QString& path) {
  if (listener_->isListening()) {
    Text7->setText(tr("Stop listening before decoding a recording"));
    return;
  }
  // A decode still running is reported on the status line and not started a second time.
  if (fileDecoder_->isDecoding()) {
    Text7->setText(tr("Still decoding %1").arg(fileDecoder_->path()));
    return;
  }
  QString error;
  if (!fileDecoder_->start(path, &error)) {
    showError(tr("Cannot decode %1: %2").arg(path, error));
    return;
  }
  MenuFileDecodeAudio->setEnabled(false);
  MenuAudioListen->setEnabled(false);
  showAudioPanel(true, true);
  Text7->setText(tr("Decoding %1").arg(path));
}

void Form1::audioFileDecoded(const QString& lines, bool cancelled) {
  MenuFileDecodeAudio->setEnabled(true);
  // Listening becomes available again only if no log is being followed.
  MenuAudioListen->setEnabled(!follower_->isFollowing());
  showAudioPanel(false, false);
  const QString path = fileDecoder_->path();
  if (cancelled) {
    Text7->setText(tr("Decoding %1 cancelled").arg(path));
    return;
  }
  // Only line ends are counted, so "A\nB" counts 1 and an empty result counts 0.
  const int count = static_cast<int>(lines.count('\n'));
  if (count == 0) {
    Text7->setText(tr("No transmission heard in %1").arg(path));
    return;
  }
  Text7->setText(count == 1 ? tr("1 line decoded from %1").arg(path)
                            : tr("%1 lines decoded from %2").arg(count).arg(path));
  // As if pasted: the lines replace the input, and a recording that holds
  // no beacon shows the usual wrong-format boxes.
  Text8->setText(lines);
  recorder_->recordFile(lines, path);  // history
}

void Form1::showAudioPanel(bool show, bool file) {
  // begin runs on every show, even when the dock is already visible; the window is resized only
  // when visibility changes.
  if (show) audioPanel_->begin(file);
  if (show == audioDock_->isVisible()) return;
  audioDock_->setVisible(show);
  // The window has a fixed size: it grows by the panel and shrinks back.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  adjustSize();
  setFixedSize(sizeHint());
}

void Form1::closeEvent(QCloseEvent* event) {
  // Closing while recording leaves a complete file.
  if (listener_->isListening()) stopListening(tr("Stopped listening"));
  // Any file decode still running is cancelled before the window closes.
  fileDecoder_->cancel();
  QMainWindow::closeEvent(event);
}

void Form1::MenuViewHistory_Click() {
  // The history window is created on first use and only raised after that.
  if (!history_) {
    history_ = new HistoryWindow(*recorder_, dialogs_);
    history_->setAttribute(Qt::WA_DeleteOnClose);
  }
  history_->show();
  history_->raise();
  history_->activateWindow();
}

void Form1::LiveInput_Change(int removedFrames) {
  showFrames(true, removedFrames);
  // Each live source that is running rewrites its own status with the updated counts.
  if (follower_->isFollowing()) writeFollowStatus();
  if (listener_->isListening()) writeListenStatus();
}

void Form1::writeFollowStatus() {
  Text7->setText(LiveStatus(tr("Following %1").arg(follower_->path()), liveInput_->scrolledOut(),
                            liveInput_->linesWithoutBeacon()));
}

void Form1::stopFollowing(const QString& status) {
  follower_->stop();
  MenuFileFollow->setChecked(false);
  // Listening becomes available again unless an audio file is being decoded.
  MenuAudioListen->setEnabled(!fileDecoder_->isDecoding());
  liveInput_->discardWaiting();
  onNewest_ = true;
  Text7->setText(status);
}

void Form1::showError(const QString& text) { dialogs_.messageBox(this, "Error", text, Dialogs::Icon::Information); }

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted only when DroppedFile finds a path in it, so other drags show no drop
  // cursor.
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  openFile(file);
}

void Form1::Text8_Change() {
  // A box may open: lines arriving meanwhile wait, so the table stays still.
  liveInput_->hold();
  RunStep([this] {
    int boxes = 0;
    int unshown = 0;
    const QByteArray text = Text8->text().toUtf8();
    // The whole box is parsed again on every change, into the shared frames.
    const telemetry::ParseSummary summary = telemetry::ParseText(
        std::string_view(text.constData(), static_cast<std::size_t>(text.size())), module_.frames,
        [&](int, std::string_view) {
          // A page of unrelated text must not bury the user under boxes.
          if (boxes == kMaxWrongFormatBoxes) {
            ++unshown;
            return;
          }
          ++boxes;
          dialogs_.messageBox(this, wrongFormatTitle(), wrongFormatText(), Dialogs::Icon::Question);
        });
    if (unshown > 0)
      dialogs_.messageBox(this, wrongFormatTitle(),
                          unshown == 1 ? tr("1 more line without beacon data was skipped.")
                                       : tr("%1 more lines without beacon data were skipped.").arg(unshown),
                          Dialogs::Icon::Information);
    // The drop notice is written after the wrong-format boxes, whatever the lines were.
    writeDropStatus(summary.droppedBeaconLines);
  });
  liveInput_->release();
  showFrames(false, 0);
}

void Form1::showFrames(bool live, int removedFrames) {
  // Each step runs in its own RunStep, so one that throws does not stop the ones after it.
  RunStep([this] { MenuFileExport->setEnabled(module_.frames.FrameCount() > 0); });
  RunStep([this] { HScroll1->setEnabled(true); });
  RunStep([this] { writeCounter(); });
  // The selector's maximum is the frame count, which is 0 when there are no frames.
  RunStep([this] { HScroll1->setMax(module_.frames.FrameCount()); });
  if (live) {
    RunStep([this, removedFrames] {
      const int newest = module_.frames.FrameCount();
      if (newest < 1) return;
      // The frame the user looks at stays in view while older ones scroll out.
      HScroll1->setValue(onNewest_ ? newest : std::max(1, HScroll1->value() - removedFrames));
    });
  }
  RunStep([this] {
    const int n = HScroll1->value();
    // No frame left: no box may keep a value of one that is gone.
    if (n >= 1 && n <= module_.frames.FrameCount())
      ShowFrame(n);
    else
      clearValues();
  });
  // Pasting returns to "Battery Volt"; live input keeps the user's choice.
  const int charted = live ? chartedParameter() : kChartedAtStart;
  RunStep([this, charted] { Option1.at(static_cast<std::size_t>(charted))->setSelected(true); });
  RunStep([this, charted] { FillChart(charted); });
}

int Form1::chartedParameter() const {
  for (std::size_t i = 0; i < Option1.size(); ++i)
    if (Option1[i]->isChecked()) return static_cast<int>(i);
  // With no option checked, the default parameter is charted.
  return kChartedAtStart;
}

void Form1::HScroll1_Change() {
  writeCounter();
  const int n = HScroll1->value();
  // An out-of-range value leaves the boxes as they are; only showFrames clears them.
  if (n >= 1 && n <= module_.frames.FrameCount()) ShowFrame(n);
}

void Form1::Option1_Click(int index) {
  const auto charted = static_cast<std::size_t>(index);
  // The value boxes are painted first, then the other options cleared, then the chart filled; each
  // step runs on even if an earlier one throws.
  RunStep([&] { paintValueBoxes(index); });
  RunStep([&] {
    for (std::size_t i = 0; i < Option1.size(); ++i)
      if (i != charted) Option1[i]->setSelected(false);
  });
  RunStep([&] { FillChart(index); });
}

void Form1::paintValueBoxes(int charted) {
  const Colours colours = ColoursFor(palette());
  for (std::size_t i = 0; i < Text1.size(); ++i)
    setBackground(Text1[i], static_cast<int>(i) == charted ? colours.chartedValue : colours.value);
}

void Form1::applyColours() {
  coloured_ = true;
  const Colours colours = ColoursFor(palette());
  setBackground(Text8, colours.input);
  const QColor buttonFace = palette().color(QPalette::Button);
  QPalette status = Text7->palette();
  status.setColor(QPalette::Base, buttonFace);
  status.setColor(QPalette::Text, colours.status);
  Text7->setPalette(status);
  QPalette counter = Text2->palette();
  counter.setColor(QPalette::Base, buttonFace);
  counter.setColor(QPalette::Text, palette().color(QPalette::WindowText));
  Text2->setPalette(counter);
  for (std::size_t i = 0; i < Option1.size(); ++i)
    if (Option1[i]->isChecked()) paintValueBoxes(static_cast<int>(i));
}

void Form1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The desktop switched between a light and a dark theme.
  if (event->type() == QEvent::PaletteChange && coloured_) applyColours();
}

void Form1::Command2_Click() {
  // The text is emptied and the frames cleared before Text8_Change runs, so the counter, selector
  // and chart show no frames.
  Text8->setText(QString());
  module_.frames.clear();
  Text8_Change();
  // The value boxes are cleared last, including any box text that showFrames left in place.
  clearValues();
}

void Form1::clearValues() {
  for (QLineEdit* box : Text1) {
    box->clear();
    box->setToolTip(QString());
  }
  // Each option's accessible description carries the value shown for it, so it is emptied along
  // with the boxes.
  for (OptionButton* option : Option1) option->setAccessibleDescription(QString());
}

void Form1::MenuFileExit_Click() { QCoreApplication::quit(); }

void Form1::MnuInfo_Click() {
  if (!info_) {
    info_ = new Info;
    info_->setAttribute(Qt::WA_DeleteOnClose);
  }
  info_->show();
  info_->raise();
  info_->activateWindow();
}

void Form1::InitCaptions() {
  const auto captions = telemetry::InitCaptions();
  // The loop runs over the captions that telemetry::InitCaptions returns and indexes the controls
  // with the same position.
  for (std::size_t i = 0; i < captions.size(); ++i) {
    Option1[i]->setText(QString::fromStdString(captions[i].option));
    // A screen reader names each value box after its parameter.
    Text1[i]->setAccessibleName(Option1[i]->text());
    Label2[i]->setText(QString::fromStdString(captions[i].unit));
  }
}

void Form1::ShowFrame(int n) {
  const auto texts = telemetry::ShowFrame(module_.frames, n);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const QString text = QString::fromStdString(texts[i]);
    // A box whose text stays is left alone: it need not be drawn again.
    if (Text1[i]->text() == text) continue;
    Text1[i]->setText(text);
    // Long texts ("ATT CTRL MODE") show from their start; the tip has all.
    Text1[i]->setCursorPosition(0);
    Text1[i]->setToolTip(text);
    Option1[i]->setAccessibleDescription(text);
  }
}

void Form1::FillChart(int index) {
  const telemetry::ChartSeries series = telemetry::FillChart(module_.frames, index);
  const QString caption = QString::fromStdString(series.caption);
  // A zoom belongs to the parameter it was made on.
  if (caption != Frame1->title()) MSChart1->resetZoom();
  Frame1->setTitle(caption);
  const QString name = caption.isEmpty() ? tr("Chart") : caption;
  Frame1->setAccessibleName(name);
  MSChart1->setAccessibleName(name);
  // The chart gets one row per frame, and rows count from 1.
  MSChart1->setRowCount(module_.frames.FrameCount());
  // With 10 frames and 7 points, rows 1 to 7 are written.
  const int rows = std::min(MSChart1->rowCount(), static_cast<int>(series.points.size()));
  for (int k = 1; k <= rows; ++k) {
    const telemetry::ChartPoint& point = series.points[static_cast<std::size_t>(k - 1)];
    MSChart1->setRow(k);
    MSChart1->setColumn(1);
    MSChart1->setData(QString::fromStdString(point.numberText));
    MSChart1->setRowLabel(QString::fromStdString(point.label));
  }
}

void Form1::writeCounter() {
  Text2->setText(QString("#%1 / %2").arg(HScroll1->value()).arg(module_.frames.FrameCount()));
}

void Form1::writeDropStatus(int dropped) {
  // 1 dropped line gives the singular notice, and 5 give "…; 5 more beacon lines were ignored."
  QString status;
  if (dropped == 1)
    status = tr("Only the first 100 frames are kept; 1 more beacon line was ignored.");
  else if (dropped > 1)
    status = tr("Only the first 100 frames are kept; %1 more beacon lines were ignored.").arg(dropped);
  // Leave the status line alone unless it still shows an earlier drop notice.
  if (status.isEmpty() && (dropStatus_.isEmpty() || Text7->text() != dropStatus_)) return;
  Text7->setText(status);
  dropStatus_ = status;
}

}  // namespace ui
