/*
 * Checks what message boxes show and answer, and which targets a link opens. ShowMessageBox blocks
 * until the box is answered, so AnswerMessageBox queues a callback first, which finds the active
 * modal box, inspects it and ends it. The link test needs no such step: it clicks HyperLink
 * widgets directly and reads the result from a LinkCatcher.
 */
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/controls/HyperLink.h"
#include "ui/dialogs/MessageBox.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

// Runs the box and, once it is up, looks at it and answers it.
int AnswerMessageBox(const QString& text, MessageBoxButtons buttons, const std::function<void(QMessageBox&)>& answer)
{
    // The timer must be set before the blocking call below. It fires once the box's own event loop
    // runs, when the box is the active modal widget.
    QTimer::singleShot(0, [answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda, not the calling test.
        ASSERT_NE(box, nullptr);
        answer(*box);
    });
    return ShowMessageBox(nullptr, text, QStringLiteral("Caption"), buttons);
}

TEST(MessageBox, ShowsThePlainTextWithoutIcon)
{
    QString shownText;
    const int answer = AnswerMessageBox(QStringLiteral("First line.\r\n<b>not bold</b>"), MB_OK, [&](QMessageBox& box) {
        shownText = box.text();
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Caption"));
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.buttons().size(), 1);
        box.button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(answer, IDOK);
    // The line break arrives as \n alone, and the tags stay as typed characters.
    EXPECT_EQ(shownText, QStringLiteral("First line.\n<b>not bold</b>"));
}

TEST(MessageBox, AnswersTheButtonThatEndedIt)
{
    struct Case {
        const char* what;
        MessageBoxButtons buttons;
        std::function<void(QMessageBox&)> answer;
        int expected;
    };
    // Esc answers Cancel where there is one, but with OK alone it answers IDOK, so such a caller
    // gets the same answer either way.
    const Case cases[] = {
        {"OK of OK and Cancel", MB_OKCANCEL, [](QMessageBox& b) { b.button(QMessageBox::Ok)->click(); }, IDOK},
        {"Cancel", MB_OKCANCEL, [](QMessageBox& b) { b.button(QMessageBox::Cancel)->click(); }, IDCANCEL},
        {"Esc with Cancel", MB_OKCANCEL, [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, IDCANCEL},
        {"Enter with Cancel", MB_OKCANCEL, [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Return); }, IDOK},
        {"Esc with OK alone", MB_OK, [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, IDOK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnswerMessageBox(QStringLiteral("Continue?"), c.buttons, c.answer), c.expected) << c.what;
}

TEST(Link, OpensOnlyWebAndMailTargets)
{
    struct Case {
        const char* target;
        bool opened;
    };
    // The scheme decides, in either letter case; local paths, other schemes and an empty target
    // must open nothing.
    const Case cases[] = {
        {"https://www.orvane.example/a.html", true},
        {"HTTP://www.orvane.example/", true},
        {"mailto:support@orvane.example", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    LinkCatcher links;
    HyperLink look;
    look.SetLinkText(QStringLiteral("Learn More"));
    look.resize(80, 16);
    EXPECT_EQ(look.cursor().shape(), Qt::PointingHandCursor);
    const QImage drawn = look.grab().toImage();
    // One pixel of the exact colour is enough, as smoothed glyph edges blend with the background.
    bool linkBlue = false;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            linkBlue = linkBlue || QColor(drawn.pixel(x, y)) == QColor(0x3D, 0x5A, 0xFE);
    EXPECT_TRUE(linkBlue);
    for (const Case& c : cases) {
        links.opened.clear();
        HyperLink link;
        link.SetLinkText(QStringLiteral("Learn More"));
        link.SetTarget(QString::fromLatin1(c.target));
        link.resize(80, 16);
        // The click lands near the lower right corner of the 80 x 16 widget, so the area beyond
        // the letters has to react too. The right click that follows must add nothing, hence a
        // count of 1 rather than 2.
        QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(70, 12));
        QTest::mouseClick(&link, Qt::RightButton);
        EXPECT_EQ(links.opened.size(), c.opened ? 1 : 0) << c.target;
    }
}

}  // namespace
