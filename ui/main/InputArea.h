#pragma once

#include <QObject>
#include <QString>

#include "telemetry/FrameTable.h"

class QPushButton;
class QWidget;

namespace ui {

class Dialogs;
class LiveInput;
class MultiLineTextBox;

// The input box for beacon lines with its clear button. Every change of
// the text is decoded again into the frame table (a line without beacon
// data shows the wrong-format box); lines that arrive live go through the
// live input, which decodes only them.
class InputArea : public QObject {
  Q_OBJECT
 public:
  InputArea(QWidget* client, telemetry::FrameTable& frames, Dialogs& dialogs);

  // The wrong-format box of a parse that found lines without beacon data.
  static const QString& wrongFormatTitle();
  static const QString& wrongFormatText();
  // How many wrong-format boxes one parse shows before it only counts.
  static constexpr int kMaxWrongFormatBoxes = 3;

  MultiLineTextBox* inputBox() const { return inputBox_; }
  QPushButton* clearButton() const { return clearButton_; }
  LiveInput* liveInput() const { return liveInput_; }

  // Replaces the whole text, as a paste over everything would.
  void setText(const QString& text);
  // Colours of the box for the current palette.
  void applyColours(const QPalette& palette);

 signals:
  // The text was decoded again: the frames are to be shown anew.
  void parsed();
  // Live lines changed the frames; the `removedFrames` oldest went.
  void liveChanged(int removedFrames);
  // The input was cleared: no value may stay in view.
  void cleared();
  // What the status line should say about beacon lines past the table's
  // end; empty when there were none.
  void dropNotice(const QString& text);

 private:
  void onInputChanged();
  void onClearClicked();
  void writeDropNotice(int dropped);

  telemetry::FrameTable& frames_;
  Dialogs& dialogs_;
  MultiLineTextBox* inputBox_;
  QPushButton* clearButton_;
  LiveInput* liveInput_;
};

}  // namespace ui
