// The main window: a frameless top-level window that paints its own frame.
// For now it is the empty window at its start-up size (684 × 377 dialog units,
// 1026 × 613 pixels) in the window background colour, titled "Pagewright",
// with the program's icon. UI thread only; closing it ends the program.
#pragma once

#include <QBrush>
#include <QWidget>

class CDocwrightDlg : public QWidget {
    Q_OBJECT

public:
    explicit CDocwrightDlg(QWidget* parent = nullptr);
    ~CDocwrightDlg() override;

    CDocwrightDlg(const CDocwrightDlg&) = delete;
    CDocwrightDlg& operator=(const CDocwrightDlg&) = delete;

    // The dialog template's size, which is the client size.
    static QSize StartupSize();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnInitDialog();
    void OnPaint();

    QBrush m_backgroundBrush;
};
