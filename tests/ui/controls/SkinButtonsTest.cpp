/*
 * Drives the skinned buttons, the radio group and the link control with simulated mouse events and
 * setter calls, then checks pixels, geometry, signals and state. For the strip-drawn buttons the
 * frames differ in colour, so a single pixel in the middle tells which frame was painted. The
 * CButtonST tests share one configured check box and compare its icon, background and caption
 * position with values worked out separately. The link tests replace the desktop's URL handling
 * with a catcher object, so a click is recorded and opens no browser.
 */
#include "ControlTestKit.h"
#include "ui/controls/ButtonST.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/HyperLink.h"
#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinColors.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace controltest;

namespace {

// The states a button is brought into before its pixel is read. CheckedElsewhere means checked by
// a call to SetChecked, not by a click.
enum class Look { Normal, Pressed, Hovered, CheckedElsewhere, Disabled, DisabledChecked };

TEST(CHoverButtonEx, DrawsTheFrameOfItsState)
{
    struct Case {
        Look look;
        QRgb expected;
    };
    // Checked and hovered share the blue frame, and disabled wins over checked: a button that is
    // both shows grey.
    const Case cases[] = {
        {Look::Normal, kRed},       {Look::Pressed, kGreen},  {Look::Hovered, kBlue},
        {Look::CheckedElsewhere, kBlue}, {Look::Disabled, kGrey}, {Look::DisabledChecked, kGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.look));
        QWidget host;
        host.resize(100, 100);
        // The host owns the button and deletes it at the end of the round, so no state carries
        // over to the next case.
        auto* button = new CHoverButtonEx(&host);
        button->move(10, 20);
        ASSERT_TRUE(button->LoadStripBitmap(FourColourStrip()));
        // Loading the strip sizes the button to one frame, 28 by 32, and must leave the position
        // set before it alone. The point (14, 16) used below is the middle of that frame.
        EXPECT_EQ(button->size(), QSize(28, 32));
        EXPECT_EQ(button->pos(), QPoint(10, 20));
        host.show();
        switch (c.look) {
        case Look::Normal: break;
        // Only the press is sent, so the button is still held down when the pixel is read. The
        // release follows after the check.
        case Look::Pressed: QTest::mousePress(button, Qt::LeftButton, {}, QPoint(14, 16)); break;
        case Look::Hovered: SendEnter(button); break;
        case Look::CheckedElsewhere: button->SetChecked(true); break;
        case Look::Disabled: button->EnableButton(false); break;
        case Look::DisabledChecked:
            button->SetChecked(true);
            button->EnableButton(false);
            break;
        }
        EXPECT_EQ(PixelAt(*button, 14, 16), c.expected);
        if (c.look == Look::Pressed)
            QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(14, 16));
    }
}

TEST(CHoverButtonEx, AClickNeverChangesCheckedAndLeavingEndsTheHover)
{
    CHoverButtonEx button;
    button.LoadStripBitmap(FourColourStrip());
    button.show();
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(14, 16));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(button.IsChecked());
    // Repeats the click from the checked state, since a click that cleared the flag would go
    // unnoticed when starting from unchecked.
    button.SetChecked(true);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(14, 16));
    EXPECT_TRUE(button.IsChecked());

    // A checked button is blue as well, so it has to be unchecked before blue can prove the hover
    // and red its end.
    button.SetChecked(false);
    SendEnter(&button);
    EXPECT_EQ(PixelAt(button, 14, 16), kBlue);
    SendLeave(&button);
    EXPECT_EQ(PixelAt(button, 14, 16), kRed);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

TEST(CHoverButtonEx, WithoutAStripDrawsAPushButtonWithItsCaption)
{
    // A real push button with the same caption and size serves as the expected picture, so the
    // comparison follows whatever style the platform uses.
    QPushButton reference(QStringLiteral("Browse"));
    CHoverButtonEx button;
    button.setText(QStringLiteral("Browse"));
    reference.resize(80, 26);
    button.resize(80, 26);
    EXPECT_EQ(button.FrameSize(), QSize(0, 0));
    EXPECT_EQ(button.grab().toImage(), reference.grab().toImage());
}

