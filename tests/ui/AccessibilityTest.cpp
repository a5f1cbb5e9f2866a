// What a screen reader hears: every control of the main window has a name.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "RecordingDialogs.h"
#include "telemetry/BeaconParser.h"
#include "ui/shared/Controls.h"
#include "ui/main/MainWindow.h"
#include "ui/shared/ProgramState.h"

namespace {

// The roles a user reaches and works with; frames around them may go
// without a name.
bool IsControl(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::StaticText:
    case QAccessible::ScrollBar:
    case QAccessible::Slider:
    case QAccessible::Chart:
    case QAccessible::Graphic:
    case QAccessible::MenuBar:
    case QAccessible::MenuItem:
    case QAccessible::Grouping:
      return true;
    default:
      return false;
  }
}

// One visited node. path builds a trail of object names and hex roles from the root, so a failure
// message can point at the node.
struct Node {
  QString path;
  QAccessible::Role role;
  QString name;
  QString description;
  QObject* object;
};

// Walks the accessibility tree depth first from root and collects every visible node. An invisible
// node is skipped together with everything below it.
std::vector<Node> Walk(QAccessibleInterface* root) {
  std::vector<Node> nodes;
  std::function<void(QAccessibleInterface*, const QString&)> visit = [&](QAccessibleInterface* node,
                                                                         const QString& path) {
    // A null child interface or an invisible node ends that branch.
    if (!node || node->state().invisible) return;
    // Each path step is the object's name followed by its role in hex inside brackets. An object
    // without a name leaves the part before the bracket empty.
    const QString here = path + "/" + (node->object() ? node->object()->objectName() : QString()) + "[" +
                         QString::number(node->role(), 16) + "]";
    nodes.push_back(
        {here, node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description), node->object()});
    for (int i = 0; i < node->childCount(); ++i) visit(node->child(i), here);
  };
  visit(root, QString());
  return nodes;
}

class AccessibilityTest : public testing::Test {
 protected:
  void SetUp() override {
    // The window is shown and exposed before any query. Hidden widgets would report themselves
    // invisible and be skipped by Walk.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  // module and dialogs are declared before form, so they are built before it and destroyed after
  // it.
  ui::ProgramState module;
  RecordingDialogs dialogs;
  ui::MainWindow form{module, dialogs};
};

TEST_F(AccessibilityTest, NoControlOfTheWindowIsNameless) {
  // The check runs on the empty window and again after the reference line is set into the input
  // box, so names must hold in both states.
  for (const bool withFrames : {false, true}) {
    SCOPED_TRACE(withFrames ? "with frames" : "empty");
    if (withFrames)
      form.findChild<ui::MultiLineTextBox*>("inputBox")->setText(QString::fromUtf8(telemetry::ReferenceLine.data()));
    const std::vector<Node> nodes = Walk(QAccessible::queryAccessibleInterface(&form));
    // A lower bound on the number of nodes keeps a walk that stopped early from passing with
    // nothing checked.
    ASSERT_GT(nodes.size(), 50u);
    for (const Node& n : nodes) {
      if (IsControl(n.role)) {
        EXPECT_FALSE(n.name.trimmed().isEmpty()) << n.path.toStdString();
      }
    }
  }
}

TEST_F(AccessibilityTest, ValueBoxesTakeTheirCaptionsAndOptionsDescribeTheirValues) {
  form.findChild<ui::MultiLineTextBox*>("inputBox")->setText(QString::fromUtf8(telemetry::ReferenceLine.data()));
  auto name = [&](const char* objectName) {
    return QAccessible::queryAccessibleInterface(form.findChild<QObject*>(objectName))->text(QAccessible::Name);
  };
  auto description = [&](const char* objectName) {
    return QAccessible::queryAccessibleInterface(form.findChild<QObject*>(objectName))->text(QAccessible::Description);
  };
  // valueBox(2) takes its caption as its name, the chart takes the caption with its unit, and
  // parameterButton(2) describes the current value, 4.19.
  EXPECT_EQ(name("valueBox(2)"), "Battery Volt");
  EXPECT_EQ(name("frameSelector"), "Frame");
  EXPECT_EQ(name("frameCounter"), "Frame counter");
  EXPECT_EQ(name("statusLine"), "Status");
  EXPECT_EQ(name("chart"), "Battery Volt [V]");
  EXPECT_EQ(description("parameterButton(2)"), "4.19");

  // Clearing the input leaves no frame, so the button's description becomes empty.
  form.findChild<ui::MultiLineTextBox*>("inputBox")->setText(QString());
  EXPECT_EQ(description("parameterButton(2)"), "");
}

}  // namespace
