// The skinned controls draw only their artwork: the keyboard focus leaves no
// mark on them, and a link takes neither the focus nor keys. A focused
// button answers Space as it answers a click.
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

// One control to try: a name for the failure message and a function that makes it. The new control
// is a child of the given window, which deletes it, so the caller keeps only a plain pointer.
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

// Pictures each control twice in the same active window and moves nothing but the focus in
// between, so a differing pixel can come only from the focus. A new control is covered by adding a
// case to the table.
TEST(FocusMark, SkinnedControlsDrawTheSameWithAndWithoutTheFocus)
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
             // Set before the strip is loaded, because the test strip has its four frames side by
             // side.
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
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(260, 60);
        // Something else in the window has to hold the focus for the first picture. Without it the
        // control could have the focus already, and both pictures would show the same state.
        auto* before = new QLineEdit(&window);
        before->move(0, 36);
        QWidget* control = c.make(window);
        window.show();
        QApplication::setActiveWindow(&window);
        // A widget has the focus only in the active window, so the waits for hasFocus below would
        // run out without this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WaitUntil([&] { return before->hasFocus(); }));
        const QImage unfocused = control->grab().toImage();
        // The reason says the focus came by the Tab key, the case in which styles usually draw a
        // focus rectangle.
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WaitUntil([&] { return control->hasFocus(); }));
        const QImage focused = control->grab().toImage();
        EXPECT_EQ(DifferentPixels(unfocused, focused), 0) << "a focus mark was drawn";
    }
}

// The children are made in the order line edit, link, line edit, and that is also their tab order:
// a link that accepted Tab would catch the key before the second edit gets it.
TEST(FocusMark, ALinkTakesNoFocusAndNoKeys)
{
    QWidget window;
    window.resize(260, 60);
    auto* before = new QLineEdit(&window);
    auto* link = new HyperLink(&window);
    link->move(0, 30);
    link->resize(80, 16);
    link->SetLinkText(QStringLiteral("Learn More"));
    auto* after = new QLineEdit(&window);
    after->move(100, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitUntil([&] { return before->hasFocus(); }));
    EXPECT_EQ(link->focusPolicy(), Qt::NoFocus);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(WaitUntil([&] { return after->hasFocus(); })) << "Tab went past the link";
    // A click leaves the focus where it was.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
    // The link was clicked while the second edit had the focus; a link that took focus by mouse
    // would have it now.
    EXPECT_TRUE(after->hasFocus());
}

// The spy counts over the whole test: Space brings it to 1, and Return and A must leave it there.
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
    // A key click is a press and a release; together they must give one click, not one for each.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_A);
    EXPECT_EQ(clicks.count(), 1) << "only Space clicks";
}

}  // namespace
