// Every skinned control that takes the keyboard focus shows it in its own
// looks, and a focused button answers Space as it answers a click.
#include "tests/ui/controls/ControlTestKit.h"
#include "ui/controls/ButtonST.h"
#include "ui/controls/ComboBoxEx.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/HyperLink.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace controltest;

struct ControlCase {
    const char* name;
    std::function<QWidget*(QWidget& parent)> make;
};

// How many pixels differ between two pictures of the same size.
int DifferentPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

TEST(FocusMark, EverySkinnedControlShowsTheKeyboardFocus)
{
    const ControlCase cases[] = {
        {"push button",
         [](QWidget& parent) {
             auto* button = new CHoverButtonEx(&parent);
             button->LoadStripBitmap(FourColourStrip());
             return button;
         }},
        {"radio button",
         [](QWidget& parent) {
             auto* radio = new CRadioButton(&parent);
             radio->SetHorizontalStrip(true);
             radio->LoadStripBitmap(FourColourStrip());
             return radio;
         }},
        {"check box",
         [](QWidget& parent) {
             auto* box = new CButtonST(&parent);
             box->resize(200, 20);
             box->SetCaption(QStringLiteral("Apply to all imported files"));
             box->LoadStateIcons();
             return box;
         }},
        {"combo box",
         [](QWidget& parent) {
             auto* combo = new ComboBoxEx(&parent);
             combo->resize(180, 23);
             combo->addItem(QStringLiteral("Microsoft Word (*.docx)"));
             return combo;
         }},
        {"link",
         [](QWidget& parent) {
             auto* link = new HyperLink(&parent);
             link->resize(80, 16);
             link->SetLinkText(QStringLiteral("Learn More"));
             return link;
         }},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(260, 60);
        auto* before = new QLineEdit(&window);
        before->move(0, 36);
        QWidget* control = c.make(window);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WaitUntil([&] { return before->hasFocus(); }));
        const QImage unfocused = control->grab().toImage();
        // Tab reaches it from the control before.
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(WaitUntil([&] { return control->hasFocus(); }));
        const QImage focused = control->grab().toImage();
        EXPECT_GT(DifferentPixels(unfocused, focused), 20) << "no focus mark";
    }
}

TEST(FocusMark, SpaceOnAFocusedButtonIsOneClick)
{
    QWidget window;
    auto* button = new CHoverButtonEx(&window);
    button->LoadStripBitmap(FourColourStrip());
    button->setFocusPolicy(Qt::TabFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus(Qt::TabFocusReason);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_A);
    EXPECT_EQ(clicks.count(), 1) << "only Space clicks";
}

}  // namespace
