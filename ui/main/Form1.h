#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <array>

#include "telemetry/Catalogue.h"

class QAction;
class QActionGroup;
class QDockWidget;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace screenshot {
class Converter;
class PictureBox;
}  // namespace screenshot

namespace ui {

class AudioFileDecoder;
class AudioPanel;
class ChartControl;
class HistoryRecorder;
class HistoryWindow;
class Listener;
class LiveInput;
class LogFollower;
class Dialogs;
class Info;
class MultiLineTextBox;
class OptionButton;
class ScrollBar;
struct ProgramState;

// The main window: the input box for pasted beacon lines, the grid of the
// 14 parameters of the selected frame, the chart of one parameter over all
// frames, and the bottom row with the screenshot button, status line, frame
// counter and frame selector. Each handler is named after its control and
// event; the window keeps no state of its own beyond its controls.
class Form1 : public QMainWindow {
  Q_OBJECT
 public:
  Form1(ProgramState& module, Dialogs& dialogs, QWidget* parent = nullptr);
  ~Form1() override;

  // The wrong-format box of a parse that found lines without beacon data.
  static const QString& wrongFormatTitle();
  static const QString& wrongFormatText();
  // How many wrong-format boxes one parse shows before it only counts.
  static constexpr int kMaxWrongFormatBoxes = 3;

  // Opens a file the user named (a drop, or the command line): a recording
  // (WAV, FLAC, OGG) is decoded, anything else is read as a beacon log.
  void openFile(const QString& path);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildControls();
  void buildMenus();
  void connectHandlers();

  void Form_Load();
  void Text8_Change();
  void HScroll1_Change();
  void Option1_Click(int index);
  void Command2_Click();
  void MenuFileExit_Click();
  void MnuInfo_Click();
  void Command1_Click();
  void Form_Resize();
  void MenuFileOpen_Click();
  void MenuFileExport_Click();
  void MenuFileFollow_Click();
  void MenuViewHistory_Click();
  void saveChart();
  void MenuAudioListen_Click();
  void MenuAudioRecord_Click();
  void MenuFileDecodeAudio_Click();
  void MnuAudioDevice_Show();

  // Listening to the receiver's audio: its lines go into the input box the
  // way a followed log's do.
  void startRecording();
  void stopListening(const QString& status);
  void writeListenStatus();
  // Decoding a recording: its lines go into the input box as if pasted.
  void decodeAudioFile(const QString& path);
  void audioFileDecoded(const QString& lines, bool cancelled);
  // The waterfall below the window, while audio is decoded.
  void showAudioPanel(bool show, bool file);

  // Lines that arrived live are in the input box and the frame table.
  void LiveInput_Change(int removedFrames);
  void stopFollowing(const QString& status);
  void writeFollowStatus();
  int chartedParameter() const;
  // Writes the frames into the controls after the input changed. A live
  // change keeps the selector on the frame the user looks at (or the
  // newest) and the charted parameter.
  void showFrames(bool live, int removedFrames);

  // Reads a beacon log into the input box, as if its text had been pasted.
  void openLog(const QString& path);

  void showError(const QString& text);

  // Write what the telemetry core gives into the controls.
  void InitCaptions();
  void ShowFrame(int n);
  void clearValues();
  // Colours of the input, the status line, the counter and the value boxes
  // (the charted parameter's box stands out) for the current palette.
  void applyColours();
  void paintValueBoxes(int charted);
  void FillChart(int index);
  void writeCounter();
  void writeDropStatus(int dropped);

  ProgramState& module_;
  Dialogs& dialogs_;

  MultiLineTextBox* Text8;
  QPushButton* Command2;
  QGroupBox* Frame2;
  std::array<OptionButton*, telemetry::kParameterCount> Option1;
  std::array<QLineEdit*, telemetry::kParameterCount> Text1;
  std::array<QLabel*, telemetry::kParameterCount> Label2;
  QGroupBox* Frame1;
  ChartControl* MSChart1;
  QPushButton* Command1;
  QLineEdit* Text7;
  QLineEdit* Text2;
  ScrollBar* HScroll1;
  screenshot::PictureBox* Picture2;

  QMenu* MnuFile;
  QAction* MenuFileOpen;
  QAction* MenuFileExport;
  QAction* MenuFileFollow;
  QAction* MenuFileDecodeAudio;
  QAction* MenuFileExit;
  QMenu* MnuView;
  QAction* MenuViewHistory;
  QMenu* MnuAudio;
  QAction* MenuAudioListen;
  QMenu* MnuAudioDevice;
  QActionGroup* audioDevices_;
  QAction* MenuAudioRecord;
  QAction* MnuInfo;

  screenshot::Converter* converter_;
  LiveInput* liveInput_;
  LogFollower* follower_;
  // Keeps the lines that arrive whole: pasted, opened, dropped, and live.
  HistoryRecorder* recorder_;
  QPointer<HistoryWindow> history_;
  bool onNewest_ = true;  // during live input, the selector stays on the newest frame
  Listener* listener_;
  AudioFileDecoder* fileDecoder_;
  AudioPanel* audioPanel_;
  QDockWidget* audioDock_;
  QByteArray audioDeviceId_;  // the chosen input; empty for the system's default
  // What the live input had counted when listening began.
  int listenNoiseBase_ = 0;
  int listenScrolledBase_ = 0;
  QPointer<Info> info_;
  QString dropStatus_;     // the status text this window last wrote about dropped frames
  bool coloured_ = false;  // the controls have their colours
};

}  // namespace ui