TEST(CHoverButtonEx, HoverShowsTheTipAtOnceAndActivatesNoWindow)
{
    QWidget other;
    other.resize(50, 50);
    other.show();
    other.activateWindow();
    // Another window must really be active first, otherwise the later check could not tell whether
    // showing the tip had moved the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    QWidget host;
    host.resize(100, 100);
    host.move(200, 200);
    auto* button = new CHoverButtonEx(&host);
    button->LoadStripBitmap(FourColourStrip());
    button->SetToolTipText(QStringLiteral("Add PDF files"));
    host.show();
    SendEnter(button);
    EXPECT_TRUE(button->IsHovered());
    // Read straight after the enter event with no waiting, so a tip that came only after the usual
    // wake-up delay would fail here.
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Add PDF files"));
    EXPECT_EQ(QApplication::activeWindow(), &other);
    SendLeave(button);
    // Qt may take a tip down a moment after it is told to, hence the polling instead of a single
    // check.
    EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }));
}

TEST(CRadioButton, FrameFollowsSelectionAndEnabledNotHover)
{
    struct Case {
        bool enabled, selected, hovered;
        QRgb expected;
    };
    // Here the colours stand for other states than in CHoverButtonEx: red is unselected, green
    // selected, blue disabled and unselected, grey disabled and selected. The hovered rows expect
    // the same colour as their unhovered partners.
    const Case cases[] = {
        {true, false, false, kRed},  {true, false, true, kRed},   {true, true, false, kGreen},
        {true, true, true, kGreen},  {false, false, false, kBlue}, {false, true, false, kGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.selected << c.hovered);
        CRadioButton radio;
        radio.LoadStripBitmap(FourColourStrip());
        radio.show();
        radio.SetChecked(c.selected);
        // Disabling comes after selecting, so the grey case also shows that the selection survives
        // it.
        radio.EnableButton(c.enabled);
        if (c.hovered)
            SendEnter(&radio);
        EXPECT_EQ(PixelAt(radio, 14, 16), c.expected);
    }
}

// A plain struct that a test creates in its body. The handler captures this, so the object must
// not be copied or moved. Members are destroyed in reverse order, so the group goes first and the
// parent then deletes the buttons and the line edit.
struct RadioGroupFixture {
    QWidget parent;
    QLineEdit* pageRange = nullptr;
    BtnEx group;
    int allPagesCalls = 0;

    RadioGroupFixture()
    {
        parent.resize(300, 500);
        pageRange = new QLineEdit(&parent);
        // The group is handed only the parent, not this field, yet selecting 1018 must put the
        // focus here.
        pageRange->setObjectName(QStringLiteral("1019"));
        pageRange->setGeometry(160, 455, 100, 20);
        // The last four numbers are left, top, right and bottom, not a width and height: 84 - 18
        // gives 66 and 447 - 431 gives 16. The number before them is the index that Button()
        // takes.
        group.AddButton(1017, 230, 231, 232, 233, 0, 18, 431, 84, 447);
        group.AddButton(1018, 234, 235, 236, 237, 1, 18, 457, 150, 473);
        // Set before the buttons are created, so a call made while the first one is preselected
        // would be counted.
        group.SetAllPagesHandler([this] { ++allPagesCalls; });
        group.CreateButtons(&parent);
        parent.show();
    }
};

TEST(BtnEx, CreatesTwoRadioButtonsAtTheirRectanglesWithTheFirstSelected)
{
    RadioGroupFixture f;
    EXPECT_EQ(f.group.GetCheckedId(), 1017);
    // Each radio button carries its id as its object name, which is how it is found among the
    // parent's children.
    auto* first = f.parent.findChild<CRadioButton*>(QStringLiteral("1017"));
    auto* second = f.parent.findChild<CRadioButton*>(QStringLiteral("1018"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->geometry(), QRect(18, 431, 66, 16));
    EXPECT_EQ(second->geometry(), QRect(18, 457, 132, 16));
    EXPECT_TRUE(first->IsChecked());
    EXPECT_FALSE(second->IsChecked());
    // Preselecting the first button during creation must not count as the user choosing all pages.
    EXPECT_EQ(f.allPagesCalls, 0);
}

TEST(BtnEx, SelectingMovesFocusOrRunsTheAllPagesHandler)
{
    RadioGroupFixture f;
    f.group.SelectById(1018);
    // focusWidget() of the parent names the child that last received the focus, and it does so
    // even when the window isn't active.
    EXPECT_EQ(f.parent.focusWidget(), f.pageRange);
    EXPECT_EQ(f.group.GetCheckedId(), 1018);
    EXPECT_EQ(f.allPagesCalls, 0);

    f.group.SelectById(1017);
    EXPECT_EQ(f.allPagesCalls, 1);
    EXPECT_EQ(f.group.GetCheckedId(), 1017);

    // A click on a radio button selects it through the group.
    QTest::mouseClick(f.group.Button(1), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.group.GetCheckedId(), 1018);
    QTest::mouseClick(f.group.Button(0), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.group.GetCheckedId(), 1017);
    // One call came from SelectById and one from the click, so both routes run the handler once
    // per selection of 1017.
    EXPECT_EQ(f.allPagesCalls, 2);

    f.group.EnableButtons(false);
    EXPECT_FALSE(f.group.Button(0)->isEnabled());
    EXPECT_FALSE(f.group.Button(1)->isEnabled());
}

TEST(BtnEx, OutlivedByItsButtonsParentOrNot)
{
    auto parent = std::make_unique<QWidget>();
    auto group = std::make_unique<BtnEx>();
    group->AddButton(1017, 230, 0, 0, 0, 0, 0, 0, 66, 16);
    group->AddButton(1018, 234, 0, 0, 0, 1, 0, 20, 132, 36);
    group->CreateButtons(parent.get());
    parent.reset();  // the buttons go with their parent window
    // The group must notice that its buttons are gone: 0 stands for no checked button, although
    // 1017 was preselected.
    EXPECT_EQ(group->GetCheckedId(), 0);
    // Selecting a button that no longer exists must do nothing, and destroying the group
    // afterwards must not delete the buttons a second time. Reaching the end is the check.
    group->SelectById(1018);
    group.reset();
    SUCCEED();
}

// Configured as the main window configures its "Apply to all imported files".
std::unique_ptr<CButtonST> MakeApplyToAll()
{
    auto box = std::make_unique<CButtonST>();
    box->SetCaption(QStringLiteral("Apply to all imported files"));
    box->LoadStateIcons();
    box->CreateCaptionFont(QStringLiteral("Arial"), 11, false, false);
    // A Win32 COLORREF keeps red in its lowest byte, so this is red 0x67, green 0x5C and blue
    // 0x5C. The grey below reads the same in either order.
    box->SetColor(CButtonST::ColorActiveText, ColorFromColorRef(0x5C5C67));
    box->SetColor(CButtonST::ColorActiveBackground, ColorFromColorRef(0xF4F4F4));
    box->resize(180, 20);
    box->show();
    return box;
}

TEST(CButtonST, EachClickTogglesAlsoTheSecondOfADoubleClick)
{
    auto box = MakeApplyToAll();
    QTest::mouseClick(box.get(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(box->isChecked());

    // Attached after the first click, so it counts only the toggles of the double click.
    QSignalSpy toggled(box.get(), &QAbstractButton::toggled);
    SendMouse(box.get(), QEvent::MouseButtonPress, {10, 10});
    SendMouse(box.get(), QEvent::MouseButtonRelease, {10, 10});
    // Qt sends the second press of a double click as MouseButtonDblClick. A control that ignored
    // it would toggle once and end unchecked; two toggles bring the box back to checked.
    SendMouse(box.get(), QEvent::MouseButtonDblClick, {10, 10});
    SendMouse(box.get(), QEvent::MouseButtonRelease, {10, 10});
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_TRUE(box->isChecked());
}

// Builds the expected picture: the icon painted over a plain background, so its transparent parts
// take on the colour the control should show behind it.
QImage IconOn(int iconId, const QColor& background)
{
    QImage expected(16, 16, QImage::Format_ARGB32_Premultiplied);
    expected.fill(background);
    QPainter painter(&expected);
    painter.drawPixmap(0, 0, SkinBitmap(iconId));
    return expected;
}

TEST(CButtonST, ShowsTheStateIconOfItsState)
{
    struct Case {
        bool enabled, checked;
        int icon;
        QColor background;
    };
    const QColor face = SysColor(SystemColor::BtnFace);
    const QColor active = ColorFromColorRef(0xF4F4F4);
    // The background follows the checked flag alone, while the icon depends on both flags.
    const Case cases[] = {
        {true, false, 227, face},
        {true, true, 226, active},
        {false, false, 229, face},
        {false, true, 228, active},
    };
    // Guards the table: if the two disabled icons looked alike, a mix-up between them would pass
    // unnoticed.
    ASSERT_NE(IconOn(228, active), IconOn(229, active));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        auto box = MakeApplyToAll();
        box->setChecked(c.checked);
        box->setEnabled(c.enabled);
        // The icon sits 3 pixels from the left and is centred in the 20-pixel height: (20 - 16) /
        // 2 = 2. The conversion gives both pictures the same pixel format before they are
        // compared.
        const QImage shown = box->grab().toImage().copy(3, 2, 16, 16).convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(shown, IconOn(c.icon, c.background));
    }
}

TEST(CButtonST, HoverLightensTheBackgroundAndAPaletteChangeKeepsTheOwnersColours)
{
    auto box = MakeApplyToAll();
    // Column 179 is the last one of the 180-pixel box, so its top pixel shows background, clear of
    // icon and caption.
    EXPECT_EQ(PixelAt(*box, 179, 0), SysColor(SystemColor::BtnFace).rgb());
    SendEnter(box.get());
    EXPECT_EQ(PixelAt(*box, 179, 0), qRgb(0xF4, 0xF4, 0xF4));

    QPalette palette = box->palette();
    palette.setColor(QPalette::Button, Qt::darkGreen);
    palette.setColor(QPalette::ButtonText, Qt::yellow);
    // The palette changes while the box is hovered. Neither the dark green nor the yellow may
    // replace the colours set through SetColor, and after the leave event the background must be
    // the system face colour, not dark green.
    box->setPalette(palette);
    EXPECT_EQ(box->GetColor(CButtonST::ColorActiveText), ColorFromColorRef(0x5C5C67));
    EXPECT_EQ(PixelAt(*box, 179, 0), qRgb(0xF4, 0xF4, 0xF4));
    SendLeave(box.get());
    EXPECT_EQ(PixelAt(*box, 179, 0), SysColor(SystemColor::BtnFace).rgb());
}

// The columns where the caption's pixels lie (the text colour, not the background).
std::pair<int, int> CaptionColumns(const QImage& image, int from, QRgb background)
{
    // Both stay -1 if no pixel differs from the background.
    int first = -1;
    int last = -1;
    for (int x = from; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background) {
                // first keeps the earliest hit, while last moves on with each further one. One
                // differing pixel settles a column, hence the break.
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    return {first, last};
}

TEST(CButtonST, CentresItsCaptionInTheAreaAfterTheIconAndItsMargin)
{
    struct Case {
        const char* caption;
        int width;
    };
    // The same caption at two widths shows that its position follows the size of the control.
    const Case cases[] = {{"Apply", 180}, {"Apply to all imported files", 200}, {"Apply", 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        auto box = MakeApplyToAll();
        box->SetCaption(QString::fromLatin1(c.caption));
        box->resize(c.width, 20);
        const int iconWidth = SkinBitmap(227).width();
        const QImage image = box->grab().toImage();
        const QRgb face = SysColor(SystemColor::BtnFace).rgb();
        // The search starts behind the icon and its 3-pixel margin, otherwise the icon's own
        // pixels would count as caption.
        const auto [first, last] = CaptionColumns(image, iconWidth + 3, face);
        // Also catches the -1 of a caption that was not drawn at all.
        ASSERT_GE(first, iconWidth + 3);
        // The words' middle is the middle of the caption's area, a pixel either way.
        const double areaMiddle = (iconWidth + 3 + c.width) / 2.0;
        // last is inclusive, so 1 is added before halving: columns 90 to 109 have their middle at
        // 100. With a 16-pixel icon in a 180-pixel box the area runs from 19 to 180 and its middle
        // is 99.5.
        EXPECT_NEAR((first + last + 1) / 2.0, areaMiddle, 1.5) << first << ".." << last;
    }
}

// Receives the URLs that QDesktopServices would pass to the desktop. Qt calls the slot by its name
// through the meta-object, so it needs Q_OBJECT, the moc include at the end of the file and the
// same spelling "Open" at registration.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

TEST(HyperLink, OpensOnlyWebAndMailTargetsAnywhereInTheControl)
{
    UrlCatcher catcher;
    // The schemes that must be refused are registered too, so a link that wrongly opened one would
    // be caught and counted instead of starting a program.
    const char* schemes[] = {"https", "http", "mailto", "file", "javascript", "ftp"};
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "Open");

    struct Case {
        const char* target;
        bool opens;
    };
    const Case cases[] = {
        {"https://www.orvane.example/help", true},
        {"http://www.orvane.example/faq", true},
        {"mailto:support@orvane.example", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://orvane.example/x", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // The catcher outlives the single case, so URLs from the one before have to be dropped.
        catcher.opened.clear();
        HyperLink link;
        link.SetLinkText(QStringLiteral("Help"));
        link.SetTarget(QString::fromLatin1(c.target));
        link.resize(200, 20);
        link.show();
        // Beside the text, still inside the control.
        QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(150, 12));
        // Fatal on a mismatch, because front() below must not be called on an empty list.
        ASSERT_EQ(catcher.opened.size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(catcher.opened.front(), QUrl(QString::fromLatin1(c.target)));
        }
        // Checked for refused targets as well: the hand cursor doesn't depend on whether the link
        // would open.
        EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    }
    // Qt keeps a pointer to the handler object, so the schemes are released before the catcher
    // goes out of scope.
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST(HyperLink, DrawsItsTextInLinkBlueAtTheTopLeft)
{
    HyperLink link;
    QFont font(QStringLiteral("Arial"));
    // Large bold strokes leave solid pixels inside the letters. Antialiased edges blend with the
    // background and would not match the exact link colour.
    font.setPixelSize(20);
    font.setBold(true);
    link.setFont(font);
    link.SetLinkText(QStringLiteral("IIII"));
    link.resize(200, 60);
    const QImage image = link.grab().toImage();
    bool blueNearTopLeft = false;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            blueNearTopLeft |= image.pixel(x, y) == qRgb(0x3D, 0x5A, 0xFE);
    EXPECT_TRUE(blueNearTopLeft);
    // Row 50 lies well below a single 20-pixel line drawn at the top, so link blue there would
    // mean the text was placed too low.
    for (int x = 0; x < 200; ++x)
        EXPECT_NE(image.pixel(x, 50), qRgb(0x3D, 0x5A, 0xFE));
}

}  // namespace

#include "SkinButtonsTest.moc"
